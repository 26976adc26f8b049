// Reading of fx bundle "data.json" texts: defaults, lenient members and the warnings.
#include "render/fx/FxScript.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

kx::FxScript parsed(const std::string& text)
{
    auto s = kx::parseFxScript(text, "bundle");
    EXPECT_TRUE(s.has_value()) << text;
    return s.value_or(kx::FxScript {});
}

// One layer with one adjust whose value map is `valueMap`.
std::string withValueMap(const std::string& valueMap)
{
    return R"({"layers":[{"effectAdjusts":[{"id":"a","name":"transform","valueMap":)" + valueMap + "}]}]}";
}

TEST(FxScriptParse, EmptyObjectGivesDefaults)
{
    const kx::FxScript s = parsed("{}");
    EXPECT_EQ(s.id, "bundle");
    EXPECT_DOUBLE_EQ(s.defaultLength, 3.0);
    EXPECT_DOUBLE_EQ(s.minLength, 0.5);
    EXPECT_DOUBLE_EQ(s.maxLength, 3600.0);
    EXPECT_DOUBLE_EQ(s.loopDefaultLength, 0.0);
    EXPECT_DOUBLE_EQ(s.loopMinLength, 0.0);
    EXPECT_DOUBLE_EQ(s.loopMaxLength, 0.0);
    EXPECT_TRUE(s.layers.empty());
    EXPECT_TRUE(s.bundlePath.empty());
    EXPECT_FALSE(s.hasEffectAdjusts);
}

TEST(FxScriptParse, MalformedTextsGiveNothingAndOneWarning)
{
    for (const char* text : { "not json", "", "[1,2]", "{\"a\":", "// c\n{}", "42", "\"x\"" }) {
        kx::test::LogCapture log;
        EXPECT_FALSE(kx::parseFxScript(text, "bad").has_value()) << text;
        EXPECT_EQ(log.count(spdlog::level::warn, "fx script 'bad': malformed data.json"), 1) << text;
    }
}

TEST(FxScriptParse, LengthsAndBlendModes)
{
    const kx::FxScript s = parsed(R"({"defaultLength":true,"minLength":2,"maxLength":"9","loopDefaultLength":3.7,
        "layers":[{"blendMode":16},{"blendMode":-1},{"blendMode":"5"},{"blendMode":15.9},{"length":0},
                  {"blendMode":1e30},{"blendMode":-0.5}]})");
    EXPECT_DOUBLE_EQ(s.defaultLength, 3.0);
    EXPECT_DOUBLE_EQ(s.minLength, 2.0);
    EXPECT_DOUBLE_EQ(s.maxLength, 3600.0);
    EXPECT_DOUBLE_EQ(s.loopDefaultLength, 3.7);
    ASSERT_EQ(s.layers.size(), 7u);
    const int expected[] = { 0, 0, 0, 15, 0, 0, 0 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.layers[i].blendMode, expected[i]) << i;
    EXPECT_FLOAT_EQ(s.layers[4].length, 0.f);
    EXPECT_FLOAT_EQ(s.layers[0].length, 1.f);
}

TEST(FxScriptParse, KeyframesSortStablyAndTypesDecideTheChannel)
{
    const kx::FxScript s = parsed(withValueMap(R"({
        "opacity":[{"time":1.0,"value":3},{"time":0.0,"value":1},{"time":0.5,"value":2},{"time":0.5,"value":9},
                   {"time":0.2,"value":"skip"},{"time":0.3}],
        "label":[{"time":0,"value":"1.0"},{"time":1,"value":2}],
        "empty":[], "notArray":{"value":1}, "flag":[{"value":true}], "noValue":[{"time":0}], "firstNotObject":[1]})"));
    ASSERT_EQ(s.layers.size(), 1u);
    const auto& a = s.layers[0].effectAdjusts.at(0);
    EXPECT_EQ(a.kind, kx::fxkind::Transform);
    ASSERT_EQ(a.channels.size(), 1u);
    const auto& keys = a.channels.at("opacity");
    ASSERT_EQ(keys.size(), 4u);
    const float times[] = { 0.f, 0.5f, 0.5f, 1.f };
    const float values[] = { 1.f, 2.f, 9.f, 3.f };
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(keys[i].time, times[i]);
        EXPECT_FLOAT_EQ(keys[i].value, values[i]);
    }
    ASSERT_EQ(a.textChannels.size(), 1u);
    EXPECT_EQ(a.textChannels.at("label"), "1.0");
    EXPECT_TRUE(s.hasEffectAdjusts);
}

TEST(FxScriptParse, ResizeSpecs)
{
    {
        const auto a = parsed(withValueMap(R"({"resizeX":[{"value":"{\"start\":0.2}"}],
            "resizeY":[{"value":"{\"start\":0.49,\"end\":0.5}"}]})")).layers[0].effectAdjusts[0];
        EXPECT_TRUE(a.resizeX.present);
        EXPECT_FLOAT_EQ(a.resizeX.start, 0.2f);
        EXPECT_FLOAT_EQ(a.resizeX.end, 1.f);
        EXPECT_TRUE(a.resizeY.present);
        EXPECT_FLOAT_EQ(a.resizeY.end, 0.5f);
        EXPECT_TRUE(a.textChannels.empty());
    }
    {
        kx::test::LogCapture log;
        const auto a = parsed(withValueMap(R"({"resizeX":[{"value":"not json"}]})")).layers[0].effectAdjusts[0];
        EXPECT_FALSE(a.resizeX.present);
        EXPECT_FLOAT_EQ(a.resizeX.start, 0.f);
        EXPECT_FLOAT_EQ(a.resizeX.end, 1.f);
        EXPECT_EQ(log.count(spdlog::level::warn, "fx script: malformed resize spec on channel 'resizeX'"), 1);
    }
    {
        const auto a = parsed(withValueMap(R"({"resizeY":[{"value":0.3}]})")).layers[0].effectAdjusts[0];
        EXPECT_FALSE(a.resizeY.present);
        ASSERT_EQ(a.channels.count("resizeY"), 1u);
        EXPECT_FLOAT_EQ(a.channels.at("resizeY")[0].value, 0.3f);
    }
}

TEST(FxScriptParse, NonLinearKeyframesWarnEachAndStay)
{
    kx::test::LogCapture log;
    const auto a = parsed(withValueMap(R"({"scaleX":[{"time":0,"value":1,"interpolateType":1},
        {"time":0.5,"value":2,"interpolateType":1.7},{"time":1,"value":3,"interpolateType":1}]})"))
                       .layers[0]
                       .effectAdjusts[0];
    EXPECT_EQ(a.channels.at("scaleX").size(), 3u);
    EXPECT_EQ(log.count(spdlog::level::warn, "non-linear interpolateType 1 on channel 'scaleX' falls back to linear"),
        3);
}

TEST(FxScriptParse, ParamsAndReferences)
{
    const kx::FxScript s = parsed(R"({"effect_adjust_params":[
        {"min":0,"max":1},
        {"key":""},
        {"key":"effect_adjust_opacity","min":0.1,"max":1.0,"default":1,
         "reference_adjusts":[{"id":"u1","value":"opacity"},{"id":"u2","value":""},{"id":5,"value":"x"},"bad"]},
        {"key":"effect_adjust_blur","default":"2"}]})");
    ASSERT_EQ(s.params.size(), 2u);
    EXPECT_EQ(s.params[0].key, "effect_adjust_opacity");
    EXPECT_DOUBLE_EQ(s.params[0].min, 0.1);
    ASSERT_EQ(s.params[0].referenceAdjusts.size(), 1u);
    EXPECT_EQ(s.params[0].referenceAdjusts[0].id, "u1");
    EXPECT_EQ(s.params[0].referenceAdjusts[0].value, "opacity");
    EXPECT_EQ(s.params[1].key, "effect_adjust_blur");
    EXPECT_DOUBLE_EQ(s.params[1].defaultValue, 1.0);
    EXPECT_DOUBLE_EQ(s.params[1].max, 1.0);
}

TEST(FxScriptParse, KindsAndOddElements)
{
    struct Case {
        const char* name;
        kx::FxEffectKind kind;
    };
    const Case cases[] = { { "transform", 1 }, { "colorSeparation", 2 }, { "scanLineJitter", 3 }, { "noise", 4 },
        { "monoNoise", 5 }, { "split", 6 }, { "mask", 7 }, { "image", 8 }, { "adjustment", 9 },
        { "gaussianBlur", 10 }, { "filter", 11 }, { "filterAdjust", 12 }, { "shake", 13 }, { "zoomBlur", 14 },
        { "Transform", 0 }, { "", 0 }, { "blur", 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(kx::fxEffectKindFromName(c.name), c.kind) << c.name;

    const kx::FxScript s = parsed(R"({"layers":[7,{"effectAdjusts":["str",{"name":3},{"id":"x"}]}]})");
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_TRUE(s.layers[0].effectAdjusts.empty());
    ASSERT_EQ(s.layers[1].effectAdjusts.size(), 3u);
    for (const auto& a : s.layers[1].effectAdjusts)
        EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(s.layers[1].effectAdjusts[2].id, "x");
    EXPECT_TRUE(s.hasEffectAdjusts);
}

TEST(FxScriptParse, ManyKeyframes)
{
    std::string list = "[";
    for (int i = 5000; i > 0; --i)
        list += "{\"time\":" + std::to_string(i / 5000.0) + ",\"value\":" + std::to_string(i) + "},";
    list += "{\"time\":0,\"value\":0}]";
    const auto a = parsed(withValueMap("{\"x\":" + list + "}")).layers[0].effectAdjusts[0];
    const auto& keys = a.channels.at("x");
    ASSERT_EQ(keys.size(), 5001u);
    EXPECT_TRUE(std::is_sorted(
        keys.begin(), keys.end(), [](const kx::FxKeyframe& l, const kx::FxKeyframe& r) { return l.time < r.time; }));
    EXPECT_FLOAT_EQ(keys.back().value, 5000.f);
}

} // namespace
