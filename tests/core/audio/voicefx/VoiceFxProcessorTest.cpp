// The voice-effect engine's chain building and the processor's fade and loudness match.
#include "core/audio/voicefx/VoiceFxProcessor.h"
#include "core/audio/voicefx/VoiceFxEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int kRate = 48000;

// "Robot": one echo stage, 15 ms, 80 % feedback, 0 dB dry and wet.
const std::vector<float> kRobot { 1, 6, 4, 0, 15, 1, 80, 2, 0, 3, 0 };

std::vector<float> gainStage(float db)
{
    return { 1, 7, 1, 0, db };
}

std::vector<std::int16_t> noise(int frames, int channels, int amplitude, unsigned seed = 1)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames * channels));
    for (auto& s : out) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<std::int16_t>(static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude);
    }
    return out;
}

std::int16_t engineS16(float v)
{
    return static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
}

// What the engine makes of a sample under a plain gain stage.
std::int16_t gained(std::int16_t x, float db)
{
    const float gain = std::pow(10.0f, db / 20.0f);
    return engineS16(static_cast<float>(x) / 32768.0f * gain);
}

std::int16_t roundS16(double v)
{
    return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

TEST(VoiceFxEngineTest, RobotEchoIsInputPlusDelayedSignalExactly)
{
    kx::VoiceFxEngine engine;
    const int frames = 4800;
    const auto input = noise(frames, 2, 6000);
    std::vector<std::int16_t> output(input.size());
    ASSERT_EQ(engine.process(input.data(), output.data(), frames, kRate, 2, kRobot.data(),
                  static_cast<std::int32_t>(kRobot.size())),
        frames * 2 * 2);

    // Reference: d = line[n - 720]; line[n] = x + d * 0.8; y = x + d, in the engine's float steps.
    const int delay = 720; // 15 ms at 48 kHz
    for (int c = 0; c < 2; ++c) {
        std::vector<float> line(frames, 0.0f);
        for (int n = 0; n < frames; ++n) {
            const float x = static_cast<float>(input[static_cast<std::size_t>(n * 2 + c)]) / 32768.0f;
            const float d = n >= delay ? line[static_cast<std::size_t>(n - delay)] : 0.0f;
            line[static_cast<std::size_t>(n)] = x + d * 0.8f;
            ASSERT_EQ(output[static_cast<std::size_t>(n * 2 + c)], engineS16(x * 1.0f + d * 1.0f))
                << "frame " << n << " channel " << c;
        }
    }
}

TEST(VoiceFxEngineTest, MalformedVectorsBuildWhatTheyCan)
{
    const int frames = 256;
    const auto input = noise(frames, 2, 8000);
    auto run = [&](const std::vector<float>& params) {
        kx::VoiceFxEngine engine;
        std::vector<std::int16_t> output(input.size());
        EXPECT_EQ(engine.process(input.data(), output.data(), frames, kRate, 2, params.data(),
                      static_cast<std::int32_t>(params.size())),
            frames * 4);
        return output;
    };
    const auto gainOnly = run(gainStage(6.0f));
    ASSERT_NE(gainOnly, input);

    // 65 declared stages: the chain stays empty and the input is copied.
    std::vector<float> tooMany { 65 };
    for (int i = 0; i < 65; ++i)
        tooMany.insert(tooMany.end(), { 7, 1, 0, 6 });
    EXPECT_EQ(run(tooMany), input);
    EXPECT_EQ(run({ 0 }), input);
    EXPECT_EQ(run({ -3, 7, 1, 0, 6 }), input);
    // Cut short inside the second stage's pairs: the first stage alone is built.
    EXPECT_EQ(run({ 2, 7, 1, 0, 6, 7, 2, 0, 6 }), gainOnly);
    // An unknown kind is a pass-through that keeps its place.
    EXPECT_EQ(run({ 2, 11, 1, 0, 99, 7, 1, 0, 6 }), gainOnly);
    // Junk values fall back to the defaults (an echo of 500 ms: silent for the first block).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(run({ 1, 6, 2, 0, nan, 1, inf }), run({ 1, 6, 0 }));
    EXPECT_EQ(run({ nan, 7, 1, 0, 6 }), input);

    kx::VoiceFxEngine engine;
    std::vector<std::int16_t> out(input.size());
    EXPECT_EQ(engine.process(nullptr, out.data(), frames, kRate, 2, kRobot.data(), 11), -1);
    EXPECT_EQ(engine.process(input.data(), out.data(), 0, kRate, 2, kRobot.data(), 11), -1);
    EXPECT_EQ(engine.process(input.data(), out.data(), frames, kRate, 0, kRobot.data(), 11), -1);
}

TEST(VoiceFxEngineTest, MonoCallFeedsTheLeftSampleToBothPaths)
{
    const int frames = 2400;
    const auto mono = noise(frames, 1, 7000);
    std::vector<std::int16_t> stereo(static_cast<std::size_t>(frames * 2));
    for (int n = 0; n < frames; ++n)
        stereo[static_cast<std::size_t>(2 * n)] = stereo[static_cast<std::size_t>(2 * n + 1)]
            = mono[static_cast<std::size_t>(n)];
    kx::VoiceFxEngine monoEngine, stereoEngine;
    std::vector<std::int16_t> monoOut(mono.size() + 1, 12345), stereoOut(stereo.size());
    monoEngine.process(mono.data(), monoOut.data(), frames, kRate, 1, kRobot.data(), 11);
    stereoEngine.process(stereo.data(), stereoOut.data(), frames, kRate, 2, kRobot.data(), 11);
    for (int n = 0; n < frames; ++n)
        ASSERT_EQ(monoOut[static_cast<std::size_t>(n)], stereoOut[static_cast<std::size_t>(2 * n)]) << n;
    EXPECT_EQ(monoOut.back(), 12345); // one sample per frame written
}

TEST(VoiceFxEngineTest, ResetReturnsStagesToSilence)
{
    kx::VoiceFxEngine engine;
    const int frames = 960;
    const auto input = noise(frames, 2, 9000);
    std::vector<std::int16_t> first(input.size()), second(input.size()), afterReset(input.size());
    engine.process(input.data(), first.data(), frames, kRate, 2, kRobot.data(), 11);
    engine.process(input.data(), second.data(), frames, kRate, 2, kRobot.data(), 11);
    EXPECT_NE(first, second); // the echo tail carries over
    engine.reset();
    engine.process(input.data(), afterReset.data(), frames, kRate, 2, kRobot.data(), 11);
    EXPECT_EQ(first, afterReset);
}

// A constant signal through +6 dB: wet is louder, so the loudness match stays at 1 and every output
// frame shows the dry-to-wet fade directly.
void expectFade(kx::VoiceFxProcessor& processor, int fadeFrames, int blockFrames)
{
    const std::int16_t x = 1000;
    const std::int16_t wet = gained(x, 6.0f);
    int frame = 0;
    while (frame < fadeFrames + blockFrames) {
        std::vector<std::int16_t> block(static_cast<std::size_t>(blockFrames * 2), x);
        processor.process(block.data(), blockFrames, kRate, 2);
        for (int j = 0; j < blockFrames; ++j, ++frame) {
            const double a = frame < fadeFrames ? static_cast<double>(frame + 1) / fadeFrames : 1.0;
            const std::int16_t expected = roundS16(x * (1.0 - a) + wet * a);
            ASSERT_EQ(block[static_cast<std::size_t>(2 * j)], expected) << "frame " << frame;
            ASSERT_EQ(block[static_cast<std::size_t>(2 * j + 1)], expected) << "frame " << frame;
        }
    }
}

TEST(VoiceFxProcessorTest, FadeLastsFiveMillisecondsOrThreeHundredFiftyWithAPitchStage)
{
    kx::VoiceFxProcessor plain(1, gainStage(6.0f), kRate, 2);
    expectFade(plain, 240, 100);

    // The pitch stage is found by scanning stage headers: here it is declared but not built (the
    // count says one stage), so the output is the gain alone and the fade is the long one.
    kx::VoiceFxProcessor pitched(2, { 1, 7, 1, 0, 6, 13, 1, 0, 2.0f }, kRate, 2);
    expectFade(pitched, 16800, 1024);

    // Reset restarts the fade.
    plain.reset();
    expectFade(plain, 240, 64);

    kx::VoiceFxProcessor tiny(3, gainStage(6.0f), 100, 2); // 5 ms at 100 Hz is 0 frames: at least 1
    std::vector<std::int16_t> block(4, 1000);
    tiny.process(block.data(), 2, 100, 2);
    EXPECT_EQ(block[0], gained(1000, 6.0f));
}

TEST(VoiceFxProcessorTest, LoudnessMatchRampsUpForQuietWetAndBackForQuietBlocks)
{
    kx::VoiceFxProcessor processor(4, gainStage(-12.0f), kRate, 2);
    const int frames = 480;
    const std::int16_t loud = 8000;
    const std::int16_t quiet = 10;
    const std::int16_t wetLoud = gained(loud, -12.0f);
    const std::int16_t wetQuiet = gained(quiet, -12.0f);
    const double target = std::min(4.0, static_cast<double>(loud) / wetLoud);

    // Block 1 ends the 240-frame fade; block 2 ramps the gain from 1 to the target.
    std::vector<std::int16_t> block(static_cast<std::size_t>(frames * 2), loud);
    processor.process(block.data(), frames, kRate, 2);
    block.assign(block.size(), loud);
    processor.process(block.data(), frames, kRate, 2);
    // Block 1's ramp already reached the target: block 2 is at the target throughout (wet raised ~4x).
    const double stored = static_cast<float>(target); // the gain carried between blocks
    for (int i = 0; i < frames; ++i) {
        const double g = stored + (i + 1) * (target - stored) / frames;
        ASSERT_EQ(block[static_cast<std::size_t>(2 * i)], roundS16(wetLoud * g)) << i;
    }
    EXPECT_GT(block[0], 3 * wetLoud);

    // A quiet block (dry RMS below 32): the gain ramps back to 1 across the block.
    block.assign(block.size(), quiet);
    processor.process(block.data(), frames, kRate, 2);
    const double prev = stored;
    for (int i = 0; i < frames; ++i) {
        const double g = prev + (i + 1) * (1.0 - prev) / frames;
        ASSERT_EQ(block[static_cast<std::size_t>(2 * i)], roundS16(wetQuiet * g)) << i;
    }
    EXPECT_EQ(block.back(), wetQuiet);
}

TEST(VoiceFxProcessorTest, EmptyVectorAndBadArgumentsLeaveSamplesUnchanged)
{
    kx::VoiceFxProcessor empty(5, {}, kRate, 2);
    auto samples = noise(128, 2, 5000);
    const auto original = samples;
    empty.process(samples.data(), 128, kRate, 2);
    EXPECT_EQ(samples, original);

    kx::VoiceFxProcessor robot(6, kRobot, kRate, 2);
    robot.process(samples.data(), 0, kRate, 2);
    robot.process(samples.data(), 128, kRate, 0);
    robot.process(nullptr, 128, kRate, 2);
    EXPECT_EQ(samples, original);
    EXPECT_EQ(robot.itemId(), 6);
    EXPECT_EQ(robot.lastSourceUs, -1);
}

} // namespace
