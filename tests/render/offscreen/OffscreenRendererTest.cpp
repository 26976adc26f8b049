// The offscreen export backend in a Qt-owned context (Xvfb, xcb): init codes, the context released
// after every operation, RGBA readback through the ring and the synchronous path, out-of-memory
// recovery, and the plate pool of a frame.
#include "render/compositor/OffscreenRenderer.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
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

TEST_F(Offscreen, MissingShaderIsOnlyANotice)
{
    OffscreenRenderer r;
    kx::test::LogCapture log;
    ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
    EXPECT_EQ(log.count("rgba_to_uv.fs (zero-copy NVENC path will fall back"), 1);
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

TEST_F(Offscreen, PoolExhaustionAndRecovery)
{
    OffscreenRenderer r;
    ASSERT_EQ(r.init(W, H, kx::test::shaderSourceDir()), 0);
    kx::PlateSlot* plate = nullptr;
    for (int i = 0; i < 8; ++i)
        ASSERT_GE(r.acquireTestPlate(&plate), 0) << i;
    EXPECT_EQ(r.acquireTestPlate(&plate), -1);
    EXPECT_EQ(plate, nullptr);
    r.releaseFramePlates();
    EXPECT_EQ(r.plateSlotsInUse(), 0);
    ASSERT_GE(r.acquireTestPlate(&plate), 0);
    ASSERT_NE(plate, nullptr);

    std::vector<std::uint8_t> px;
    EXPECT_EQ(r.readPlateRgba(*plate, &px), 0);
    kx::PlateSlot smaller = *plate;
    smaller.width = W / 2;
    EXPECT_EQ(r.readPlateRgba(smaller, &px), -3);
    kx::PlateSlot unallocated;
    EXPECT_EQ(r.readPlateRgba(unallocated, &px), -2);
    EXPECT_EQ(r.readPlateRgba(*plate, nullptr), -1);
}

} // namespace
