// Blur stage: Gaussian against a CPU convolution, motion and zoom directions, scratch regions at
// the canvas edges, the 8192 clamp, no bleeding outside the clip and the opacity applied once.
#include "StageFixture.h"

#include "support/ImageCompare.h"

#include <cmath>

namespace {

using kx::test::OffscreenTarget;
using kx::test::Picture;
using kx::test::StageTest;

class BlurStage : public StageTest { };

// Smooth premultiplied test pattern with some transparency.
Picture pattern(int w, int h)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = 128 + (x * 127) / (w - 1);
            const int r = ((x * 37 + y * 11) % 256) * a / 255;
            const int g = ((x * 5 + y * 23) % 256) * a / 255;
            const int b = (((x / 4 + y / 4) % 2) * 255) * a / 255;
            p.set(x, y, r, g, b, a);
        }
    return p;
}

// One separable pass with the stage's weights (centre 1, exp(-i^2 / 2 sigma^2)), 8-bit result,
// edge texels repeated (the tested pixels never reach the edge).
std::vector<std::uint8_t> cpuGaussianPass(
    const std::vector<std::uint8_t>& src, int w, int h, float sigma, bool horizontal)
{
    const int radius = static_cast<int>(std::min(64.0, std::ceil(3.0 * sigma)));
    std::vector<std::uint8_t> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                double total = 0.0;
                for (int i = -radius; i <= radius; ++i) {
                    const int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
                    const double weight = i == 0 ? 1.0 : std::exp(-double(i) * i / (2.0 * sigma * sigma));
                    sum += weight * src[(static_cast<std::size_t>(sy) * w + sx) * 4 + c];
                    total += weight;
                }
                out[(static_cast<std::size_t>(y) * w + x) * 4 + c]
                    = static_cast<std::uint8_t>(std::lround(sum / total));
            }
    return out;
}

TEST_F(BlurStage, GaussianMatchesTheSeparableKernelInTheInterior)
{
    for (const double radius : { 230.0, 500.0 }) { // sigma 2 and about 4.35 on a 40-pixel clip
        SCOPED_TRACE(radius);
        const Picture clip = pattern(40, 30);
        OffscreenTarget plain(64, 48);
        clearTarget(plain);
        ASSERT_EQ(prim().drawRgbaPremulOverlay(clip.rgba.data(), 40, 30, 8, 6, 40, 30, 64, 48, {}), 0);
        const std::vector<std::uint8_t> drawn = plain.readRgba();

        OffscreenTarget target(64, 48);
        clearTarget(target);
        ASSERT_EQ(prim().applyBlurredOverlay(8, 6, 40, 30, 64, 48, 1, radius, 0.5, 0.5, drawPicture(clip)), 0);
        const float sigma = static_cast<float>(40.0 * radius / 4600.0);
        const auto expected = cpuGaussianPass(cpuGaussianPass(drawn, 64, 48, sigma, true), 64, 48, sigma, false);
        const int reach = static_cast<int>(std::ceil(3.0 * sigma));
        std::vector<std::uint8_t> mask(64 * 48, 0);
        for (int y = 6 + reach; y < 36 - reach; ++y)
            for (int x = 8 + reach; x < 48 - reach; ++x)
                mask[static_cast<std::size_t>(y) * 64 + x] = 1;
        kx::test::ImageCompareOptions options;
        options.tolerance = 1;
        options.mask = &mask;
        options.name = "blur-gaussian";
        const auto result = kx::test::compareImages(target.readRgba(), expected, 64, 48, options);
        EXPECT_TRUE(result.ok) << result.report;
    }
}

TEST_F(BlurStage, NothingBleedsOutsideTheClipAndOpacityIsAppliedOnce)
{
    Picture clip(30, 20);
    clip.fill(200, 100, 50, 255);
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        OffscreenTarget target(64, 48);
        clearTarget(target);
        prim().setNextOpacity(0.5f);
        ASSERT_EQ(prim().applyBlurredOverlay(10, 12, 30, 20, 64, 48, type, 10.0, 0.5, 0.5, drawPicture(clip)), 0);
        EXPECT_FLOAT_EQ(impl().pending.opacity, 1.f);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (x < 10 || x >= 40 || y < 12 || y >= 32)
                    ASSERT_EQ(target.pixel(x, y), 0u) << x << "," << y;
        // A uniform clip stays uniform in its middle, at half opacity.
        const std::uint32_t centre = target.pixel(25, 22);
        EXPECT_NEAR(static_cast<int>(centre >> 24), 100, 2);
        EXPECT_NEAR(static_cast<int>(centre & 0xff), 128, 2);
    }
}

TEST_F(BlurStage, DoesNotApplyOrDrawsNothingOffCanvas)
{
    Picture clip(8, 8);
    clip.fill(255, 255, 255, 255);
    OffscreenTarget target(32, 32);
    clearTarget(target);
    prim().setNextOpacity(0.25f);
    EXPECT_EQ(prim().applyBlurredOverlay(0, 0, 8, 8, 32, 32, 1, 0.0, 0.5, 0.5, drawPicture(clip)), -7);
    EXPECT_EQ(prim().applyBlurredOverlay(0, 0, 8, 8, 32, 32, 1, -3.0, 0.5, 0.5, drawPicture(clip)), -7);
    EXPECT_EQ(prim().applyBlurredOverlay(0, 0, 8, 8, 32, 32, 5, 10.0, 0.5, 0.5, drawPicture(clip)), -7);
    EXPECT_EQ(prim().applyBlurredOverlay(0, 0, 8, 8, 32, 32, 0, 10.0, 0.5, 0.5, drawPicture(clip)), -7);
    for (int type = 1; type <= 4; ++type)
        EXPECT_EQ(prim().applyBlurredOverlay(40, -20, 8, 8, 32, 32, type, 10.0, 0.5, 0.5, drawPicture(clip)), 0);
    EXPECT_FLOAT_EQ(impl().pending.opacity, 0.25f);
    prim().setNextOpacity(1.f);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(target.pixel(x, y), 0u);
}

TEST_F(BlurStage, InnerDrawFailureIsPassedThroughWithTheOpacityRestored)
{
    OffscreenTarget target(16, 16);
    prim().setNextOpacity(0.3f);
    const auto failing = [](int, int, int, int, int, int) { return -3; };
    EXPECT_EQ(prim().applyBlurredOverlay(0, 0, 16, 16, 16, 16, 1, 100.0, 0.5, 0.5, failing), -3);
    EXPECT_FLOAT_EQ(impl().pending.opacity, 0.3f);
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), target.framebuffer());
    prim().setNextOpacity(1.f);
}

TEST_F(BlurStage, MotionBlurSmearsAlongItsDirectionOnly)
{
    // A white bar one pixel wide across the clip: horizontal motion widens a vertical bar,
    // vertical motion leaves it as it is.
    Picture clip(60, 40);
    for (int y = 0; y < 40; ++y)
        clip.set(30, y, 255, 255, 255, 255);
    const double radius = 20.0; // blurSize 6: the smear spans 24 pixels
    for (const int type : { 2, 3 }) {
        SCOPED_TRACE(type);
        OffscreenTarget target(60, 40);
        clearTarget(target);
        ASSERT_EQ(prim().applyBlurredOverlay(0, 0, 60, 40, 60, 40, type, radius, 0.5, 0.5, drawPicture(clip)), 0);
        const int y = 20;
        if (type == 2) {
            EXPECT_GT(target.pixel(30 + 8, y) & 0xff, 0u);
            EXPECT_GT(target.pixel(30 - 8, y) & 0xff, 0u);
            EXPECT_EQ(target.pixel(30 + 14, y), 0u);
            EXPECT_EQ(target.pixel(30 - 14, y), 0u);
            EXPECT_LT(target.pixel(30, y) & 0xff, 40u); // 41 samples, about 1/24 of them on the bar
        } else {
            EXPECT_EQ(target.pixel(30, y), 0xffffffffu);
            EXPECT_EQ(target.pixel(32, y), 0u);
        }
    }
}

TEST_F(BlurStage, ZoomBlurSmearsRadiallyFromItsCentre)
{
    // A horizontal white line through the zoom centre stays on its row; rows away stay empty.
    Picture clip(64, 48);
    for (int x = 0; x < 64; ++x)
        clip.set(x, 24, 255, 255, 255, 255);
    OffscreenTarget target(64, 48);
    clearTarget(target);
    ASSERT_EQ(prim().applyBlurredOverlay(0, 0, 64, 48, 64, 48, 4, 200.0, 0.5, 24.5 / 48.0, drawPicture(clip)), 0);
    EXPECT_GT(target.pixel(5, 24) & 0xff, 100u);
    EXPECT_GT(target.pixel(60, 24) & 0xff, 100u);
    EXPECT_EQ(target.pixel(10, 20), 0u);
    EXPECT_EQ(target.pixel(50, 30), 0u);
}

TEST_F(BlurStage, ScratchStartsBeforeTheCanvasEdgeButNotBeforeTheClip)
{
    // The off-canvas columns of the clip are white, the visible ones black: the blur carries
    // white into the first visible columns.
    Picture clip(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            clip.set(x, y, x < 10 ? 255 : 0, x < 10 ? 255 : 0, x < 10 ? 255 : 0, 255);
    OffscreenTarget target(48, 32);
    clearTarget(target);
    ASSERT_EQ(prim().applyBlurredOverlay(-10, -10, 40, 30, 48, 32, 1, 230.0, 0.5, 0.5, drawPicture(clip)), 0);
    EXPECT_GT(target.pixel(0, 5) & 0xff000000u, 0x30000000u);
    EXPECT_EQ(target.pixel(20, 5) >> 8, 0u);
    EXPECT_EQ(target.pixel(20, 5) & 0xff, 255u);
}

TEST_F(BlurStage, AScratchBeyond8192IsReducedAndStretchedBack)
{
    Picture clip(4, 4);
    clip.fill(0, 255, 0, 255);
    OffscreenTarget target(64, 16);
    clearTarget(target);
    ASSERT_EQ(prim().applyBlurredOverlay(-4000, 0, 9000, 16, 64, 16, 4, 10.0, 0.5, 0.5, drawPicture(clip)), 0);
    EXPECT_EQ(impl().scratch(kx::ScratchSet::Blur).width, 8192);
    EXPECT_EQ(target.pixel(10, 8), 0x00ff00ffu);
    EXPECT_EQ(target.pixel(63, 15), 0x00ff00ffu);
}

} // namespace
