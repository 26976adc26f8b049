#include "core/audio/voicefx/VoiceFxStages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float msToSamples(float ms, float sr, float maxSamples)
{
    return std::clamp(ms * 0.001f * sr, 1.0f, maxSamples);
}

} // namespace

void VoiceFxOnePole::setCutoff(float cutoffHz, float sampleRate)
{
    setG(std::tan(kPi * std::min(cutoffHz / sampleRate, 0.497f)));
}

void VoiceFxOnePole::setG(float newG)
{
    g = newG;
    inv = 1.0f / (1.0f + g);
}

float VoiceFxOnePole::process(float x)
{
    const float lp = (g * x + state) * inv;
    state = (x - lp) * g + lp;
    if (mode == 0)
        return lp;
    if (mode == 1)
        return x - lp;
    return 0.0f;
}

// ---- Echo ------------------------------------------------------------------------------------------

void VoiceFxEcho::clear()
{
    line.Init();
}

float VoiceFxEcho::process(float x)
{
    const float d = line.Read();
    line.Write(x + d * feedback);
    return x * dry + d * wet;
}

// ---- Chorus ----------------------------------------------------------------------------------------

void VoiceFxChorus::clear()
{
    line.Init();
}

void VoiceFxChorus::setup(float sr, float baseMs, float depthMs, float rate, float feedbackAmount, float startPhase)
{
    sampleRate = sr;
    rateHz = rate;
    baseDelaySamples = msToSamples(baseMs, sr, 11999.0f);
    depthSamples = depthMs * 0.001f * sr;
    feedback = clamp01(feedbackAmount);
    if (baseDelaySamples + depthSamples > 11999.0f)
        depthSamples = 11999.0f - baseDelaySamples;
    if (depthSamples < 0.0f)
        depthSamples = 0.0f;
    phase = startPhase - std::floor(startPhase);
}

float VoiceFxChorus::process(float x)
{
    const float s = std::sin(2.0f * kPi * phase);
    phase += rateHz / sampleRate;
    if (phase >= 1.0f)
        phase -= 1.0f;
    line.SetDelay(std::clamp(s * depthSamples + baseDelaySamples, 1.0f, 11999.0f));
    const float d = line.Read();
    line.Write(x + d * feedback);
    return d;
}

// ---- Reverb ----------------------------------------------------------------------------------------

void VoiceFxReverb::clear()
{
    for (auto& comb : combs) {
        comb.line.Init();
        comb.damping.state = 0.0f;
        comb.damping.mode = 0;
        comb.damping.setCutoff(8000.0f, comb.sampleRate > 0.0f ? comb.sampleRate : 44100.0f);
    }
    for (auto& allpass : allpasses)
        allpass.line.Init();
    early.Init();
    late.Init();
    highCut.state = 0.0f;
    lowShelf.state = 0.0f;
}

void VoiceFxReverb::setup(float sr, const VoiceFxReverbSettings& s)
{
    static constexpr std::array<float, kCombs> kCombMs { 25.3f, 26.9f, 29.7f, 33.1f, 37.1f, 41.1f, 43.7f, 47.3f };
    static constexpr std::array<float, kAllpasses> kAllpassMs { 9.7f, 5.0f, 3.3f, 1.7f };
    constexpr float kMaxDelay = static_cast<float>(kLine - 1);

    sampleRate = sr;
    const float decaySeconds = std::clamp(s.decayMs, 100.0f, 20000.0f) / 1000.0f;
    const float size = 0.7f + 0.6f * clamp01(s.density / 100.0f);
    const float fd = std::min(
        0.45f * sr, std::min(0.45f * sr, std::max(20.0f, s.referenceHz)) * std::clamp(s.hfRatio, 0.1f, 2.0f));
    const float dampingG = std::tan(kPi * std::min(std::clamp(fd / sr, 0.0005f, 0.499f), 0.497f));

    for (int i = 0; i < kCombs; ++i) {
        auto& comb = combs[static_cast<std::size_t>(i)];
        const float length = size * kCombMs[static_cast<std::size_t>(i)] / 1000.0f;
        comb.sampleRate = sr;
        comb.feedback = clamp01(std::pow(10.0f, -3.0f * length / decaySeconds));
        comb.line.SetDelay(std::clamp(length * sr, 1.0f, kMaxDelay));
        comb.damping.mode = 0;
        comb.damping.setG(dampingG);
    }
    const float coefficient = 0.3f + 0.6f * clamp01(s.diffusion / 100.0f);
    for (int i = 0; i < kAllpasses; ++i) {
        auto& allpass = allpasses[static_cast<std::size_t>(i)];
        allpass.sampleRate = sr;
        allpass.coefficient = coefficient;
        allpass.line.SetDelay(msToSamples(size * kAllpassMs[static_cast<std::size_t>(i)], sr, kMaxDelay));
    }
    early.SetDelay(msToSamples(s.earlyMs, sr, kMaxDelay));
    late.SetDelay(msToSamples(s.lateMs, sr, kMaxDelay));

    lateMix = clamp01(s.mix / 100.0f);
    earlyMix = 1.0f - lateMix;
    wetGain = std::pow(10.0f, s.wetDb / 20.0f);
    shelfGain = std::pow(10.0f, s.shelfDb / 20.0f);
    lowShelf.mode = 0;
    lowShelf.setCutoff(std::min(0.45f * sr, std::max(20.0f, s.shelfHz)), sr);
    highCut.mode = 0;
    highCut.setCutoff(std::min(0.45f * sr, std::max(20.0f, s.highCutHz)), sr);
}

float VoiceFxReverb::process(float x)
{
    const float e = early.Read();
    early.Write(x);
    const float l = late.Read();
    late.Write(x);

    float sum = 0.0f;
    for (auto& comb : combs) {
        const float y = comb.line.Read();
        comb.line.Write(l + comb.damping.process(y) * comb.feedback);
        sum += y;
    }
    float v = sum * 0.25f;
    for (auto& allpass : allpasses) {
        const float r = allpass.line.Read();
        const float u = v + allpass.coefficient * r;
        allpass.line.Write(u);
        v = r - allpass.coefficient * u;
    }
    float w = (v * lateMix + e * earlyMix) * wetGain;
    const float s = lowShelf.process(w);
    w = s * shelfGain + (w - s);
    return x + highCut.process(w);
}

} // namespace kx
