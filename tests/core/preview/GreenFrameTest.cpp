// The green-frame test: 25 chroma samples all at 23 or less.
#include "core/preview/GreenFrame.h"
#include "FakeMediaSourceCache.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

VideoFrameYuv420 nv12(int w, int h, std::uint8_t chroma)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.layout = VideoFrameYuv420::Layout::NV12;
    f.strideY = w;
    f.strideU = w + (w & 1);
    f.y.assign(static_cast<std::size_t>(w) * h, 100);
    f.u.assign(static_cast<std::size_t>(f.strideU) * ((h + 1) / 2), chroma);
    return f;
}

TEST(GreenFrame, I420AllLowChromaIsGreenAndOneSampleOf24IsNot)
{
    VideoFrameYuv420 f = test::FakeMediaSourceCache::makeFrame(64, 48, 0, 23);
    EXPECT_TRUE(isGreenFrame(f));
    // Raise one sampled position (row 4 of 24 chroma rows, column 5 of 32) to 24.
    f.v[static_cast<std::size_t>(4) * f.strideV + 5] = 24;
    EXPECT_FALSE(isGreenFrame(f));
    // A value outside the sampled positions does not count.
    VideoFrameYuv420 g = test::FakeMediaSourceCache::makeFrame(64, 48, 0, 23);
    g.u[0] = 200;
    EXPECT_TRUE(isGreenFrame(g));
}

TEST(GreenFrame, Nv12ReadsInterleavedPairs)
{
    VideoFrameYuv420 f = nv12(64, 48, 10);
    EXPECT_TRUE(isGreenFrame(f));
    // Row 4, x = (64 * 1 / 6) & ~1 = 10: its V byte is at 11.
    f.u[static_cast<std::size_t>(4) * f.strideU + 11] = 24;
    EXPECT_FALSE(isGreenFrame(f));
    EXPECT_FALSE(isGreenFrame(nv12(64, 48, 128)));
}

TEST(GreenFrame, OnePixelI420IsJudgedOnItsOnlyChromaPair)
{
    EXPECT_TRUE(isGreenFrame(test::FakeMediaSourceCache::makeFrame(1, 1, 0, 0)));
    EXPECT_FALSE(isGreenFrame(test::FakeMediaSourceCache::makeFrame(1, 1, 0, 24)));
}

TEST(GreenFrame, UntestableFramesAreNeverGreen)
{
    VideoFrameYuv420 empty;
    EXPECT_FALSE(isGreenFrame(empty));
    VideoFrameYuv420 noChroma = test::FakeMediaSourceCache::makeFrame(16, 16, 0, 0);
    noChroma.u.clear();
    EXPECT_FALSE(isGreenFrame(noChroma));
    VideoFrameYuv420 badStride = test::FakeMediaSourceCache::makeFrame(16, 16, 0, 0);
    badStride.strideV = 0;
    EXPECT_FALSE(isGreenFrame(badStride));
    VideoFrameYuv420 p010 = nv12(16, 16, 0);
    p010.layout = VideoFrameYuv420::Layout::P010;
    EXPECT_FALSE(isGreenFrame(p010));
}

} // namespace
} // namespace kx
