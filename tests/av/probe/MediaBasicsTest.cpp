// Media basics of generated files: a normal clip, no audio, audio only, no duration, damaged data.
#include "av/MediaBasics.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace kx {
namespace {

using test::ClipSpec;
using test::LogCapture;
using test::makeClip;

TEST(MediaBasics, VideoWithAudio)
{
    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.fpsNum = 25;
    spec.durationSec = 1.0;
    const auto file = makeClip(spec);
    const MediaBasics b = probeMediaBasics(file);
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.width, 320);
    EXPECT_EQ(b.height, 240);
    EXPECT_TRUE(b.hasAudio);
    EXPECT_NEAR(b.fps, 25.0, 1e-9);
    // The container duration, as ffprobe reports it.
    const double probed = std::stod(test::ffprobe(file, "", "format=duration").substr(9));
    EXPECT_NEAR(double(b.durationUs), probed * 1e6, 1.0);
    EXPECT_NEAR(double(b.durationUs), 1e6, 0.1e6);
}

TEST(MediaBasics, VideoWithoutAudioAndFractionalRate)
{
    ClipSpec spec;
    spec.audio = false;
    spec.fpsNum = 30000;
    spec.fpsDen = 1001;
    spec.width = 176;
    spec.height = 144;
    spec.rotation = 90; // the coded size is reported, not the displayed one
    const MediaBasics b = probeMediaBasics(makeClip(spec));
    EXPECT_TRUE(b.ok);
    EXPECT_FALSE(b.hasAudio);
    EXPECT_EQ(b.width, 176);
    EXPECT_EQ(b.height, 144);
    EXPECT_NEAR(b.fps, 30000.0 / 1001.0, 1e-9);
}

TEST(MediaBasics, AudioOnlyFile)
{
    ClipSpec spec;
    spec.video = false;
    spec.container = "m4a";
    spec.durationSec = 2.0;
    const auto file = makeClip(spec);
    LogCapture log;
    const MediaBasics b = probeMediaBasics(file);
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.durationUs, 0);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
    EXPECT_FALSE(b.hasAudio); // the all-zero record
    EXPECT_EQ(b.fps, 0.0);
    EXPECT_EQ(log.count("probeMediaBasics: no video stream in '" + file.string() + "'"), 1u) << log.dump();

    const int64_t audioUs = probeAudioDurationUs(file);
    EXPECT_NEAR(double(audioUs), 2e6, 0.1e6);
}

TEST(MediaBasics, RawStreamWithoutDuration)
{
    ClipSpec spec;
    spec.audio = false;
    spec.container = "h264"; // raw elementary stream: no container or stream duration
    spec.width = 160;
    spec.height = 120;
    const auto file = makeClip(spec);
    LogCapture log;
    const MediaBasics b = probeMediaBasics(file);
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.durationUs, 0);
    EXPECT_EQ(b.width, 160);
    EXPECT_EQ(b.height, 120);
    EXPECT_FALSE(b.hasAudio);
    EXPECT_EQ(log.count("probeMediaBasics: unusable stream in '" + file.string() + "' dur=0us 160x120"), 1u)
        << log.dump();
}

TEST(MediaBasics, DamagedAndMissingFiles)
{
    test::TempDir dir("kx-media1-basics");
    const auto garbage = dir / "garbage.mp4";
    std::string bytes(4096, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    test::writeFile(garbage, bytes);

    // A real clip cut after its first kilobytes: the index (moov at the end) is missing.
    ClipSpec spec;
    spec.durationSec = 2.0;
    const std::string whole = test::readFile(makeClip(spec));
    const auto truncated = dir / "truncated.mp4";
    test::writeFile(truncated, whole.substr(0, 2048));

    const auto missing = dir / "missing.mp4";
    for (const auto& file : { garbage, truncated, missing }) {
        LogCapture log;
        const MediaBasics b = probeMediaBasics(file);
        EXPECT_FALSE(b.ok) << file;
        EXPECT_EQ(b.durationUs, 0);
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(log.count("probeMediaBasics: open failed '" + file.string() + "' rc=-"), 1u) << log.dump();
        log.clear();
        EXPECT_EQ(probeAudioDurationUs(file), 0);
        EXPECT_EQ(log.count("probeAudioDurationUs: open failed '" + file.string() + "' rc=-"), 1u) << log.dump();
    }
}

TEST(MediaBasics, AudioDurationOfAVideoFile)
{
    ClipSpec withAudio;
    withAudio.durationSec = 1.5;
    const auto file = makeClip(withAudio);
    // The container's duration wins over the audio stream's own.
    const double container = std::stod(test::ffprobe(file, "", "format=duration").substr(9));
    EXPECT_NEAR(double(probeAudioDurationUs(file)), container * 1e6, 1.0);

    ClipSpec silent;
    silent.audio = false;
    const auto noAudio = makeClip(silent);
    LogCapture log;
    EXPECT_EQ(probeAudioDurationUs(noAudio), 0);
    EXPECT_EQ(log.count("probeAudioDurationUs: no audio stream in '" + noAudio.string() + "'"), 1u) << log.dump();
}

TEST(MediaBasics, UnicodePath)
{
    test::TempDir dir("kx-media1-basics");
    ClipSpec spec;
    const auto target = dir.path() / u8"clip \u00e9t\u00e9 \u6f22\u5b57.mp4";
    std::filesystem::copy_file(makeClip(spec), target);
    EXPECT_TRUE(probeMediaBasics(target).ok);
}

} // namespace
} // namespace kx
