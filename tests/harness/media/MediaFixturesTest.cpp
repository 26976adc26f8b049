// The fixture generator makes what it is asked for, checked by ffprobe.
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using kx::test::ClipSpec;

namespace {

struct FixtureCase {
    const char* name;
    ClipSpec spec;
    const char* expectVideo; // ffprobe lines expected in the v:0 output, or "" when no video
    const char* expectAudio;
};

std::ostream& operator<<(std::ostream& os, const FixtureCase& c)
{
    return os << c.name;
}

ClipSpec rotated()
{
    ClipSpec s;
    s.rotation = 90;
    return s;
}

ClipSpec tenBit()
{
    ClipSpec s;
    s.tenBit = true;
    s.audio = false;
    return s;
}

ClipSpec withAlpha()
{
    ClipSpec s;
    s.videoCodec = "libvpx-vp9";
    s.alpha = true;
    s.audio = false;
    s.container = "webm";
    return s;
}

ClipSpec audioOnly()
{
    ClipSpec s;
    s.video = false;
    s.container = "m4a";
    s.sampleRate = 44100;
    s.channels = 1;
    return s;
}

ClipSpec odd()
{
    ClipSpec s;
    s.width = 176;
    s.height = 98;
    s.fpsNum = 30000;
    s.fpsDen = 1001;
    return s;
}

class MediaFixtures : public ::testing::TestWithParam<FixtureCase> { };

TEST_P(MediaFixtures, ProducesWhatWasAsked)
{
    const auto& c = GetParam();
    const auto file = kx::test::makeClip(c.spec);
    ASSERT_TRUE(std::filesystem::exists(file));
    if (*c.expectVideo) {
        const auto v = kx::test::ffprobe(file, "v:0",
            "stream=codec_name,width,height,pix_fmt,r_frame_rate:stream_tags=rotate:stream_side_data=rotation");
        EXPECT_NE(v.find(c.expectVideo), std::string::npos) << v;
    } else {
        EXPECT_EQ(kx::test::ffprobe(file, "v:0", "stream=codec_name"), "");
    }
    if (*c.expectAudio) {
        const auto a = kx::test::ffprobe(file, "a:0", "stream=codec_name,sample_rate,channels");
        EXPECT_NE(a.find(c.expectAudio), std::string::npos) << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, MediaFixtures,
    ::testing::Values(FixtureCase { "default", ClipSpec {}, "width=320\nheight=240\npix_fmt=yuv420p",
                          "sample_rate=48000\nchannels=2" },
        FixtureCase { "rotated", rotated(), "rotation=-90", "codec_name=aac" },
        FixtureCase { "tenbit", tenBit(), "pix_fmt=yuv420p10le", "" },
        FixtureCase { "alpha", withAlpha(), "codec_name=vp9", "" },
        FixtureCase { "audioonly", audioOnly(), "", "sample_rate=44100\nchannels=1" },
        FixtureCase { "oddsize", odd(), "width=176\nheight=98\npix_fmt=yuv420p\nr_frame_rate=30000/1001", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaFixtures, DurationIsHonoured)
{
    ClipSpec s;
    s.durationSec = 2.0;
    s.audio = false;
    const auto out = kx::test::ffprobe(kx::test::makeClip(s), "v:0", "stream=nb_frames");
    EXPECT_EQ(out, "nb_frames=50\n");
}

} // namespace
