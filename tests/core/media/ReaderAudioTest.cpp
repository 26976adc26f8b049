// Resampled PCM at any time, checked against FFmpeg's own decode and resample of the same file.
#include "core/media/MediaSourceReader.h"

#include "core/media/ReaderTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

using kx::AudioPcmS16;
using kx::MediaSourceReader;
using kx::test::LogCapture;

std::filesystem::path audioClip(int sampleRate, int channels, double seconds, const std::string& container = "m4a")
{
    kx::test::ClipSpec spec;
    spec.video = false;
    spec.sampleRate = sampleRate;
    spec.channels = channels;
    spec.durationSec = seconds;
    spec.container = container;
    spec.toneHz = 440.0;
    return kx::test::makeClip(spec);
}

// FFmpeg's own decode of the file, resampled to 48 kHz stereo S16 by the command line tool.
std::vector<std::int16_t> referencePcm(const std::filesystem::path& file)
{
    const std::string raw = kx::test::runProgram(
        { KX_FFMPEG, "-v", "error", "-i", file.string(), "-f", "s16le", "-ar", "48000", "-ac", "2", "-" });
    std::vector<std::int16_t> pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    return pcm;
}

// Largest sample difference between a chunk and the reference starting at frame `startFrame`.
int maxDiff(const AudioPcmS16& chunk, const std::vector<std::int16_t>& ref, std::int64_t startFrame)
{
    int worst = 0;
    for (std::size_t i = 0; i < chunk.samples.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(startFrame) * 2 + i;
        const int r = at < ref.size() ? ref[at] : 0;
        worst = std::max(worst, std::abs(int(chunk.samples[i]) - r));
    }
    return worst;
}

TEST(ReaderAudio, ChunksAtOffsetsMatchTheReferenceResample)
{
    struct Case {
        const char* name;
        int rate;
        int channels;
    };
    for (const Case& c : { Case { "48k stereo", 48000, 2 }, Case { "44.1k mono", 44100, 1 } }) {
        const auto clip = audioClip(c.rate, c.channels, 4.0);
        const auto ref = referencePcm(clip);
        ASSERT_GT(ref.size(), 48000u * 2 * 3) << c.name;
        // Without resampling, a decode that starts after a seek may differ by one rounding step from
        // one that ran from the start. With resampling, the resampler's output grid restarts at the
        // first sample decoded after a seek, up to half an output sample away from the grid of a
        // decode from the start: for the 440 Hz tone that is at most amplitude x 2pi x 440 / 48000 / 2.
        const int amplitude = std::abs(*std::max_element(ref.begin(), ref.end(),
            [](std::int16_t a, std::int16_t b) { return std::abs(int(a)) < std::abs(int(b)); }));
        const int tolerance = c.rate == 48000 ? 1 : static_cast<int>(amplitude * 2 * M_PI * 440 / 48000 / 2) + 8;
        MediaSourceReader reader;
        ASSERT_EQ(reader.open(clip.string()), 0);
        EXPECT_EQ(reader.info().sampleRate, c.rate);
        EXPECT_EQ(reader.info().channels, c.channels);
        for (std::int64_t startUs :
            { std::int64_t { 0 }, std::int64_t { 1'000'000 }, std::int64_t { 2'500'000 }, std::int64_t { 500'000 } }) {
            AudioPcmS16 chunk;
            std::int32_t status = -1;
            ASSERT_EQ(reader.readAudioPcmAt(startUs, 4800, chunk, &status), 0) << c.name;
            EXPECT_EQ(status, 0);
            EXPECT_EQ(chunk.sampleRate, 48000);
            EXPECT_EQ(chunk.channels, 2);
            EXPECT_EQ(chunk.startUs, startUs);
            ASSERT_EQ(chunk.samples.size(), 9600u);
            EXPECT_LE(maxDiff(chunk, ref, startUs * 48000 / 1'000'000), tolerance) << c.name << " at " << startUs;
        }
    }
}

TEST(ReaderAudio, ConsecutiveChunksContinueWithoutSeeking)
{
    const auto clip = audioClip(48000, 2, 3.0);
    const auto ref = referencePcm(clip);
    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    LogCapture log;
    AudioPcmS16 first;
    AudioPcmS16 second;
    ASSERT_EQ(reader.readAudioPcmAt(0, 9600, first), 0);
    ASSERT_EQ(reader.readAudioPcmAt(200'000, 9600, second), 0);
    EXPECT_EQ(log.count("audioSeek localUs="), 1); // only the first read seeks
    EXPECT_EQ(maxDiff(first, ref, 0), 0);
    EXPECT_EQ(maxDiff(second, ref, 9600), 0); // starts with the carried-over samples

    // Small backward steps continue, larger ones and long jumps forward seek.
    AudioPcmS16 chunk;
    ASSERT_EQ(reader.readAudioPcmAt(400'000 - 500, 480, chunk), 0);
    EXPECT_EQ(log.count("audioSeek localUs="), 1);
    ASSERT_EQ(reader.readAudioPcmAt(410'000 - 2000, 480, chunk), 0);
    EXPECT_EQ(log.count("audioSeek localUs="), 2);
    EXPECT_LE(maxDiff(chunk, ref, 408'000 * 48 / 1000), 1);
    ASSERT_EQ(reader.readAudioPcmAt(2'500'000, 480, chunk), 0);
    EXPECT_EQ(log.count("audioSeek localUs="), 2);
    ASSERT_EQ(reader.readAudioPcmAt(200'000, 480, chunk), 0);
    EXPECT_EQ(log.count("audioSeek localUs="), 3);
}

TEST(ReaderAudio, EndOfAudioIsSilenceThenStatusOne)
{
    const auto clip = audioClip(48000, 2, 2.0);
    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    const std::int64_t durationUs = reader.info().durationUs;
    ASSERT_NEAR(static_cast<double>(durationUs), 2'000'000.0, 30'000.0);
    AudioPcmS16 chunk;
    std::int32_t status = -1;
    const std::int64_t start = durationUs - 500'000;
    ASSERT_EQ(reader.readAudioPcmAt(start, 48000, chunk, &status), 0);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(chunk.samples.size(), 96000u);
    // Sound in the first half, silence in the last 0.4 s.
    EXPECT_NE(*std::max_element(chunk.samples.begin(), chunk.samples.begin() + 40000), 0);
    EXPECT_TRUE(std::all_of(chunk.samples.end() - 38400, chunk.samples.end(), [](std::int16_t s) { return s == 0; }));
    // The next chunk of the walk finds the end of the stream.
    ASSERT_EQ(reader.readAudioPcmAt(start + 1'000'000, 4800, chunk, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(std::all_of(chunk.samples.begin(), chunk.samples.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(ReaderAudio, EarlyEndBeforeTheKnownDurationReseeksOnceAndLogsOnce)
{
    // An M4A with its index in front, cut short: the index still promises 4 s, the data ends near
    // 1.6 s. Asking for 2.5 s meets the end of the file well before the duration.
    kx::test::ClipSpec spec;
    spec.video = false;
    spec.durationSec = 4.0;
    spec.container = "m4a";
    spec.toneHz = 440.0;
    spec.extraArgs = { "-movflags", "+faststart" };
    const auto full = kx::test::makeClip(spec);
    kx::test::TempDir dir("kx-reader-audio");
    const auto cut = dir / "cut.m4a";
    std::filesystem::copy_file(full, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(full) * 2 / 5);

    MediaSourceReader reader;
    ASSERT_EQ(reader.open(cut.string()), 0);
    ASSERT_GE(reader.info().durationUs, 3'000'000);
    LogCapture log;
    AudioPcmS16 chunk;
    std::int32_t status = -1;
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(reader.readAudioPcmAt(2'500'000, 4800, chunk, &status), 0) << call;
        EXPECT_EQ(status, 1) << call;
        ASSERT_EQ(chunk.samples.size(), 9600u);
        EXPECT_TRUE(std::all_of(chunk.samples.begin(), chunk.samples.end(), [](std::int16_t s) { return s == 0; }));
    }
    // One re-seek per call, but the warning only once per reader.
    EXPECT_EQ(log.count("MediaSourceReader: audio EOF at localUs=2500000 well before audio durationUs="), 1);
    EXPECT_TRUE(log.contains("further occurrences on this reader are not logged"));

    // Data that exists is still read from the damaged file.
    ASSERT_EQ(reader.readAudioPcmAt(500'000, 4800, chunk, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_NE(*std::max_element(chunk.samples.begin(), chunk.samples.end()), 0);
}

TEST(ReaderAudio, OutputFormatAndArgumentChecks)
{
    const auto clip = audioClip(48000, 2, 1.0);
    MediaSourceReader reader;
    AudioPcmS16 chunk;
    std::int32_t status = -1;
    EXPECT_EQ(reader.readAudioPcmAt(0, 100, chunk, &status), AVERROR(EINVAL));
    EXPECT_EQ(status, 2);
    ASSERT_EQ(reader.open(clip.string()), 0);
    EXPECT_EQ(reader.readAudioPcmAt(0, 0, chunk, &status), AVERROR(EINVAL));
    EXPECT_EQ(status, 2);

    reader.setAudioOutputFormat(22050, 0); // ignored
    ASSERT_EQ(reader.readAudioPcmAt(0, 100, chunk), 0);
    EXPECT_EQ(chunk.sampleRate, 48000);
    EXPECT_EQ(chunk.channels, 2);
    reader.setAudioOutputFormat(16000, 1);
    ASSERT_EQ(reader.readAudioPcmAt(0, 1600, chunk), 0);
    EXPECT_EQ(chunk.sampleRate, 16000);
    EXPECT_EQ(chunk.channels, 1);
    ASSERT_EQ(chunk.samples.size(), 1600u);
    // A 440 Hz tone at 16 kHz: about 44 zero crossings in 0.1 s.
    int crossings = 0;
    for (std::size_t i = 1; i < chunk.samples.size(); ++i)
        crossings += (chunk.samples[i - 1] < 0) != (chunk.samples[i] < 0) ? 1 : 0;
    EXPECT_NEAR(crossings, 88, 4);

    // A video-only file has no audio.
    MediaSourceReader video;
    ASSERT_EQ(video.open(kx::test::makeClip(kx::test::h264Spec(25, 0.5, 25, false)).string()), 0);
    EXPECT_EQ(video.readAudioPcmAt(0, 100, chunk, &status), AVERROR_STREAM_NOT_FOUND);
}

TEST(ReaderAudio, AudioAndVideoReadsShareOneReader)
{
    const auto clip = kx::test::makeClip(kx::test::h264Spec(30, 3.0, 30));
    const auto ref = referencePcm(clip);
    MediaSourceReader reader;
    ASSERT_EQ(reader.open(clip.string()), 0);
    kx::VideoFrameYuv420 frame;
    AudioPcmS16 chunk;
    for (std::int64_t t : { 500'000, 1'500'000, 2'200'000 }) {
        ASSERT_EQ(reader.readVideoFrameAt(t, frame), 0);
        EXPECT_EQ(frame.ptsUs, t);
        ASSERT_EQ(reader.readAudioPcmAt(t, 4800, chunk), 0);
        EXPECT_LE(maxDiff(chunk, ref, t * 48 / 1000), 1) << t;
    }
}

} // namespace
