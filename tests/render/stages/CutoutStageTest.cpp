// Cutout stage: the plain cut, feather and expand radii, the floor pass, Offset and Shadow
// geometry, refused sizes, the in-place entry, and the jump-flood distance field against a CPU
// Euclidean distance transform of the same matte.
#include "StageFixture.h"

#include "render/gpu/CutoutStroke.h"
#include "support/LogCapture.h"

#include <cmath>
#include <limits>

namespace {

using kx::VideoFrameYuv420;
using kx::test::matteFrame;
using kx::test::OffscreenTarget;
using kx::test::Picture;
using kx::test::StageTest;

class CutoutStage : public StageTest {
protected:
    int cut(const VideoFrameYuv420& matte, const Picture& clip, const OffscreenTarget& target, float feather = 0.f,
        float expand = 0.f)
    {
        prim().setCutoutMatte(&matte, feather, expand);
        return prim().applyCutoutMatte(
            0, 0, clip.width, clip.height, target.width(), target.height(), 0, {}, drawPicture(clip));
    }
};

// Channel-wise comparison of 0xRRGGBBAA pixels. A matte decoded from black full-range YUV with
// neutral chroma keeps a red of about 2/255, so "nothing" reads up to 2.
::testing::AssertionResult pixelNear(std::uint32_t actual, std::uint32_t expected, int tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xff);
        const int e = static_cast<int>((expected >> shift) & 0xff);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << actual << " vs " << expected;
    }
    return ::testing::AssertionSuccess();
}

// A square of `side` pixels at (x0, y0), white in a black matte.
VideoFrameYuv420 squareMatte(int w, int h, int x0, int y0, int side)
{
    return matteFrame(
        w, h, [=](int x, int y) { return x >= x0 && x < x0 + side && y >= y0 && y < y0 + side ? 255 : 0; });
}

TEST(CutoutStroke, SettingsTableAndConversions)
{
    const kx::CutoutStrokeSettings single = kx::cutoutStrokeSettings(1);
    EXPECT_TRUE(single.sizeAdjustable);
    EXPECT_FALSE(single.distanceAdjustable);
    EXPECT_EQ(single.sizeMax, 100.f);
    EXPECT_EQ(single.sizeScale, 0.2f);
    EXPECT_EQ(kx::cutoutStrokeSettings(5).sizeMin, -50.f);
    EXPECT_EQ(kx::cutoutStrokeSettings(8).sizeMax, 60.f);
    for (const int none : { 0, 2, 4, 9, 10, -1 }) {
        const auto s = kx::cutoutStrokeSettings(none);
        EXPECT_FALSE(s.sizeAdjustable || s.distanceAdjustable);
        EXPECT_EQ(s.sizeScale + s.distanceScale + s.sizeMax + s.defaultSize, 0.f);
    }
    for (const int style : { 2, 4, 10, -3 })
        EXPECT_EQ(kx::effectiveCutoutStrokeStyle(style), 0);
    EXPECT_EQ(kx::effectiveCutoutStrokeStyle(9), 9);
    EXPECT_FLOAT_EQ(kx::cutoutStrokeSizePx(5, 10.f, 750.f), 16.f);
    EXPECT_NEAR(kx::cutoutStrokeMaxDistancePx(1, 1920.f), 125.44f, 1e-3f);
    struct Radius {
        float value;
        int feather;
        int expand;
    };
    for (const Radius r : { Radius { 1.f, 32, 32 }, Radius { 0.01f, 0, 0 }, Radius { 0.016f, 1, 1 },
             Radius { 0.5f, 16, 16 }, Radius { -1.f, 0, 32 }, Radius { -0.01f, 0, 0 }, Radius { 3.f, 32, 32 } }) {
        EXPECT_EQ(kx::cutoutFeatherRadius(r.value), r.feather) << r.value;
        EXPECT_EQ(kx::cutoutExpandRadius(r.value), r.expand) << r.value;
    }
}

TEST(CutoutStroke, DistanceFieldPlan)
{
    auto plan = kx::planCutoutSdf(1920, 1080, kx::cutoutStrokeMaxDistancePx(1, 1920.f));
    EXPECT_EQ(plan.width, 720);
    EXPECT_EQ(plan.height, 405);
    EXPECT_NEAR(plan.pxPerTexel, 2.6667f, 1e-3f);
    EXPECT_EQ(plan.firstStep, 64);
    EXPECT_EQ(plan.passes, 7);
    plan = kx::planCutoutSdf(720, 500, 10.f);
    EXPECT_EQ(plan.width, 720);
    EXPECT_EQ(plan.height, 500);
    plan = kx::planCutoutSdf(721, 500, 10.f);
    EXPECT_EQ(plan.width, 720);
    EXPECT_EQ(plan.height, 499);
    plan = kx::planCutoutSdf(1, 1, 500.f);
    EXPECT_EQ(plan.firstStep, 1);
    EXPECT_EQ(plan.passes, 1);
    plan = kx::planCutoutSdf(640, 360, 0.5f);
    EXPECT_EQ(plan.pxPerTexel, 1.f);
    EXPECT_EQ(plan.passes, 1);
}

TEST_F(CutoutStage, PlainCutMultipliesTheClipByTheMatteAndConsumesTheStaging)
{
    Picture clip(32, 24);
    clip.fill(200, 120, 40, 255);
    const VideoFrameYuv420 matte = matteFrame(32, 24, [](int x, int) { return x * 8; });
    OffscreenTarget target(32, 24);
    clearTarget(target);
    prim().setNextOpacity(0.5f);
    ASSERT_EQ(cut(matte, clip, target), 0);
    EXPECT_EQ(impl().cutoutMatte, nullptr);
    EXPECT_EQ(impl().pending.opacity, 1.f);
    for (const int x : { 0, 10, 31 }) {
        const double m = x * 8 / 255.0 * 0.5;
        const std::uint32_t p = target.pixel(x, 12);
        EXPECT_NEAR(static_cast<int>(p >> 24), 200 * m, 1.5) << x;
        EXPECT_NEAR(static_cast<int>(p & 0xff), 255 * m, 1.5) << x;
    }
}

TEST_F(CutoutStage, WithoutAMatteNothingIsDrawnAndLargeSizesAreRefused)
{
    Picture clip(8, 8);
    clip.fill(255, 255, 255, 255);
    OffscreenTarget target(8, 8);
    clearTarget(target);
    prim().setCutoutStroke(3, 10.f, 0.f, 1.f, 0.f, 0.f, 1.f);
    EXPECT_EQ(prim().applyCutoutMatte(0, 0, 8, 8, 8, 8, 0, {}, drawPicture(clip)), -7);
    EXPECT_TRUE(pixelNear(target.pixel(4, 4), 0u));
    EXPECT_EQ(impl().cutoutStroke.style, 3); // untouched without a matte

    const VideoFrameYuv420 matte = squareMatte(8, 8, 0, 0, 8);
    kx::test::LogCapture log;
    prim().setCutoutMatte(&matte, 0.f, 0.f);
    EXPECT_EQ(prim().applyCutoutMatte(0, 0, 8193, 8, 8, 8, 0, {}, drawPicture(clip)), -2);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::applyCutoutMatte: scratch FBO alloc failed for 8193x8"));
    EXPECT_EQ(impl().cutoutMatte, nullptr);
    EXPECT_EQ(impl().cutoutStroke.style, 0);
}

TEST_F(CutoutStage, FeatherExtendsTheEdgeOutwardAndKeepsTheInteriorOpaque)
{
    Picture clip(96, 96);
    clip.fill(255, 255, 255, 255);
    const VideoFrameYuv420 matte = squareMatte(96, 96, 32, 32, 32);
    OffscreenTarget target(96, 96);
    clearTarget(target);
    ASSERT_EQ(cut(matte, clip, target, 0.25f), 0); // radius 8
    EXPECT_NEAR(static_cast<int>(target.pixel(33, 33) & 0xff), 255, 2); // corner of the square: floor keeps it
    EXPECT_NEAR(static_cast<int>(target.pixel(48, 48) & 0xff), 255, 2);
    EXPECT_GT(target.pixel(30, 48) & 0xff, 40u); // outside the edge, within reach
    EXPECT_LT(target.pixel(30, 48) & 0xff, 255u);
    EXPECT_NEAR(static_cast<int>(target.pixel(22, 48) & 0xff), 0, 2); // beyond 8 texels
}

TEST_F(CutoutStage, ExpandDilatesAndErodesByTheRadius)
{
    Picture clip(96, 96);
    clip.fill(255, 255, 255, 255);
    const VideoFrameYuv420 matte = squareMatte(96, 96, 32, 32, 32);
    OffscreenTarget target(96, 96);
    clearTarget(target);
    ASSERT_EQ(cut(matte, clip, target, 0.f, 0.25f), 0); // dilate by 8
    EXPECT_NEAR(static_cast<int>(target.pixel(24, 48) & 0xff), 255, 2);
    EXPECT_NEAR(static_cast<int>(target.pixel(22, 48) & 0xff), 0, 2);
    EXPECT_NEAR(static_cast<int>(target.pixel(24, 24) & 0xff), 255, 2); // square window
    clearTarget(target);
    ASSERT_EQ(cut(matte, clip, target, 0.f, -0.25f), 0); // erode by 8
    EXPECT_NEAR(static_cast<int>(target.pixel(39, 48) & 0xff), 0, 2);
    EXPECT_NEAR(static_cast<int>(target.pixel(41, 48) & 0xff), 255, 2);
}

TEST_F(CutoutStage, OffsetCopyAndShadowSilhouette)
{
    // 750-pixel destination: size 10 moves the copy 10 x 750 / 375 x 0.8 = 16 pixels right.
    Picture clip(750, 40);
    clip.fill(255, 255, 255, 255);
    const VideoFrameYuv420 matte
        = matteFrame(750, 40, [](int x, int y) { return x >= 100 && x < 110 && y >= 10 && y < 20 ? 255 : 0; });
    OffscreenTarget target(750, 40);
    clearTarget(target);
    prim().setCutoutStroke(5, 10.f, 0.f, 1.f, 0.f, 0.f, 1.f);
    ASSERT_EQ(cut(matte, clip, target), 0);
    EXPECT_TRUE(pixelNear(target.pixel(105, 15), 0xffffffffu)); // the subject
    EXPECT_TRUE(pixelNear(target.pixel(120, 15), 0xff0000ffu)); // the red copy, 16 pixels right
    EXPECT_TRUE(pixelNear(target.pixel(114, 15), 0u));
    EXPECT_TRUE(pixelNear(target.pixel(127, 15), 0u));
    EXPECT_TRUE(pixelNear(target.pixel(120, 22), 0u)); // not shifted down

    clearTarget(target);
    prim().setCutoutStroke(5, 0.f, 5.f, 0.f, 0.f, 1.f, 1.f); // distance 5: 8 pixels down
    ASSERT_EQ(cut(matte, clip, target), 0);
    EXPECT_TRUE(pixelNear(target.pixel(105, 25), 0x0000ffffu));
    EXPECT_TRUE(pixelNear(target.pixel(105, 15), 0xffffffffu));

    clearTarget(target);
    prim().setNextOpacity(0.5f);
    prim().setCutoutStroke(9, 0.f, 0.f, 0.f, 1.f, 0.f, 1.f);
    ASSERT_EQ(cut(matte, clip, target), 0);
    const std::uint32_t shadow = target.pixel(105, 15);
    EXPECT_EQ(shadow >> 24, 0u);
    EXPECT_NEAR(static_cast<int>((shadow >> 16) & 0xff), 128, 1);
    EXPECT_TRUE(pixelNear(target.pixel(120, 15), 0u));
}

TEST_F(CutoutStage, InPlaceEntryCutsTheRegionOrLeavesThePlate)
{
    OffscreenTarget plate(16, 16);
    clearTarget(plate);
    glClearColor(1.f, 1.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    kx::test::LogCapture log;
    EXPECT_EQ(prim().applyCutoutToRgbaTexture(0, 16, 16, 0, 0, 8, 8, 0, {}, {}), -1);
    EXPECT_EQ(prim().applyCutoutToRgbaTexture(plate.texture(), 16, 16, 0, 0, 8, 8, 0, {}, {}), -7);
    EXPECT_TRUE(log.contains("leaving texture un-cut"));
    EXPECT_TRUE(pixelNear(plate.pixel(2, 2), 0xffffffffu));

    const VideoFrameYuv420 matte = matteFrame(8, 8, [](int x, int) { return x < 4 ? 255 : 0; });
    prim().setCutoutMatte(&matte, 0.f, 0.f);
    ASSERT_EQ(prim().applyCutoutToRgbaTexture(plate.texture(), 16, 16, 8, 0, 8, 8, 0, {}, {}), 0);
    EXPECT_TRUE(pixelNear(plate.pixel(9, 2), 0xffffffffu));
    EXPECT_TRUE(pixelNear(plate.pixel(14, 2), 0u));
    EXPECT_TRUE(pixelNear(plate.pixel(2, 2), 0xffffffffu)); // outside the region
    EXPECT_TRUE(pixelNear(plate.pixel(14, 12), 0xffffffffu));
}

// Exact squared Euclidean distance transform of a seed mask (two 1-D passes).
std::vector<double> squaredDistanceToSeeds(const std::vector<bool>& seed, int w, int h)
{
    const double inf = 1e20;
    std::vector<double> g(static_cast<std::size_t>(w) * h);
    const auto edt1d = [&](std::vector<double>& f, int n) {
        std::vector<double> d(n), z(n + 1);
        std::vector<int> v(n);
        int k = 0;
        v[0] = 0;
        z[0] = -inf;
        z[1] = inf;
        for (int q = 1; q < n; ++q) {
            double s;
            while (true) {
                s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / (2.0 * q - 2.0 * v[k]);
                if (s <= z[k] && k > 0)
                    --k;
                else
                    break;
            }
            ++k;
            v[k] = q;
            z[k] = s;
            z[k + 1] = inf;
        }
        k = 0;
        for (int q = 0; q < n; ++q) {
            while (z[k + 1] < q)
                ++k;
            d[q] = double(q - v[k]) * (q - v[k]) + f[v[k]];
        }
        f = d;
    };
    for (int x = 0; x < w; ++x) {
        std::vector<double> f(h);
        for (int y = 0; y < h; ++y)
            f[y] = seed[static_cast<std::size_t>(y) * w + x] ? 0.0 : inf;
        edt1d(f, h);
        for (int y = 0; y < h; ++y)
            g[static_cast<std::size_t>(y) * w + x] = f[y];
    }
    for (int y = 0; y < h; ++y) {
        std::vector<double> f(
            g.begin() + static_cast<std::ptrdiff_t>(y) * w, g.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
        edt1d(f, w);
        std::copy(f.begin(), f.end(), g.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return g;
}

TEST_F(CutoutStage, DistanceFieldMatchesAnExactTransformWithinOneTexel)
{
    struct Case {
        int w, h;
        bool empty;
    };
    for (const Case c :
        { Case { 720, 405, false }, Case { 721, 500, false }, Case { 1, 1, false }, Case { 96, 64, true } }) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // A disc and a diagonal half-plane, so the field has curved and slanted edges.
        const VideoFrameYuv420 matte = matteFrame(c.w, c.h, [&](int x, int y) {
            if (c.empty)
                return 0;
            const double dx = x - c.w * 0.3, dy = y - c.h * 0.5;
            return (dx * dx + dy * dy < c.h * c.h * 0.09 || x + y > c.w + c.h / 2) ? 255 : 0;
        });
        Picture clip(c.w, c.h);
        OffscreenTarget target(c.w, c.h);
        clearTarget(target);
        prim().setCutoutStroke(1, 100.f, 0.f, 1.f, 1.f, 1.f, 1.f);
        ASSERT_EQ(cut(matte, clip, target), 0); // leaves the final matte in the matte scratch

        const float maxDist = kx::cutoutStrokeMaxDistancePx(1, static_cast<float>(c.w));
        int sw = 0, sh = 0, slot = -1;
        target.bind();
        ASSERT_TRUE(impl().buildCutoutSdf(c.w, c.h, maxDist, sw, sh, slot));
        const kx::CutoutSdfPlan plan = kx::planCutoutSdf(c.w, c.h, maxDist);
        ASSERT_EQ(sw, plan.width);
        ASSERT_EQ(sh, plan.height);
        std::vector<float> field(static_cast<std::size_t>(sw) * sh * 2);
        glBindFramebuffer(GL_READ_FRAMEBUFFER,
            impl().scratch(kx::ScratchSet::CutoutSdf).framebuffers[static_cast<std::size_t>(slot)]);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, sw, sh, GL_RG, GL_FLOAT, field.data());
        target.bind();

        // Inside as the seed pass sees it: the whole matte scratch read back and sampled
        // bilinearly (clamped to the scratch's edges) at texel centres and their neighbours.
        // Beyond the destination the scratch is cleared, so the destination's own border is an
        // edge of the silhouette.
        const auto& matteSet = impl().scratch(kx::ScratchSet::CutoutMatte);
        const int capW = matteSet.width;
        const int capH = matteSet.height;
        std::vector<std::uint8_t> matteRgba(static_cast<std::size_t>(capW) * capH * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, matteSet.framebuffers[0]);
        glReadPixels(0, 0, capW, capH, GL_RGBA, GL_UNSIGNED_BYTE, matteRgba.data());
        target.bind();
        const auto matteRed = [&](int x, int y) {
            x = std::clamp(x, 0, capW - 1);
            y = std::clamp(y, 0, capH - 1);
            return matteRgba[(static_cast<std::size_t>(y) * capW + x) * 4] / 255.0;
        };
        const auto insideAt = [&](double ti, double tj) {
            const double px = ti / sw * c.w - 0.5;
            const double py = tj / sh * c.h - 0.5;
            const int x0 = static_cast<int>(std::floor(px));
            const int y0 = static_cast<int>(std::floor(py));
            const double fx = px - x0, fy = py - y0;
            const double v = (matteRed(x0, y0) * (1 - fx) + matteRed(x0 + 1, y0) * fx) * (1 - fy)
                + (matteRed(x0, y0 + 1) * (1 - fx) + matteRed(x0 + 1, y0 + 1) * fx) * fy;
            return v >= 0.5;
        };
        std::vector<bool> inside(static_cast<std::size_t>(sw) * sh), seed(inside.size());
        for (int j = 0; j < sh; ++j)
            for (int i = 0; i < sw; ++i) {
                const double ci = i + 0.5, cj = j + 0.5;
                const bool here = insideAt(ci, cj);
                inside[static_cast<std::size_t>(j) * sw + i] = here;
                seed[static_cast<std::size_t>(j) * sw + i] = insideAt(ci + 1, cj) != here
                    || insideAt(ci - 1, cj) != here || insideAt(ci, cj + 1) != here || insideAt(ci, cj - 1) != here;
            }
        const std::vector<double> d2 = squaredDistanceToSeeds(seed, sw, sh);
        int compared = 0;
        for (std::size_t i = 0; i < inside.size(); ++i) {
            const double expected = std::min(std::sqrt(d2[i]) * plan.pxPerTexel, static_cast<double>(maxDist));
            const double actual = std::fabs(field[i * 2]);
            const double tolerance = plan.pxPerTexel + 0.05;
            if (expected >= maxDist - plan.pxPerTexel) {
                ASSERT_GE(actual, expected - tolerance) << i;
                continue;
            }
            ASSERT_NEAR(actual, expected, tolerance) << "texel " << i % sw << "," << i / sw;
            ++compared;
        }
        if (c.empty) {
            for (std::size_t i = 0; i < inside.size(); ++i)
                ASSERT_EQ(field[i * 2], maxDist);
            EXPECT_TRUE(pixelNear(target.pixel(c.w / 2, c.h / 2), 0u)); // no stroke drawn
        } else if (c.w > 1) {
            EXPECT_GT(compared, 1000);
        }
    }
}

} // namespace
