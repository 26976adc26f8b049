// Clip border bars: thickness, premultiplied colour, tiling at rotation 0, rotation about the
// picture's centre.
#include "render/compositor/ClipBorder.h"
#include "render/compositor/CanvasBackground.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

TEST(ClipBorder, Thickness)
{
    EXPECT_EQ(kx::borderThicknessPx(10, 1920, 1080), 32);
    EXPECT_EQ(kx::borderThicknessPx(50, 960, 540), 80);
    EXPECT_EQ(kx::borderThicknessPx(0, 1920, 1080), 0);
    EXPECT_EQ(kx::borderThicknessPx(10, 0, 1080), 0);
    EXPECT_EQ(kx::borderThicknessPx(std::nan(""), 100, 100), 0);
}

TEST(ClipBorder, BarsTileAFrameAroundTheContent)
{
    std::vector<kx::ClipBorderBar> drawn;
    std::array<std::uint8_t, 4> colour {};
    auto draw = [&](const std::uint8_t* rgba, const kx::ClipBorderBar& bar) {
        std::copy(rgba, rgba + 4, colour.begin());
        drawn.push_back(bar);
        return 0;
    };
    // 1080 short edge, setting 10: t = 32.
    ASSERT_EQ(kx::drawClipBorder(draw, 100, 50, 1920, 1080, 10, 0x80FF8000u, kx::OverlayPlacement {}, 1.0f), 0);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(colour, (std::array<std::uint8_t, 4> { 128, 64, 0, 128 }));
    auto rect = [](const kx::ClipBorderBar& b) { return std::array<int, 4> { b.x, b.y, b.w, b.h }; };
    EXPECT_EQ(rect(drawn[0]), (std::array<int, 4> { 68, 18, 1984, 32 }));
    EXPECT_EQ(rect(drawn[1]), (std::array<int, 4> { 68, 1130, 1984, 32 }));
    EXPECT_EQ(rect(drawn[2]), (std::array<int, 4> { 68, 50, 32, 1080 }));
    EXPECT_EQ(rect(drawn[3]), (std::array<int, 4> { 2020, 50, 32, 1080 }));
    EXPECT_EQ(drawn[0].placement.unrotWidth, 1984);
    EXPECT_EQ(drawn[0].placement.unrotHeight, 32);
}

TEST(ClipBorder, RotatedBarsTurnAboutTheCentreAndUseTheContentSize)
{
    std::vector<kx::ClipBorderBar> drawn;
    auto draw = [&](const std::uint8_t*, const kx::ClipBorderBar& bar) {
        drawn.push_back(bar);
        return 0;
    };
    kx::OverlayPlacement placement;
    placement.rotationDeg = 90.0f;
    placement.unrotWidth = 540; // content 540 x 540 inside a 600 x 600 box: t = 80 * 540/540 / 5 = 16
    placement.unrotHeight = 540;
    ASSERT_EQ(kx::drawClipBorder(draw, 0, 0, 600, 600, 10, 0xFFFFFFFFu, placement, 0.5f), 0);
    ASSERT_EQ(drawn.size(), 4u);
    // The top bar (0, -(540+16)/2) turned clockwise by 90 degrees (y down) lies right of the centre.
    EXPECT_EQ(drawn[0].x + drawn[0].w / 2, 300 + 278);
    EXPECT_EQ(drawn[0].y + drawn[0].h / 2, 300);
    EXPECT_EQ(drawn[0].w, 16);
    EXPECT_EQ(drawn[0].h, 572);
    EXPECT_EQ(drawn[0].placement.rotationDeg, 90.0f);
    EXPECT_EQ(drawn[0].placement.unrotWidth, 572);
}

TEST(ClipBorder, NothingToDrawAndFirstFailureStops)
{
    int calls = 0;
    auto failing = [&](const std::uint8_t*, const kx::ClipBorderBar&) { return ++calls == 2 ? -5 : 0; };
    EXPECT_EQ(kx::drawClipBorder(failing, 0, 0, 100, 100, 0, 0xFFFFFFFFu, {}, 1.0f), 0);
    EXPECT_EQ(kx::drawClipBorder(failing, 0, 0, 0, 100, 10, 0xFFFFFFFFu, {}, 1.0f), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(kx::drawClipBorder(failing, 0, 0, 100, 100, 10, 0xFFFFFFFFu, {}, 1.0f), -5);
    EXPECT_EQ(calls, 2);
}

TEST(CanvasBackgroundRequest, BlurKindIsPaintedAsLiveFrame)
{
    EXPECT_EQ(kx::CanvasBackground::request(2, 0xFF102030u).kind, 4);
    EXPECT_EQ(kx::CanvasBackground::request(1, 0).kind, 1);
    const kx::CanvasBackground bg;
    EXPECT_EQ(bg.fitMode, 1);
    EXPECT_EQ(bg.filterIntensity, 1.0f);
    EXPECT_EQ(bg.placement.rotPivot01[0], 0.5f);
    EXPECT_STREQ(bg.lutPath, "");
}

} // namespace
