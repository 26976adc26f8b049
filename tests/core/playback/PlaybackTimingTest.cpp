// Frame-queue sizing and the display window of the playback pipeline.
#include "core/playback/PlaybackTiming.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace kx::playback {
namespace {

TEST(PlaybackTiming, FrameCapFitsTheMemoryBudgetAboveTheTimeFloor)
{
    EXPECT_EQ(adaptiveVideoFrameCap(AV_PIX_FMT_YUV420P, 3840, 2160, 30.0), 21);
    EXPECT_EQ(adaptiveVideoFrameCap(AV_PIX_FMT_YUV420P, 1920, 1080, 30.0), 32);
    // 8K 10-bit: two frames fit, but 0.4 s of 60 fps video is kept (24 at most).
    EXPECT_EQ(adaptiveVideoFrameCap(AV_PIX_FMT_YUV420P10LE, 7680, 4320, 60.0), 24);
    EXPECT_EQ(adaptiveVideoFrameCap(AV_PIX_FMT_YUV420P10LE, 7680, 4320, 10.0), 8);
    EXPECT_EQ(adaptiveVideoFrameCap(AV_PIX_FMT_YUV420P10LE, 7680, 4320, 0.0), 10); // 24 fps assumed
    EXPECT_EQ(adaptiveVideoFrameCap(AV_PIX_FMT_NONE, 0, 0, 30.0), 32);
}

TEST(PlaybackTiming, FrameBytesFallBackToFourTwoZeroWhenTheFormatIsUnknown)
{
    EXPECT_EQ(videoFrameBytes(AV_PIX_FMT_YUV420P, 1920, 1080), 3110400);
    EXPECT_EQ(videoFrameBytes(AV_PIX_FMT_NONE, 1920, 1080), 3110400);
    EXPECT_EQ(videoFrameBytes(AV_PIX_FMT_NONE, 0, 1080), 0);
    EXPECT_EQ(videoFrameBytes(AV_PIX_FMT_YUV420P10LE, 2, 2), 12);
}

TEST(PlaybackTiming, DisplayWindowIsHalfAFrameWithAClampedTolerance)
{
    const SyncWindow at24 = syncWindowForFps(24.0);
    EXPECT_EQ(at24.displayLookaheadUs, 20833);
    EXPECT_EQ(at24.syncToleranceUs, 20833);
    const SyncWindow at60 = syncWindowForFps(60.0);
    EXPECT_EQ(at60.displayLookaheadUs, 8333);
    EXPECT_EQ(at60.syncToleranceUs, 16000);
    const SyncWindow at10 = syncWindowForFps(10.0);
    EXPECT_EQ(at10.displayLookaheadUs, 50000);
    EXPECT_EQ(at10.syncToleranceUs, 40000);
}

TEST(PlaybackTiming, FrameRateFromAverageThenRealBaseThen24)
{
    EXPECT_DOUBLE_EQ(playbackFrameRate(30000, 1001, 30, 1), 30000.0 / 1001);
    EXPECT_DOUBLE_EQ(playbackFrameRate(0, 1, 25, 1), 25.0);
    EXPECT_DOUBLE_EQ(playbackFrameRate(0, 0, 0, 0), 24.0);
    EXPECT_DOUBLE_EQ(playbackFrameRate(-1, 1, 5, -1), 24.0);
}

} // namespace
} // namespace kx::playback
