// Fade envelopes, transition gains, declicks and the resume, pause and swap ramps.
#include "AudioTestSupport.h"
#include "core/audio/AudioGainEnvelopes.h"
#include "core/audio/AudioMixer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kx {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(GainEnvelopes, FadesOfFiftyMillisecondsOrLessAreNoFade)
{
    const std::int64_t s = 1'000'000;
    const std::int64_t e = 3'000'000;
    EXPECT_FLOAT_EQ(fadeEnvelopeGain(s, s, e, 50000, 0), 1.0f);
    EXPECT_FLOAT_EQ(fadeEnvelopeGain(s, s, e, 50001, 0), 0.0f);
    EXPECT_FLOAT_EQ(fadeEnvelopeGain(s + 25000, s, e, 50001, 0), fadeEaseCurve(25000.0f / 50001.0f));
    EXPECT_FLOAT_EQ(fadeEnvelopeGain(e, s, e, 0, 0), 0.0f); // end is exclusive
    EXPECT_FLOAT_EQ(fadeEnvelopeGain(s - 1, s, e, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(fadeEnvelopeGain(e - 1, s, e, 0, 500000), fadeEaseCurve(1.0f / 500000.0f));
    // Overlapping fades take the smaller gain.
    EXPECT_FLOAT_EQ(fadeEnvelopeGain(s + 100000, s, e, 1'000'000, 2'000'000),
        std::min(fadeEaseCurve(0.1f), fadeEaseCurve(1'900'000.0f / 2'000'000.0f)));
}

TEST(GainEnvelopes, EaseCurveIsSymmetricAndSlowAtTheEnds)
{
    EXPECT_FLOAT_EQ(fadeEaseCurve(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(fadeEaseCurve(1.0f), 1.0f);
    EXPECT_NEAR(fadeEaseCurve(0.5f), 0.5f, 1e-5f);
    EXPECT_LT(fadeEaseCurve(0.25f), 0.25f);
    EXPECT_NEAR(fadeEaseCurve(0.25f) + fadeEaseCurve(0.75f), 1.0f, 1e-4f);
    float previous = 0.0f;
    for (int i = 1; i <= 100; ++i) {
        const float v = fadeEaseCurve(i / 100.0f);
        EXPECT_GE(v, previous);
        previous = v;
    }
}

TransitionWindow window(int mode)
{
    TransitionWindow w;
    w.type = 1;
    w.mode = mode;
    w.active = true;
    w.startUs = 1'000'000;
    w.endUs = 2'000'000;
    w.outgoingUuid = "out";
    w.incomingUuid = "in";
    w.outgoing.sourcePath = "/a.wav";
    w.outgoing.sourceOutUs = 5'000'000;
    w.incoming.sourcePath = "/b.wav";
    w.incoming.sourceInUs = 0;
    return w;
}

TEST(GainEnvelopes, TransitionModes)
{
    const std::int64_t quarter = 1'250'000;
    const double d = 250000.0;
    // Mode 1: only the incoming layer fades in.
    TransitionWindow w1 = window(1);
    EXPECT_FLOAT_EQ(transitionAudioGain(&w1, quarter, "in"), static_cast<float>((1 - std::cos(kPi * d / 1e6)) / 2));
    EXPECT_FLOAT_EQ(transitionAudioGain(&w1, quarter, "out"), 1.0f);
    // Mode 2: only the outgoing layer fades out.
    TransitionWindow w2 = window(2);
    EXPECT_FLOAT_EQ(transitionAudioGain(&w2, quarter, "out"), static_cast<float>((1 + std::cos(kPi * d / 1e6)) / 2));
    EXPECT_FLOAT_EQ(transitionAudioGain(&w2, quarter, "in"), 1.0f);
    // Outside the window, inactive, no transition, empty id, null: 1.
    EXPECT_FLOAT_EQ(transitionAudioGain(&w2, 2'000'000, "out"), 1.0f);
    EXPECT_FLOAT_EQ(transitionAudioGain(nullptr, quarter, "out"), 1.0f);
    EXPECT_FLOAT_EQ(transitionAudioGain(&w2, quarter, ""), 1.0f);
    w2.type = 1000;
    EXPECT_FLOAT_EQ(transitionAudioGain(&w2, quarter, "out"), 1.0f);
}

TEST(GainEnvelopes, DipReachesSilenceHalfWay)
{
    const TransitionWindow w = window(0);
    const std::int64_t half = 1'500'000;
    EXPECT_NEAR(transitionAudioGain(&w, half - 1, "out"), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(transitionAudioGain(&w, half, "out"), 1.0f); // the outgoing layer has ended its part
    EXPECT_FLOAT_EQ(transitionAudioGain(&w, half, "in"), 0.0f);
    EXPECT_FLOAT_EQ(transitionAudioGain(&w, 1'000'000, "out"), 1.0f);
    EXPECT_FLOAT_EQ(transitionAudioGain(&w, 1'250'000, "in"), 1.0f);
    EXPECT_NEAR(transitionAudioGain(&w, 1'750'000, "in"), 0.5f, 1e-6f);
}

TEST(GainEnvelopes, ContinuousCutDoesNotDipButAnOverlapDoes)
{
    struct Case {
        std::int64_t incomingIn;
        bool dips;
    };
    for (const Case& c :
        { Case { 5'000'000, false }, Case { 5'050'000, false }, Case { 5'050'001, true }, Case { 4'999'999, true } }) {
        TransitionWindow w = window(0);
        w.incoming.sourcePath = w.outgoing.sourcePath;
        w.incoming.sourceInUs = c.incomingIn;
        const float g = transitionAudioGain(&w, 1'400'000, "out");
        EXPECT_EQ(g < 1.0f, c.dips) << c.incomingIn;
    }
}

TEST(GainEnvelopes, EdgeFadesShapeBothEndsOfShortLayers)
{
    // Layer of 6 frames, start and end fades of 4: every frame is shaped by both products.
    AudioPcmS16 b = test::makeBlock(6, 1, [](int, int) { return std::int16_t { 10000 }; });
    b.applyEdgeFades(0, 6, 4, 4, 1);
    for (int i = 0; i < 6; ++i) {
        const double g = (1 - std::cos(kPi * (i + 0.5) / 4)) / 2 * (i < 4 ? 1.0 : 1.0);
        const int r = 5 - i;
        const double gStart = i < 4 ? g : 1.0;
        const double gEnd = r < 4 ? (1 - std::cos(kPi * (r + 0.5) / 4)) / 2 : 1.0;
        EXPECT_EQ(b.samples[i], std::lround(10000 * gStart * gEnd)) << i;
    }
    // A block away from both edges is untouched.
    AudioPcmS16 middle = test::makeBlock(4, 2, [](int, int) { return std::int16_t { 1234 }; });
    middle.applyEdgeFades(200, 1000, 120, 120, 2);
    EXPECT_EQ(middle.samples, std::vector<std::int16_t>(8, 1234));
    // The block's first frame index continues the layer.
    AudioPcmS16 second = test::makeBlock(4, 1, [](int, int) { return std::int16_t { 1000 }; });
    second.applyEdgeFades(118, 1000, 120, 0, 1);
    EXPECT_EQ(second.samples[0], std::lround(1000 * (1 - std::cos(kPi * 118.5 / 120)) / 2));
    EXPECT_EQ(second.samples[2], 1000);
}

TEST(GainEnvelopes, ResumeRampContinuesAcrossBuffers)
{
    std::int32_t total = 384;
    std::int32_t remaining = 384;
    std::vector<std::int16_t> a(256 * 2, 20000);
    std::vector<std::int16_t> b(256 * 2, 20000);
    EXPECT_EQ(applyResumeRamp(a.data(), 256, 2, total, remaining), 256);
    EXPECT_EQ(remaining, 128);
    EXPECT_EQ(applyResumeRamp(b.data(), 256, 2, total, remaining), 128);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(remaining, 0);
    auto expected = [](int k) { return std::lround(20000 * (1 - std::cos(kPi * k / 384.0)) / 2); };
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[2 * 100 + 1], expected(100));
    EXPECT_EQ(b[0], expected(256));
    EXPECT_EQ(b[2 * 127], expected(383));
    EXPECT_EQ(b[2 * 128], 20000);
    // Nothing armed: nothing shaped.
    EXPECT_EQ(applyResumeRamp(b.data(), 256, 2, total, remaining), 0);
}

TEST(GainEnvelopes, PauseFadeFallsToSilence)
{
    std::vector<std::int16_t> buf(1024, 16000);
    applyPauseFadeOut(buf.data(), 1024, 1, 384);
    EXPECT_EQ(buf[0], std::lround(16000 * (1 + std::cos(kPi * 0.5 / 384)) / 2));
    EXPECT_EQ(buf[383], std::lround(16000 * (1 + std::cos(kPi * 383.5 / 384)) / 2));
    for (int k = 384; k < 1024; ++k)
        ASSERT_EQ(buf[k], 0) << k;
    EXPECT_EQ(pauseResumeFadeFrames(48000), 384);
}

TEST(GainEnvelopes, SwapRampsAreArmedAndLogged)
{
    test::LogCapture logs;
    AudioMixer mixer;
    mixer.armSwapRamp(48000, 0);
    EXPECT_EQ(mixer.rampCounters().swapInTotal, 240);
    EXPECT_EQ(mixer.rampCounters().swapInRemaining, 240);
    mixer.armSwapRamp(48000, 20000);
    EXPECT_EQ(mixer.rampCounters().swapInTotal, 960);
    mixer.armSwapRamp(0, 20000);
    EXPECT_TRUE(logs.contains("AudioMixer::armSwapRamp: sampleRate=0 <= 0, no-op"));
    EXPECT_EQ(mixer.rampCounters().swapInTotal, 960);

    mixer.armSwapRampOut(48000, 0);
    EXPECT_TRUE(logs.contains("AudioMixer::armSwapRampOut: sampleRate=48000 durationUs=0 no-op"));
    EXPECT_EQ(mixer.rampCounters().swapOutTotal, 0);
    mixer.armSwapRampOut(48000, 10000);
    EXPECT_EQ(mixer.rampCounters().swapOutTotal, 480);
    EXPECT_TRUE(logs.contains("AudioMixer::armSwapRampOut: sampleRate=48000 durationUs=10000 frames=480"));
    mixer.clearSwapRampOut();
    EXPECT_TRUE(logs.contains("AudioMixer::clearSwapRampOut: disarming residual OUT ramp (total=480 remaining=480)"));
    EXPECT_EQ(mixer.rampCounters().swapOutTotal, 0);
    logs.clear();
    mixer.clearSwapRampOut();
    EXPECT_FALSE(logs.contains("clearSwapRampOut"));
}

} // namespace
} // namespace kx
