#include "utils/files/JsonValueOr.h"
#include "utils/files/FileDialogFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx {
namespace {

using nlohmann::json;

constexpr std::int32_t kInt32Default = -7;
constexpr std::int64_t kInt64Default = -70;
constexpr double kDoubleDefault = -7.5;
constexpr float kFloatDefault = -0.25f;

// One stored value and what each form reads from it (the defaults above where it does not convert).
struct Row {
    const char* name;
    json value; // stored under "k"; a discarded value means the key is missing
    std::int32_t asInt32;
    std::int64_t asInt64;
    double asDouble;
    float asFloat;
    bool asBoolDefaultFalse;
    bool asBoolDefaultTrue;
};

const json kMissing = json(json::value_t::discarded);

const Row kRows[] = {
    { "Missing", kMissing, kInt32Default, kInt64Default, kDoubleDefault, kFloatDefault, false, true },
    { "Integer", 42, 42, 42, 42.0, 42.0f, true, true },
    { "Negative", -3, -3, -3, -3.0, -3.0f, true, true },
    { "Zero", 0, 0, 0, 0.0, 0.0f, false, false },
    { "FloatTruncates", 2001.9, 2001, 2001, 2001.9, 2001.9f, true, true },
    { "NegativeFloatTowardZero", -2.7, -2, -2, -2.7, -2.7f, true, true },
    { "ZeroFloat", 0.0, 0, 0, 0.0, 0.0f, false, false },
    { "True", true, 1, kInt64Default, kDoubleDefault, 1.0f, true, true },
    { "False", false, 0, kInt64Default, kDoubleDefault, 0.0f, false, false },
    { "NumericString", "12", kInt32Default, kInt64Default, kDoubleDefault, kFloatDefault, false, true },
    { "Null", nullptr, kInt32Default, kInt64Default, kDoubleDefault, kFloatDefault, false, true },
    { "Array", json::array({ 1 }), kInt32Default, kInt64Default, kDoubleDefault, kFloatDefault, false, true },
    { "Object", json::object(), kInt32Default, kInt64Default, kDoubleDefault, kFloatDefault, false, true },
    { "BeyondInt32", 3000000000LL, std::numeric_limits<std::int32_t>::max(), 3000000000LL, 3e9, 3e9f, true, true },
    { "BelowInt32", -3000000000LL, std::numeric_limits<std::int32_t>::min(), -3000000000LL, -3e9, -3e9f, true, true },
    { "HugeUnsigned", std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int32_t>::max(),
        std::numeric_limits<std::int64_t>::max(), 18446744073709551615.0, 18446744073709551615.0f, true, true },
    { "HugeFloat", 1e300, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int64_t>::max(), 1e300,
        std::numeric_limits<float>::infinity(), true, true },
};

class JsonValueOrTable : public ::testing::TestWithParam<Row> { };

TEST_P(JsonValueOrTable, EveryFormReadsTheValueOrItsDefault)
{
    const Row& row = GetParam();
    json object = json::object();
    if (!row.value.is_discarded())
        object["k"] = row.value;
    EXPECT_EQ(jsonValueOr(object, "k", kInt32Default), row.asInt32);
    EXPECT_EQ(jsonValueOr(object, "k", kInt64Default), row.asInt64);
    EXPECT_DOUBLE_EQ(jsonValueOr(object, "k", kDoubleDefault), row.asDouble);
    EXPECT_FLOAT_EQ(jsonValueOr(object, "k", kFloatDefault), row.asFloat);
    EXPECT_EQ(jsonBoolOr(object, "k", false), row.asBoolDefaultFalse);
    EXPECT_EQ(jsonBoolOr(object, "k", true), row.asBoolDefaultTrue);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonValueOrTable, ::testing::ValuesIn(kRows),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonValueOr, NonObjectArgumentsAndOverloadsForLiterals)
{
    for (const json& notObject : { json(nullptr), json(5), json::array({ 1, 2 }), json("k") }) {
        EXPECT_EQ(jsonValueOr(notObject, "k", 3), 3);
        EXPECT_FALSE(jsonBoolOr(notObject, "k", false));
    }
    const json object = { { "n", 9 } };
    EXPECT_EQ(jsonValueOr(object, "n", 0LL), 9); // long long selects the 64-bit form
    EXPECT_EQ(jsonValueOr(object, "n", 0L), 9);
    const json nan = { { "n", std::nan("") } };
    EXPECT_TRUE(std::isnan(jsonValueOr(nan, "n", 1.0)));
    EXPECT_EQ(jsonValueOr(nan, "n", 5), 5); // NaN has no integer value
    EXPECT_EQ(jsonValueOr(nan, "n", std::int64_t { 5 }), 5);
}

TEST(FileDialogFilters, VideoAndImageFilterIsTheSharedText)
{
    EXPECT_EQ(kVideoAndImageFilesFilter.size(), 277u);
    EXPECT_EQ(kVideoAndImageFilesFilter.substr(0, 26), "Video & Image Files (*.mp4");
    EXPECT_TRUE(kVideoAndImageFilesFilter.ends_with("*.rw2 *.dng)"));
}

} // namespace
} // namespace kx
