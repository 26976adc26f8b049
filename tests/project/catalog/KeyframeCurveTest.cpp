#include "project/catalog/CurveAnchors.h"
#include "project/catalog/KeyframeCurvePresets.h"
#include "project/keyframes/KeyframeEasing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

TEST(KeyframeCurvePresets, TwentyFivePresetsInCatalogueOrder)
{
    const auto& presets = keyframeCurvePresets();
    ASSERT_EQ(presets.size(), 25u);
    const std::int32_t ids[] = { 0, 102, 104, 106, 108, 110, 112, 114, 115, 10024, 10026, 10028, 100, 101, 103, 105,
        107, 109, 111, 113, 116, 117, 10025, 10027, 10029 };
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].curveType, ids[i]);
        EXPECT_STREQ(presets[i].label.c_str(), keyframeCurvePresetNames()[i].name);
        EXPECT_FALSE(presets[i].segments.empty());
    }
    EXPECT_EQ(presets[0].label, "Line");
    EXPECT_EQ(presets[9].label, "Damp1");
    ASSERT_NE(keyframeCurvePresetById(117), nullptr);
    EXPECT_EQ(keyframeCurvePresetById(117)->label, "Stutter3");
    EXPECT_EQ(keyframeCurvePresetById(1), nullptr);
    EXPECT_EQ(keyframeCurvePresetById(90000), nullptr);
}

// The built-in curves are generated from the built-in easing formulas; reading them back through
// the 1000-entry tables must give those formulas again.
TEST(KeyframeCurvePresets, BuiltInCurvesFollowTheEasingFormulas)
{
    for (const KeyframeCurvePreset& preset : keyframeCurvePresets()) {
        const bool stepped = preset.curveType >= 115 && preset.curveType <= 117;
        for (int i = 0; i <= 200; ++i) {
            const double p = i / 200.0;
            const double expected = preset.curveType == 0 ? p : fallbackEasing(preset.curveType, 0, p);
            if (stepped) {
                // Away from the 0.001-wide rises the staircase is exact.
                const int steps = preset.curveType == 115 ? 6 : (preset.curveType == 116 ? 4 : 8);
                const double frac = p * steps - std::floor(p * steps);
                if (frac > 1.0 - 0.002 * steps || frac == 0.0)
                    continue;
            }
            const auto value = evaluateKeyframeCurve(preset.curveType, "", p);
            ASSERT_TRUE(value.has_value()) << preset.curveType;
            EXPECT_NEAR(*value, expected, 2e-3) << preset.label << " at " << p;
        }
    }
}

TEST(KeyframeCurvePresets, ParsesCatalogueTexts)
{
    const std::string text = R"({
        "0": {"localizable": {"en": "Linear"}, "curve": [{"fromPoint": {"x": 0, "y": 0}, "toPoint": {"x": 1, "y": 1},
              "controlPoint1": {"x": 0.3, "y": 0.3}, "controlPoint2": {"x": 0.7, "y": 0.7}}]},
        "102": {"localizable": {"en": "Out", "zh-Hans": "S", "zh-Hant": "T"},
                "curve": [{"start": 0, "length": 1, "fromPoint": {"x": 0, "y": 0}, "toPoint": {"x": 1, "y": 1},
                           "controlPoint1": {"x": 0, "y": 0.6}, "controlPoint2": {"x": 0.4, "y": 1}}]},
        "104": {"localizable": {"en": ""}, "curve": [{"length": 0, "fromPoint": {"x": 0}, "toPoint": {"x": 1}}]},
        "106": {"localizable": {"fr": "Q"}, "curve": [{"toPoint": {"x": 1, "y": 1}}]},
        "108": "not an object"
    })";
    const auto en = parseKeyframeCurvePresets(text, "en_US");
    ASSERT_EQ(en.size(), 3u); // 104 has no valid segment, 108 is malformed, the rest are missing
    EXPECT_EQ(en[0].curveType, 0);
    EXPECT_EQ(en[0].label, "Line"); // "Linear" reads "Line"
    EXPECT_EQ(en[0].segments[0].length, 1.0); // default length
    EXPECT_EQ(en[1].label, "Out");
    EXPECT_EQ(en[2].curveType, 106);
    EXPECT_EQ(en[2].label, "Quart"); // no "en" name: the built-in one
    EXPECT_EQ(parseKeyframeCurvePresets(text, "zh_CN")[1].label, "S");
    EXPECT_EQ(parseKeyframeCurvePresets(text, "zh_TW")[1].label, "T");
    EXPECT_EQ(parseKeyframeCurvePresets(text, "zh_HK_x")[1].label, "T");
    EXPECT_TRUE(parseKeyframeCurvePresets("{broken", "en").empty());
    EXPECT_TRUE(parseKeyframeCurvePresets("[1, 2]", "en").empty());
    EXPECT_EQ(parseKeyframeCurvePresets(builtInKeyframeCurvePresetText(), "en").size(), 25u);
}

TEST(CurveAnchors, PresetAnchorsFollowTheCurve)
{
    EXPECT_EQ(curveAnchorsForPreset(0), straightCurveAnchors());
    for (const std::int32_t type : { 101, 102, 100, 10026, 115, 3, 777 }) {
        const auto anchors = curveAnchorsForPreset(type);
        ASSERT_GE(anchors.size(), 2u) << type;
        ASSERT_LE(anchors.size(), 7u) << type;
        EXPECT_EQ(anchors.front(), (CurvePoint { 0.0, 0.0 }));
        EXPECT_EQ(anchors.back(), (CurvePoint { 1.0, 1.0 }));
        for (std::size_t i = 1; i < anchors.size(); ++i)
            EXPECT_LT(anchors[i - 1].x, anchors[i].x) << type;
    }
    // A smooth curve needs few anchors; the line needs none between its ends.
    EXPECT_EQ(curveAnchorsForPreset(777).size(), 2u); // unknown type: the straight line of easing kind 0
    EXPECT_GT(curveAnchorsForPreset(101).size(), 2u);
}

TEST(CurveAnchors, SegmentsThroughAnchors)
{
    // Unsorted input with a near-duplicate and out-of-range values.
    const std::vector<CurvePoint> anchors { { 0.5, 0.8 }, { 0.2, 2.0 }, { 0.5000001, 0.1 }, { -1.0, 0.3 },
        { 1.0, 0.4 } };
    const auto segments = curveSegmentsFromAnchors(anchors);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].fromPoint, (CurvePoint { 0.0, 0.0 }));
    EXPECT_EQ(segments[0].toPoint, (CurvePoint { 0.2, 1.25 })); // y clamped
    EXPECT_EQ(segments[1].toPoint, (CurvePoint { 0.5, 0.8 })); // the later near-duplicate was dropped
    EXPECT_EQ(segments[2].toPoint, (CurvePoint { 1.0, 1.0 }));
    for (const CurveSegment& s : segments) {
        EXPECT_DOUBLE_EQ(s.start, s.fromPoint.x);
        EXPECT_DOUBLE_EQ(s.length, s.toPoint.x - s.fromPoint.x);
        // Handles stay inside the segment's x range and in order.
        EXPECT_GE(s.controlPoint1.x, s.fromPoint.x - 1e-12);
        EXPECT_LE(s.controlPoint2.x, s.toPoint.x + 1e-12);
        EXPECT_LE(s.controlPoint1.x, s.controlPoint2.x + 1e-12);
    }
    EXPECT_EQ(curveAnchorsFromSegments(segments),
        (std::vector<CurvePoint> { { 0, 0 }, { 0.2, 1.25 }, { 0.5, 0.8 }, { 1, 1 } }));
    EXPECT_EQ(curveAnchorsFromSegments({}), straightCurveAnchors());
    EXPECT_EQ(curveSegmentsFromAnchors(std::vector<CurvePoint> { { 0.3, 0.3 } }).size(), 1u);
}

TEST(CurveAnchors, StraightAnchorsGiveTheIdentity)
{
    const auto segments = curveSegmentsFromAnchors(defaultCurveAnchors());
    ASSERT_EQ(segments.size(), 4u);
    for (int i = 0; i <= 20; ++i) {
        const double x = i / 20.0;
        EXPECT_NEAR(*evaluateCurveSegments(segments, x), x, 1e-6);
    }
}

TEST(CurveAnchors, JsonRoundTripAndEvaluation)
{
    const auto segments = curveSegmentsFromAnchors(std::vector<CurvePoint> { { 0, 0 }, { 0.3, 0.9 }, { 1, 1 } });
    const std::string text = curveSegmentsToJson(segments);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(curveSegmentsFromJson(text), segments);
    EXPECT_EQ(curveSegmentsToJson({}), "");
    EXPECT_TRUE(curveSegmentsFromJson("{}").empty());
    EXPECT_TRUE(curveSegmentsFromJson("not json").empty());
    // Invalid elements are skipped, valid ones kept.
    const std::string mixed = "[1, {\"start\": 0}, " + text.substr(1);
    EXPECT_EQ(curveSegmentsFromJson(mixed), segments);

    EXPECT_NEAR(*evaluateCurvePointsJson(text, 0.3), 0.9, 1e-3);
    EXPECT_NEAR(*evaluateCurvePointsJson(text, 0.0), 0.0, 1e-9);
    EXPECT_NEAR(*evaluateCurvePointsJson(text, 5.0), 1.0, 1e-9); // x clamped
    EXPECT_FALSE(evaluateCurvePointsJson("[]", 0.5).has_value());
    EXPECT_NEAR(*evaluateKeyframeCurve(90000, text, 0.3), 0.9, 1e-3);
    EXPECT_FALSE(evaluateKeyframeCurve(90000, "", 0.3).has_value());
}

} // namespace
} // namespace kx
