// Properties of the pitch-preserving time stretch: exact lengths, pitch kept, duration ratio.
#include "AudioTestSupport.h"
#include "core/audio/AudioTimeStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kx {
namespace {

// Sine blocks that continue one another.
AudioPcmS16 sineBlock(double hz, std::int64_t firstFrame, int frames, int channels = 2)
{
    return test::makeBlock(frames, channels, [&](int f, int) {
        return static_cast<std::int16_t>(
            std::lround(12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(firstFrame + f) / 48000.0)));
    });
}

// Frequency from upward zero crossings of channel 0.
double estimateHz(const std::vector<std::int16_t>& interleaved, int channels)
{
    const std::size_t frames = interleaved.size() / channels;
    int crossings = 0;
    std::size_t firstCross = 0;
    std::size_t lastCross = 0;
    for (std::size_t f = 1; f < frames; ++f) {
        if (interleaved[(f - 1) * channels] < 0 && interleaved[f * channels] >= 0) {
            if (crossings == 0)
                firstCross = f;
            lastCross = f;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * 48000.0 / static_cast<double>(lastCross - firstCross);
}

double rms(const std::vector<std::int16_t>& s)
{
    double sum = 0;
    for (auto v : s)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / std::max<std::size_t>(1, s.size()));
}

TEST(TimeStretch, ConfiguresFromTheFirstBlockAndKeepsTheFormat)
{
    AudioTimeStretcher st;
    EXPECT_FALSE(st.isConfigured());
    AudioPcmS16 b = sineBlock(440, 0, 2048);
    b.startUs = 1234;
    b.timeStretch(1024, st);
    EXPECT_TRUE(st.isConfiguredFor(2, 48000));
    EXPECT_EQ(st.blockSamples(), 5760);
    EXPECT_EQ(st.intervalSamples(), 1440);
    EXPECT_EQ(b.frames(), 1024);
    EXPECT_EQ(b.startUs, 1234);
    EXPECT_EQ(b.sampleRate, 48000);
    // Same length or empty targets change nothing.
    AudioPcmS16 same = sineBlock(440, 0, 512);
    const auto before = same.samples;
    same.timeStretch(512, st);
    same.timeStretch(0, st);
    EXPECT_EQ(same.samples, before);
    // A new channel count reconfigures.
    AudioPcmS16 mono = sineBlock(440, 0, 300, 1);
    mono.timeStretch(200, st);
    EXPECT_TRUE(st.isConfiguredFor(1, 48000));
    EXPECT_EQ(mono.frames(), 200);
}

TEST(TimeStretch, KeepsPitchAcrossSpeedsAndBuffers)
{
    for (double speed : { 0.5, 1.5, 2.0 }) {
        AudioTimeStretcher st;
        std::vector<std::int16_t> output;
        std::int64_t consumed = 0;
        std::int64_t produced = 0;
        for (int k = 0; k < 60; ++k) {
            const int in = std::max(1, static_cast<int>(1024 * speed + 0.5));
            AudioPcmS16 b = sineBlock(440, consumed, in);
            consumed += in;
            b.timeStretch(1024, st);
            ASSERT_EQ(b.frames(), 1024);
            produced += 1024;
            if (k >= 10) // past the start-up
                output.insert(output.end(), b.samples.begin(), b.samples.end());
        }
        EXPECT_NEAR(static_cast<double>(consumed) / produced, speed, 0.001);
        EXPECT_NEAR(estimateHz(output, 2), 440.0, 440.0 * 0.03) << "speed " << speed;
        EXPECT_GT(rms(output), 12000 / std::sqrt(2.0) * 0.5) << "speed " << speed;
        EXPECT_LT(st.shortFrames(), 1024 * 5) << "speed " << speed;
    }
}

} // namespace
} // namespace kx
