// The damaged-data tolerance on its own: repeats over lost packets, fixed-step repeats for packets
// without timestamps, and the limits after which a read gives up.
#include "core/media/DamagedDataTolerance.h"

#include "av/FfmpegCompat.h"
#include "support/LogCapture.h"

extern "C" {
#include <libavutil/error.h>
}

#include <gtest/gtest.h>

namespace {

using kx::media::DamagedDataTolerance;
using kx::test::LogCapture;

// Stream time base 1/30 s at 30 fps: one tick per frame.
DamagedDataTolerance::StreamParams params(std::int64_t gopUs = 1'000'000)
{
    DamagedDataTolerance::StreamParams p;
    p.gopUs = gopUs;
    p.timeBase = AVRational { 1, 30 };
    p.fps = 30.0;
    p.shortPath = "clip.mp4";
    return p;
}

AVFrame* frameAt(std::int64_t ts)
{
    AVFrame* f = av_frame_alloc();
    f->width = 16;
    f->height = 16;
    f->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(f, 0);
    f->pts = ts;
    f->best_effort_timestamp = ts;
    kx::av::compat::setFrameKey(f, true);
    return f;
}

// Pops the next frame the reader would return; AV_NOPTS_VALUE when the queue is empty.
std::int64_t popPts(DamagedDataTolerance& t, bool* corrupt = nullptr)
{
    AVFrame* out = av_frame_alloc();
    std::int64_t pts = AV_NOPTS_VALUE;
    if (t.popQueued(out)) {
        pts = out->pts;
        const bool isRepeat = (out->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        if (corrupt)
            *corrupt = isRepeat;
        if (isRepeat) {
            EXPECT_FALSE(kx::av::compat::frameIsKey(out));
        }
    }
    av_frame_free(&out);
    return pts;
}

TEST(DamagedDataTolerance, LostPacketsBecomeCorruptRepeatsOfTheLastFrame)
{
    DamagedDataTolerance t;
    LogCapture log;
    ASSERT_TRUE(t.notePacketSent(0));
    AVFrame* f0 = frameAt(0);
    EXPECT_FALSE(t.noteDecodedFrame(f0)); // nothing queued: the caller keeps f0
    ASSERT_TRUE(t.notePacketSent(1));
    ASSERT_TRUE(t.notePacketSent(2));
    EXPECT_TRUE(t.tolerate(AVERROR_INVALIDDATA, params())); // packet 1 was undecodable
    EXPECT_TRUE(t.active());
    ASSERT_TRUE(t.notePacketSent(3));
    AVFrame* f3 = frameAt(3);
    ASSERT_TRUE(t.noteDecodedFrame(f3)); // repeats for 1 and 2 go in front of it
    bool corrupt = false;
    EXPECT_EQ(popPts(t, &corrupt), 1);
    EXPECT_TRUE(corrupt);
    EXPECT_EQ(popPts(t, &corrupt), 2);
    EXPECT_TRUE(corrupt);
    AVFrame* real = av_frame_alloc();
    ASSERT_TRUE(t.popQueued(real));
    EXPECT_EQ(real->pts, 3);
    EXPECT_FALSE(real->flags & AV_FRAME_FLAG_CORRUPT);
    EXPECT_FALSE(t.hasQueued());
    EXPECT_EQ(t.repeated(), 2);
    EXPECT_EQ(t.errors(), 1);
    EXPECT_EQ(log.count("MediaSourceReader: undecodable video packet rc=-1094995529"), 1);
    EXPECT_TRUE(log.contains("near 66667us in 'clip.mp4'")); // newest packet sent at the error: tick 2
    av_frame_free(&real);
    av_frame_free(&f0);
    av_frame_free(&f3);
}

TEST(DamagedDataTolerance, PacketsWithoutTimestampsGetFixedStepRepeats)
{
    DamagedDataTolerance t;
    ASSERT_TRUE(t.notePacketSent(10));
    AVFrame* f = frameAt(10);
    t.noteDecodedFrame(f);
    ASSERT_TRUE(t.notePacketSent(AV_NOPTS_VALUE));
    ASSERT_TRUE(t.tolerate(AVERROR_INVALIDDATA, params())); // last packet had no timestamp
    ASSERT_TRUE(t.notePacketSent(AV_NOPTS_VALUE));
    ASSERT_TRUE(t.tolerate(AVERROR_INVALIDDATA, params()));
    EXPECT_EQ(t.frameDuration(), 1);
    AVFrame* next = frameAt(13);
    ASSERT_TRUE(t.noteDecodedFrame(next));
    EXPECT_EQ(popPts(t), 11); // one frame apart from the last good frame
    EXPECT_EQ(popPts(t), 12);
    EXPECT_EQ(popPts(t), 13);
    av_frame_free(&f);
    av_frame_free(&next);
}

TEST(DamagedDataTolerance, NoGoodFrameYetGivesUp)
{
    DamagedDataTolerance t;
    ASSERT_TRUE(t.notePacketSent(0));
    EXPECT_FALSE(t.tolerate(AVERROR_INVALIDDATA, params()));
    EXPECT_EQ(t.giveUp(params()), AVERROR_INVALIDDATA);
    EXPECT_FALSE(t.active());
}

TEST(DamagedDataTolerance, LimitsEndTheTolerance)
{
    {
        // More than 8 errors without another packet.
        DamagedDataTolerance t;
        t.notePacketSent(0);
        AVFrame* f = frameAt(0);
        t.noteDecodedFrame(f);
        t.notePacketSent(1);
        for (int i = 0; i < DamagedDataTolerance::kMaxErrorsWithoutPacket; ++i)
            EXPECT_TRUE(t.tolerate(AVERROR_INVALIDDATA, params())) << i;
        EXPECT_FALSE(t.tolerate(AVERROR_INVALIDDATA, params()));
        av_frame_free(&f);
    }
    {
        // More than 600 packets without a good frame once active.
        DamagedDataTolerance t;
        t.notePacketSent(0);
        AVFrame* f = frameAt(0);
        t.noteDecodedFrame(f);
        t.notePacketSent(1);
        ASSERT_TRUE(t.tolerate(AVERROR_INVALIDDATA, params(60'000'000)));
        bool accepted = true;
        int sent = 1;
        while (accepted && sent < 1000)
            accepted = t.notePacketSent(1 + sent++);
        EXPECT_EQ(sent, DamagedDataTolerance::kMaxPacketsWithoutFrame + 1);
        av_frame_free(&f);
    }
    {
        // The newest packet more than clamp(3 x GOP, 5 s, 30 s) after the last good frame.
        DamagedDataTolerance t;
        t.notePacketSent(0);
        AVFrame* f = frameAt(0);
        t.noteDecodedFrame(f);
        t.notePacketSent(1);
        ASSERT_TRUE(t.tolerate(AVERROR_INVALIDDATA, params(1'000'000)));
        EXPECT_EQ(t.maxGap(), 150); // 5 s at 30 ticks per second
        EXPECT_TRUE(t.notePacketSent(150));
        EXPECT_FALSE(t.notePacketSent(151));
        EXPECT_EQ(t.giveUp(params()), AVERROR_INVALIDDATA);
        EXPECT_FALSE(t.active());
        av_frame_free(&f);
    }
}

TEST(DamagedDataTolerance, EndOfStreamFillsTheRemainingGap)
{
    DamagedDataTolerance t;
    t.notePacketSent(0);
    AVFrame* f = frameAt(0);
    t.noteDecodedFrame(f);
    t.notePacketSent(1);
    t.notePacketSent(2);
    ASSERT_TRUE(t.tolerate(AVERROR_INVALIDDATA, params()));
    ASSERT_TRUE(t.tolerate(AVERROR_INVALIDDATA, params()));
    ASSERT_TRUE(t.fillGapToEnd());
    EXPECT_TRUE(t.flushedAtEnd());
    EXPECT_EQ(popPts(t), 1);
    EXPECT_EQ(popPts(t), 2);
    EXPECT_FALSE(t.hasQueued());

    // A seek keeps the counters, close zeroes them.
    t.reset();
    EXPECT_FALSE(t.active());
    EXPECT_FALSE(t.hasLastFrame());
    EXPECT_EQ(t.errors(), 2);
    t.resetForClose();
    EXPECT_EQ(t.errors(), 0);
    EXPECT_EQ(t.repeated(), 0);
    EXPECT_EQ(t.lastRc(), 0);
    av_frame_free(&f);
}

} // namespace
