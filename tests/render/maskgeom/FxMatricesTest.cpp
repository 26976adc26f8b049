#include "render/geometry/FxMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kx {
namespace {

TEST(FxMatrices, ZoomMatrix)
{
    FxTransformParams p;
    p.scale = 0.5f;
    auto m = fxZoomMatrix(p);
    EXPECT_EQ(m, (Mat4f { 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }));
    p.scale = 2.0f;
    m = fxZoomMatrix(p);
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    EXPECT_FLOAT_EQ(m[13], 0.0f);
    p.centerX = 1.0f;
    m = fxZoomMatrix(p);
    EXPECT_FLOAT_EQ(m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[0] * 1.0f + m[12], 1.0f); // the right edge stays
    // Scale 0.5 off centre: still no translation.
    p.scale = 0.5f;
    EXPECT_FLOAT_EQ(fxZoomMatrix(p)[12], 0.0f);
}

TEST(FxMatrices, TransformMatrix)
{
    FxTransformParams p;
    const Mat4f identity { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    EXPECT_EQ(fxTransformMatrix(p, 1920, 1080), identity);
    // Width 0 uses width 1 for the aspect: r = 1080.
    p.rotationTurns = 0.25f;
    const auto m = fxTransformMatrix(p, 0, 1080);
    const float n = std::sin(-0.25f * 6.2831855f);
    EXPECT_FLOAT_EQ(m[1], n / 1080.0f);
    EXPECT_FLOAT_EQ(m[4], -n * 1080.0f);
    // The pivot lands on the centre.
    p = {};
    p.scale = 1.7f;
    p.rotationTurns = 0.1f;
    p.pivotX = 0.2f;
    p.pivotY = 0.7f;
    p.centerX = 0.6f;
    p.centerY = 0.3f;
    const auto t = fxTransformMatrix(p, 1920, 1080);
    const float px = 2.0f * (p.pivotX - 0.5f);
    const float py = -2.0f * (p.pivotY - 0.5f);
    EXPECT_NEAR(t[0] * px + t[4] * py + t[12], 2.0f * (p.centerX - 0.5f), 1e-5f);
    EXPECT_NEAR(t[1] * px + t[5] * py + t[13], -2.0f * (p.centerY - 0.5f), 1e-5f);
}

TEST(FxMatrices, MaskTransformScale)
{
    const Mat3f id { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    EXPECT_FLOAT_EQ(maskTransformScale(id, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(maskTransformScale(id, 0, 100), 1.0f);
    const Mat3f s { 200, 5, 0, 0, 100, 0, 0, 0, 1 };
    EXPECT_FLOAT_EQ(maskTransformScale(s, 100, 50), std::sqrt(20000.0f / 5000.0f));
}

// Brute-force signed Euclidean distance to the nearest pixel of the other class.
std::vector<float> bruteForce(const std::vector<std::uint8_t>& g, int w, int h)
{
    std::vector<float> out(g.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool in = g[y * w + x] >= 128;
            double best = std::numeric_limits<double>::infinity();
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx)
                    if ((g[yy * w + xx] >= 128) != in)
                        best = std::min(best, std::hypot(double(xx - x), double(yy - y)));
            out[y * w + x] = static_cast<float>(in ? -best : best);
        }
    }
    return out;
}

TEST(DistanceField, MatchesBruteForceOnRandomGrids)
{
    std::mt19937 rng(42);
    for (int trial = 0; trial < 40; ++trial) {
        const int w = 3 + static_cast<int>(rng() % 14);
        const int h = 3 + static_cast<int>(rng() % 14);
        // Blobs rather than noise: a few discs, so that distances grow beyond 1.
        std::vector<std::uint8_t> g(w * h, 0);
        const int discs = 1 + static_cast<int>(rng() % 3);
        for (int d = 0; d < discs; ++d) {
            const double cx = rng() % w, cy = rng() % h, r = 0.5 + (rng() % 40) / 10.0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (std::hypot(x - cx, y - cy) <= r)
                        g[y * w + x] = 255;
        }
        const auto ref = bruteForce(g, w, h);
        if (std::isinf(ref[0]))
            continue; // one class only
        const auto got = signedDistanceField(g.data(), w, h);
        ASSERT_EQ(got.size(), ref.size());
        for (std::size_t i = 0; i < ref.size(); ++i)
            ASSERT_NEAR(got[i], ref[i], 1e-4) << "trial " << trial << " pixel " << i << " w " << w << " h " << h;
    }
}

TEST(DistanceField, SinglePixelAndEmptyMask)
{
    std::vector<std::uint8_t> g(25, 0);
    g[12] = 200;
    const auto f = signedDistanceField(g.data(), 5, 5);
    EXPECT_FLOAT_EQ(f[12], -1.0f);
    for (int i : { 7, 11, 13, 17 })
        EXPECT_FLOAT_EQ(f[i], 1.0f);
    for (int i : { 6, 8, 16, 18 })
        EXPECT_NEAR(f[i], 1.41421f, 1e-4);

    std::vector<std::uint8_t> empty(12 * 7, 127);
    const auto e = signedDistanceField(empty.data(), 12, 7);
    for (float v : e)
        EXPECT_GE(v, (16384.0f - 12.0f) * std::sqrt(2.0f));
    EXPECT_TRUE(signedDistanceField(g.data(), 0, 5).empty());
    EXPECT_TRUE(signedDistanceField(nullptr, 5, 5).empty());
}

TEST(DistanceField, AlphaFieldUsesAlphaAndImageSide)
{
    const int n = 4;
    std::vector<std::uint8_t> rgba(n * n * 4, 255); // opaque white, alpha decides
    for (int i = 0; i < n * n; ++i)
        rgba[i * 4 + 3] = (i == 5) ? 255 : 0;
    const auto f = alphaDistanceField(rgba.data(), n);
    ASSERT_EQ(f.size(), 16u);
    EXPECT_FLOAT_EQ(f[5], -0.25f);
    EXPECT_FLOAT_EQ(f[6], 0.25f);
    EXPECT_TRUE(alphaDistanceField(nullptr, 4).empty());
    EXPECT_TRUE(alphaDistanceField(rgba.data(), 0).empty());
}

} // namespace
} // namespace kx
