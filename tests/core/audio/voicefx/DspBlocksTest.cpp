// The in-house building blocks of the voice effects, checked by their audible properties.
#include "core/audio/voicefx/dsp/Blocks.h"
#include "core/audio/voicefx/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = std::numbers::pi;

// Steady-state amplitude of `process` driven by a unit sine at `hz` (after a settling second).
double sineGain(const std::function<float(float)>& process, double hz)
{
    const int settle = 48000;
    const int measure = 48000;
    double peak = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const float y = process(static_cast<float>(std::sin(2.0 * kPi * hz * n / kRate)));
        if (n >= settle)
            peak = std::max(peak, static_cast<double>(std::abs(y)));
    }
    return peak;
}

double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

// Average frequency from the first to the last rising zero crossing (with linear interpolation).
double measureFrequency(const std::vector<float>& y)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t n = 1; n < y.size(); ++n) {
        if (y[n - 1] < 0.0f && y[n] >= 0.0f) {
            const double t = static_cast<double>(n - 1) + y[n - 1] / (y[n - 1] - y[n]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) / ((last - first) / kRate);
}

TEST(SvfTest, LowAndHighPassFollowTheCutOffWithTwelveDbPerOctave)
{
    auto lowPass = [](double hz) {
        kx::dsp::Svf svf;
        svf.Init(kRate);
        svf.SetFreq(250.0f);
        svf.SetRes(0.1f);
        return sineGain(
            [&](float x) {
                svf.Process(x);
                return svf.Low();
            },
            hz);
    };
    auto highPass = [](double hz) {
        kx::dsp::Svf svf;
        svf.Init(kRate);
        svf.SetFreq(1000.0f);
        svf.SetRes(0.1f);
        return sineGain(
            [&](float x) {
                svf.Process(x);
                return svf.High();
            },
            hz);
    };
    // Pass bands near unity.
    EXPECT_NEAR(toDb(lowPass(20.0)), 0.0, 0.5);
    EXPECT_NEAR(toDb(highPass(15000.0)), 0.0, 1.0);
    // Stop bands fall at 12 dB per octave: one octave further down costs about 12 dB more.
    const double lp2k = toDb(lowPass(2000.0));
    const double lp4k = toDb(lowPass(4000.0));
    EXPECT_LT(lp2k, -30.0);
    EXPECT_NEAR(lp2k - lp4k, 12.0, 1.0);
    const double hp250 = toDb(highPass(250.0));
    const double hp125 = toDb(highPass(125.0));
    EXPECT_LT(hp250, -20.0);
    EXPECT_NEAR(hp250 - hp125, 12.0, 1.5);
    // At its cut-off each output has the same level (the resonance peak, 1/k).
    EXPECT_NEAR(lowPass(250.0), highPass(1000.0), 0.02);
    EXPECT_GT(lowPass(250.0), 0.9);
}

TEST(SvfTest, FrequencyIsClampedBelowNyquist)
{
    kx::dsp::Svf svf;
    svf.Init(kRate);
    svf.SetFreq(1.0e9f);
    svf.SetRes(1.0f);
    for (int n = 0; n < 48000; ++n) {
        svf.Process(static_cast<float>(std::sin(0.3 * n)));
        ASSERT_TRUE(std::isfinite(svf.Low()));
    }
}

TEST(DelayLineTest, ReadsFractionalDelaysByLinearInterpolation)
{
    struct Case {
        float delay;
        float expectedLag;
    };
    for (const Case c : { Case { 1.0f, 1.0f }, Case { 2.5f, 2.5f }, Case { 10.25f, 10.25f }, Case { 0.0f, 1.0f },
             Case { 500.0f, 63.0f } }) {
        auto line = std::make_unique<kx::dsp::DelayLine<float, 64>>();
        line->Init();
        line->SetDelay(c.delay);
        // A ramp makes the read value tell the lag directly: x[n] = n, so read = n - lag.
        for (int n = 0; n < 200; ++n) {
            const float read = line->Read();
            if (n >= 64)
                ASSERT_FLOAT_EQ(read, static_cast<float>(n) - c.expectedLag) << "delay " << c.delay << " at " << n;
            line->Write(static_cast<float>(n));
        }
    }
}

TEST(TremoloTest, GainSwingsBetweenOneMinusDepthAndOne)
{
    for (const float depth : { 0.0f, 0.25f, 0.6f, 1.0f }) {
        kx::dsp::Tremolo tremolo;
        tremolo.Init(kRate);
        tremolo.SetFreq(5.0f);
        tremolo.SetDepth(depth);
        float lo = 2.0f, hi = -2.0f;
        for (int n = 0; n < 48000; ++n) {
            const float y = tremolo.Process(1.0f);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        EXPECT_NEAR(hi, 1.0f, 1e-3f) << depth;
        EXPECT_NEAR(lo, 1.0f - depth, 1e-3f) << depth;
    }
}

TEST(OverdriveTest, IsOddMonotonicAndBounded)
{
    for (const float drive : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f }) {
        kx::dsp::Overdrive od;
        od.Init();
        od.SetDrive(drive);
        float previous = -10.0f;
        for (int i = -3000; i <= 3000; ++i) {
            const float x = static_cast<float>(i) / 1000.0f;
            const float y = od.Process(x);
            ASSERT_GE(y, previous - 1e-6f) << "drive " << drive << " x " << x;
            // Full-scale input stays within full scale; hotter input saturates at a fixed ceiling.
            ASSERT_LE(std::abs(y), std::abs(x) <= 1.0f ? 1.0001f : 1.3f) << "drive " << drive << " x " << x;
            ASSERT_FLOAT_EQ(od.Process(-x), -y);
            previous = y;
        }
        EXPECT_NEAR(od.Process(1.0f), 1.0f, 1e-4f);
    }
    // More drive means more gain for quiet input.
    kx::dsp::Overdrive soft, hard;
    soft.Init();
    soft.SetDrive(0.1f);
    hard.Init();
    hard.SetDrive(0.9f);
    EXPECT_GT(hard.Process(0.05f), soft.Process(0.05f));
}

TEST(PitchShifterTest, TransposesASineByTheRatio)
{
    struct Case {
        float semitones;
        std::size_t window;
    };
    const double input = 375.0;
    for (const Case c : { Case { 12.0f, 1024 }, Case { -5.0f, 1024 }, Case { 7.0f, 4096 }, Case { 0.0f, 1024 } }) {
        auto shifter = std::make_unique<kx::dsp::PitchShifter>();
        shifter->Init(kRate);
        shifter->SetDelSize(c.window);
        shifter->SetFun(0.0f);
        shifter->SetTransposition(c.semitones);
        std::vector<float> out;
        for (int n = 0; n < 4 * 48000; ++n) {
            const float y = shifter->Process(static_cast<float>(std::sin(2.0 * kPi * input * n / kRate)));
            if (n >= 48000)
                out.push_back(y);
        }
        const double expected = input * std::pow(2.0, c.semitones / 12.0);
        EXPECT_NEAR(measureFrequency(out), expected, expected * 0.01) << c.semitones << " st, window " << c.window;
    }
}

TEST(FlangerTest, OutputIsTheAverageOfInputAndDelayedCopy)
{
    // With the LFO stopped and no feedback the flanger is (x + x delayed) / 2.
    kx::dsp::Flanger flanger;
    flanger.Init(kRate);
    flanger.SetFeedback(0.0f);
    flanger.SetLfoDepth(0.0f);
    flanger.SetLfoFreq(0.0f);
    flanger.SetDelayMs(1.0f); // 48 samples
    std::vector<float> x(2000);
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float>(std::sin(0.01 * static_cast<double>(n * n % 977)));
    for (std::size_t n = 0; n < x.size(); ++n) {
        const float y = flanger.Process(x[n]);
        const float delayed = n >= 48 ? x[n - 48] : 0.0f;
        ASSERT_NEAR(y, (x[n] + delayed) * 0.5f, 1e-4f) << n;
    }
}

} // namespace
