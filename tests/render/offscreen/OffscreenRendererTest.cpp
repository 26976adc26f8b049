// The offscreen export backend in a Qt-owned context (Xvfb, xcb): init codes, the context released
// after every operation, RGBA readback through the ring and the synchronous path, out-of-memory
// recovery, and the plate pool of a frame.
#include "render/compositor/OffscreenRenderer.h"
#include "render/fx/MagnifierMosaicParams.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using kx::OffscreenRenderer;

constexpr int W = 64;
constexpr int H = 36;

kx::CanvasBackground solid(std::uint32_t rgb)
{
    kx::CanvasBackground bg;
    bg.colour = rgb;
    return bg;
}

std::array<int, 4> at(const std::vector<std::uint8_t>& px, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
    return { px[i], px[i + 1], px[i + 2], px[i + 3] };
}

class Offscreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        kx::test::pinSoftwareRendererThreads();
        unsetenv("KX_EXPORT_PBO_SYNC");
    }
    void TearDown() override { unsetenv("KX_EXPORT_PBO_SYNC"); }

    // Red canvas with a blue top half.
    static void drawTwoBands(OffscreenRenderer& r)
    {
        r.setCanvasBackground(solid(0xFF0000));
        ASSERT_EQ(r.renderClear(), 0);
        r.setOpacity(1.0f);
        const std::uint8_t blue[4] = { 0, 0, 255, 255 };
        ASSERT_EQ(r.renderImageOverlay(blue, 1, 1, 0, 0, W, H / 2, {}), 0);
    }
};

TEST_F(Offscreen, InitCodesAndSecondInit)
{
    OffscreenRenderer r;
    {
        kx::test::LogCapture log;
        EXPECT_EQ(r.init(0, 1080, kx::test::shaderSourceDir()), -1);
        EXPECT_TRUE(log.contains("OffscreenRenderer::init bad size 0x1080"));
        EXPECT_EQ(r.outputWidth(), 0);
    }
    {
        kx::test::LogCapture log;
        ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
        EXPECT_LE(log.count("NV12 shader missing at init"), 2);
        EXPECT_TRUE(log.contains("OffscreenRenderer: PBO readback engaged (ring depth=2)"));
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_TRUE(r.platePoolReady());
    EXPECT_TRUE(r.pboRingReady());
    r.setOpacity(0.25f);
    {
        kx::test::LogCapture log;
        ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
        EXPECT_TRUE(log.contains("OffscreenRenderer::init called twice; shutting down first"));
    }
    // The fresh state paints the default opaque black background.
    ASSERT_EQ(r.renderClear(), 0);
    std::vector<std::uint8_t> px;
    ASSERT_EQ(r.readRgbaSync(&px), 0);
    EXPECT_EQ(at(px, 5, 5), (std::array<int, 4> { 0, 0, 0, 255 }));
    r.shutdown();
    EXPECT_EQ(r.outputWidth(), 0);
    EXPECT_EQ(r.renderClear(), -1);
    EXPECT_EQ(r.readRgba(&px), -1);
}

TEST_F(Offscreen, ReadbackRowsTopFirstOnEveryPath)
{
    std::vector<std::vector<std::uint8_t>> results;
    for (const char* sync : { "", "1", "10" }) {
        if (*sync)
            setenv("KX_EXPORT_PBO_SYNC", sync, 1);
        OffscreenRenderer r;
        kx::test::LogCapture log;
        ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
        EXPECT_EQ(r.pboRingReady(), *sync == 0) << sync;
        EXPECT_EQ(log.contains("PBO readback disabled by KX_EXPORT_PBO_SYNC"), *sync != 0) << sync;
        drawTwoBands(r);
        for (int pass = 0; pass < 3; ++pass) { // the ring alternates its two buffers
            std::vector<std::uint8_t> px;
            ASSERT_EQ(r.readRgba(&px), 0);
            ASSERT_EQ(px.size(), static_cast<std::size_t>(W) * H * 4);
            EXPECT_EQ(at(px, 3, 0), (std::array<int, 4> { 0, 0, 255, 255 }));
            EXPECT_EQ(at(px, 3, H - 1), (std::array<int, 4> { 255, 0, 0, 255 }));
            results.push_back(px);
        }
        std::vector<std::uint8_t> direct;
        ASSERT_EQ(r.readRgbaSync(&direct), 0);
        EXPECT_EQ(direct, results.back());
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
        unsetenv("KX_EXPORT_PBO_SYNC");
    }
    for (const auto& px : results)
        EXPECT_EQ(px, results.front());
}

TEST_F(Offscreen, OutOfMemoryRecoversOncePerWindow)
{
    struct Case {
        int gap;
        int secondResult;
    };
    for (const Case c : { Case { 31, 0 }, Case { 30, -10 } }) {
        OffscreenRenderer r;
        ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
        drawTwoBands(r);
        const int first = 2;
        const int second = first + c.gap;
        r.setOutOfMemorySeam([&](int n) { return n == first || n == second; });
        std::vector<std::uint8_t> px;
        kx::test::LogCapture log;
        for (int n = 1; n <= second; ++n) {
            const int rc = r.readRgba(&px);
            if (n == second)
                EXPECT_EQ(rc, c.secondResult) << "gap " << c.gap;
            else
                ASSERT_EQ(rc, 0) << "readback " << n;
        }
        EXPECT_EQ(log.count("GL_OUT_OF_MEMORY during compose"), 2);
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    }
}

TEST_F(Offscreen, ContextReleasedOnEveryPathAndPreconditionCodes)
{
    OffscreenRenderer r;
    ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
    const kx::VideoFrameYuv420 empty;
    kx::test::LogCapture log;
    EXPECT_EQ(r.renderFrame(empty, 0, {}), -2);
    EXPECT_TRUE(log.contains("OffscreenRenderer::renderFrame: src invalid"));
    EXPECT_EQ(r.renderDualClip(empty, empty, 0, {}, {}, 1, 0, .5f, 0, 0), -2);
    EXPECT_TRUE(log.contains("OffscreenRenderer::renderDualClip: A or B frame invalid (a.valid=false b.valid=false)"));
    EXPECT_EQ(r.compositeMosaic(0, 0, 0, 4, 1, 20, 1, {}), -6);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_EQ(r.renderClear(), 0);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

// Share of the top part (capture rows below `split`) seen by capture row y of a column `height`
// tall after a Gaussian of sigma, sampled at whole texels with the edge texel repeated.
double topShare(int y, int height, int split, double sigma)
{
    const int radius = static_cast<int>(std::min(64.0, std::ceil(3.0 * sigma)));
    double sum = 0.0;
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-double(i) * i / (2.0 * sigma * sigma));
        total += w;
        if (std::clamp(y + i, 0, height - 1) < split)
            sum += w;
    }
    return sum / total;
}

TEST_F(Offscreen, BlurMosaicBlursTheCanvasUnderTheRectangle)
{
    OffscreenRenderer r;
    ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
    constexpr int rx = 8, ry = 6, rw = 48, rh = 24;
    for (double size : { 100.0, 0.0 }) {
        drawTwoBands(r); // blue above row 18, red below
        ASSERT_EQ(r.compositeMosaic(rx, ry, rw, rh, 4, size, 1.0f, {}), 0) << size;
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
        std::vector<std::uint8_t> px;
        ASSERT_EQ(r.readRgbaSync(&px), 0);
        const double sigma = kx::mosaicBlurRadius(kx::mosaicCellSize(4, size, W));
        for (int y = ry; y < ry + rh; ++y) {
            const double share = sigma > 0 ? topShare(y - ry, rh, H / 2 - ry, sigma) : (y < H / 2 ? 1.0 : 0.0);
            const auto p = at(px, 30, y);
            EXPECT_NEAR(p[2], 255.0 * share, 3) << "size " << size << " row " << y;
            EXPECT_NEAR(p[0], 255.0 * (1.0 - share), 3) << "size " << size << " row " << y;
            EXPECT_EQ(p[3], 255);
        }
        // Outside the rectangle the canvas is untouched.
        EXPECT_EQ(at(px, 4, H / 2 - 1), (std::array<int, 4> { 0, 0, 255, 255 }));
        EXPECT_EQ(at(px, 60, H / 2), (std::array<int, 4> { 255, 0, 0, 255 }));
        EXPECT_EQ(at(px, 30, ry - 1), (std::array<int, 4> { 0, 0, 255, 255 }));
        EXPECT_EQ(at(px, 30, ry + rh), (std::array<int, 4> { 255, 0, 0, 255 }));
    }
}

TEST_F(Offscreen, PlatePoolExhaustionAndRecovery)
{
    OffscreenRenderer r;
    ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
    ASSERT_TRUE(r.platePoolReady());
    const std::uint8_t green[4] = { 0, 255, 0, 255 };
    kx::ClipPlateInputs in;
    in.dstRect = { 0, 0, W, H };
    std::vector<kx::PlateSlot*> plates;
    for (int i = 0; i < 8; ++i) {
        kx::PlateSlot* p = r.paintClipPlateRgba(green, 1, 1, in);
        ASSERT_NE(p, nullptr) << i;
        plates.push_back(p);
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    {
        kx::test::LogCapture log;
        EXPECT_EQ(r.paintClipPlateRgba(green, 1, 1, in), nullptr);
        EXPECT_TRUE(log.contains("OffscreenRenderer::paintClipPlateRgba: pool exhausted"));
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    }
    r.releaseFramePlates();
    kx::PlateSlot* plate = r.paintClipPlateRgba(green, 1, 1, in);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(r.paintClipPlate(kx::VideoFrameYuv420 {}, in), nullptr);

    std::vector<std::uint8_t> px;
    ASSERT_EQ(r.readPlateRgba(*plate, &px), 0);
    EXPECT_EQ(at(px, W / 2, H / 2), (std::array<int, 4> { 0, 255, 0, 255 }));
    kx::PlateSlot smaller = *plate;
    smaller.width = W / 2;
    EXPECT_EQ(r.readPlateRgba(smaller, &px), -3);
    EXPECT_EQ(r.readPlateRgba(kx::PlateSlot {}, &px), -2);
    EXPECT_EQ(r.readPlateRgba(*plate, nullptr), -1);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);

    // The plate composes onto the canvas.
    r.setCanvasBackground(solid(0x000000));
    ASSERT_EQ(r.renderClear(), 0);
    ASSERT_EQ(r.renderPlateToCanvas(*plate, 0), 0);
    ASSERT_EQ(r.readRgba(&px), 0);
    EXPECT_EQ(at(px, W / 2, H / 2), (std::array<int, 4> { 0, 255, 0, 255 }));
}

} // namespace

namespace {

// Expected NV12 of an opaque RGBA picture (rows top-first), computed with the conversion's
// formulas: chroma from the average of each 2 x 2 block.
std::vector<int> expectedNv12(const std::vector<std::uint8_t>& rgba, int w, int h)
{
    std::vector<int> out(static_cast<std::size_t>(w) * (h + h / 2));
    auto ch = [&](int x, int y, int k) { return rgba[(static_cast<std::size_t>(y) * w + x) * 4 + k] / 255.0; };
    auto level = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * w + x]
                = level(0.18274 * ch(x, y, 0) + 0.61479 * ch(x, y, 1) + 0.06210 * ch(x, y, 2) + 0.06275);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    r += ch(2 * x + dx, 2 * y + dy, 0) / 4;
                    g += ch(2 * x + dx, 2 * y + dy, 1) / 4;
                    b += ch(2 * x + dx, 2 * y + dy, 2) / 4;
                }
            const std::size_t i = static_cast<std::size_t>(w) * h + static_cast<std::size_t>(y) * w + 2 * x;
            out[i] = level(-0.10064 * r - 0.33830 * g + 0.43922 * b + 0.50196);
            out[i + 1] = level(0.43922 * r - 0.39877 * g - 0.04022 * b + 0.50196);
        }
    return out;
}

// Seven vertical colour bars over a black bottom quarter.
std::vector<std::uint8_t> colourBars(int w, int h)
{
    static const std::uint8_t bars[7][3] = { { 255, 255, 255 }, { 255, 255, 0 }, { 0, 255, 255 }, { 0, 255, 0 },
        { 255, 0, 255 }, { 255, 0, 0 }, { 0, 0, 255 } };
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const int bar = std::min(6, x * 7 / w);
            const bool black = y >= h * 3 / 4;
            for (int k = 0; k < 3; ++k)
                p[k] = black ? 0 : bars[bar][k];
            p[3] = 255;
        }
    return px;
}

class OffscreenNv12 : public Offscreen { };

TEST_F(OffscreenNv12, SolidsAndBarsMatchTheFormulasOnRingAndSyncPaths)
{
    struct Case {
        const char* name;
        std::uint32_t background;
        bool bars;
    };
    // Bars of 8 pixels on a 56-pixel canvas; the reference averages each 2 x 2 block as the pass does.
    constexpr int w = 56;
    constexpr int h = 32;
    for (const char* sync : { "", "1" }) {
        if (*sync)
            setenv("KX_EXPORT_PBO_SYNC", sync, 1);
        OffscreenRenderer r;
        ASSERT_EQ(r.init(w, h, kx::test::shaderSourceDir()), 0);
        for (const Case c :
            { Case { "white", 0xFFFFFF, false }, Case { "black", 0x000000, false }, Case { "bars", 0x000000, true } }) {
            r.setCanvasBackground(solid(c.background));
            ASSERT_EQ(r.renderClear(), 0);
            r.setOpacity(1.0f);
            if (c.bars) {
                const auto bars = colourBars(w, h);
                ASSERT_EQ(r.renderImageOverlay(bars.data(), w, h, 0, 0, w, h, {}), 0);
            }
            std::vector<std::uint8_t> rgba;
            ASSERT_EQ(r.readRgbaSync(&rgba), 0);
            const std::vector<int> want = expectedNv12(rgba, w, h);
            for (int pass = 0; pass < 2; ++pass) {
                std::vector<std::uint8_t> nv12;
                ASSERT_EQ(r.readNv12(&nv12), 0);
                ASSERT_EQ(nv12.size(), want.size());
                int bad = 0;
                for (std::size_t i = 0; i < want.size(); ++i)
                    if (std::abs(static_cast<int>(nv12[i]) - want[i]) > 1)
                        ++bad;
                EXPECT_EQ(bad, 0) << c.name << " sync=" << sync << " pass " << pass;
            }
            EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
        }
        unsetenv("KX_EXPORT_PBO_SYNC");
    }
}

TEST_F(OffscreenNv12, OddCanvasAndMissingShaderRefuse)
{
    {
        OffscreenRenderer r;
        ASSERT_EQ(r.init(41, 30, kx::test::shaderSourceDir()), 0);
        std::vector<std::uint8_t> out;
        kx::test::LogCapture log;
        EXPECT_EQ(r.readNv12(&out), -3);
        EXPECT_EQ(r.readNv12(&out), -3);
        EXPECT_EQ(log.count("OffscreenRenderer::readNv12: canvas 41x30 must be even"), 1);
        EXPECT_EQ(r.readRgba(&out), 0); // RGBA readback still works
    }
    {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kx_offscreen_nouv";
        std::filesystem::remove_all(dir);
        std::filesystem::copy(kx::test::shaderSourceDir(), dir, std::filesystem::copy_options::recursive);
        std::filesystem::remove(dir / "rgba_to_uv.fs");
        OffscreenRenderer r;
        kx::test::LogCapture log;
        ASSERT_EQ(r.init(W, H, dir.string()), 0);
        EXPECT_EQ(log.count("NV12 shader missing at init"), 1);
        EXPECT_TRUE(log.contains((dir / "rgba_to_uv.fs").string()));
        std::vector<std::uint8_t> out;
        EXPECT_EQ(r.readNv12(&out), -3);
        EXPECT_TRUE(log.contains("OffscreenRenderer::readNv12: shader compile failed (y=true uv=false"));
        r.shutdown();
        std::filesystem::remove_all(dir);
    }
}

} // namespace
