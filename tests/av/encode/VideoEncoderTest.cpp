// The video encoder: candidate chain, software fallback, options and GOP rules, packet
// compaction, and real MP4 output checked with ffprobe and decoded back.
#include "EncodeHelpers.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavutil/buffer.h>
}

#include <gtest/gtest.h>

#include <sstream>

using kx::AVMuxer;
using kx::AVVideoEncoder;

namespace {

struct ChainCase {
    const char* name;
    std::vector<std::string> candidates;
    std::vector<std::string> chain;
};

class VideoEncoderChain : public ::testing::TestWithParam<ChainCase> { };

TEST_P(VideoEncoderChain, BuildsTheFallbackOrder)
{
    EXPECT_EQ(AVVideoEncoder::buildChain(GetParam().candidates), GetParam().chain);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoEncoderChain,
    ::testing::Values(ChainCase { "empty", {}, { "libopenh264" } },
        ChainCase { "dedupAndSkipEmpty", { "h264_nvenc", "", "h264_nvenc", "h264_mf" },
            { "h264_nvenc", "h264_mf", "libopenh264" } },
        ChainCase { "softwareFirst", { "libopenh264", "h264_nvenc" }, { "libopenh264", "h264_nvenc" } },
        ChainCase { "allHardware", { "h264_nvenc", "h264_amf", "h264_mf", "h264_qsv" },
            { "h264_nvenc", "h264_amf", "h264_mf", "h264_qsv", "libopenh264" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoEncoder, EveryHardwareEncoderFailsThenSoftwareOpens)
{
    kx::test::LogCapture log;
    AVVideoEncoder enc;
    enc.config.width = 320;
    enc.config.height = 240;
    enc.config.nv12Input = true;
    ASSERT_EQ(enc.open({ "h264_nvenc", "h264_amf", "h264_mf", "h264_qsv" }), 0);
    EXPECT_EQ(enc.codecName(), "libopenh264");
    EXPECT_TRUE(enc.isOpen());
    EXPECT_FALSE(enc.acceptsNv12());
    // Tried in order; each NV12-capable hardware encoder is retried once with YUV420P.
    const int nvenc = log.indexOf("'h264_nvenc' open with NV12 input failed");
    const int amf = log.indexOf("'h264_amf' open failed");
    const int mf = log.indexOf("'h264_mf' open failed");
    const int qsv = log.indexOf("h264_qsv skipped -- no QSV device");
    const int sw = log.indexOf("opened libopenh264 320x240@30fps");
    ASSERT_GE(nvenc, 0);
    EXPECT_LT(nvenc, amf);
    EXPECT_LT(amf, mf);
    EXPECT_LT(mf, qsv);
    EXPECT_LT(qsv, sw);
    EXPECT_TRUE(log.contains("h264_mf (Media Foundation) failed -- driver or GPU resource issue"));
    // Which software path served "libopenh264" is in the log.
    const bool ffmpegHasWrapper = avcodec_find_encoder_by_name("libopenh264") != nullptr;
    EXPECT_EQ(log.contains("has no 'libopenh264' encoder; using the OpenH264 library directly"), !ffmpegHasWrapper);
    EXPECT_EQ(log.count("open with NV12 input failed"), 3); // nvenc, amf, mf
    // The saved configuration came back after each YUV420P retry.
    EXPECT_TRUE(enc.config.nv12Input);
}

TEST(VideoEncoder, ClosedEncoderRefusesWork)
{
    AVVideoEncoder enc;
    std::vector<std::uint8_t> plane(64 * 64);
    EXPECT_EQ(enc.encodeYuv420(0, plane.data(), plane.data(), plane.data(), 64, 32, 32, {}), AVERROR(EINVAL));
    EXPECT_EQ(enc.encodeNv12(0, plane.data(), {}), AVERROR(EINVAL));
    EXPECT_EQ(enc.encodeHwFrame(0, nullptr, {}), AVERROR(EINVAL));
    EXPECT_EQ(enc.flush({}), 0);
    EXPECT_EQ(enc.codecContext(), nullptr);

    enc.config.width = 64;
    enc.config.height = 64;
    ASSERT_EQ(enc.open(), 0);
    EXPECT_EQ(enc.open(), 0); // already open
    EXPECT_EQ(enc.encodeYuv420(0, plane.data(), nullptr, plane.data(), 64, 32, 32, {}), AVERROR(EINVAL));
    EXPECT_EQ(enc.encodeNv12(0, plane.data(), {}), AVERROR(EINVAL)); // codec took YUV420P
    enc.close();
    EXPECT_EQ(enc.encodeYuv420(0, plane.data(), plane.data(), plane.data(), 64, 32, 32, {}), AVERROR(EINVAL));
    EXPECT_EQ(enc.flush({}), 0);
    EXPECT_TRUE(enc.codecName().empty());
}

TEST(VideoEncoder, UnknownEncoderNameFallsThrough)
{
    kx::test::LogCapture log;
    AVVideoEncoder enc;
    enc.config.width = 64;
    enc.config.height = 48;
    ASSERT_EQ(enc.open({ "no_such_encoder" }), 0);
    EXPECT_EQ(enc.codecName(), "libopenh264");
    EXPECT_TRUE(log.contains("'no_such_encoder' open failed (" + std::to_string(AVERROR_ENCODER_NOT_FOUND)));
}

TEST(VideoEncoder, WholeChainFailingLeavesTheEncoderClosed)
{
    kx::test::LogCapture log;
    AVVideoEncoder enc;
    enc.config.width = 0; // no encoder accepts a picture without size
    enc.config.height = 0;
    const int r = enc.open({ "libopenh264", "h264_nvenc" });
    EXPECT_EQ(r, AVERROR(EINVAL));
    EXPECT_FALSE(enc.isOpen());
    EXPECT_EQ(enc.codecContext(), nullptr);
    EXPECT_TRUE(enc.codecName().empty());
    // A software encoder placed first is tried first; its failure does not end the walk.
    const int sw = log.indexOf("AVVideoEncoder: sw fallback 'libopenh264' open failed (-22: Invalid argument)");
    const int hw = log.indexOf("AVVideoEncoder: 'h264_nvenc' open failed (");
    ASSERT_GE(sw, 0);
    EXPECT_GT(hw, sw);
    EXPECT_EQ(log.count("sw fallback 'libopenh264'"), 1);
    EXPECT_TRUE(log.contains("AVVideoEncoder: every codec in the fallback chain failed; last error: -22"));
}

struct PeakCase {
    const char* name;
    const char* encoder;
    bool constrainPeak;
    const char* preOpen;
};

class VideoEncoderPeakRate : public ::testing::TestWithParam<PeakCase> { };

// The rate limits are set before the codec opens, so the pre-open line shows them even where the
// hardware encoder then fails to open.
TEST_P(VideoEncoderPeakRate, RateLimitsOnlyOnHardwareEncoders)
{
    const auto& c = GetParam();
    kx::test::LogCapture log;
    AVVideoEncoder enc;
    enc.config.width = 320;
    enc.config.height = 240;
    enc.config.bitRate = 8000000;
    enc.config.constrainPeak = c.constrainPeak;
    ASSERT_EQ(enc.open({ c.encoder }), 0);
    EXPECT_TRUE(log.contains(c.preOpen)) << c.preOpen;
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoEncoderPeakRate,
    ::testing::Values(PeakCase { "nvencConstrained", "h264_nvenc", true,
                          "AVVideoEncoder: pre-open h264_nvenc bit_rate=8000000 rc_max_rate=8000000 "
                          "rc_buffer_size=16000000 constrainPeak=true" },
        PeakCase { "nvencFree", "h264_nvenc", false,
            "AVVideoEncoder: pre-open h264_nvenc bit_rate=8000000 rc_max_rate=0 "
            "rc_buffer_size=0 constrainPeak=false" },
        PeakCase { "softwareConstrained", "libopenh264", true,
            "AVVideoEncoder: pre-open libopenh264 bit_rate=8000000 rc_max_rate=0 "
            "rc_buffer_size=0 constrainPeak=true" }),
    [](const auto& info) { return std::string(info.param.name); });

struct HardwareGopCase {
    const char* name;
    int num;
    int den;
    int gop;
};

class VideoEncoderHardwareGop : public ::testing::TestWithParam<HardwareGopCase> { };

TEST_P(VideoEncoderHardwareGop, AllKeyframeRequestBecomesOneSecond)
{
    const auto& c = GetParam();
    EXPECT_EQ(AVVideoEncoder::hardwareGopForAllKeyframes(c.num, c.den), c.gop);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoEncoderHardwareGop,
    ::testing::Values(HardwareGopCase { "fps30", 30, 1, 30 }, HardwareGopCase { "ntsc", 30000, 1001, 29 },
        HardwareGopCase { "belowOneFps", 1, 2, 1 }, HardwareGopCase { "zeroDenominator", 25, 0, 30 },
        HardwareGopCase { "negativeDenominator", 25, -1, 30 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoEncoder, CloseReportsPacketStatisticsOnlyAfterPackets)
{
    kx::test::LogCapture log;
    AVVideoEncoder enc;
    enc.config.width = 64;
    enc.config.height = 64;
    ASSERT_EQ(enc.open(), 0);
    enc.close();
    EXPECT_FALSE(log.contains(" packets, ")); // nothing was encoded

    ASSERT_EQ(enc.open(), 0);
    int packets = 0;
    auto count = [&](AVPacket*) { ++packets; };
    for (int i = 0; i < 3; ++i) {
        kx::test::I420 f(64, 64, i);
        ASSERT_EQ(enc.encodeYuv420(i, f.y.data(), f.u.data(), f.v.data(), 64, 32, 32, count), 0);
    }
    ASSERT_EQ(enc.flush(count), 0);
    EXPECT_EQ(enc.flush(count), 0); // already flushed: no error
    EXPECT_EQ(log.count(spdlog::level::err, "AVVideoEncoder"), 0);
    EXPECT_EQ(enc.packetCount(), static_cast<std::uint64_t>(packets));
    enc.close();
    EXPECT_TRUE(
        log.contains("AVVideoEncoder: " + std::to_string(packets) + " packets, 0 compacted, max raw packet buffer "));
    EXPECT_TRUE(log.contains("KB (libopenh264)"));
    EXPECT_EQ(enc.packetCount(), 0u);
    EXPECT_EQ(enc.maxRawPacketBytes(), 0u);
}

struct CompactionCase {
    const char* name;
    int payload;
    int buffer;
    bool compacted;
};

class VideoEncoderCompaction : public ::testing::TestWithParam<CompactionCase> { };

TEST_P(VideoEncoderCompaction, TightensOversizedBuffers)
{
    const auto& c = GetParam();
    AVVideoEncoder enc;
    AVPacket* p = av_packet_alloc();
    p->buf = av_buffer_alloc(static_cast<size_t>(c.buffer));
    p->data = p->buf->data;
    p->size = c.payload;
    for (int i = 0; i < c.payload; ++i)
        p->data[i] = static_cast<std::uint8_t>(i * 7);
    std::size_t seenBuffer = 0;
    bool payloadIntact = true;
    enc.deliverPacket(p, [&](AVPacket* got) {
        seenBuffer = got->buf->size;
        for (int i = 0; i < got->size; ++i)
            payloadIntact &= got->data[i] == static_cast<std::uint8_t>(i * 7);
    });
    EXPECT_TRUE(payloadIntact);
    EXPECT_EQ(enc.packetCount(), 1u);
    EXPECT_EQ(enc.compactedCount(), c.compacted ? 1u : 0u);
    EXPECT_EQ(enc.maxRawPacketBytes(), static_cast<std::uint64_t>(c.buffer));
    EXPECT_EQ(seenBuffer,
        c.compacted ? static_cast<size_t>(c.payload) + AVVideoEncoder::kPacketPadding : static_cast<size_t>(c.buffer));
    EXPECT_EQ(p->buf, nullptr); // unreferenced after the callback
    av_packet_free(&p);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoEncoderCompaction,
    ::testing::Values(CompactionCase { "hugeBuffer", 10240, 1 << 20, true },
        CompactionCase { "smallSlack", 10240, 200 * 1024, false },
        CompactionCase { "exactlyAtSlack", 1000, 1000 + 262144, true },
        CompactionCase { "justBelowSlack", 1000, 1000 + 262143, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Encodes `frames` synthetic frames (and optionally audio and a cover) into an MP4.
std::filesystem::path encodeFile(const kx::test::TempDir& dir, int frames, int gop, bool withAudio, bool withCover)
{
    const auto out = dir / "out.mp4";
    AVVideoEncoder venc;
    venc.config.width = 320;
    venc.config.height = 240;
    venc.config.fps = 25;
    venc.config.bitRate = 1000000;
    venc.config.gopSize = gop;
    EXPECT_EQ(venc.open(), 0);
    kx::AVAudioEncoder aenc;
    if (withAudio) {
        EXPECT_EQ(aenc.open(), 0);
    }

    AVMuxer mux;
    EXPECT_EQ(mux.init(out.string(), ""), 0);
    const int vs = mux.addStream(venc.codecContext());
    EXPECT_EQ(vs, 0);
    const int as = withAudio ? mux.addStream(aenc.codecContext()) : -1;
    if (withCover) {
        const auto jpeg = kx::test::readFile(kx::test::makeImage(320, 240, "jpg"));
        EXPECT_EQ(mux.addCoverArt(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), 320, 240), 0);
    }
    EXPECT_EQ(mux.open(), 0);
    int err = 0;
    kx::test::MuxWriter vw { &mux, vs, venc.codecContext()->time_base, &err };
    for (int i = 0; i < frames; ++i) {
        kx::test::I420 f(320, 240, i);
        EXPECT_EQ(venc.encodeYuv420(i, f.y.data(), f.u.data(), f.v.data(), 320, 160, 160, vw), 0);
    }
    EXPECT_EQ(venc.flush(vw), 0);
    if (withAudio) {
        kx::test::MuxWriter aw { &mux, as, aenc.codecContext()->time_base, &err };
        const auto pcm = kx::test::sinePcm(48000, 2, frames / 25.0);
        EXPECT_EQ(aenc.encodePcm(0, pcm.data(), static_cast<int>(pcm.size() / 2), aw), 0);
        EXPECT_EQ(aenc.flush(aw), 0);
    }
    EXPECT_EQ(err, 0);
    EXPECT_EQ(mux.close(), 0);
    return out;
}

TEST(VideoEncoder, Mp4WithAudioAndCoverPlaysInAnyPlayer)
{
    kx::test::TempDir dir;
    const auto file = encodeFile(dir, 50, 0, true, true);
    const auto video = kx::test::ffprobe(file, "v:0", "stream=codec_name,profile,width,height,nb_frames,r_frame_rate");
    EXPECT_NE(video.find("codec_name=h264"), std::string::npos) << video;
    EXPECT_NE(video.find("profile=Constrained Baseline"), std::string::npos) << video;
    EXPECT_NE(video.find("width=320\nheight=240"), std::string::npos) << video;
    EXPECT_NE(video.find("nb_frames=50"), std::string::npos) << video;
    EXPECT_NE(video.find("r_frame_rate=25/1"), std::string::npos) << video;
    const auto audio = kx::test::ffprobe(file, "a:0", "stream=codec_name,sample_rate,channels");
    EXPECT_NE(audio.find("codec_name=aac\nsample_rate=48000\nchannels=2"), std::string::npos) << audio;
    const auto cover = kx::test::ffprobe(file, "v:1", "stream=codec_name:stream_disposition=attached_pic");
    EXPECT_NE(cover.find("codec_name=mjpeg"), std::string::npos) << cover;
    EXPECT_NE(cover.find("attached_pic=1"), std::string::npos) << cover;
    const auto duration = kx::test::ffprobe(file, "v:0", "stream=duration");
    EXPECT_NE(duration.find("duration=2.000000"), std::string::npos) << duration;

    // Presentation times strictly increase by one frame.
    std::istringstream pts(kx::test::runProgram({ KX_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_entries",
        "packet=pts", "-of", "csv=p=0", file.string() }));
    std::vector<long> values;
    for (std::string line; std::getline(pts, line);)
        if (!line.empty())
            values.push_back(std::stol(line));
    ASSERT_EQ(values.size(), 50u);
    std::sort(values.begin(), values.end());
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_EQ(values[i] - values[i - 1], values[1] - values[0]);

    // The file decodes without errors.
    int code = 0;
    std::string err;
    kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-i", file.string(), "-f", "null", "-" }, &code, &err);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, "");
}

TEST(VideoEncoder, DecodedFramesMatchTheInput)
{
    kx::test::TempDir dir;
    const auto file = encodeFile(dir, 10, 0, false, false);
    const auto raw = kx::test::runProgram(
        { KX_FFMPEG, "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-" });
    const size_t frameBytes = 320 * 240 * 3 / 2;
    ASSERT_EQ(raw.size(), frameBytes * 10);
    for (int i = 0; i < 10; ++i) {
        kx::test::I420 f(320, 240, i);
        double diff = 0;
        for (size_t k = 0; k < f.y.size(); ++k)
            diff += std::abs(int(std::uint8_t(raw[i * frameBytes + k])) - int(f.y[k]));
        EXPECT_LT(diff / f.y.size(), 6.0) << "frame " << i;
    }
}

TEST(VideoEncoder, GopOfOneMakesEveryFrameAKeyframe)
{
    kx::test::TempDir dir;
    const auto file = encodeFile(dir, 12, 1, false, false);
    const auto flags = kx::test::runProgram({ KX_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_entries",
        "packet=flags", "-of", "csv=p=0", file.string() });
    std::istringstream in(flags);
    int keys = 0, all = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        ++all;
        keys += line.find('K') != std::string::npos;
    }
    EXPECT_EQ(all, 12);
    EXPECT_EQ(keys, 12);
}

TEST(VideoEncoder, TimeBaseOverridesFps)
{
    AVVideoEncoder enc;
    enc.config.width = 64;
    enc.config.height = 64;
    enc.config.timeBaseNum = 1001;
    enc.config.timeBaseDen = 30000;
    ASSERT_EQ(enc.open(), 0);
    EXPECT_EQ(enc.codecContext()->time_base.num, 1001);
    EXPECT_EQ(enc.codecContext()->time_base.den, 30000);
    EXPECT_EQ(enc.codecContext()->framerate.num, 30000);
    EXPECT_EQ(enc.codecContext()->framerate.den, 1001);
}

} // namespace
