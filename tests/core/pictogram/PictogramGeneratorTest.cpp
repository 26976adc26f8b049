// Waveform pictograms of generated signals: envelopes of sines, silence, clipping, channel
// peaks, leading gaps, minute chunks and failures.
#include "core/pictogram/PictogramGenerator.h"
#include "core/pictogram/PictogramLevels.h"

#include "core/pictogram/PictogramTestSupport.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using kx::PictogramGenerator;
using kx::test::LogCapture;
using kx::test::TempDir;
using kx::test::pictogram::sine;
using kx::test::pictogram::writeWav;

float maxOf(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    return *std::max_element(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
}
float minOf(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    return *std::min_element(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
}

TEST(PictogramLevels, BucketPeaks)
{
    std::vector<std::int16_t> samples(1000, 0);
    samples[3] = -32768;
    samples[998] = 5;
    const auto peaks = kx::pictogramBucketPeaks(samples.data(), samples.size(), 480);
    ASSERT_EQ(peaks.size(), 500u); // 2 values per bucket
    EXPECT_EQ(peaks[1], 32768);
    EXPECT_EQ(peaks[499], 5);
    EXPECT_EQ(kx::pictogramBucketPeaks(samples.data(), 7, 100).size(), 7u); // at least one value per bucket
    EXPECT_TRUE(kx::pictogramBucketPeaks(nullptr, 10, 1).empty());
    EXPECT_TRUE(kx::pictogramBucketPeaks(samples.data(), 0, 1).empty());
    EXPECT_TRUE(kx::pictogramBucketPeaks(samples.data(), 10, 0).empty());
}

TEST(PictogramLevels, PercentileAndDisplayLevels)
{
    EXPECT_EQ(kx::pictogramPercentile({}, 0.95), 0.0);
    EXPECT_EQ(kx::pictogramPercentile({ 5, 1, 3 }, 0.95), 5.0);
    EXPECT_EQ(kx::pictogramPercentile({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 0.5), 5.0);
    EXPECT_EQ(kx::pictogramPercentile({ 4, 2 }, 0.0), 2.0); // rank raised to 1

    EXPECT_TRUE(kx::pictogramLevelsFromPeaks({}).empty());
    EXPECT_EQ(kx::pictogramLevelsFromPeaks({ 0, 0, 0 }), (std::vector<float> { 0, 0, 0 }));
    EXPECT_FLOAT_EQ(kx::pictogramLevelsFromPeaks({ 1234 })[0], 1.0f);

    // One loud peak among zeros: the 95th percentile is 0, so the maximum normalises.
    std::vector<std::int64_t> isolated(20, 0);
    isolated[10] = 1000;
    const auto levels = kx::pictogramLevelsFromPeaks(isolated);
    EXPECT_FLOAT_EQ(levels[10], 0.72f);
    EXPECT_FLOAT_EQ(levels[9], 0.14f);
    EXPECT_FLOAT_EQ(levels[11], 0.14f);
    EXPECT_FLOAT_EQ(levels[0], 0.0f);

    // Compression and edge repetition: s = (p / p95)^0.65, clamped at 1.
    const auto ramp = kx::pictogramLevelsFromPeaks({ 100, 400, 400, 400 });
    const double s0 = std::pow(0.25, 0.65);
    EXPECT_NEAR(ramp[0], 0.86 * s0 + 0.14, 1e-6);
    EXPECT_NEAR(ramp[3], 1.0, 1e-6);
}

class PictogramGeneratorFiles : public ::testing::Test {
protected:
    TempDir dir { "kx-pictogram" };
};

TEST_F(PictogramGeneratorFiles, SineEnvelope)
{
    // 1 s of a quarter-scale 1 kHz sine, then 1 s at full scale.
    const int rate = 48000;
    const auto path = dir / "envelope.wav";
    writeWav(path, rate, 1, 2 * rate, [&](std::int64_t f, int) { return sine(f, rate, f < rate ? 8192.0 : 32767.0); });
    const auto r = PictogramGenerator::generate(path.string());
    ASSERT_EQ(r.status, PictogramGenerator::Ok);
    EXPECT_EQ(r.durationUs, 2'000'000);
    ASSERT_EQ(r.levels.size(), r.rawLevels.size());
    ASSERT_EQ(r.rawLevels.size(), 960u); // 100 samples per bucket at exactly 480 per second
    EXPECT_NEAR(minOf(r.rawLevels, 10, 470), 0.25f, 0.01f);
    EXPECT_NEAR(maxOf(r.rawLevels, 10, 470), 0.25f, 0.01f);
    EXPECT_NEAR(minOf(r.rawLevels, 490, 950), 1.0f, 0.01f);
    // Display: gained against the loud half (the 95th percentile), compressed by 0.65.
    EXPECT_NEAR(r.levels[200], std::pow(0.25, 0.65), 0.01);
    EXPECT_NEAR(r.levels[700], 1.0, 0.01);
}

TEST_F(PictogramGeneratorFiles, SilenceClippingAndChannels)
{
    const int rate = 48000;
    const auto silence = dir / "silence.wav";
    writeWav(silence, rate, 2, rate / 2, [](std::int64_t, int) { return std::int16_t(0); });
    auto r = PictogramGenerator::generate(silence.string());
    ASSERT_EQ(r.status, PictogramGenerator::Ok);
    ASSERT_FALSE(r.levels.empty());
    EXPECT_EQ(maxOf(r.levels, 0, r.levels.size()), 0.0f);
    EXPECT_EQ(maxOf(r.rawLevels, 0, r.rawLevels.size()), 0.0f);

    const auto clipped = dir / "clipped.wav";
    writeWav(
        clipped, rate, 1, rate / 2, [](std::int64_t f, int) { return std::int16_t((f / 24) % 2 ? 32767 : -32768); });
    r = PictogramGenerator::generate(clipped.string());
    ASSERT_EQ(r.status, PictogramGenerator::Ok);
    EXPECT_FLOAT_EQ(r.rawLevels[10], 32768.0f / 32767.0f);
    EXPECT_LE(maxOf(r.levels, 0, r.levels.size()), 1.0f);

    // Channels share the buckets: a loud right channel shows over a silent left one.
    const auto stereo = dir / "stereo.wav";
    writeWav(stereo, rate, 2, rate / 2,
        [&](std::int64_t f, int c) { return c == 0 ? std::int16_t(0) : sine(f, rate, 16384.0); });
    r = PictogramGenerator::generate(stereo.string());
    ASSERT_EQ(r.status, PictogramGenerator::Ok);
    EXPECT_EQ(r.rawLevels.size(), 240u);
    EXPECT_NEAR(r.rawLevels[100], 0.5f, 0.01f);
}

TEST_F(PictogramGeneratorFiles, LeadingGapIsSilence)
{
    const auto path = dir / "late.mkv";
    int rc = 0;
    std::string err;
    kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=1000:d=1:r=48000", "-af",
                             "volume=8", "-output_ts_offset", "0.5", "-c:a", "pcm_s16le", path.string() },
        &rc, &err);
    ASSERT_EQ(rc, 0) << err;
    const auto r = PictogramGenerator::generate(path.string());
    ASSERT_EQ(r.status, PictogramGenerator::Ok);
    EXPECT_NEAR(double(r.durationUs), 1'500'000.0, 30'000.0);
    ASSERT_GE(r.rawLevels.size(), 700u);
    EXPECT_EQ(maxOf(r.rawLevels, 0, 230), 0.0f); // the first half second is padded with zeros
    EXPECT_GT(minOf(r.rawLevels, 260, 700), 0.05f);
}

TEST_F(PictogramGeneratorFiles, LongAudioIsReducedPerMinuteAndStaysAligned)
{
    // Two and a half minutes at 9600 Hz (20 samples per bucket) with a loud burst at 90 s.
    const int rate = 9600;
    const auto path = dir / "long.wav";
    writeWav(path, rate, 1, std::int64_t(150) * rate, [&](std::int64_t f, int) {
        const bool burst = f >= std::int64_t(90) * rate && f < std::int64_t(91) * rate;
        return sine(f, rate, burst ? 30000.0 : 300.0);
    });
    const auto r = PictogramGenerator::generate(path.string());
    ASSERT_EQ(r.status, PictogramGenerator::Ok);
    EXPECT_EQ(r.durationUs, 150'000'000);
    EXPECT_NEAR(double(r.rawLevels.size()), 72000.0, 10.0);
    const std::size_t burst = 90 * 480;
    EXPECT_GT(minOf(r.rawLevels, burst + 20, burst + 460), 0.8f);
    EXPECT_LT(maxOf(r.rawLevels, burst - 480, burst - 20), 0.05f);
    EXPECT_LT(maxOf(r.rawLevels, burst + 500, burst + 1000), 0.05f);
}

TEST_F(PictogramGeneratorFiles, StreamsAndFailures)
{
    kx::test::ClipSpec withAudio; // video is stream 0, audio stream 1
    const auto clip = kx::test::makeClip(withAudio);
    auto r = PictogramGenerator::generate(clip.string());
    EXPECT_EQ(r.status, PictogramGenerator::Ok);
    EXPECT_FALSE(r.levels.empty());

    kx::test::ClipSpec silentVideo;
    silentVideo.audio = false;
    LogCapture log;
    r = PictogramGenerator::generate(kx::test::makeClip(silentVideo).string());
    EXPECT_EQ(r.status, PictogramGenerator::NoAudioStream);
    EXPECT_TRUE(r.levels.empty());

    r = PictogramGenerator::generate("");
    EXPECT_EQ(r.status, PictogramGenerator::OpenFailed);
    EXPECT_TRUE(log.lines().empty()); // neither of these two writes a log line

    r = PictogramGenerator::generate((dir / "missing.wav").string());
    EXPECT_EQ(r.status, PictogramGenerator::OpenFailed);
    EXPECT_TRUE(log.contains("PictogramGenerator: avformat_open_input '"));

    // Damaged input: a clean status, never a crash.
    const auto wav = dir / "ok.wav";
    writeWav(wav, 48000, 1, 48000, [](std::int64_t f, int) { return sine(f, 48000, 1000.0); });
    const std::string bytes = kx::test::readFile(wav);
    for (const std::string& damaged :
        { std::string(), bytes.substr(0, 30), bytes.substr(0, 5000), std::string(4096, 'x') }) {
        kx::test::writeFile(dir / "damaged.wav", damaged);
        r = PictogramGenerator::generate((dir / "damaged.wav").string());
        EXPECT_EQ(r.levels.size(), r.rawLevels.size());
        if (r.status != PictogramGenerator::Ok) {
            EXPECT_TRUE(r.levels.empty());
        }
    }
}

} // namespace
