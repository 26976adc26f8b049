#include "render/geometry/MaskPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kx {
namespace {

MaskPathPoint pt(double x, double y)
{
    MaskPathPoint p;
    p.x = x;
    p.y = y;
    return p;
}

MaskPath pathOf(std::vector<MaskPathPoint> pts, bool closed = true)
{
    MaskPath path;
    path.subpaths.push_back(MaskSubpath { closed, std::move(pts) });
    return path;
}

TEST(MaskPathFlatten, SquareStartsAfterFirstAnchorAndEndsWithIt)
{
    const auto poly = flattenMaskPath(pathOf({ pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1) }, false), 0.001);
    ASSERT_EQ(poly.points.size(), 4u);
    EXPECT_EQ(poly.points[0], (MaskVec2 { 1, 0 }));
    EXPECT_EQ(poly.points[1], (MaskVec2 { 1, 1 }));
    EXPECT_EQ(poly.points[2], (MaskVec2 { 0, 1 }));
    EXPECT_EQ(poly.points[3], (MaskVec2 { 0, 0 }));
}

TEST(MaskPathFlatten, DegenerateInputsGiveEmptyPolygon)
{
    EXPECT_TRUE(flattenMaskPath(MaskPath {}, 0.001).points.empty());
    EXPECT_TRUE(flattenMaskPath(pathOf({}), 0.001).points.empty());
    EXPECT_TRUE(flattenMaskPath(pathOf({ pt(0, 0) }), 0.001).points.empty());
    EXPECT_TRUE(flattenMaskPath(pathOf({ pt(0, 0), pt(1, 1) }), 0.001).points.empty());
}

TEST(MaskPathFlatten, OnlyTheFirstSubpathCounts)
{
    MaskPath path = pathOf({ pt(0, 0), pt(1, 0), pt(0, 1) });
    path.subpaths.push_back(MaskSubpath { true, { pt(5, 5), pt(6, 5), pt(6, 6), pt(5, 6) } });
    EXPECT_EQ(flattenMaskPath(path, 0.001).points.size(), 3u);
}

TEST(MaskPathFlatten, HalfHandleMakesSegmentStraight)
{
    auto a = pt(0, 0);
    a.outHandleX = 0.5; // no outHandleY
    auto b = pt(1, 0);
    b.inHandleX = 0.5;
    b.inHandleY = 3.0;
    const auto poly = flattenMaskPath(pathOf({ a, b, pt(0, 1) }), 0.001);
    EXPECT_EQ(poly.points.size(), 3u);
}

TEST(MaskPathFlatten, HandlesOnChordGiveJustTheEndPoint)
{
    std::vector<MaskVec2> out;
    flattenCubic({ 0, 0 }, { 0.25, 0 }, { 0.75, 0 }, { 1, 0 }, 0.001, 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (MaskVec2 { 1, 0 }));
}

TEST(MaskPathFlatten, CurvedCubicSplitsUntilFlatOrDepthBound)
{
    std::vector<MaskVec2> out;
    flattenCubic({ 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, 0.001, 0, out);
    EXPECT_GT(out.size(), 8u);
    EXPECT_EQ(out.back(), (MaskVec2 { 1, 0 }));
    // Every piece lies on the curve: points between 0 and 0.75 high.
    for (const auto& p : out) {
        EXPECT_GE(p.y, -1e-9);
        EXPECT_LE(p.y, 0.75 + 1e-9);
    }
    // Tolerance 0 (never satisfied by a curved piece) stops at 16 levels: 65536 points.
    std::vector<MaskVec2> deep;
    flattenCubic({ 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, -1.0, 0, deep);
    EXPECT_EQ(deep.size(), 65536u);
    // NaN coordinates end at the depth bound too, without a crash.
    std::vector<MaskVec2> nan;
    flattenCubic({ 0, 0 }, { NAN, 1 }, { 1, 1 }, { 1, 0 }, 0.001, 0, nan);
    EXPECT_EQ(nan.size(), 65536u);
}

TEST(MaskPathGeometry, DistanceToSegment)
{
    EXPECT_DOUBLE_EQ(distanceToSegment({ 0.5, 1 }, { 0, 0 }, { 1, 0 }), 1.0);
    EXPECT_DOUBLE_EQ(distanceToSegment({ 2, 0 }, { 0, 0 }, { 1, 0 }), 1.0);
    EXPECT_DOUBLE_EQ(distanceToSegment({ 3, 4 }, { 0, 0 }, { 0, 0 }), 5.0);
}

TEST(MaskPathGeometry, TransformRoundTripsWithFlips)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int flips = 0; flips < 4; ++flips) {
        const bool fx = flips & 1;
        const bool fy = flips & 2;
        for (int i = 0; i < 20; ++i) {
            const MaskVec2 p { u(rng), u(rng) };
            const double sx = u(rng) + 3.0;
            const double sy = -(u(rng) + 3.0);
            const double angle = u(rng);
            const double tx = u(rng);
            const double ty = u(rng);
            const auto placed = transformMaskPoints({ p }, sx, sy, tx, ty, angle, fx, fy);
            const auto back = maskPointToLocal(placed[0].x, placed[0].y, sx, sy, tx, ty, angle, fx, fy);
            EXPECT_NEAR(back.x, p.x, 1e-12);
            EXPECT_NEAR(back.y, p.y, 1e-12);
        }
    }
    // The scale applies after the rotation; flips before.
    const auto r = transformMaskPoints({ { 1, 0 } }, 2.0, 3.0, 10.0, 20.0, M_PI / 2, true, false);
    EXPECT_NEAR(r[0].x, 10.0, 1e-12);
    EXPECT_NEAR(r[0].y, 17.0, 1e-12);
    const auto zero = maskPointToLocal(5, 5, 0, 0, 1, 1, 0.3, false, false);
    EXPECT_EQ(zero, (MaskVec2 { 0, 0 }));
}

TEST(MaskPolygonDistance, UnitSquare)
{
    const MaskPolygon square { { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } };
    EXPECT_DOUBLE_EQ(square.signedDistance(0.5, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(square.signedDistance(1.5 + 0.5, 0.5), -1.0);
    EXPECT_DOUBLE_EQ(std::fabs(square.signedDistance(0.5, 0.0)), 0.0);
    const MaskPolygon line { { { 0, 0 }, { 1, 0 } } };
    EXPECT_DOUBLE_EQ(line.signedDistance(0, 0), -1.0);
    // Clockwise winding is inside as well.
    const MaskPolygon cw { { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } } };
    EXPECT_DOUBLE_EQ(cw.signedDistance(0.5, 0.5), 0.5);
}

TEST(MaskPolygonDistance, NonZeroWinding)
{
    // Figure eight: two loops of opposite orientation, both inside.
    const MaskPolygon eight { { { -2, 0 }, { 2, 2 }, { 2, 0 }, { -2, 2 } } };
    EXPECT_GT(eight.signedDistance(1.5, 1.0), 0.0);
    EXPECT_GT(eight.signedDistance(-1.5, 1.0), 0.0);
    EXPECT_LT(eight.signedDistance(0.0, 1.8), 0.0);
    // Pentagram drawn as one closed line: the centre pentagon winds twice and is inside.
    MaskPolygon star;
    for (int i = 0; i < 5; ++i) {
        const double a = M_PI / 2 + i * 2.0 * (2.0 * M_PI / 5.0);
        star.points.push_back({ std::cos(a), std::sin(a) });
    }
    EXPECT_GT(star.signedDistance(0.0, 0.0), 0.0);
    EXPECT_GT(star.signedDistance(0.0, 0.8), 0.0); // inside the top point
    EXPECT_LT(star.signedDistance(0.0, -0.9), 0.0); // between two lower points
    EXPECT_LT(star.signedDistance(3.0, 0.0), 0.0);
}

} // namespace
} // namespace kx
