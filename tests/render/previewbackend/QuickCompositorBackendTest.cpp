// Preview backend over the EGL fixture: the target protocol (codes, log lines, framebuffer binding),
// backgrounds and opacity, dual-clip validity, mosaic clamps and the magnifier's capture failure.
#include "render/compositor/QuickCompositorBackend.h"
#include "render/fx/MagnifierMosaicParams.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kx::QuickCompositorBackend;
using kx::test::OffscreenTarget;

constexpr int W = 96;
constexpr int H = 54;

kx::VideoFrameYuv420 solidFrame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    kx::VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = f.strideV = w / 2;
    f.y.assign(static_cast<std::size_t>(w * h), y);
    f.u.assign(static_cast<std::size_t>(w * h / 4), u);
    f.v.assign(static_cast<std::size_t>(w * h / 4), v);
    return f;
}

kx::CanvasBackground solid(std::uint32_t rgb)
{
    kx::CanvasBackground bg;
    bg.colour = rgb;
    return bg;
}

GLuint currentFramebuffer()
{
    GLint fb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    return static_cast<GLuint>(fb);
}

class PreviewBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kx::test::pinSoftwareRendererThreads();
        s_context = kx::test::EglContext::create().release();
    }
    static void TearDownTestSuite()
    {
        delete s_context;
        s_context = nullptr;
    }
    void SetUp() override
    {
        if (!s_context)
            GTEST_SKIP() << "no EGL context";
        backend = std::make_unique<QuickCompositorBackend>();
        ASSERT_EQ(backend->init(kx::test::shaderSourceDir(), {}), 0);
    }
    void TearDown() override
    {
        if (backend)
            backend->shutdown();
    }

    std::unique_ptr<QuickCompositorBackend> backend;
    static inline kx::test::EglContext* s_context = nullptr;
};

TEST_F(PreviewBackend, WithoutTargetEveryDrawFailsAndOnlyBaseOperationsLog)
{
    const auto frame = solidFrame(16, 16, 128, 128, 128);
    const std::vector<std::uint8_t> px(16 * 16 * 4, 255);
    kx::MaskModel mask;
    mask.type = 1;
    const kx::FilterAdjustBlock adjust {};
    const kx::FilterHslBlock hsl {};
    const kx::OverlayPlacement p {};
    struct Case {
        const char* name;
        bool base;
        std::function<int(QuickCompositorBackend&)> call;
    };
    const std::vector<Case> cases {
        { "renderClear", true, [&](auto& b) { return b.renderClear(); } },
        { "renderFrame", true, [&](auto& b) { return b.renderFrame(frame, 0, p); } },
        { "renderFrameOverlay", true, [&](auto& b) { return b.renderFrameOverlay(frame, 0, 0, 0, 8, 8, p); } },
        { "renderImageOverlay", true, [&](auto& b) { return b.renderImageOverlay(px.data(), 16, 16, 0, 0, 8, 8, p); } },
        { "renderImageOverlayFromTexture", true,
            [&](auto& b) { return b.renderImageOverlayFromTexture(1, 0, 0, 8, 8, p); } },
        { "renderDualClip", true,
            [&](auto& b) { return b.renderDualClip(frame, kx::VideoFrameYuv420 {}, 0, p, p, 1, 0, .5f, 0, 0); } },
        { "compositeMosaic", true, [&](auto& b) { return b.compositeMosaic(0, 0, 8, 8, 1, 20, 1, {}); } },
        { "compositeMagnifier", true,
            [&](auto& b) { return b.compositeMagnifier(0, 0, 8, 8, kx::MagnifierModel {}, 1, p); } },
        { "renderFrameMasked", false, [&](auto& b) { return b.renderFrameMasked(frame, 0, p, mask, false); } },
        { "renderFrameBlurred", false, [&](auto& b) { return b.renderFrameBlurred(frame, 0, p, 1, 5, .5, .5); } },
        { "renderFrameOverlayChromaKey", false,
            [&](auto& b) { return b.renderFrameOverlayChromaKey(frame, 0, 0, 0, 8, 8, p, {}); } },
        { "renderFrameOverlayFilteredBlurred", false,
            [&](auto& b) {
                return b.renderFrameOverlayFilteredBlurred(frame, 0, 0, 0, 8, 8, p, 3, 1, adjust, hsl, 0, 0, 0, 0, "");
            } },
    };
    backend->setTarget(0, W, 0);
    for (const Case& c : cases) {
        kx::test::LogCapture log;
        EXPECT_EQ(c.call(*backend), -10) << c.name;
        EXPECT_EQ(log.count("setTarget not called this frame"), c.base ? 1 : 0) << c.name;
        if (c.base) {
            EXPECT_TRUE(log.contains(std::string("QuickCompositorBackend::") + c.name + ": setTarget not called"));
        }
    }
    // A variant whose skip condition holds meets the simpler operation's check and its line.
    kx::test::LogCapture log;
    EXPECT_EQ(backend->renderFrameBlurred(frame, 0, p, 0, 5, .5, .5), -10);
    EXPECT_TRUE(log.contains("QuickCompositorBackend::renderFrame: setTarget not called this frame"));
}

TEST_F(PreviewBackend, TargetPersistsAcrossFramesAndBindingIsRestored)
{
    OffscreenTarget target(W, H);
    OffscreenTarget other(8, 8);
    backend->setTarget(target.framebuffer(), W, H);
    backend->setCanvasBackground(solid(0xFF0000));
    other.bind();
    ASSERT_EQ(backend->renderClear(), 0);
    EXPECT_EQ(currentFramebuffer(), other.framebuffer());
    EXPECT_EQ(target.pixel(W / 2, H / 2), 0xFF0000FFu);

    // Next "frame": no new setTarget.
    backend->setCanvasBackground(solid(0x00FF00));
    ASSERT_EQ(backend->renderClear(), 0);
    EXPECT_EQ(target.pixel(3, 3), 0x00FF00FFu);
    EXPECT_EQ(currentFramebuffer(), other.framebuffer());

    // A failing draw restores the binding as well.
    kx::test::LogCapture log;
    EXPECT_EQ(backend->compositeMosaic(0, 0, 0, 10, 1, 20, 1, {}), -6);
    EXPECT_EQ(currentFramebuffer(), other.framebuffer());
}

TEST_F(PreviewBackend, RenderFrameOpacityZeroPaintsOnlyTheBackground)
{
    OffscreenTarget target(W, H);
    backend->setTarget(target.framebuffer(), W, H);
    backend->setCanvasBackground(solid(0x0000FF));
    const auto white = solidFrame(W, H, 235, 128, 128);
    backend->setOpacity(0.0f);
    ASSERT_EQ(backend->renderFrame(white, 2, {}), 0);
    EXPECT_EQ(target.pixel(W / 2, H / 2), 0x0000FFFFu);

    backend->setOpacity(1.0f);
    ASSERT_EQ(backend->renderFrame(white, 2, {}), 0);
    const std::uint32_t px = target.pixel(W / 2, H / 2);
    EXPECT_GE(px >> 24, 250u);
    EXPECT_GE((px >> 8) & 0xFF, 250u);

    // Blur type 0 behaves exactly as renderFrame.
    backend->setOpacity(0.0f);
    ASSERT_EQ(backend->renderFrameBlurred(white, 2, {}, 0, 4.0, .5, .5), 0);
    EXPECT_EQ(target.pixel(W / 2, H / 2), 0x0000FFFFu);
}

TEST_F(PreviewBackend, DualClipValidityMessages)
{
    OffscreenTarget target(W, H);
    const auto a = solidFrame(W, H, 100, 128, 128);
    const kx::VideoFrameYuv420 empty;
    backend->setTarget(target.framebuffer(), W, H);
    {
        kx::test::LogCapture log;
        EXPECT_EQ(backend->renderDualClip(a, empty, 0, {}, {}, 1, 0, .5f, 0, 0), -2);
        EXPECT_TRUE(
            log.contains("QuickCompositorBackend::renderDualClip: A or B frame invalid (a.valid=true b.valid=false)"));
    }
    {
        kx::test::LogCapture log;
        EXPECT_EQ(backend->renderDualClipDissolve(empty, a, 0, {}, {}, 0, .5f), -2);
        EXPECT_TRUE(log.contains(
            "QuickCompositorBackend::renderDualClipDissolve: A or B frame invalid (a.valid=false b.valid=true)"));
    }
    {
        kx::test::LogCapture log;
        EXPECT_EQ(backend->renderDualClipOverlay(empty, 0, {}, 0, .5f), -2);
        EXPECT_TRUE(log.contains("QuickCompositorBackend::renderDualClipOverlay: A frame invalid (a.valid=false)"));
    }
    EXPECT_EQ(backend->renderDualClipDissolve(a, a, 0, {}, {}, 0, .5f), 0);
}

// Draws a mosaic over a striped canvas and returns the target's pixels.
std::vector<std::uint8_t> mosaicOver(QuickCompositorBackend& b, OffscreenTarget& t, int style, double size)
{
    std::vector<std::uint8_t> px(static_cast<std::size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * W + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 4);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 8);
            p[3] = 255;
        }
    glBindTexture(GL_TEXTURE_2D, t.texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(b.compositeMosaic(8, 6, 64, 40, style, size, 1.0f, {}), 0);
    return t.readRgba();
}

TEST_F(PreviewBackend, MosaicSizeAndStyleNormalisation)
{
    OffscreenTarget target(W, H);
    backend->setTarget(target.framebuffer(), W, H);
    EXPECT_EQ(mosaicOver(*backend, target, 1, 150), mosaicOver(*backend, target, 1, 100));
    EXPECT_NE(mosaicOver(*backend, target, 1, 100), mosaicOver(*backend, target, 1, 20));
    EXPECT_EQ(mosaicOver(*backend, target, 5, 40), mosaicOver(*backend, target, 1, 40));
    EXPECT_EQ(mosaicOver(*backend, target, 1, -5), mosaicOver(*backend, target, 1, 0));
}

// Share of the left part (capture columns below `split`) seen by capture column x of a row `width`
// wide after a Gaussian of sigma, sampled at whole texels with the edge texel repeated.
double leftShare(int x, int width, int split, double sigma)
{
    const int radius = static_cast<int>(std::min(64.0, std::ceil(3.0 * sigma)));
    double sum = 0.0;
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-double(i) * i / (2.0 * sigma * sigma));
        total += w;
        if (std::clamp(x + i, 0, width - 1) < split)
            sum += w;
    }
    return sum / total;
}

TEST_F(PreviewBackend, BlurMosaicBlursTheCanvasUnderTheRectangle)
{
    OffscreenTarget target(W, H);
    backend->setTarget(target.framebuffer(), W, H);
    // Canvas: red left of column 48, green from there on.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * W + x) * 4];
            p[0] = x < 48 ? 255 : 0;
            p[1] = x < 48 ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    constexpr int rx = 8, ry = 6, rw = 64, rh = 40;
    struct Case {
        int style;
        double size;
    };
    for (const Case c : { Case { 4, 50.0 }, Case { 4, 100.0 }, Case { 4, 0.0 } }) {
        glBindTexture(GL_TEXTURE_2D, target.texture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        ASSERT_EQ(backend->compositeMosaic(rx, ry, rw, rh, c.style, c.size, 1.0f, {}), 0) << c.size;
        const auto out = target.readRgba();
        const double sigma = kx::mosaicBlurRadius(kx::mosaicCellSize(4, c.size, W));
        for (int x = 36; x < 60; ++x) {
            const double share = sigma > 0 ? leftShare(x - rx, rw, 48 - rx, sigma) : (x < 48 ? 1.0 : 0.0);
            const std::uint8_t* p = &out[(static_cast<std::size_t>(H / 2) * W + x) * 4];
            EXPECT_NEAR(p[0], 255.0 * share, 3) << "size " << c.size << " column " << x;
            EXPECT_NEAR(p[1], 255.0 * (1.0 - share), 3) << "size " << c.size << " column " << x;
            EXPECT_EQ(p[3], 255);
        }
        // Outside the rectangle the canvas is untouched, right next to the colour edge too.
        for (int x : { 0, 7, 72, 95 }) {
            const std::uint8_t* p = &out[(static_cast<std::size_t>(H / 2) * W + x) * 4];
            EXPECT_EQ(p[0], x < 48 ? 255 : 0) << "column " << x;
            EXPECT_EQ(p[1], x < 48 ? 0 : 255) << "column " << x;
        }
    }
}

TEST_F(PreviewBackend, MagnifierCaptureFailure)
{
    OffscreenTarget target(W, H);
    backend->setTarget(target.framebuffer(), W, H);
    kx::test::LogCapture log;
    EXPECT_EQ(backend->compositeMagnifier(10, 10, 0, 20, kx::MagnifierModel {}, 1.0f, {}), -6);
    const int bad = log.indexOf("BackdropCapture::capture: bad inputs dst=(10,10,0x20)");
    const int failed = log.indexOf("QuickCompositorBackend::compositeMagnifier: capture failed dst=(10,10,0x20)");
    EXPECT_GE(bad, 0);
    EXPECT_GT(failed, bad);
}

TEST_F(PreviewBackend, ShutdownForgetsTheTarget)
{
    OffscreenTarget target(W, H);
    backend->setTarget(target.framebuffer(), W, H);
    backend->shutdown();
    EXPECT_FALSE(backend->hasTarget);
    EXPECT_EQ(backend->outputWidth(), 0);
    EXPECT_EQ(backend->renderClear(), -10);
}

} // namespace
