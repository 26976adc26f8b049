#include "project/keyframes/KeyframeCanonical.h"

#include <gtest/gtest.h>

#include <numbers>
#include <set>

namespace kx {
namespace {

using Json = nlohmann::json;

std::set<std::string> keysOf(const Json& j)
{
    std::set<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.insert(k);
    return keys;
}

TEST(KeyframeCanonical, DefaultKeyframeWritesOnlyTheAlwaysKeys)
{
    const Json j = writeKeyframe(Keyframe {});
    EXPECT_EQ(keysOf(j),
        (std::set<std::string> { "timeOffsetUs", "type", "positionX", "positionY", "scale", "radians", "alpha",
            "volume", "offsetX", "offsetY", "centerX", "centerY", "anchorPointX", "anchorPointY", "interpolateType",
            "filterIntensity" }));
    EXPECT_TRUE(j["timeOffsetUs"].is_number_integer());
    EXPECT_TRUE(j["interpolateType"].is_number_integer());
}

TEST(KeyframeCanonical, OptionalMembersAppearWhenSet)
{
    Keyframe k;
    k.timeOffsetUs = 400000;
    k.scaleX = 2.0f;
    k.panningScale = 1.5;
    k.sizePercentY = 0.3;
    k.frameMaskScaleX = 0.5;
    k.borderModel.width = 3.0;
    k.mask.type = 3;
    k.blur.radius = 12.0;
    k.interpolateType = 90000;
    k.curvePoints = R"([{"start":0,"length":1,"fromPoint":{"x":0,"y":0},"toPoint":{"x":1,"y":1},)"
                    R"("controlPoint1":{"x":0.2,"y":0.9},"controlPoint2":{"x":0.5,"y":1}}])";
    FilterAdjustments adj;
    adj[2] = 0.1;
    k.filterAdjust = adj;
    const Json j = writeKeyframe(k);
    for (const char* key : { "scaleX", "panningScale", "sizePercentY", "frameMask", "borderModel", "mask", "blur",
             "curvePoints", "filterAdjust" })
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_FALSE(j.contains("scaleY"));
    EXPECT_FALSE(j.contains("sizePercentX"));
    EXPECT_TRUE(j["curvePoints"].is_array());
    EXPECT_EQ(j["frameMask"], (Json { { "scaleX", 0.5 }, { "scaleY", 1.0 } }));

    // Read back: every value the writer put out survives.
    Keyframe back;
    ASSERT_TRUE(readKeyframe(j, back));
    EXPECT_EQ(back.timeOffsetUs, 400000);
    EXPECT_EQ(back.scaleX, 2.0f);
    EXPECT_EQ(back.panningScale, 1.5);
    EXPECT_EQ(back.frameMaskScaleX, 0.5);
    EXPECT_EQ(back.borderModel.width, 3.0);
    EXPECT_EQ(back.mask.type, 3);
    EXPECT_EQ(back.blur.radius, 12.0);
    EXPECT_EQ(back.interpolateType, 90000);
    EXPECT_EQ(back.easingKind(), 0);
    EXPECT_EQ(Json::parse(back.curvePoints), j["curvePoints"]);
    ASSERT_TRUE(back.filterAdjust.has_value());
    EXPECT_EQ((*back.filterAdjust)[2], 0.1);

    // A negative keyframe is left out of the array; a curve text that does not parse is dropped.
    Keyframe negative;
    negative.timeOffsetUs = -1;
    EXPECT_EQ(writeKeyframeArray({ negative, k }).size(), 1u);
    k.curvePoints = "{broken";
    EXPECT_FALSE(writeKeyframe(k).contains("curvePoints"));
}

TEST(KeyframeCanonical, ReadKeyframeLeniency)
{
    Keyframe k;
    EXPECT_FALSE(readKeyframe(Json::array(), k));
    EXPECT_FALSE(readKeyframe(Json { { "alpha", 0.5 } }, k));
    EXPECT_FALSE(readKeyframe(Json { { "timeOffsetUs", "12" } }, k));

    const Json j = Json::parse(R"({
        "timeOffsetUs": 1500.9, "type": true, "alpha": "half", "scale": 2, "scaleX": true, "volume": 0.25,
        "interpolateType": 2147483647, "color": 287454020, "backgroundRadius": 0.12, "shadowRadius": 0.5,
        "lineHeightMultipleByFontSize": 1.3, "windowsFontPointSize": 48, "windowsTextBold": 1.9,
        "windowsTextWidthNorm": 0.4, "frameMaskScaleX": 0.7, "mask": {"type": 6, "radius": "x"},
        "blur": [1, 2], "filterAdjust": {"Contrast": 0.2}
    })");
    ASSERT_TRUE(readKeyframe(j, k));
    EXPECT_EQ(k.timeOffsetUs, 1500);
    EXPECT_EQ(k.type, 1);
    EXPECT_EQ(k.alpha, 1.0); // wrong type: default
    EXPECT_EQ(k.scale, 2.0);
    EXPECT_EQ(k.scaleX, 1.0f);
    EXPECT_EQ(k.volume, 0.25f);
    EXPECT_EQ(k.interpolateType, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(k.color), 0x44112233u); // RRGGBBAA -> AARRGGBB
    EXPECT_NEAR(k.backgroundRadius, 12.0, 1e-9);
    EXPECT_NEAR(k.shadowRadius, 50.0, 1e-9);
    EXPECT_NEAR(k.lineSpacingScale, 0.3, 1e-12);
    EXPECT_EQ(k.fontPointSize, 48.0);
    EXPECT_EQ(k.textBold, 1);
    EXPECT_EQ(k.textItalic, -1);
    EXPECT_EQ(k.textWidthNorm, 0.4);
    EXPECT_EQ(k.frameMaskScaleX, 0.7);
    EXPECT_TRUE(k.filterAdjust.has_value());
    EXPECT_EQ(k.blur, BlurState {}); // not an object: default
}

TEST(KeyframeCanonical, CustomCurveWithoutSegmentsReadsAsLinear)
{
    Keyframe k;
    ASSERT_TRUE(readKeyframe(
        Json { { "timeOffsetUs", 0 }, { "interpolateType", 90000 }, { "curvePoints", Json::array() } }, k));
    EXPECT_EQ(k.interpolateType, 0);
    EXPECT_TRUE(k.curvePoints.empty());
    ASSERT_TRUE(
        readKeyframe(Json { { "timeOffsetUs", 0 }, { "interpolateType", 2 }, { "curvePoints", Json::array() } }, k));
    EXPECT_EQ(k.interpolateType, 2);
    EXPECT_EQ(k.easingKind(), 2);
    EXPECT_TRUE(k.curvePoints.empty());
}

TEST(KeyframeCanonical, ReadContext)
{
    const Json item = Json::parse(R"({"keyframeContext": {
        "original": {"alpha": 0.5},
        "keyframeArray": {"not": "an array"},
        "animatorParameters": [{"timeOffsetUs": 900, "alpha": 0.1}, {"alpha": 1}, 5, {"timeOffsetUs": 100}],
        "maskSVGInfo": {"a": 1}
    }})");
    const KeyframeContext ctx = readKeyframeContext(item);
    EXPECT_EQ(ctx.original.alpha, 0.5);
    EXPECT_EQ(ctx.original.timeOffsetUs, 0);
    ASSERT_EQ(ctx.keyframeArray.size(), 2u);
    EXPECT_EQ(ctx.keyframeArray[0].timeOffsetUs, 100); // sorted
    EXPECT_EQ(ctx.keyframeArray[1].alpha, 0.1);
    EXPECT_EQ(ctx.maskSVGInfo, R"({"a":1})");
    EXPECT_FALSE(ctx.windowsFilterGradeInNodes);
    EXPECT_EQ(readKeyframeContext(Json { { "keyframeContext", 3 } }), KeyframeContext {});
    EXPECT_EQ(readKeyframeContext(Json::object()), KeyframeContext {});
}

TEST(KeyframeCanonical, OriginalObject)
{
    SliceTransform t;
    t.posXNorm = 0.25;
    t.rotationDeg = 90.0;
    t.scaleX = 2.0;
    t.gridPosition = 4;
    const Json j = writeKeyframeOriginal(t, 0.8, 0.5, 1);
    EXPECT_EQ(j["centerX"], 0.25);
    EXPECT_NEAR(j["radians"].get<double>(), std::numbers::pi / 2, 1e-12);
    EXPECT_FALSE(j.contains("scale"));
    EXPECT_EQ(j["scaleX"], 2.0);
    EXPECT_EQ(j["gridPosition"], 4);
    EXPECT_FALSE(j.contains("panningScale"));
    EXPECT_EQ(j["frameMask"], (Json { { "scaleX", 1 }, { "scaleY", 1 } }));

    const CanonicalOriginal o = readKeyframeOriginal(Json { { "keyframeContext", { { "original", j } } } });
    EXPECT_TRUE(o.hasOriginal);
    EXPECT_TRUE(o.hasPosition);
    EXPECT_TRUE(o.hasCenter);
    EXPECT_EQ(o.positionX, 0.25);
    EXPECT_EQ(o.alpha, 0.8);
    EXPECT_EQ(o.gridPosition, 4);
    EXPECT_EQ(o.pipBaseRectVersion, 2);

    const CanonicalOriginal partial = readKeyframeOriginal(
        Json { { "keyframeContext", { { "original", { { "positionX", 0.1 }, { "anchorPointY", 0.2 } } } } } });
    EXPECT_EQ(partial.centerX, 0.1); // defaults to the position
    EXPECT_EQ(partial.centerY, 0.5);
    EXPECT_FALSE(partial.hasCenter);
    EXPECT_FALSE(partial.hasAnchorPointX);
    EXPECT_TRUE(partial.hasAnchorPointY);
    EXPECT_EQ(readKeyframeOriginal(Json::object()), CanonicalOriginal {});
}

} // namespace
} // namespace kx
