// The real encoder probe on this machine's FFmpeg build.
#include "av/DecodeRouting.h"
#include "av/HwEncoderProbe.h"
#include "support/LogCapture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::LogCapture;

TEST(EncoderProbeOnThisMachine, SingleCodecOutcomes)
{
    LogCapture log;
    EXPECT_FALSE(probeSingleCodec("h264_no_such_encoder"));
    EXPECT_EQ(log.count("HwEncoderProbe: 'h264_no_such_encoder' not in this ffmpeg build"), 1u) << log.dump();
    if (avcodec_find_encoder_by_name("libx264")) {
        EXPECT_TRUE(probeSingleCodec("libx264"));
        EXPECT_EQ(log.count("HwEncoderProbe: 'libx264' available ("), 1u) << log.dump();
    }
    if (avcodec_find_encoder_by_name("h264_nvenc") && enumerateGpuAdapters().empty()) {
        EXPECT_FALSE(probeSingleCodec("h264_nvenc"));
        EXPECT_EQ(log.count("HwEncoderProbe: 'h264_nvenc' unavailable: avcodec_open2 returned "), 1u) << log.dump();
    }
}

TEST(EncoderProbeOnThisMachine, ChainAndZeroCopyFlags)
{
    if (!enumerateGpuAdapters().empty()) {
        GTEST_SKIP() << "this machine has a hardware GPU adapter";
    }
    HwEncoderProbe& probe = HwEncoderProbe::instance();
    EXPECT_EQ(&probe, &HwEncoderProbe::instance());
    EXPECT_EQ(probe.results(), (std::vector<std::string> { "libopenh264" }));
    EXPECT_EQ(&probe.results(), &probe.results());
    EXPECT_EQ(probe.scaleCudaAvailable(), avfilter_get_by_name("scale_cuda") != nullptr);
    EXPECT_EQ(probe.scaleD3d11Available(), avfilter_get_by_name("scale_d3d11") != nullptr);
    EXPECT_FALSE(probe.cudaInputSupported()); // no CUDA device here
    EXPECT_FALSE(probe.d3d11InputSupported());
}

TEST(EncoderProbeOnThisMachine, HwInputWithoutDeviceIsSkipped)
{
    if (!enumerateGpuAdapters().empty()) {
        GTEST_SKIP() << "this machine has a hardware GPU adapter";
    }
    if (!avcodec_find_encoder_by_name("h264_nvenc")) {
        GTEST_SKIP() << "h264_nvenc is not in this FFmpeg build";
    }
    LogCapture log;
    EXPECT_FALSE(probeHwInput("h264_nvenc", AV_PIX_FMT_CUDA));
    EXPECT_EQ(log.count("HwEncoderProbe: hw input probe 'h264_nvenc' skipped -- no shared device for type 2"), 1u)
        << log.dump();
    EXPECT_FALSE(probeHwInput("no_such_encoder", AV_PIX_FMT_CUDA));
}

} // namespace
} // namespace kx
