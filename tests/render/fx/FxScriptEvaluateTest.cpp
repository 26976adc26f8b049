// Sampling of fx scripts at an instant: clamping, looping, active layers, keyframes, parameters.
#include "render/fx/FxEvaluate.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

kx::FxKeyframe key(float t, float v)
{
    return { t, 0, v };
}

kx::FxScript oneLayer(float start, float length)
{
    kx::FxScript s;
    kx::FxScriptLayer layer;
    layer.localStart = start;
    layer.length = length;
    layer.blendMode = 3;
    kx::FxEffectAdjust adjust;
    adjust.id = "u1";
    adjust.kind = kx::fxkind::Transform;
    adjust.channels["opacity"] = { key(0.f, 0.f), key(0.5f, 10.f), key(1.f, 0.f) };
    layer.effectAdjusts.push_back(adjust);
    s.layers.push_back(layer);
    return s;
}

TEST(FxScriptEvaluate, ProgressClampsAndLoops)
{
    kx::FxScript s = oneLayer(0.f, 1.f);
    struct Case {
        float progress;
        double duration, loop, scriptLoop;
        float localSec;
        std::int64_t localUs;
        float w;
    };
    const Case cases[] = {
        { -0.2f, 3.0, 0.0, 0.0, 0.f, 0, 0.f },
        { 1.7f, 3.0, 0.0, 0.0, 3.f, 3000000, 1.f },
        { 0.5f, -4.0, 0.0, 0.0, 0.f, 0, 0.5f },
        { 0.5f, 3.0, 0.0, 0.0, 1.5f, 1500000, 0.5f },
        { 0.5f, 5.0, 2.0, 0.0, 0.5f, 500000, 0.25f },
        { 0.5f, 3.0, 0.001, 0.0, 1.5f, 1500000, 0.5f },
        { 0.5f, 3.0, 0.001, 1.0, 0.5f, 500000, 0.5f },
        { 0.5f, 3.0, 0.0, 0.001, 1.5f, 1500000, 0.5f },
    };
    for (const Case& c : cases) {
        s.loopDefaultLength = c.scriptLoop;
        const kx::FxFrame f = kx::evaluateFxScript(s, c.progress, c.duration, c.loop, {});
        EXPECT_NEAR(f.localTimeSec, c.localSec, 1e-5) << c.progress << " " << c.duration << " " << c.loop;
        EXPECT_EQ(f.localTimeUs, c.localUs);
        ASSERT_EQ(f.layers.size(), 1u);
        EXPECT_EQ(f.layers[0].blendMode, 3);
        EXPECT_NEAR(f.layers[0].adjusts[0].layerProgress, c.w, 1e-6);
    }
}

// Starts and lengths are 32-bit floats widened to double: 0.2f + 0.3f lies just above 0.5, so the
// exact end is probed with values that are exact in binary.
TEST(FxScriptEvaluate, ActiveLayerWindows)
{
    struct Case {
        float start, length, p;
        bool active;
    };
    const Case cases[] = { { 0.2f, 0.3f, 0.19f, false }, { 0.2f, 0.3f, 0.2f, true }, { 0.2f, 0.3f, 0.49f, true },
        { 0.2f, 0.3f, 0.51f, false }, { 0.25f, 0.25f, 0.5f, false }, { 0.f, 1.f, 1.f, true }, { 0.5f, 0.5f, 1.f, true }, { 0.f, 0.f, 0.f, false },
        { 0.f, 0.f, 1.f, false }, { 0.5f, -1.f, 0.6f, false } };
    for (const Case& c : cases) {
        const kx::FxFrame f = kx::evaluateFxScript(oneLayer(c.start, c.length), c.p, 1.0, 0.0, {});
        EXPECT_EQ(f.layers.size(), c.active ? 1u : 0u) << c.start << "+" << c.length << " at " << c.p;
    }
}

TEST(FxScriptEvaluate, ChannelSampling)
{
    const std::vector<kx::FxKeyframe> tri { key(0.f, 0.f), key(0.5f, 10.f), key(1.f, 0.f) };
    const std::vector<kx::FxKeyframe> step { key(0.f, 0.f), key(0.5f, 1.f), key(0.5f, 3.f), key(1.f, 3.f) };
    EXPECT_FLOAT_EQ(kx::sampleFxChannel({}, 0.3f), 0.f);
    EXPECT_FLOAT_EQ(kx::sampleFxChannel({ key(0.4f, 7.f) }, 0.f), 7.f);
    EXPECT_FLOAT_EQ(kx::sampleFxChannel({ key(0.4f, 7.f) }, 0.9f), 7.f);
    EXPECT_FLOAT_EQ(kx::sampleFxChannel(tri, 0.25f), 5.f);
    EXPECT_FLOAT_EQ(kx::sampleFxChannel(tri, 0.5f), 10.f);
    EXPECT_FLOAT_EQ(kx::sampleFxChannel(tri, -1.f), 0.f);
    EXPECT_FLOAT_EQ(kx::sampleFxChannel(step, 0.5f), 1.f);
    EXPECT_FLOAT_EQ(kx::sampleFxChannel(step, 0.5001f), 3.f);
    EXPECT_NEAR(kx::sampleFxChannel(step, 0.25f), 0.5f, 1e-6);

    const kx::FxFrame f = kx::evaluateFxScript(oneLayer(0.f, 1.f), 0.25f, 1.0, 0.0, {});
    EXPECT_FLOAT_EQ(f.layers[0].adjusts[0].values.at("opacity"), 5.f);
}

TEST(FxScriptEvaluate, ParametersScaleBoundChannels)
{
    kx::FxScript s = oneLayer(0.f, 1.f);
    kx::FxAdjustParam opacity;
    opacity.key = "effect_adjust_opacity";
    opacity.defaultValue = 0.5;
    opacity.max = 1.0;
    opacity.referenceAdjusts = { { "u1", "opacity" }, { "u1", "opacity" } }; // counts once
    kx::FxAdjustParam other;
    other.key = "effect_adjust_size";
    other.defaultValue = 3.0;
    other.referenceAdjusts = { { "u2", "opacity" }, { "u1", "scaleX" } };
    s.params = { opacity, other };

    const auto& adjust = s.layers[0].effectAdjusts[0];
    EXPECT_FLOAT_EQ(kx::fxParamScale(s, {}, adjust, "opacity"), 0.5f);
    EXPECT_FLOAT_EQ(kx::fxParamScale(s, { { "effect_adjust_opacity", 2.0 } }, adjust, "opacity"), 2.f);
    EXPECT_FLOAT_EQ(kx::fxParamScale(s, {}, adjust, "translationX"), 1.f);

    kx::FxAdjustParam second = opacity;
    second.key = "effect_adjust_intensity";
    second.defaultValue = 4.0;
    s.params.push_back(second);
    EXPECT_FLOAT_EQ(kx::fxParamScale(s, {}, adjust, "opacity"), 2.f);
    const kx::FxFrame f = kx::evaluateFxScript(s, 0.5f, 1.0, 0.0, { { "effect_adjust_opacity", 2.0 } });
    EXPECT_FLOAT_EQ(f.layers[0].adjusts[0].values.at("opacity"), 80.f);
}

TEST(FxScriptEvaluate, ImagePathsStayInsideTheBundle)
{
    kx::FxScript s = oneLayer(0.f, 1.f);
    auto& text = s.layers[0].effectAdjusts[0].textChannels;
    text["scaleType"] = "fitXY";
    text["path"] = "asset/light_01.webp";
    EXPECT_EQ(kx::evaluateFxScript(s, 0.f, 1.0, 0.0, {}).layers[0].adjusts[0].path, "");

    const std::filesystem::path bundle = std::filesystem::temp_directory_path() / "fx" / "b1";
    s.bundlePath = bundle.string();
    const auto frame = kx::evaluateFxScript(s, 0.f, 1.0, 0.0, {});
    EXPECT_EQ(frame.layers[0].adjusts[0].scaleType, "fitXY");
    EXPECT_EQ(frame.layers[0].adjusts[0].path, (bundle / "asset" / "light_01.webp").string());

    for (const char* escaping : { "../b2/x.png", "asset/../../x.png", "/etc/passwd", "..", "." }) {
        text["path"] = escaping;
        EXPECT_EQ(kx::evaluateFxScript(s, 0.f, 1.0, 0.0, {}).layers[0].adjusts[0].path, "") << escaping;
    }
    text["path"] = "asset/../asset/y.png";
    EXPECT_EQ(kx::evaluateFxScript(s, 0.f, 1.0, 0.0, {}).layers[0].adjusts[0].path,
        (bundle / "asset" / "y.png").string());
}

TEST(FxScriptEvaluate, LayersWithoutAdjustsStillCount)
{
    kx::FxScript s = oneLayer(0.f, 1.f);
    s.layers.push_back(kx::FxScriptLayer {});
    const auto f = kx::evaluateFxScript(s, 0.3f, 1.0, 0.0, {});
    ASSERT_EQ(f.layers.size(), 2u);
    EXPECT_TRUE(f.layers[1].adjusts.empty());
}

} // namespace
