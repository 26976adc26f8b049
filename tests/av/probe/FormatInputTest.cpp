// The demuxer input: opening, best streams, packet reading to the end, seeking and cancellation.
#include "av/FormatInput.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace kx {
namespace {

struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

TEST(FormatInput, OpensAndReadsToTheEnd)
{
    test::ClipSpec spec;
    spec.durationSec = 1.0;
    FormatInput in(test::makeClip(spec).string());
    EXPECT_EQ(in.videoStream, -1);
    EXPECT_EQ(in.audioStream, -1);
    ASSERT_EQ(in.open(), 0);
    ASSERT_NE(in.ctx, nullptr);
    EXPECT_GE(in.videoStream, 0);
    EXPECT_GE(in.audioStream, 0);
    EXPECT_NE(in.videoStream, in.audioStream);
    EXPECT_EQ(in.open(), AVERROR(EINVAL)); // opened once

    Packet pkt;
    int video = 0;
    int rc = 0;
    while ((rc = in.readPacket(pkt.p)) >= 0) {
        video += pkt.p->stream_index == in.videoStream;
        av_packet_unref(pkt.p);
    }
    EXPECT_EQ(rc, AVERROR_EOF);
    EXPECT_EQ(video, 25);

    // Back to the start: the first video packet after the seek is the key frame at 0.
    ASSERT_GE(in.seek(in.videoStream, 0), 0);
    ASSERT_GE(in.readPacket(pkt.p), 0);
    av_packet_unref(pkt.p);
}

TEST(FormatInput, SeekLandsAtOrBeforeTheTarget)
{
    test::ClipSpec spec;
    spec.audio = false;
    spec.durationSec = 3.0;
    spec.gop = 25; // a key frame every second
    FormatInput in(test::makeClip(spec).string());
    ASSERT_EQ(in.open(), 0);
    AVStream* st = in.ctx->streams[in.videoStream];
    const int64_t target = av_rescale_q(1'500'000, AVRational { 1, AV_TIME_BASE }, st->time_base);
    ASSERT_GE(in.seek(in.videoStream, target), 0);
    Packet pkt;
    ASSERT_GE(in.readPacket(pkt.p), 0);
    EXPECT_TRUE(pkt.p->flags & AV_PKT_FLAG_KEY);
    EXPECT_LE(pkt.p->dts, target);
    const int64_t oneSecond = av_rescale_q(1'000'000, AVRational { 1, AV_TIME_BASE }, st->time_base);
    EXPECT_GE(pkt.p->pts, oneSecond - 1);
}

TEST(FormatInput, ErrorsAndClosedUse)
{
    test::TempDir dir("kx-media1-input");
    FormatInput missing((dir / "nope.mp4").string());
    EXPECT_LT(missing.open(), 0);
    EXPECT_EQ(missing.ctx, nullptr);
    Packet pkt;
    EXPECT_EQ(missing.readPacket(pkt.p), AVERROR(EINVAL));
    EXPECT_EQ(missing.seek(0, 0), AVERROR(EINVAL));

    FormatInput audioOnly([] {
        test::ClipSpec spec;
        spec.video = false;
        spec.container = "m4a";
        return test::makeClip(spec).string();
    }());
    ASSERT_EQ(audioOnly.open(), 0);
    EXPECT_LT(audioOnly.videoStream, 0); // FFmpeg's negative answer is kept
    EXPECT_EQ(audioOnly.videoStream, AVERROR_STREAM_NOT_FOUND);
    EXPECT_GE(audioOnly.audioStream, 0);
    EXPECT_EQ(audioOnly.seek(7, 0), AVERROR(EINVAL));
}

TEST(FormatInput, CancelledReadsReturnWithoutReading)
{
    test::ClipSpec spec;
    std::stop_source stop;
    FormatInput in(test::makeClip(spec).string(), stop.get_token());
    ASSERT_EQ(in.open(), 0);
    Packet pkt;
    ASSERT_GE(in.readPacket(pkt.p), 0);
    const int64_t posBefore = avio_tell(in.ctx->pb);
    av_packet_unref(pkt.p);
    stop.request_stop();
    EXPECT_EQ(in.readPacket(pkt.p), FormatInput::kCancelled);
    EXPECT_EQ(pkt.p->size, 0);
    EXPECT_EQ(avio_tell(in.ctx->pb), posBefore);

    // A stop requested before the read never touches the container, even an unopened one.
    std::stop_source early;
    early.request_stop();
    FormatInput unopened("unused", early.get_token());
    EXPECT_EQ(unopened.readPacket(pkt.p), FormatInput::kCancelled);
}

TEST(FormatInput, StopBeforeOpenAbortsTheOpen)
{
    test::ClipSpec spec;
    std::stop_source stop;
    stop.request_stop();
    FormatInput in(test::makeClip(spec).string(), stop.get_token());
    EXPECT_EQ(in.open(), AVERROR_EXIT);
}

} // namespace
} // namespace kx
