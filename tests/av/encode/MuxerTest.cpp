// The muxer: its states, cover art rules, duration filling and output errors.
#include "EncodeHelpers.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

using kx::AVMuxer;

namespace {

// An unopened codec context that looks like a 30 fps MPEG-4 video stream.
struct FakeVideoContext {
    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    explicit FakeVideoContext(AVRational timeBase = { 1, 30 })
    {
        ctx->codec_type = AVMEDIA_TYPE_VIDEO;
        ctx->codec_id = AV_CODEC_ID_MPEG4;
        ctx->width = 64;
        ctx->height = 64;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = timeBase;
        ctx->framerate = AVRational { 30, 1 };
    }
    ~FakeVideoContext() { avcodec_free_context(&ctx); }
};

TEST(Muxer, StateRules)
{
    kx::test::TempDir dir;
    AVMuxer mux;
    AVPacket* p = av_packet_alloc();
    EXPECT_EQ(mux.writePacket(p), AVERROR(EINVAL)); // nothing initialised
    EXPECT_EQ(mux.open(), AVERROR(EINVAL));
    EXPECT_EQ(mux.close(), 0);
    EXPECT_EQ(mux.addStream(nullptr), AVERROR(EINVAL));

    ASSERT_EQ(mux.init((dir / "a.mp4").string(), ""), 0);
    kx::AVVideoEncoder enc;
    enc.config.width = 64;
    enc.config.height = 64;
    ASSERT_EQ(enc.open(), 0);
    EXPECT_EQ(mux.addStream(nullptr), AVERROR(EINVAL));
    ASSERT_EQ(mux.addStream(enc.codecContext()), 0);
    EXPECT_EQ(mux.writePacket(p), AVERROR(EINVAL)); // before open
    ASSERT_EQ(mux.open(), 0);
    EXPECT_EQ(mux.open(), 0);
    EXPECT_EQ(mux.writePacket(nullptr), AVERROR(EINVAL));
    EXPECT_EQ(mux.close(), 0);
    EXPECT_EQ(mux.writePacket(p), AVERROR(EINVAL)); // after close
    EXPECT_EQ(mux.close(), 0);
    // The context stays after close, so time bases still answer.
    EXPECT_GT(mux.streamTimeBase(0).den, 0);
    av_packet_free(&p);
}

TEST(Muxer, StreamTimeBaseOutOfRange)
{
    kx::test::TempDir dir;
    AVMuxer mux;
    EXPECT_EQ(mux.streamTimeBase(0).num, 0);
    EXPECT_EQ(mux.streamTimeBase(0).den, 1);
    ASSERT_EQ(mux.init((dir / "a.mp4").string(), "mp4"), 0);
    FakeVideoContext v;
    ASSERT_EQ(mux.addStream(v.ctx), 0);
    for (int index : { -1, 1 }) {
        const AVRational tb = mux.streamTimeBase(index);
        EXPECT_EQ(tb.num, 0);
        EXPECT_EQ(tb.den, 1);
    }
}

TEST(Muxer, CoverArtRejections)
{
    kx::test::LogCapture log;
    kx::test::TempDir dir;
    AVMuxer mux;
    const std::vector<std::uint8_t> jpeg(100, 0xFF);
    EXPECT_EQ(mux.addCoverArt(jpeg, 10, 10), AVERROR(EINVAL)); // no context
    ASSERT_EQ(mux.init((dir / "c.mp4").string(), ""), 0);
    EXPECT_EQ(mux.addCoverArt({}, 10, 10), AVERROR(EINVAL));
    EXPECT_EQ(mux.addCoverArt(jpeg, 0, 10), AVERROR(EINVAL));
    EXPECT_EQ(mux.addCoverArt(jpeg, 10, -1), AVERROR(EINVAL));
    EXPECT_TRUE(log.contains("AVMuxer: addCoverArt rejected (opened=false, bytes=0, 10x10)"));
    EXPECT_TRUE(log.contains("AVMuxer: addCoverArt rejected (opened=false, bytes=100, 0x10)"));

    FakeVideoContext v;
    ASSERT_EQ(mux.addStream(v.ctx), 0);
    ASSERT_EQ(mux.addCoverArt(jpeg, 64, 64), 0);
    EXPECT_EQ(mux.coverStreamIndex(), 1); // the number of streams before it
    ASSERT_EQ(mux.open(), 0);
    EXPECT_EQ(mux.addCoverArt(jpeg, 64, 64), AVERROR(EINVAL));
    EXPECT_TRUE(log.contains("AVMuxer: addCoverArt rejected (opened=true, bytes=100, 64x64)"));
}

TEST(Muxer, FillsMissingVideoDurations)
{
    kx::test::TempDir dir;
    AVMuxer mux;
    ASSERT_EQ(mux.init((dir / "d.mp4").string(), ""), 0);
    FakeVideoContext v;
    kx::AVAudioEncoder aenc;
    ASSERT_EQ(aenc.open(), 0);
    ASSERT_EQ(mux.addStream(v.ctx), 0);
    ASSERT_EQ(mux.addStream(aenc.codecContext()), 1);
    ASSERT_EQ(mux.open(), 0);
    // The MP4 muxer gives a 30 fps track the time base 1/15360: one frame lasts 512.
    const AVRational vtb = mux.streamTimeBase(0);
    ASSERT_EQ(vtb.num, 1);
    ASSERT_EQ(vtb.den, 15360);
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, 16);
    p->stream_index = 0;
    p->pts = p->dts = 0;
    p->flags |= AV_PKT_FLAG_KEY;
    p->duration = 0;
    ASSERT_EQ(mux.writePacket(p), 0);
    av_packet_free(&p);
    // An audio packet without duration keeps it: audio streams have no frame rate entry.
    ASSERT_EQ(mux.close(), 0);
    const auto durations = kx::test::runProgram({ KX_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_entries",
        "packet=duration", "-of", "csv=p=0", (dir / "d.mp4").string() });
    EXPECT_EQ(durations, "512\n");
}

TEST(Muxer, UnwritableOutputFailsAtOpenAndLeavesNoFile)
{
    kx::test::LogCapture log;
    kx::test::TempDir dir;
    const auto out = dir / "missing-folder" / "x.mp4";
    AVMuxer mux;
    ASSERT_EQ(mux.init(out.string(), ""), 0);
    FakeVideoContext v;
    ASSERT_EQ(mux.addStream(v.ctx), 0);
    const int r = mux.open();
    EXPECT_EQ(r, AVERROR(ENOENT));
    EXPECT_FALSE(mux.isOpen());
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(log.contains("AVMuxer: avio_open failed for '" + out.string() + "'"));
}

TEST(Muxer, UnknownFormatFailsInit)
{
    kx::test::LogCapture log;
    AVMuxer mux;
    EXPECT_LT(mux.init("/tmp/whatever.notaformat", ""), 0);
    EXPECT_LT(mux.init("/tmp/x.mp4", "no-such-muxer"), 0);
    EXPECT_TRUE(log.contains("AVMuxer: alloc_output_context2 failed for '/tmp/x.mp4' (formatHint='no-such-muxer')"));
}

TEST(Muxer, DestroyingAnOpenMuxerClosesTheFileWithoutTrailer)
{
    kx::test::TempDir dir;
    const auto out = dir / "partial.mp4";
    {
        AVMuxer mux;
        ASSERT_EQ(mux.init(out.string(), ""), 0);
        kx::AVVideoEncoder enc;
        enc.config.width = 64;
        enc.config.height = 64;
        ASSERT_EQ(enc.open(), 0);
        ASSERT_EQ(mux.addStream(enc.codecContext()), 0);
        ASSERT_EQ(mux.open(), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(out));
    // No moov box was written: ffprobe cannot read it.
    int code = 0;
    kx::test::runProgram({ KX_FFPROBE, "-v", "error", out.string() }, &code);
    EXPECT_NE(code, 0);
}

} // namespace
