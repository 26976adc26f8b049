// The acceptance table of the project documents: which JSON types each kind of field accepts,
// how they convert, and the library type error for the rest.
#include "project/storage/JsonFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx {
namespace {

using Json = nlohmann::json;
using namespace jsonfield;

enum class Kind { Int32, UInt32, Int64, Double, Float, Bool, String };

struct AcceptCase {
    const char* name;
    Kind kind;
    Json value;
    double expected; // numeric result; for Bool 0/1; for String unused
    const char* error; // nullptr when accepted, else the expected message part
};

double convert(Kind kind, const Json& v)
{
    switch (kind) {
    case Kind::Int32:
        return toInt32(v);
    case Kind::UInt32:
        return toUInt32(v);
    case Kind::Int64:
        return static_cast<double>(toInt64(v));
    case Kind::Double:
        return toDouble(v);
    case Kind::Float:
        return toFloat(v);
    case Kind::Bool:
        return toBool(v) ? 1.0 : 0.0;
    case Kind::String:
        return static_cast<double>(toString(v).size());
    }
    return 0;
}

class AcceptanceTable : public ::testing::TestWithParam<AcceptCase> { };

TEST_P(AcceptanceTable, ConvertsOrThrowsTheLibraryTypeError)
{
    const AcceptCase& c = GetParam();
    if (!c.error) {
        EXPECT_EQ(convert(c.kind, c.value), c.expected);
        return;
    }
    try {
        convert(c.kind, c.value);
        FAIL() << "accepted " << c.value.dump();
    } catch (const Json::type_error& e) {
        EXPECT_EQ(e.id, 302);
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
}

const AcceptCase kCases[] = {
    { "int32_integer", Kind::Int32, Json(-7), -7, nullptr },
    { "int32_unsigned", Kind::Int32, Json(7u), 7, nullptr },
    { "int32_float_truncates", Kind::Int32, Json(2.9), 2, nullptr },
    { "int32_negative_float_truncates", Kind::Int32, Json(-2.9), -2, nullptr },
    { "int32_true", Kind::Int32, Json(true), 1, nullptr },
    { "int32_false", Kind::Int32, Json(false), 0, nullptr },
    { "int32_huge_float_saturates", Kind::Int32, Json(1e30), 2147483647, nullptr },
    { "int32_string", Kind::Int32, Json("36"), 0, "type must be number, but is string" },
    { "int32_null", Kind::Int32, Json(nullptr), 0, "type must be number, but is null" },
    { "int32_object", Kind::Int32, Json::object(), 0, "type must be number, but is object" },
    { "uint32_integer", Kind::UInt32, Json(4278190080u), 4278190080.0, nullptr },
    { "uint32_true", Kind::UInt32, Json(true), 1, nullptr },
    { "uint32_float", Kind::UInt32, Json(3.7), 3, nullptr },
    { "uint32_array", Kind::UInt32, Json::array(), 0, "type must be number, but is array" },
    { "int64_integer", Kind::Int64, Json(5000000000LL), 5000000000.0, nullptr },
    { "int64_float_truncates", Kind::Int64, Json(-1.5), -1, nullptr },
    { "int64_true", Kind::Int64, Json(true), 0, "type must be number, but is boolean" },
    { "int64_string", Kind::Int64, Json("1"), 0, "type must be number, but is string" },
    { "double_integer", Kind::Double, Json(3), 3, nullptr },
    { "double_float", Kind::Double, Json(0.25), 0.25, nullptr },
    { "double_true", Kind::Double, Json(true), 0, "type must be number, but is boolean" },
    { "double_null", Kind::Double, Json(nullptr), 0, "type must be number, but is null" },
    { "float_true", Kind::Float, Json(true), 1, nullptr },
    { "float_float", Kind::Float, Json(0.5), 0.5, nullptr },
    { "float_beyond_range_saturates", Kind::Float, Json(1e300), static_cast<double>(std::numeric_limits<float>::max()),
        nullptr },
    { "float_string", Kind::Float, Json("x"), 0, "type must be number, but is string" },
    { "bool_true", Kind::Bool, Json(true), 1, nullptr },
    { "bool_number", Kind::Bool, Json(1), 0, "type must be boolean, but is number" },
    { "bool_string", Kind::Bool, Json("true"), 0, "type must be boolean, but is string" },
    { "string_string", Kind::String, Json("abc"), 3, nullptr },
    { "string_number", Kind::String, Json(5), 0, "type must be string, but is number" },
    { "string_null", Kind::String, Json(nullptr), 0, "type must be string, but is null" },
};

INSTANTIATE_TEST_SUITE_P(Fields, AcceptanceTable, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

TEST(JsonFields, AbsentKeysAndNonObjectsGiveTheFallback)
{
    const Json doc = { { "a", 1 } };
    EXPECT_EQ(int32Or(doc, "missing", 42), 42);
    EXPECT_EQ(stringOr(doc, "missing", "d"), "d");
    EXPECT_EQ(int32Or(Json::array({ 1, 2 }), "a", 9), 9);
    EXPECT_EQ(doubleOr(Json("text"), "a", 1.5), 1.5);
    EXPECT_EQ(int32Or(doc, "a", 0), 1);
}

TEST(JsonFields, PresentListThatIsNotAnArrayThrows)
{
    const Json doc = { { "items", Json::object() } };
    try {
        arrayMember(doc, "items");
        FAIL();
    } catch (const Json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("type must be array, but is object"), std::string::npos);
    }
    EXPECT_EQ(arrayMember(doc, "absent"), nullptr);
}

TEST(JsonFields, TruncationNeverOverflows)
{
    EXPECT_EQ(truncToInt32(std::nan("")), 0);
    EXPECT_EQ(truncToInt32(-1e300), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(truncToInt64(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(truncToInt64(-9.5), -9);
}

TEST(JsonFields, NonFiniteNumbersSavedAsNullReadBackAsTheDefault)
{
    // The JSON library writes NaN and infinities as null; the document must stay readable.
    const Json doc
        = Json::parse(Json { { "d", std::nan("") }, { "f", std::numeric_limits<double>::infinity() } }.dump());
    ASSERT_TRUE(doc["d"].is_null());
    EXPECT_EQ(doubleOr(doc, "d", 1.5), 1.5);
    EXPECT_EQ(floatOr(doc, "f", 2.5f), 2.5f);
    // Integer and boolean fields keep refusing null.
    EXPECT_THROW(int32Or(doc, "d", 0), Json::type_error);
}

} // namespace
} // namespace kx
