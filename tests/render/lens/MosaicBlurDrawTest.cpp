// Blurred mosaic: the capture's Gaussian blur against a reference computed here, the shape mask,
// the state the draw leaves behind and the refusals.
#include "LensTestSupport.h"

#include "support/LogCapture.h"

#include <algorithm>
#include <cmath>

namespace {

using kx::test::Rgba;

constexpr int kW = 100;
constexpr int kH = 60;
constexpr int kCapW = 40;
constexpr int kCapH = 30;

// Share of the left (red) half seen by column x of a 40-pixel row after a Gaussian of sigma,
// sampled at whole texels with the edge texel repeated.
double leftShare(int x, double sigma)
{
    const int radius = static_cast<int>(std::min(64.0, std::ceil(3.0 * sigma)));
    double sum = 0.0;
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-double(i) * i / (2.0 * sigma * sigma));
        total += w;
        if (std::clamp(x + i, 0, kCapW - 1) < kCapW / 2)
            sum += w;
    }
    return sum / total;
}

class MosaicBlurDraw : public kx::test::LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        if (!primitive)
            return;
        // The capture: left half red, right half green, opaque.
        capture = std::make_unique<kx::test::OffscreenTarget>(kCapW, kCapH);
        capture->bind();
        glViewport(0, 0, kCapW, kCapH);
        clearTo(0, 1, 0, 1);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kCapW / 2, kCapH);
        clearTo(1, 0, 0, 1);
        glDisable(GL_SCISSOR_TEST);
        target = std::make_unique<kx::test::OffscreenTarget>(kW, kH);
        target->bind();
        glViewport(0, 0, kW, kH);
        clearTo(0, 0, 1, 1);
    }
    void TearDown() override
    {
        target.reset();
        capture.reset();
        LensFixture::TearDown();
    }

    std::unique_ptr<kx::test::OffscreenTarget> capture;
    std::unique_ptr<kx::test::OffscreenTarget> target;
};

TEST_F(MosaicBlurDraw, BlurredCaptureAgainstTheReference)
{
    for (double sigma : { 0.0, -1.0, 2.5 }) {
        target->bind();
        clearTo(0, 0, 1, 1);
        ASSERT_EQ(primitive->drawMosaicBlur(capture->framebuffer(), 10, 20, kCapW, kCapH, kW, kH, sigma, 1.f, 0), 0);
        const auto out = target->readRgba();
        for (int x = 12; x < 28; ++x) {
            const double share = sigma > 0 ? leftShare(x, sigma) : (x < kCapW / 2 ? 1.0 : 0.0);
            const Rgba got = at(out, kW, 10 + x, 35);
            EXPECT_NEAR(got[0], 255.0 * share, 3) << "sigma " << sigma << " column " << x;
            EXPECT_NEAR(got[1], 255.0 * (1.0 - share), 3) << "sigma " << sigma << " column " << x;
            EXPECT_EQ(got[3], 255);
        }
        EXPECT_EQ(at(out, kW, 5, 35), (Rgba { 0, 0, 255, 255 })) << "outside the rectangle";
        EXPECT_EQ(at(out, kW, 20, 10), (Rgba { 0, 0, 255, 255 })) << "above the rectangle";
    }
}

TEST_F(MosaicBlurDraw, ShapeOpacityAndRestoredState)
{
    const GLuint mask = primitive->resolveMosaicMaskTexture(
        kx::test::svgShape("<rect x=\"0\" y=\"0\" width=\"500\" height=\"1000\" fill=\"#000\"/>"));
    ASSERT_NE(mask, 0u);
    target->bind();
    glViewport(3, 4, 50, 40);
    ASSERT_EQ(primitive->drawMosaicBlur(capture->framebuffer(), 10, 20, kCapW, kCapH, kW, kH, 1.0, 1.f, mask), 0);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 3);
    EXPECT_EQ(vp[2], 50);
    GLint drawFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    EXPECT_EQ(static_cast<unsigned>(drawFbo), target->framebuffer());
    GLboolean blend = GL_TRUE;
    glGetBooleanv(GL_BLEND, &blend);
    EXPECT_EQ(blend, GL_FALSE);
    auto out = target->readRgba();
    EXPECT_TRUE(near(at(out, kW, 13, 35), { 255, 0, 0, 255 }, 2)) << "inside the shape";
    EXPECT_EQ(at(out, kW, 45, 35), (Rgba { 0, 0, 255, 255 })) << "outside the shape: untouched";

    clearTo(0, 0, 1, 1);
    ASSERT_EQ(primitive->drawMosaicBlur(capture->framebuffer(), 10, 20, kCapW, kCapH, kW, kH, 0.0, 0.5f, 0), 0);
    out = target->readRgba();
    EXPECT_TRUE(near(at(out, kW, 45, 35), { 0, 128, 128, 255 }, 2));
}

TEST_F(MosaicBlurDraw, Refusals)
{
    kx::test::LogCapture log;
    EXPECT_EQ(primitive->drawMosaicBlur(0, 0, 0, 4, 4, kW, kH, 1.0, 1.f, 0), -2);
    EXPECT_EQ(primitive->drawMosaicBlur(capture->framebuffer(), 0, 0, 0, 4, kW, kH, 1.0, 1.f, 0), -2);
    EXPECT_EQ(primitive->drawMosaicBlur(capture->framebuffer(), 0, 0, 8193, 4, kW, kH, 1.0, 1.f, 0), -2);
    EXPECT_EQ(
        log.count(spdlog::level::err, "GpuRasterPrimitive::drawMosaicBlur: scratch FBO alloc failed for 8193x4"), 1);
    kx::GpuRasterPrimitive idle;
    EXPECT_EQ(idle.drawMosaicBlur(capture->framebuffer(), 0, 0, 4, 4, kW, kH, 1.0, 1.f, 0), -1);
    EXPECT_EQ(log.count(spdlog::level::err, "drawMosaicBlur: not initialized"), 1);
}

} // namespace
