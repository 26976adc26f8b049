#include "project/keyframes/KeyframeDivision.h"

#include "project/catalog/CurveAnchors.h"
#include "project/catalog/KeyframeCurvePresets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

// Independent evaluation of a segment list: the segment holding x, its Bezier parameter found by
// a fine bisection on the x polynomial, then y.
double evalCurve(const std::vector<CurveSegment>& segments, double x)
{
    const CurveSegment* seg = &segments.back();
    for (const CurveSegment& s : segments) {
        if (x <= s.toPoint.x) {
            seg = &s;
            break;
        }
    }
    const auto cubic = [](double a, double b, double c, double d, double t) {
        const double s = 1 - t;
        return s * s * s * a + 3 * s * s * t * b + 3 * s * t * t * c + t * t * t * d;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        if (cubic(seg->fromPoint.x, seg->controlPoint1.x, seg->controlPoint2.x, seg->toPoint.x, mid) < x)
            lo = mid;
        else
            hi = mid;
    }
    const double t = (lo + hi) / 2;
    return cubic(seg->fromPoint.y, seg->controlPoint1.y, seg->controlPoint2.y, seg->toPoint.y, t);
}

Keyframe key(std::int64_t t, double opacity, std::int32_t interpolateType = 0, std::string curve = {})
{
    Keyframe k;
    k.timeOffsetUs = t;
    k.alpha = opacity;
    k.interpolateType = interpolateType;
    k.curvePoints = std::move(curve);
    return k;
}

// A boundary state that only records where it was asked for.
KeyframeBoundaryState boundaryMarker(double opacity = 0.5)
{
    return [opacity](std::int64_t) {
        Keyframe k;
        k.alpha = opacity;
        return k;
    };
}

std::vector<std::int64_t> times(const std::vector<Keyframe>& list)
{
    std::vector<std::int64_t> out;
    for (const Keyframe& k : list)
        out.push_back(k.timeOffsetUs);
    return out;
}

struct SegmentCase {
    const char* name;
    std::vector<CurveSegment> curve;
    double x;
};

TEST(KeyframeDivision, HalvesReproduceTheCurve)
{
    const KeyframeCurvePreset* preset = keyframeCurvePresetById(101);
    ASSERT_NE(preset, nullptr);
    const std::vector<CurvePoint> anchors { { 0, 0 }, { 0.3, 0.6 }, { 0.7, 0.5 }, { 1, 1 } };
    CurveSegment coinciding;
    coinciding.fromPoint = { 0, 0 };
    coinciding.controlPoint1 = { 0.4, 0.2 };
    coinciding.controlPoint2 = { 0.4, 0.2 };
    coinciding.toPoint = { 1, 1 };
    coinciding.length = 1;
    const SegmentCase cases[] = {
        { "preset 101 at 0.4", preset->segments, 0.4 },
        { "preset 101 at 0.85", preset->segments, 0.85 },
        { "fitted anchors at 0.5", curveSegmentsFromAnchors(anchors), 0.5 },
        { "fitted anchors at 0.31", curveSegmentsFromAnchors(anchors), 0.31 },
        { "coinciding controls", { coinciding }, 0.6 },
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto halves = splitBezierCurveAt(c.curve, c.x);
        ASSERT_TRUE(halves.has_value());
        const double y = evalCurve(c.curve, c.x);
        for (int i = 1; i < 100; ++i) {
            const double p = i / 100.0;
            const double expected = evalCurve(c.curve, p);
            const double got = p < c.x ? y * evalCurve(halves->first, p / c.x)
                                       : y + (1 - y) * evalCurve(halves->second, (p - c.x) / (1 - c.x));
            ASSERT_TRUE(std::isfinite(got));
            EXPECT_NEAR(got, expected, 1e-3) << "p=" << p;
        }
        EXPECT_NEAR(halves->first.front().fromPoint.x, 0.0, 1e-9);
        EXPECT_NEAR(halves->first.back().toPoint.y, 1.0, 1e-9);
        EXPECT_NEAR(halves->second.back().toPoint.x, 1.0, 1e-9);
        for (const auto* half : { &halves->first, &halves->second }) {
            for (const CurveSegment& s : *half) {
                EXPECT_DOUBLE_EQ(s.start, s.fromPoint.x);
                EXPECT_DOUBLE_EQ(s.length, s.toPoint.x - s.fromPoint.x);
            }
        }
    }
}

TEST(KeyframeDivision, BisectionFindsTheParameter)
{
    // A linear x polynomial: u equals x.
    EXPECT_NEAR(bezierParameterForX(0, 1.0 / 3, 2.0 / 3, 1, 0.37), 0.37, 1e-12);
    EXPECT_NEAR(bezierParameterForX(0, 1.0 / 3, 2.0 / 3, 1, 0.5), 0.5, 1e-12);
    // Outside the curve the bisection stays at the bound.
    EXPECT_NEAR(bezierParameterForX(0, 0.3, 0.6, 1, 2.0), 1.0, 1e-12);
}

TEST(KeyframeDivision, InterpolationCurveRefusals)
{
    EXPECT_FALSE(splitInterpolationCurve(0, "", 0.5));
    EXPECT_FALSE(splitInterpolationCurve(1, "", 0.00005));
    EXPECT_FALSE(splitInterpolationCurve(1, "", 0.99995));
    EXPECT_FALSE(splitInterpolationCurve(easing_code::Custom, "not json", 0.5));
    EXPECT_FALSE(splitInterpolationCurve(easing_code::Custom, "", 0.5));
    // A curve whose eased progress at the cut is 0 can't be rescaled.
    CurveSegment flat;
    flat.fromPoint = { 0, 0 };
    flat.controlPoint1 = { 0.5, 0 };
    flat.controlPoint2 = { 0.5, 0 };
    flat.toPoint = { 1, 0 };
    flat.length = 1;
    EXPECT_FALSE(splitInterpolationCurve(easing_code::Custom, curveSegmentsToJson(std::vector { flat }), 0.5));
    // A half overshooting beyond 3 stays undivided: a curve that passes close to 1 early and
    // overshoots above it afterwards makes the right half's rescaled y explode.
    CurveSegment overshoot;
    overshoot.fromPoint = { 0, 0 };
    overshoot.controlPoint1 = { 0.2, 1.2 };
    overshoot.controlPoint2 = { 0.5, 1.25 };
    overshoot.toPoint = { 1, 1 };
    overshoot.length = 1;
    const std::vector overshootCurve { overshoot };
    int refused = 0;
    for (int i = 1; i < 1000; ++i) {
        const double x = i / 1000.0;
        const auto halves = splitBezierCurveAt(overshootCurve, x);
        if (halves && !(curveWithinRange(halves->first) && curveWithinRange(halves->second))) {
            ++refused;
            EXPECT_FALSE(splitInterpolationCurve(easing_code::Custom, curveSegmentsToJson(overshootCurve), x)) << x;
        }
    }
    EXPECT_GT(refused, 0);

    const auto eased = splitInterpolationCurve(1, "", 0.5);
    ASSERT_TRUE(eased);
    EXPECT_FALSE(curveSegmentsFromJson(eased->first).empty());
    EXPECT_FALSE(curveSegmentsFromJson(eased->second).empty());
}

struct ArrayCase {
    const char* name;
    std::vector<Keyframe> list;
    std::int64_t cut;
    std::vector<std::int64_t> left;
    std::vector<std::int64_t> right;
    bool boundaries;
};

TEST(KeyframeDivision, ArrayDivisionTable)
{
    const ArrayCase cases[] = {
        { "keyframe at the cut is dropped", { key(0, 1), key(500, 0.5), key(1000, 0) }, 500, { 0, 500 }, { 0, 500 },
            true },
        { "only before", { key(0, 1), key(200, 0) }, 500, { 0, 200 }, {}, false },
        { "only after", { key(600, 1), key(900, 0) }, 500, {}, { 100, 400 }, false },
        { "single keyframe before", { key(100, 1) }, 500, { 100 }, {}, false },
        { "inside a segment", { key(0, 1), key(1000, 0) }, 400, { 0, 400 }, { 0, 600 }, true },
        { "empty", {}, 400, {}, {}, false },
    };
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        const auto division = splitKeyframeArray(c.list, c.cut, [&](std::int64_t at) {
            ++asked;
            EXPECT_EQ(at, c.cut);
            return Keyframe {};
        });
        EXPECT_EQ(times(division.left), c.left);
        EXPECT_EQ(times(division.right), c.right);
        EXPECT_EQ(asked, c.boundaries ? 1 : 0);
        for (const auto* side : { &division.left, &division.right }) {
            if (!side->empty()) {
                EXPECT_EQ(side->front().interpolateType, 0);
                EXPECT_TRUE(side->front().curvePoints.empty());
            }
        }
    }
}

TEST(KeyframeDivision, LinearSegmentKeepsLinearBoundary)
{
    const auto division = splitKeyframeArray(std::vector { key(0, 1), key(1000, 0) }, 250, boundaryMarker(0.75));
    ASSERT_EQ(division.left.size(), 2u);
    ASSERT_EQ(division.right.size(), 2u);
    EXPECT_EQ(division.left.back().interpolateType, 0);
    EXPECT_DOUBLE_EQ(division.left.back().alpha, 0.75);
    EXPECT_DOUBLE_EQ(division.right.front().alpha, 0.75);
    EXPECT_EQ(division.right.back().interpolateType, 0);
    EXPECT_EQ(division.left.back().type, 0);
}

TEST(KeyframeDivision, EasedSegmentBecomesTwoCustomCurves)
{
    const auto division
        = splitKeyframeArray(std::vector { key(0, 1), key(1000, 0, 1) }, 400, boundaryMarker(), /*boundaryType*/ 1);
    ASSERT_EQ(division.left.size(), 2u);
    ASSERT_EQ(division.right.size(), 2u);
    const Keyframe& lb = division.left.back();
    const Keyframe& rf = division.right.back();
    EXPECT_EQ(lb.type, 1);
    EXPECT_EQ(lb.interpolateType, easing_code::Custom);
    EXPECT_EQ(rf.interpolateType, easing_code::Custom);
    EXPECT_EQ(lb.interpolation, 0);
    EXPECT_EQ(rf.interpolation, 0);

    // Together the two curves follow preset 101 over the whole segment.
    const auto preset = keyframeCurvePresetById(101)->segments;
    const auto l = curveSegmentsFromJson(lb.curvePoints);
    const auto r = curveSegmentsFromJson(rf.curvePoints);
    ASSERT_FALSE(l.empty());
    ASSERT_FALSE(r.empty());
    const double y = evalCurve(preset, 0.4);
    for (double p : { 0.1, 0.25, 0.39, 0.41, 0.6, 0.9 }) {
        const double got = p < 0.4 ? y * evalCurve(l, p / 0.4) : y + (1 - y) * evalCurve(r, (p - 0.4) / 0.6);
        EXPECT_NEAR(got, evalCurve(preset, p), 1e-3) << p;
    }

    // A cut at the very end of the segment leaves its ease on both keyframes.
    const auto edge = splitKeyframeArray(std::vector { key(0, 1), key(100000, 0, 2) }, 99995, boundaryMarker());
    EXPECT_EQ(edge.left.back().interpolateType, 2);
    EXPECT_EQ(edge.right.back().interpolateType, 2);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(KeyframeDivision, InterpolatedStateBlendsByTheSegmentEasing)
{
    const std::vector list { key(0, 1.0), key(1000, 0.0), key(2000, 0.5, 1) };
    EXPECT_DOUBLE_EQ(interpolatedKeyframeAt(list, -5).alpha, 1.0);
    EXPECT_NEAR(interpolatedKeyframeAt(list, 250).alpha, 0.75, 1e-9);
    // Cubic-in easing of the second segment: p^3 at p = 0.5.
    EXPECT_NEAR(interpolatedKeyframeAt(list, 1500).alpha, 0.5 * 0.125, 1e-3);
    EXPECT_DOUBLE_EQ(interpolatedKeyframeAt(list, 5000).alpha, 0.5);
    Keyframe base;
    base.alpha = 0.3;
    EXPECT_DOUBLE_EQ(interpolatedKeyframeAt({}, 5, base).alpha, 0.3);
}

} // namespace
} // namespace kx
