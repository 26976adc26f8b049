// The pieces of the text pass that need no GL: the full-canvas decorations of title types 18, 19
// and 20, the visible part of a raster too wide for a texture, and the line-by-line reveal.
#include "ui/preview/renderer/TextLayerDecorations.h"

#include "render/compositor/LayerEffectPass.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx::test {
namespace {

constexpr std::uint32_t kFill = 0xff2040c0u; // opaque; premultiplied bytes equal the colour

bool isFill(const QImage& img, int x, int y)
{
    const uchar* p = img.constScanLine(y) + x * 4;
    return p[0] == 0x20 && p[1] == 0x40 && p[2] == 0xc0 && p[3] == 0xff;
}

bool isClear(const QImage& img, int x, int y)
{
    return img.constScanLine(y)[x * 4 + 3] == 0;
}

TEST(TextLayerDecorationsTest, FrameAndBarsLeaveTheirOpeningClear)
{
    // 1920 x 1080: the frame is 0.12 x 1080 = 129.6 px wide; the bars are (1080 - 768) / 2 = 156 px tall.
    const QImage frame = makeFrameDecoration(1920, 1080, kFill);
    ASSERT_EQ(frame.size(), QSize(1920, 1080));
    for (const auto [x, y] : { std::pair { 10, 10 }, { 128, 540 }, { 960, 1079 - 128 }, { 1919, 500 } })
        EXPECT_TRUE(isFill(frame, x, y)) << x << "," << y;
    for (const auto [x, y] : { std::pair { 131, 131 }, { 960, 540 }, { 1788, 948 } })
        EXPECT_TRUE(isClear(frame, x, y)) << x << "," << y;

    const QImage bars = makeBarsDecoration(1920, 1080, kFill);
    for (const auto [x, y] : { std::pair { 0, 0 }, { 960, 154 }, { 1919, 1079 }, { 500, 925 } })
        EXPECT_TRUE(isFill(bars, x, y)) << x << "," << y;
    for (const auto [x, y] : { std::pair { 0, 157 }, { 960, 540 }, { 1919, 922 } })
        EXPECT_TRUE(isClear(bars, x, y)) << x << "," << y;
    // A canvas wider than 2.5 : 1 has no bars at all.
    const QImage wide = makeBarsDecoration(3000, 1000, kFill);
    EXPECT_TRUE(isClear(wide, 0, 0));
    EXPECT_TRUE(isClear(wide, 2999, 999));
}

TEST(TextLayerDecorationsTest, AKnockoutPunchesTheTextOutWhereItIsDrawn)
{
    // A 10 x 4 opaque raster scaled into 200 x 80 at (100, 60), and the same turned by 90 degrees.
    std::vector<std::uint8_t> text(10 * 4 * 4, 0xff);
    const QImage upright
        = makeKnockoutDecoration(400, 300, kFill, text.data(), 10, 4, IntRect { 100, 60, 200, 80 }, 0.0);
    EXPECT_TRUE(isClear(upright, 200, 100));
    EXPECT_TRUE(isClear(upright, 110, 70));
    EXPECT_TRUE(isFill(upright, 200, 150));
    EXPECT_TRUE(isFill(upright, 50, 100));
    // Turned about the centre (200, 100): 80 wide and 200 tall.
    const QImage turned
        = makeKnockoutDecoration(400, 300, kFill, text.data(), 10, 4, IntRect { 100, 60, 200, 80 }, 90.0);
    EXPECT_TRUE(isClear(turned, 200, 180));
    EXPECT_TRUE(isClear(turned, 200, 20));
    EXPECT_TRUE(isFill(turned, 110, 100));
    EXPECT_TRUE(isFill(turned, 290, 100));
}

struct CropCase {
    const char* name;
    IntRect dst;
    bool visible;
    int firstColumn; // first source column kept
    int width; // columns kept
};

TEST(TextLayerDecorationsTest, AnOversizedRasterKeepsOnlyItsVisibleColumns)
{
    // A 20,000 x 2 raster whose pixel values name their column, drawn one to one.
    constexpr int kW = 20000;
    std::vector<std::uint8_t> raster(static_cast<std::size_t>(kW) * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = &raster[(static_cast<std::size_t>(y) * kW + x) * 4];
            p[0] = static_cast<std::uint8_t>(x & 0xff);
            p[1] = static_cast<std::uint8_t>(x >> 8);
            p[2] = 0;
            p[3] = 0xff;
        }
    const CropCase cases[] = {
        { "runs off the right", { 1000, 500, kW, 2 }, true, 0, 921 }, // canvas columns 1000..1919, one spare
        { "starts left of the canvas", { -15000, 500, kW, 2 }, true, 14999, 1922 },
        { "wholly off the canvas", { 2000, 500, kW, 2 }, false, 0, 0 },
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out;
        const std::optional<CroppedRaster> part = cropRasterToCanvas(raster.data(), kW, 2, c.dst, 1920, 1080, out);
        ASSERT_EQ(part.has_value(), c.visible);
        if (!part)
            continue;
        EXPECT_EQ(part->width, c.width);
        EXPECT_EQ(part->height, 2);
        EXPECT_EQ(part->x, c.dst.x + c.firstColumn);
        EXPECT_EQ(part->w, c.width);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(part->width) * 2 * 4);
        const auto column = [&](int x, int y) {
            const std::uint8_t* p = &out[(static_cast<std::size_t>(y) * part->width + x) * 4];
            return p[0] | (p[1] << 8);
        };
        EXPECT_EQ(column(0, 0), c.firstColumn);
        EXPECT_EQ(column(part->width - 1, 1), c.firstColumn + c.width - 1);
    }
}

TEST(TextLayerDecorationsTest, LinesAreRevealedOneIntervalAfterAnother)
{
    struct Step {
        std::int64_t localUs;
        int shown;
    };
    // Three lines, one every 0.5 s; a negative time still shows the first line.
    for (const Step s :
        { Step { -100, 1 }, { 0, 1 }, { 499'999, 1 }, { 500'000, 2 }, { 1'200'000, 3 }, { 9'000'000, 3 } })
        EXPECT_EQ(revealedLineCount(3, 0.5, s.localUs), s.shown) << s.localUs;
    EXPECT_EQ(revealedLineCount(3, 0.0, 0), 3);
    EXPECT_EQ(revealedLineCount(0, 0.5, 0), 0);

    const MaskModel half = lineRevealMask(0.5);
    EXPECT_EQ(half.type, toInt(MaskType::Line));
    EXPECT_DOUBLE_EQ(half.centerY, 0.5);
    EXPECT_EQ(lineRevealMask(1.0).type, 0);
}

} // namespace
} // namespace kx::test
