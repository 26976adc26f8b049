// Aspect fit of frames into destinations and the small geometry helpers.
#include "render/gpu/FrameFit.h"
#include "render/gpu/GlHelpers.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char* name;
    int frameW, frameH;
    float rotation;
    int mode;
    int dstW, dstH;
    kx::FitRect expected;
};

TEST(FrameFit, ViewportTable)
{
    const FitCase cases[] = {
        { "same aspect", 1920, 1080, 0.f, 0, 1280, 720, { 0, 0, 1280, 720 } },
        { "within 2 % snaps", 1920, 1080, 0.f, 0, 1000, 565, { 0, 0, 1000, 565 } },
        { "just past 2 % letterboxes", 1920, 1080, 0.f, 0, 1000, 580, { 0, 8, 1000, 563 } },
        { "landscape into portrait", 1920, 1080, 0.f, 0, 1080, 1920, { 0, 656, 1080, 608 } },
        { "quarter turn fills portrait", 1920, 1080, 90.f, 0, 1080, 1920, { 0, 0, 1080, 1920 } },
        { "minus quarter turn", 1920, 1080, -90.f, 0, 1080, 1920, { 0, 0, 1080, 1920 } },
        { "three quarter turns", 1920, 1080, 270.f, 0, 1080, 1920, { 0, 0, 1080, 1920 } },
        { "half turn keeps sides", 1920, 1080, 180.f, 0, 1080, 1920, { 0, 656, 1080, 608 } },
        { "45 degrees is no quarter turn", 1920, 1080, 45.f, 0, 1080, 1920, { 0, 656, 1080, 608 } },
        { "pillarbox", 1080, 1080, 0.f, 0, 1920, 1080, { 420, 0, 1080, 1080 } },
        { "fill overflows", 1920, 1080, 0.f, 1, 1080, 1080, { -420, 0, 1920, 1080 } },
        { "fill portrait", 1080, 1920, 0.f, 1, 1920, 1080, { 0, -1166, 1920, 3413 } },
        { "stretch ignores aspect", 1920, 1080, 0.f, 2, 1080, 1920, { 0, 0, 1080, 1920 } },
        { "odd frame", 1921, 1081, 0.f, 0, 1921, 1081, { 0, 0, 1921, 1081 } },
        { "empty frame", 0, 1080, 0.f, 0, 640, 480, { 0, 0, 640, 480 } },
    };
    for (const FitCase& c : cases) {
        const kx::FitRect r = kx::aspectFit(c.frameW, c.frameH, c.rotation, c.mode, c.dstW, c.dstH);
        EXPECT_EQ(r.x, c.expected.x) << c.name;
        EXPECT_EQ(r.y, c.expected.y) << c.name;
        EXPECT_EQ(r.width, c.expected.width) << c.name;
        EXPECT_EQ(r.height, c.expected.height) << c.name;
    }
}

TEST(FrameFit, FractionalFitKeepsSubpixelSize)
{
    const kx::FitRectF r = kx::aspectFitF(1920, 1080, 0.f, 0, 100.5, 100.5);
    EXPECT_DOUBLE_EQ(r.width, 100.5);
    EXPECT_DOUBLE_EQ(r.height, 100.5 * 1080.0 / 1920.0);
    EXPECT_DOUBLE_EQ(r.x, 0.0);
    EXPECT_DOUBLE_EQ(r.y, (100.5 - r.height) * 0.5);
    const kx::FitRectF skipped = kx::aspectFitF(1920, 1080, 0.f, 0, 0.0, 50.0);
    EXPECT_DOUBLE_EQ(skipped.width, 0.0);
    EXPECT_DOUBLE_EQ(skipped.height, 50.0);
}

TEST(GlHelpers, QuarterTurnBounds)
{
    const std::pair<float, bool> cases[] = { { 45.f, false }, { 46.f, true }, { 90.f, true }, { 135.f, false },
        { -90.f, true }, { 270.f, true }, { 225.f, false }, { 0.f, false }, { 180.f, false } };
    for (const auto& [angle, expected] : cases)
        EXPECT_EQ(kx::isQuarterTurn(angle), expected) << angle;
}

TEST(GlHelpers, TextureEdgeClamp)
{
    struct Case {
        int w, h, ew, eh;
    };
    const Case cases[] = { { 10000, 5000, 8192, 4096 }, { 20000, 1, 8192, 1 }, { 9000, 4000, 8192, 3640 },
        { 30000, 20000, 8192, 5461 }, { 8192, 8192, 8192, 8192 }, { 1920, 1080, 1920, 1080 } };
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        kx::clampToMaxTextureEdge(w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

TEST(GlHelpers, ScratchRequestBelowOneAllocatesNothing)
{
    std::uint32_t fbos[2] = {}, textures[2] = {};
    int w = 0, h = 0, rw = 0, rh = 100;
    EXPECT_FALSE(kx::ensureScratchTarget(fbos, textures, w, h, rw, rh, 2));
    EXPECT_EQ(fbos[0], 0u);
    EXPECT_EQ(w, 0);
}

} // namespace
