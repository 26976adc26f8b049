// The adapter routing is computed only when a decoder could use hardware: decoders forced to
// software and codecs that no hardware mode of this FFmpeg build can decode open without it (its
// first computation enumerates the adapters, a Vulkan instance on Linux). The one test of this
// program runs in a fresh process, so nothing has computed the routing before it.
#include "av/decoder/AVDecoder.h"

#include "av/decoder/DemuxedStream.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

namespace {

kx::HwMode openedMode(const std::filesystem::path& file, bool forceSoftware)
{
    kx::test::DemuxedStream stream(file, AVMEDIA_TYPE_VIDEO);
    kx::AVDecoder decoder(stream.params());
    decoder.setForceSoftware(forceSoftware);
    EXPECT_EQ(decoder.open(), 0) << file;
    return decoder.mode();
}

TEST(LazyRouting, SoftwareOnlyDecodersNeverComputeTheRouting)
{
    kx::test::ClipSpec prores;
    prores.videoCodec = "prores_ks";
    prores.container = "mov";
    prores.audio = false;
    prores.durationSec = 0.2;
    kx::test::ClipSpec h264;
    h264.audio = false;
    h264.durationSec = 0.2;
    const auto proresClip = kx::test::makeClip(prores);
    const auto h264Clip = kx::test::makeClip(h264);

    kx::test::LogCapture log;
    EXPECT_EQ(openedMode(proresClip, false), kx::HwMode::Software);
    EXPECT_EQ(openedMode(h264Clip, true), kx::HwMode::Software);
    EXPECT_EQ(log.count("decode routing:"), 0) << "no decoder here could have used hardware";

    // A codec with hardware modes consults the routing, once for the process.
    openedMode(h264Clip, false);
    openedMode(h264Clip, false);
    EXPECT_EQ(log.count("decode routing:"), 1);
}

} // namespace
