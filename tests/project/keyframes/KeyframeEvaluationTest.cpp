#include "project/keyframes/KeyframeEvaluation.h"
#include "project/composition/CompositionLayer.h"
#include "project/keyframes/KeyframeEasing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kx {
namespace {

Keyframe key(std::int64_t timeUs, double alpha, std::int32_t interpolateType = 0)
{
    Keyframe k;
    k.timeOffsetUs = timeUs;
    k.alpha = alpha;
    k.interpolateType = interpolateType;
    k.normalizeInterpolation();
    return k;
}

CompositionLayer layerWith(std::vector<Keyframe> keys, std::int32_t kind = layer_kind::Video)
{
    CompositionLayer l;
    l.kind = kind;
    l.startUs = 1000000;
    l.endUs = 3000000;
    l.keyframeContext.keyframeArray = std::move(keys);
    return l;
}

float opacityAt(CompositionLayer layer, std::int64_t timelineUs)
{
    layer.applyKeyframesAt(timelineUs);
    return layer.opacity;
}

TEST(FallbackEasing, FormulasByType)
{
    struct Case {
        std::int32_t type, kind;
        double p, expected;
    };
    const double damp2 = std::exp(-2.0) * std::sin(2 * 0.5 * 2 * std::numbers::pi) * 0.5 * 0.18 + 1 - 0.125;
    const Case cases[] = {
        { 1, 0, 0.5, 0.125 },
        { 113, 0, 0.5, 0.125 },
        { 2, 0, 0.5, 0.875 },
        { 114, 0, 0.5, 0.875 },
        { 3, 0, 0.25, 0.15625 },
        { 112, 0, 0.25, 0.15625 },
        { 115, 0, 0.34, 2.0 / 6.0 },
        { 116, 0, 0.74, 0.5 },
        { 117, 0, 0.99, 0.875 },
        { 10025, 0, 0.5, damp2 },
        { 0, 0, 0.3, 0.3 },
        { 555, 1, 0.5, 0.125 }, // unknown types fall back to the easing kind
        { 555, 2, 0.5, 0.875 },
        { 555, 3, 0.25, 0.15625 },
        { 555, 9, 0.4, 0.4 },
        { 1, 0, -3.0, 0.0 }, // clamped
        { 2, 0, 8.0, 1.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fallbackEasing(c.type, c.kind, c.p), c.expected, 1e-12) << c.type << " " << c.p;
}

TEST(KeyframeEvaluation, AtBetweenAndBeyondKeys)
{
    const CompositionLayer layer = layerWith({ key(0, 0.0), key(1000000, 1.0), key(2000000, 0.5) });
    struct Case {
        std::int64_t timelineUs;
        float opacity;
    };
    for (const Case& c : { Case { 500000, 0.0f }, Case { 1000000, 0.0f }, Case { 1250000, 0.25f },
             Case { 1500000, 0.5f }, Case { 2000000, 1.0f }, Case { 2500000, 0.75f }, Case { 2999999, 0.5f },
             Case { 3000000, 0.5f }, Case { 9000000, 0.5f } })
        EXPECT_NEAR(opacityAt(layer, c.timelineUs), c.opacity, 1e-5) << c.timelineUs;
}

// Each easing shapes the segment that ends at the keyframe carrying it.
TEST(KeyframeEvaluation, EachEasingShapesItsSegment)
{
    const std::int32_t types[] = { 0, 1, 2, 3, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
        114, 10024, 10025, 10026, 10027, 10028, 10029 };
    for (const std::int32_t type : types) {
        const CompositionLayer layer = layerWith({ key(0, 0.0), key(1000000, 1.0, type) });
        for (const double p : { 0.1, 0.25, 0.5, 0.8 }) {
            const double expected = fallbackEasing(type, type <= 3 ? type : 0, p);
            EXPECT_NEAR(opacityAt(layer, 1000000 + static_cast<std::int64_t>(p * 1000000)), expected, 2e-3)
                << "type " << type << " p " << p;
        }
    }
    // The earlier keyframe's easing does not matter.
    const CompositionLayer late = layerWith({ key(0, 0.0, 1), key(1000000, 1.0, 0) });
    EXPECT_NEAR(opacityAt(late, 1500000), 0.5, 1e-4);
}

TEST(KeyframeEvaluation, CustomCurveEasing)
{
    Keyframe to = key(1000000, 1.0);
    // A curve that jumps to 1 almost at once: (0,0) -> (0.01, 1) -> (1, 1).
    to.interpolateType = 90000;
    to.curvePoints = R"([{"start":0,"length":0.5,"fromPoint":{"x":0,"y":0},"toPoint":{"x":0.5,"y":1},)"
                     R"("controlPoint1":{"x":0.1667,"y":0.3333},"controlPoint2":{"x":0.3333,"y":0.6667}},)"
                     R"({"start":0.5,"length":0.5,"fromPoint":{"x":0.5,"y":1},"toPoint":{"x":1,"y":1},)"
                     R"("controlPoint1":{"x":0.6667,"y":1},"controlPoint2":{"x":0.8333,"y":1}}])";
    to.normalizeInterpolation();
    ASSERT_EQ(to.interpolateType, 90000);
    const CompositionLayer layer = layerWith({ key(0, 0.0), to });
    EXPECT_NEAR(opacityAt(layer, 1250000), 0.5, 1e-3);
    EXPECT_NEAR(opacityAt(layer, 1750000), 1.0, 1e-3);
}

TEST(KeyframeEvaluation, NegativeAndSingleKeyframes)
{
    // Keyframes before the item start are never evaluated.
    const CompositionLayer negative = layerWith({ key(-500000, 0.0), key(-1, 0.2) });
    EXPECT_EQ(opacityAt(negative, 1500000), 1.0f);
    const CompositionLayer single = layerWith({ key(-500000, 0.0), key(400000, 0.3) });
    for (const std::int64_t t : { 0, 1000000, 1400000, 2900000 })
        EXPECT_NEAR(opacityAt(single, t), 0.3f, 1e-6) << t;
    EXPECT_EQ(opacityAt(layerWith({}), 1500000), 1.0f);
}

TEST(KeyframeEvaluation, KeyframesPastTheItemEndAreIgnored)
{
    // The layer is 2 s long; the keyframe at 5 s lies past it.
    const CompositionLayer layer = layerWith({ key(0, 0.0), key(1000000, 0.4), key(5000000, 1.0) });
    EXPECT_NEAR(opacityAt(layer, 2500000), 0.4f, 1e-6);
    std::vector<Keyframe> storage;
    const auto& all = layer.keyframeContext.keyframeArray;
    EXPECT_EQ(&KeyframeList::selectUpTo(all, 0, storage), &all);
    EXPECT_EQ(&KeyframeList::selectUpTo(all, 5000000, storage), &all);
    const auto& cut = KeyframeList::selectUpTo(all, 2000000, storage);
    EXPECT_EQ(&cut, &storage);
    EXPECT_EQ(cut.size(), 2u);
    // The whole list without a limit.
    CompositionLayer whole = layer;
    applyKeyframeContextAllAt(whole.keyframeContext, 3000000, whole);
    EXPECT_NEAR(whole.opacity, 0.4 + 0.6 * 0.5, 1e-6);
}

TEST(KeyframeEvaluation, FirstNonNegativeIndex)
{
    EXPECT_EQ(KeyframeList::firstNonNegativeIndex({}), 0u);
    const std::vector<Keyframe> list { key(-3, 0), key(-1, 0), key(0, 0), key(7, 0) };
    EXPECT_EQ(KeyframeList::firstNonNegativeIndex(list), 2u);
    const std::vector<Keyframe> none { key(-3, 0) };
    EXPECT_EQ(KeyframeList::firstNonNegativeIndex(none), 1u);
}

TEST(KeyframeEvaluation, TransformAndExactValues)
{
    Keyframe a = key(0, 1.0);
    a.positionX = 0.2;
    a.radians = 0.0;
    a.scaleX = 2.0f;
    a.volume = 0.0f;
    a.borderModel = { "FF000080", 4.0, 1 };
    a.blur = { 1, 10.0, 0.2, 0.2 };
    Keyframe b = key(1000000, 1.0);
    b.positionX = 0.6;
    b.radians = std::numbers::pi / 2;
    b.scaleX = 4.0f;
    b.volume = 1.0f;
    b.borderModel = { "0000FFFF", 9.0, 1 };
    b.blur = { 2, 20.0, 0.4, 0.6 };
    CompositionLayer layer = layerWith({ a, b });
    layer.applyKeyframesAt(1500000);
    EXPECT_NEAR(layer.transform.posXNorm, 0.4, 1e-12);
    EXPECT_NEAR(layer.transform.rotationDeg, 45.0, 1e-9);
    EXPECT_NEAR(layer.transform.scaleX, 3.0, 1e-9);
    EXPECT_NEAR(layer.volume, 0.5f, 1e-6);
    EXPECT_EQ(layer.borderWidth, 7); // 6.5 rounds away from zero
    EXPECT_EQ(layer.borderColor, blendArgb(0x80FF0000u, 0xFF0000FFu, 0.5));
    EXPECT_EQ(layer.blurModel.type, 2); // switches at 0.5
    EXPECT_NEAR(layer.blurModel.radius, 15.0, 1e-12);

    CompositionLayer before = layerWith({ a, b });
    before.applyKeyframesAt(1499999);
    EXPECT_EQ(before.blurModel.type, 1);

    CompositionLayer exact = layerWith({ a, b });
    exact.borderColor = 0x12345678u;
    exact.applyKeyframesAt(0);
    EXPECT_EQ(exact.borderWidth, 4);
    EXPECT_EQ(exact.borderColor, 0x80FF0000u);
    EXPECT_EQ(exact.volume, 0.0f);
}

TEST(KeyframeEvaluation, ColourHelpers)
{
    EXPECT_EQ(parseRgbaHex8("11223344", 7u), 0x44112233u);
    EXPECT_EQ(parseRgbaHex8("aAbBcCdD", 7u), 0xDDAABBCCu);
    EXPECT_EQ(parseRgbaHex8("112233", 7u), 7u);
    EXPECT_EQ(parseRgbaHex8("1122334G", 7u), 7u);
    EXPECT_EQ(parseRgbaHex8("#1122334", 7u), 7u);
    EXPECT_EQ(blendArgb(0x00000000u, 0xFFFFFFFFu, 0.5), 0x80808080u); // 127.5 rounds up
    EXPECT_EQ(blendArgb(0xFF102030u, 0xFF302010u, 0.0), 0xFF102030u);
    EXPECT_EQ(blendArgb(0x00000000u, 0x10FF0000u, 1.5), 0x18FF0000u); // overshoot kept in range
}

TEST(KeyframeEvaluation, UnkeyedTextValuesBlendFromTheLayer)
{
    Keyframe a = key(0, 1.0);
    Keyframe b = key(1000000, 1.0);
    b.color = static_cast<std::int32_t>(0xFFFFFFFFu);
    b.fontPointSize = 60.0;
    b.lineSpacingScale = 0.5;
    CompositionLayer layer = layerWith({ a, b }, layer_kind::Text);
    layer.textStyle.fillColor = 0xFF000000u;
    layer.textStyle.fontPointSize = 40.0;
    layer.textStyle.lineHeight = 10;
    layer.applyKeyframesAt(1500000);
    EXPECT_EQ(layer.textStyle.fillColor, 0xFF808080u); // from the layer's black, not transparent black
    EXPECT_NEAR(layer.textStyle.fontPointSize, 50.0, 1e-9);
    EXPECT_EQ(layer.textStyle.lineHeight, 30); // 10 -> 50
    EXPECT_FALSE(layer.textStyle.borderEnabled);
    // Text layers move their text position, not the border or filter.
    EXPECT_NEAR(layer.textStyle.posXNorm, 0.5, 1e-12);
}

TEST(KeyframeEvaluation, DecorationSwitchesTurnOnOnly)
{
    Keyframe a = key(0, 1.0);
    a.shadowOffsetX = 2.0;
    Keyframe b = key(1000000, 1.0);
    b.strokeWidth = 3.0;
    CompositionLayer layer = layerWith({ a, b }, layer_kind::Text);
    layer.textStyle.backgroundEnabled = true;
    layer.applyKeyframesAt(1100000);
    EXPECT_TRUE(layer.textStyle.borderEnabled);
    EXPECT_TRUE(layer.textStyle.shadowEnabled);
    EXPECT_TRUE(layer.textStyle.backgroundEnabled);
}

TEST(KeyframeEvaluation, TextSwitchesStickFromTheirKeyframe)
{
    Keyframe a = key(0, 1.0);
    a.textBold = 1;
    a.textAlignment = 2;
    a.textWidthNorm = 0.7;
    Keyframe b = key(1000000, 1.0);
    b.textAlignment = 0;
    Keyframe c = key(2000000, 1.0);
    CompositionLayer layer = layerWith({ a, b, c }, layer_kind::Text);
    layer.textStyle.fontStyle = "Bold Italic";
    CompositionLayer late = layer;
    late.applyKeyframesAt(2900000);
    EXPECT_TRUE(late.textStyle.bold);
    EXPECT_EQ(late.textStyle.fontStyle, "");
    EXPECT_EQ(late.textStyle.alignment, 0);
    EXPECT_NEAR(late.textStyle.widthNorm, 0.7, 1e-12);
    CompositionLayer early = layer;
    early.applyKeyframesAt(1500000);
    EXPECT_EQ(early.textStyle.alignment, 2); // from the segment's start keyframe
    // Nothing keyed: the style keeps its values.
    CompositionLayer plain = layerWith({ key(0, 1.0), key(1000000, 1.0) }, layer_kind::Text);
    plain.textStyle.fontStyle = "Light";
    plain.textStyle.alignment = 1;
    plain.applyKeyframesAt(1500000);
    EXPECT_EQ(plain.textStyle.fontStyle, "Light");
    EXPECT_EQ(plain.textStyle.alignment, 1);
}

TEST(KeyframeEvaluation, MaskTypeComesFromTheLaterKeyframe)
{
    Keyframe a = key(0, 1.0);
    a.mask.type = 3;
    a.mask.radius = 0.2;
    Keyframe b = key(1000000, 1.0);
    b.mask.type = 4;
    b.mask.radius = 0.6;
    b.mask.isForward = true;
    Keyframe c = key(2000000, 1.0);
    c.mask.type = 0;
    c.mask.radius = 0.9;
    CompositionLayer layer = layerWith({ a, b, c });
    layer.mask.customSVGContent = "<svg/>";
    CompositionLayer mid = layer;
    mid.applyKeyframesAt(1500000);
    EXPECT_EQ(mid.mask.type, 4);
    EXPECT_TRUE(mid.mask.isForward);
    EXPECT_NEAR(mid.mask.radius, 0.4, 1e-12);
    EXPECT_EQ(mid.mask.customSVGContent, "<svg/>"); // a blend keeps the layer's SVG
    // At the middle keyframe's exact time its segment to c starts: c's type, b's values.
    CompositionLayer atB = layer;
    atB.applyKeyframesAt(2000000);
    EXPECT_EQ(atB.mask.type, 0);
    EXPECT_NEAR(atB.mask.radius, 0.9, 1e-12); // one side has no shape: the later values
}

TEST(KeyframeEvaluation, MaskPathsBlendOrSwitch)
{
    const auto path = [](std::vector<MaskPathPoint> points) {
        MaskPath p;
        p.subpaths.push_back({ true, std::move(points) });
        return p;
    };
    MaskPathPoint p0 { 0.0, 0.0, 0.1, std::nullopt, std::nullopt, std::nullopt, true };
    MaskPathPoint p1 { 1.0, 1.0, 0.3, 0.5, std::nullopt, std::nullopt, false };
    const MaskPath a = path({ p0 });
    const MaskPath b = path({ p1 });
    const auto mid = blendMaskPath(a, b, 0.25);
    ASSERT_TRUE(mid);
    const MaskPathPoint& m = mid->subpaths[0].points[0];
    EXPECT_NEAR(m.x, 0.25, 1e-12);
    EXPECT_NEAR(*m.inHandleX, 0.15, 1e-12);
    EXPECT_FALSE(m.inHandleY.has_value()); // only one side has it: the nearer side's (absent)
    EXPECT_TRUE(m.corner); // from the earlier path
    EXPECT_EQ(*blendMaskPath(a, b, 0.75)->subpaths[0].points[0].inHandleY, 0.5);

    const MaskPath longer = path({ p0, p1 });
    EXPECT_EQ(blendMaskPath(a, longer, 0.49), a);
    EXPECT_EQ(blendMaskPath(a, longer, 0.5), longer);
    EXPECT_EQ(blendMaskPath(a, std::nullopt, 0.7), std::nullopt);
    EXPECT_EQ(blendMaskPath(std::nullopt, b, 0.2), std::nullopt);
}

TEST(KeyframeEvaluation, FilterValuesUnlessPreviewDisabled)
{
    Keyframe a = key(0, 1.0);
    Keyframe b = key(1000000, 1.0);
    FilterAdjustments adj;
    adj[FilterAdjustments::Contrast] = 0.4;
    b.filterAdjust = adj;
    b.filterIntensity = 0.5;
    CompositionLayer layer = layerWith({ a, b });
    layer.applyKeyframesAt(1500000);
    EXPECT_NEAR(layer.filterAdjust[FilterAdjustments::Contrast], 0.2f, 1e-6);
    EXPECT_NEAR(layer.filterIntensity, 0.75f, 1e-6);
    EXPECT_TRUE(layer.filterAdjustActive);

    CompositionLayer disabled = layerWith({ a, b });
    disabled.filterPreviewDisabled = true;
    disabled.filterIntensity = 0.3f;
    disabled.applyKeyframesAt(1500000);
    EXPECT_EQ(disabled.filterAdjust[FilterAdjustments::Contrast], 0.0f);
    EXPECT_EQ(disabled.filterIntensity, 0.3f);
    EXPECT_FALSE(disabled.filterAdjustActive);
}

TEST(CompositionLayerFilter, SetAndApplyAdjustments)
{
    CompositionLayer layer;
    FilterAdjustments adj;
    adj[35] = -0.25;
    layer.setFilterAdjust(adj, 0.4);
    EXPECT_EQ(layer.filterAdjust[35], -0.25f);
    EXPECT_FLOAT_EQ(layer.filterIntensity, 0.4f);
    EXPECT_FALSE(layer.filterAdjustActive);
    layer.applyFilterAdjust(adj, 1.0);
    EXPECT_TRUE(layer.filterAdjustActive);
    layer.applyFilterAdjust(FilterAdjustments {}, 1.0);
    EXPECT_TRUE(layer.filterAdjustActive); // stays set
    layer.setFilterParams(adj.values, 0.9);
    EXPECT_FLOAT_EQ(layer.filterIntensity, 0.9f);
}

} // namespace
} // namespace kx
