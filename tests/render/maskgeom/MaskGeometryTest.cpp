#include "render/geometry/MaskGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

MaskModel maskOf(MaskType t)
{
    MaskModel m;
    m.type = toInt(t);
    return m;
}

TEST(MaskParams, RefusedTypes)
{
    MaskParams p;
    for (int t : { 0, -1, 25, 5000, 5002, 20000 }) {
        MaskModel m;
        m.type = t;
        EXPECT_FALSE(computeMaskParams(m, 1920, 1080, 1920, 1080, p)) << t;
    }
    for (int t : { 1, 4, 5, 24, 5001, 20001 }) {
        MaskModel m;
        m.type = t;
        EXPECT_TRUE(computeMaskParams(m, 1920, 1080, 1920, 1080, p)) << t;
    }
}

TEST(MaskParams, LinearWithSpreadOnWideLayer)
{
    MaskModel m = maskOf(MaskType::Line);
    m.centerX = 0.5;
    m.centerY = 0.25;
    m.spread = 0.1;
    MaskParams p;
    ASSERT_TRUE(computeMaskParams(m, 1920, 1080, 1920, 1080, p));
    EXPECT_NEAR(p.srcW, 1.7778f, 1e-4f);
    EXPECT_FLOAT_EQ(p.srcH, 1.0f);
    EXPECT_NEAR(p.gradual, 0.10199f, 1e-4f);
    EXPECT_FLOAT_EQ(p.angleDeg, 360.0f);
    EXPECT_NEAR(p.centerX, 0.8889f, 1e-4f);
    EXPECT_FLOAT_EQ(p.centerY, 0.75f);
    m.rotation = -M_PI / 2;
    ASSERT_TRUE(computeMaskParams(m, 1080, 1920, 1080, 1920, p));
    EXPECT_FLOAT_EQ(p.srcW, 1.0f);
    EXPECT_NEAR(p.srcH, 1.7778f, 1e-4f);
    EXPECT_NEAR(p.angleDeg, 90.0f, 1e-3f);
}

TEST(MaskParams, RectangleCornerCorrection)
{
    MaskModel m = maskOf(MaskType::Rectangle);
    m.areaWidth = 0.5;
    m.areaHeight = 0.5;
    m.cornerRadius = 1.0;
    MaskParams p;
    ASSERT_TRUE(computeMaskParams(m, 1000, 500, 1000, 500, p));
    EXPECT_FLOAT_EQ(p.rectHalfW, 0.5f);
    EXPECT_FLOAT_EQ(p.rectHalfH, 0.25f);
    EXPECT_FLOAT_EQ(p.radius, 0.0f);
    EXPECT_NEAR(p.cornerRadius, 0.25f, 1e-6f); // half the shorter side: a capsule
    // A spread wider than the rectangle: a 1-pixel corner even with cornerRadius 0.
    m.cornerRadius = 0.0;
    m.spread = 1.0;
    ASSERT_TRUE(computeMaskParams(m, 1000, 500, 1000, 500, p));
    EXPECT_NEAR(p.cornerRadius, 1.0f / 500.0f, 1e-7f);
}

TEST(MaskMatrices, UvFixIdentityAndRotation)
{
    const Mat3f id { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    EXPECT_EQ(maskUvFixMatrix(0.0f, 100, 100, 100, 100), id);
    EXPECT_EQ(maskUvFixMatrix(360.0f, 100, 100, 100, 100), id);
    EXPECT_EQ(maskUvFixMatrix(30.0f, 0, 100, 100, 100), id);
    const auto m = maskUvFixMatrix(90.0f, 50, 100, 100, 50);
    // The destination centre maps to the box centre.
    EXPECT_NEAR(m[0] * 0.5f + m[1] * 0.5f + m[2], 0.5f, 1e-6f);
    EXPECT_NEAR(m[3] * 0.5f + m[4] * 0.5f + m[5], 0.5f, 1e-6f);
    // A quarter turn maps the destination's corners onto the box's corners.
    const float u = m[0] * 1.0f + m[1] * 0.0f + m[2];
    const float v = m[3] * 1.0f + m[4] * 0.0f + m[5];
    EXPECT_NEAR(u, 1.0f, 1e-6f);
    EXPECT_NEAR(v, 1.0f, 1e-6f);
}

TEST(MaskMatrices, ShapeMatrixCentresShape)
{
    MaskModel m = maskOf(MaskType::Heart);
    m.centerX = 0.3;
    m.centerY = 0.6;
    m.radius = 0.5;
    m.rotation = 0.7;
    const auto s = computeMaskShapeMatrix(m, 16.0f / 9.0f, 1.0f, 0.0f, 1920, 1080, 1920, 1080);
    const float cx = 0.3f, cy = 0.4f;
    EXPECT_NEAR(s[0] * cx + s[1] * cy + s[2], 0.5f, 1e-6f);
    EXPECT_NEAR(s[3] * cx + s[4] * cy + s[5], 0.5f, 1e-6f);
    // One texture width covers radius x diagonal: |det| per pixel.
    const float diagPx = std::sqrt(1920.0f * 1920.0f + 1080.0f * 1080.0f);
    EXPECT_NEAR(shapeUvPerPixel(s, 1920, 1080), 1.0f / (0.5f * diagPx), 1e-6f);
    EXPECT_FLOAT_EQ(shapeUvPerPixel(s, 0, 1080), 1.0f);
    m.type = toInt(MaskType::CustomSVG);
    m.rotation = 0.0;
    m.centerX = m.centerY = 0.5;
    const auto c = computeMaskShapeMatrix(m, 16.0f / 9.0f, 1.0f, 0.0f, 1920, 1080, 1920, 1080);
    EXPECT_EQ(c, (Mat3f { 1, 0, 0, 0, 1, 0, 0, 0, 1 }));
}

TEST(MaskHalfExtent, Examples)
{
    MaskModel circle = maskOf(MaskType::Circle);
    circle.radius = 0.4;
    auto e = maskShapeHalfExtent(circle, 1000, 500, 1000, 500);
    EXPECT_NEAR(e[0], 0.2236f, 1e-4f);
    EXPECT_NEAR(e[1], 0.4472f, 1e-4f);
    e = maskShapeHalfExtent(circle, 2000, 1000, 1000, 500); // destination differs from the box
    EXPECT_NEAR(e[0], 0.1118f, 1e-4f);
    MaskModel rect = maskOf(MaskType::Rectangle);
    rect.areaWidth = 0.6;
    rect.areaHeight = 0.3;
    e = maskShapeHalfExtent(rect, 1000, 500, 0, 0);
    EXPECT_FLOAT_EQ(e[0], 0.3f);
    EXPECT_FLOAT_EQ(e[1], 0.15f);
    e = maskShapeHalfExtent(circle, 0, 0, 0, 0);
    EXPECT_EQ(e[0], 0.0f);
}

MaskPathPoint anchor(double x, double y)
{
    MaskPathPoint p;
    p.x = x;
    p.y = y;
    return p;
}

TEST(MaskPathPolygonBuild, TriangleOnWideLayer)
{
    MaskModel m = maskOf(MaskType::CustomShape);
    m.maskPath = MaskPath { { MaskSubpath { true, { anchor(0, 0.2), anchor(0.2, -0.2), anchor(-0.2, -0.2) } } } };
    MaskParams p;
    ASSERT_TRUE(computeMaskParams(m, 1920, 1080, 1920, 1080, p));
    const auto poly = buildMaskPathPolygon(m, p.srcW, p.srcH, p.centerX, p.centerY, p.angleDeg);
    ASSERT_EQ(poly.vertexCount(), 3);
    const float expected[] = { 1.2444f, 0.3f, 0.5333f, 0.3f, 0.8889f, 0.7f };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(poly.xy[i], expected[i], 1e-4f) << i;
    m.flipHorizontal = true;
    const auto flipped = buildMaskPathPolygon(m, p.srcW, p.srcH, p.centerX, p.centerY, p.angleDeg);
    EXPECT_NEAR(flipped.xy[0], 0.5333f, 1e-4f);
    const auto b = computeMaskPathBounds(poly.xy);
    EXPECT_NEAR(b[0], 0.5333f, 1e-4f);
    EXPECT_NEAR(b[3], 0.7f, 1e-4f);
    EXPECT_GT(b[6], 0.0f);
}

TEST(MaskPathPolygonBuild, DegenerateAndHugePaths)
{
    MaskModel m = maskOf(MaskType::CustomShape);
    EXPECT_EQ(buildMaskPathPolygon(m, 1, 1, 0.5f, 0.5f, 360).vertexCount(), 0);
    m.maskPath = MaskPath { { MaskSubpath { true, { anchor(0, 0), anchor(1, 1) } } } };
    EXPECT_EQ(buildMaskPathPolygon(m, 1, 1, 0.5f, 0.5f, 360).vertexCount(), 0);
    // 10 000 straight anchors: no curve to simplify, subsampled to the cap.
    MaskSubpath ring;
    for (int i = 0; i < 10000; ++i) {
        const double a = i * 2.0 * M_PI / 10000.0;
        ring.points.push_back(anchor(0.3 * std::cos(a), 0.3 * std::sin(a)));
    }
    m.maskPath = MaskPath { { ring } };
    const auto big = buildMaskPathPolygon(m, 1, 1, 0.5f, 0.5f, 360);
    EXPECT_EQ(big.vertexCount(), kMaxMaskPathPoints);
    EXPECT_TRUE(big.subsampled);
    EXPECT_DOUBLE_EQ(big.tolerance, 0.001 * 4096.0);
    // NaN anchors flatten without a crash; the bounds are computed without a crash.
    ring.points.resize(3);
    ring.points[1].x = NAN;
    m.maskPath = MaskPath { { ring } };
    const auto nan = buildMaskPathPolygon(m, 1, 1, 0.5f, 0.5f, 360);
    EXPECT_EQ(nan.vertexCount(), 3);
    (void)computeMaskPathBounds(nan.xy);
    // A smooth path with many curved segments doubles its tolerance until it fits.
    MaskSubpath smooth;
    for (int i = 0; i < 40; ++i) {
        const double a = i * 2.0 * M_PI / 40.0;
        MaskPathPoint p = anchor(0.3 * std::cos(a), 0.3 * std::sin(a));
        const double k = 0.3 * 0.6;
        p.inHandleX = p.x + k * std::sin(a);
        p.inHandleY = p.y - k * std::cos(a);
        p.outHandleX = p.x - k * std::sin(a);
        p.outHandleY = p.y + k * std::cos(a);
        smooth.points.push_back(p);
    }
    m.maskPath = MaskPath { { smooth } };
    const auto sm = buildMaskPathPolygon(m, 1, 1, 0.5f, 0.5f, 360);
    EXPECT_LE(sm.vertexCount(), kMaxMaskPathPoints);
    EXPECT_GE(sm.vertexCount(), 40);
    EXPECT_FALSE(sm.subsampled);
    EXPECT_GT(sm.tolerance, 0.001);
}

} // namespace
} // namespace kx
