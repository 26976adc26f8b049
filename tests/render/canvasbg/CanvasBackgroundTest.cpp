#include "render/compositor/CanvasBackgroundHelpers.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/photo/PhotoYuvLoader.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QImage>
#include <glad/gl.h>
#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CanvasGradient, PresetG14IsATopToBottomRamp)
{
    std::vector<std::uint8_t> px;
    std::int32_t w = 0;
    std::int32_t h = 0;
    ASSERT_TRUE(rasterizeBackgroundGradient("g14", px, w, h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 64);
    EXPECT_EQ((std::vector<int> { px[0], px[1], px[2], px[3] }), (std::vector<int> { 0xFC, 0xCB, 0x90, 255 }));
    const std::size_t last = 63 * 4;
    EXPECT_EQ((std::vector<int> { px[last], px[last + 1], px[last + 2] }), (std::vector<int> { 0xD5, 0x7E, 0xEB }));
    // Row 21: t = 1/3, truncated.
    EXPECT_EQ(px[21 * 4], static_cast<std::uint8_t>(0xFC + (0xD5 - 0xFC) * (21.0f / 63.0f)));
    EXPECT_FALSE(rasterizeBackgroundGradient("G14", px, w, h));
    EXPECT_FALSE(rasterizeBackgroundGradient("g29", px, w, h));
}

TEST(CanvasGradient, CustomSpecTable)
{
    struct Case {
        const char* spec;
        bool ok;
    };
    const Case cases[] = {
        { "custom:0,0,1,1|0.5,ff0000|0,0000FF", true },
        { "custom:0,0,0,1|0,FFFFFF", false },
        { "custom:0,0,0,1|0,#FFFFFF|1,000000", false },
        { "custom: 0,0,0,1|0,FFFFFF|1,000000", false },
        { "custom:0,0,0|0,FFFFFF|1,000000", false },
        { "custom:0,0,0,1||0,FFFFFF|1,000000", false },
        { "custom:0,0,0,1,9|0,FFFFFF|1,000000", true },
        { "custom:0,0,0,1|0,FFFFFF|1,000000|", true },
        { "custom:0,0,0,1|0,FFFFFF|1,00000", false },
        { "custom:0,0,0,1|0,FFFFFF|1,00000G", false },
        { "custom:0,0,0,1|0FFFFFF|1,000000", false },
        { "custom:+0,0,0,1|0,FFFFFF|1,000000", false },
        { "custom:-1e2,.5,INF,nan|0,FFFFFF|1,000000", true },
        { "custom:", false },
        { "custom:0,0,0,1", false },
    };
    for (const Case& c : cases) {
        CustomGradient g;
        EXPECT_EQ(parseCustomGradientSpec(c.spec, g), c.ok) << c.spec;
    }
    CustomGradient g;
    ASSERT_TRUE(parseCustomGradientSpec("custom:0,0,1,1|0.5,ff0000|0,0000FF", g));
    ASSERT_EQ(g.stops.size(), 2u);
    EXPECT_EQ(g.stops[0].blue, 255);
    EXPECT_FLOAT_EQ(g.stops[1].position, 0.5f);
    EXPECT_TRUE(isCustomGradientSpec("custom:x"));
    EXPECT_FALSE(isCustomGradientSpec("custom:"));

    std::vector<std::uint8_t> px;
    std::int32_t w = 0;
    std::int32_t h = 0;
    ASSERT_TRUE(rasterizeBackgroundGradient("custom:0,0,1,1|0.5,ff0000|0,0000FF", px, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    const std::uint8_t* corner = &px[(63 * 64 + 63) * 4]; // t = 1
    EXPECT_EQ((std::vector<int> { corner[0], corner[1], corner[2] }), (std::vector<int> { 255, 0, 0 }));
    EXPECT_EQ(px[2], 255); // t = 0: blue
    // Equal from and to points: every pixel at t = 0.
    ASSERT_TRUE(rasterizeCustomGradient("custom:0.5,0.5,0.5,0.5|0,00FF00|1,FF0000", px, w, h));
    EXPECT_EQ(px[(40 * 64 + 10) * 4 + 1], 255);
}

TEST(CanvasBlur, RadiiAndSizes)
{
    struct Case {
        int blur, radius;
    };
    for (const Case& c : { Case { 10, 0 }, Case { 20, 0 }, Case { 21, 1 }, Case { 41, 1 }, Case { 42, 2 },
             Case { 83, 3 }, Case { 84, 4 }, Case { 100, 4 }, Case { 250, 4 } }) {
        EXPECT_EQ(backgroundBlurRadius(192, c.blur), c.radius) << c.blur;
    }
    // RGBA is never enlarged; YUV always gets the cap on its long edge.
    std::vector<std::uint8_t> src(100 * 50 * 4, 200);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> scratch;
    std::int32_t W = 0;
    std::int32_t H = 0;
    ASSERT_TRUE(downscaleBlurRgba(src.data(), 100, 50, 50, out, W, H, scratch));
    EXPECT_EQ(W, 100);
    EXPECT_EQ(H, 50);
    EXPECT_EQ(out[0], 200); // a flat picture stays flat under the box blur
    VideoFrameYuv420 f;
    fillBlackYuv420(f, 64, 32);
    ASSERT_TRUE(downscaleBlurYuv420(f, 10, out, W, H, scratch));
    EXPECT_EQ(W, 192);
    EXPECT_EQ(H, 96);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 255);
    f.layout = VideoFrameYuv420::Layout::P010;
    EXPECT_FALSE(downscaleBlurYuv420(f, 10, out, W, H, scratch));

    // Box blur: an impulse spreads over 2r+1 pixels per pass, alpha untouched, edges average fewer.
    std::vector<std::uint8_t> line(5 * 1 * 4, 0);
    line[2 * 4] = 90;
    line[3] = 7;
    boxBlurRgb(line, scratch, 5, 1, 1);
    EXPECT_EQ(line[3], 7);
    EXPECT_GT(line[0], 0);
}

TEST(CanvasPrepare, FailedImageIsRememberedAndGradientsCached)
{
    test::TempDir dir("kx-canvasbg");
    const std::string missing = (dir / "later.png").string();
    CanvasBackgroundCache cache;
    test::LogCapture log;
    CanvasBackground bg = prepareCanvasBackground(cache, 3, 0, 0, missing, "", nullptr, nullptr, 0, 0, -1, nullptr);
    EXPECT_EQ(bg.pixels, nullptr);
    QImage img(8, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(missing)));
    bg = prepareCanvasBackground(cache, 3, 0, 0, missing, "", nullptr, nullptr, 0, 0, -1, nullptr);
    EXPECT_EQ(bg.pixels, nullptr); // never retried
    EXPECT_EQ(log.count("loadBackgroundImage: load failed"), 1);

    CanvasBackgroundCache fresh;
    bg = prepareCanvasBackground(fresh, 3, 0, 0, missing, "", nullptr, nullptr, 0, 0, -1, nullptr);
    ASSERT_NE(bg.pixels, nullptr);
    EXPECT_EQ(bg.width, 8);
    bg = prepareCanvasBackground(fresh, 3, 0, 30, missing, "", nullptr, nullptr, 0, 0, -1, nullptr);
    EXPECT_EQ(bg.pixels, fresh.imageBlur.pixels.data());

    bg = prepareCanvasBackground(fresh, 1, 0, 0, "", "g14", nullptr, nullptr, 0, 0, -1, nullptr);
    const std::uint8_t* first = bg.pixels;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(prepareCanvasBackground(fresh, 1, 0, 0, "", "g14", nullptr, nullptr, 0, 0, -1, nullptr).pixels, first);
    EXPECT_EQ(prepareCanvasBackground(fresh, 1, 0, 0, "", "G14", nullptr, nullptr, 0, 0, -1, nullptr).pixels, nullptr);
    EXPECT_EQ(fresh.gradients.size(), 1u);
}

TEST(CanvasPrepare, LiveFrameKeysAndBlur)
{
    VideoFrameYuv420 f;
    fillBlackYuv420(f, 64, 32);
    CanvasBackgroundCache cache;
    CanvasBackground bg = prepareCanvasBackground(cache, 2, 0, 0, "", "", &f, nullptr, 0, 0, 5, "/a.mp4");
    EXPECT_EQ(bg.kind, 4);
    EXPECT_EQ(bg.frame, &f);
    EXPECT_EQ(bg.fitMode, 1);
    bg = prepareCanvasBackground(cache, 4, 0, 10, "", "", &f, nullptr, 0, 0, 5, "/a.mp4");
    EXPECT_EQ(bg.frame, nullptr);
    ASSERT_NE(bg.pixels, nullptr);
    EXPECT_EQ(bg.width, 192);
    EXPECT_EQ(cache.frameKey, 5);
    // A frame that cannot be converted keeps the previous blurred picture.
    VideoFrameYuv420 p010 = f;
    p010.layout = VideoFrameYuv420::Layout::P010;
    bg = prepareCanvasBackground(cache, 4, 0, 10, "", "", &p010, nullptr, 0, 0, 6, "/a.mp4");
    EXPECT_EQ(bg.pixels, cache.frame.pixels.data());
    EXPECT_EQ(cache.frameKey, 5);
}

class CanvasPaint : public ::testing::Test {
protected:
    std::unique_ptr<test::EglContext> ctx;
    GpuRasterPrimitive prims;
    void SetUp() override
    {
        test::pinSoftwareRendererThreads();
        std::string error;
        ctx = test::EglContext::create(&error);
        if (!ctx) {
            GTEST_SKIP() << "no EGL context: " << error;
        }
        ASSERT_EQ(prims.init(test::shaderSourceDir(), {}), 0);
    }
    void TearDown() override
    {
        if (ctx) {
            prims.release();
        }
    }
};

TEST_F(CanvasPaint, SolidGradientAndFailures)
{
    test::OffscreenTarget target(32, 64);
    target.bind();
    CanvasBackground solid = CanvasBackground::request(0, 0x80FF0000u);
    ASSERT_EQ(paintCanvasBackground(prims, 32, 64, solid), 0);
    EXPECT_EQ(target.readRgba()[0], 255);
    EXPECT_EQ(target.readRgba()[3], 255);
    EXPECT_EQ(paintCanvasBackground(prims, 0, 64, solid), 0);

    CanvasBackgroundCache cache;
    CanvasBackground g = prepareCanvasBackground(cache, 1, 0, 0, "", "g14", nullptr, nullptr, 0, 0, -1, nullptr);
    target.bind();
    ASSERT_EQ(paintCanvasBackground(prims, 32, 64, g), 0);
    const auto px = target.readRgba();
    EXPECT_NEAR(px[0], 0xFC, 6);
    EXPECT_NEAR(px[(63 * 32) * 4 + 2], 0xEB, 6);

    CanvasBackground bad = prepareCanvasBackground(
        cache, 1, 0, 0, "", "custom:0,0,0|0,FFFFFF|1,000000", nullptr, nullptr, 0, 0, -1, nullptr);
    target.bind();
    ASSERT_EQ(paintCanvasBackground(prims, 32, 64, bad), 0);
    const auto black = target.readRgba();
    EXPECT_EQ((std::vector<int> { black[0], black[1], black[2], black[3] }), (std::vector<int> { 0, 0, 0, 255 }));
}

} // namespace
} // namespace kx
