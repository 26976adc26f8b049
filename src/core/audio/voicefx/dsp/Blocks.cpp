#include "core/audio/voicefx/dsp/Blocks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx::dsp {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float safeRate(float sampleRate)
{
    return sampleRate > 0.0f ? sampleRate : 48000.0f;
}

// Smooth saturator: odd, monotonic, slope 1 at 0 and exactly +-1 beyond +-3.
float softClip(float x)
{
    if (x <= -3.0f)
        return -1.0f;
    if (x >= 3.0f)
        return 1.0f;
    return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

} // namespace

// ---- Svf -------------------------------------------------------------------------------------------

void Svf::Init(float sampleRate)
{
    sr_ = safeRate(sampleRate);
    freq_ = 1000.0f;
    res_ = 0.0f;
    ic1_ = ic2_ = 0.0f;
    low_ = high_ = band_ = 0.0f;
    update();
}

void Svf::SetFreq(float hz)
{
    freq_ = std::clamp(std::isfinite(hz) ? hz : 1000.0f, 10.0f, 0.45f * sr_);
    update();
}

void Svf::SetRes(float res)
{
    res_ = clamp01(std::isfinite(res) ? res : 0.0f);
    update();
}

void Svf::update()
{
    g_ = std::tan(kPi * freq_ / sr_);
    // Damping 2 (Q 0.5) at no resonance down to 0.02 (Q 50) at full resonance.
    k_ = std::max(0.02f, 2.0f * (1.0f - std::pow(res_, 0.25f)));
    a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
}

void Svf::Process(float in)
{
    const float v3 = in - ic2_;
    const float v1 = a1_ * ic1_ + a2_ * v3;
    const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    band_ = v1;
    low_ = v2;
    high_ = in - k_ * v1 - v2;
}

// ---- Flanger ---------------------------------------------------------------------------------------

void Flanger::Init(float sampleRate)
{
    sr_ = safeRate(sampleRate);
    line_.Init();
    lfoPhase_ = 0.0f;
    SetFeedback(0.2f);
    SetDelay(0.75f);
    SetLfoDepth(0.9f);
    SetLfoFreq(0.3f);
}

void Flanger::SetFeedback(float feedback)
{
    feedback_ = clamp01(feedback);
}

void Flanger::SetLfoDepth(float depth)
{
    lfoDepth_ = clamp01(depth);
    lfoAmp_ = lfoDepth_ * delay_;
}

void Flanger::SetLfoFreq(float hz)
{
    // The triangle runs from -1 to 1 and back: four units of phase per period.
    lfoStep_ = 4.0f * std::abs(std::isfinite(hz) ? hz : 0.0f) / sr_;
}

void Flanger::SetDelay(float delay)
{
    SetDelayMs(0.1f + clamp01(delay) * 7.9f);
}

void Flanger::SetDelayMs(float ms)
{
    ms = std::max(0.1f, std::isfinite(ms) ? ms : 0.1f);
    // Keep base + sweep inside the line.
    delay_ = std::min(ms * 0.001f * sr_, static_cast<float>(kMaxDelay - 2) * 0.5f);
    lfoAmp_ = lfoDepth_ * delay_;
}

float Flanger::processLfo()
{
    lfoPhase_ += lfoStep_;
    if (lfoPhase_ > 1.0f) {
        lfoPhase_ = 2.0f - lfoPhase_;
        lfoStep_ = -lfoStep_;
    } else if (lfoPhase_ < -1.0f) {
        lfoPhase_ = -2.0f - lfoPhase_;
        lfoStep_ = -lfoStep_;
    }
    return lfoPhase_;
}

float Flanger::Process(float in)
{
    line_.SetDelay(delay_ + lfoAmp_ * processLfo());
    const float d = line_.Read();
    line_.Write(in + d * feedback_);
    return (in + d) * 0.5f;
}

// ---- Overdrive -------------------------------------------------------------------------------------

void Overdrive::Init()
{
    SetDrive(0.5f);
}

void Overdrive::SetDrive(float drive)
{
    const float d = clamp01(std::isfinite(drive) ? drive : 0.0f);
    // Pre-gain grows from 1 (clean) to 64 (hard clipping); the make-up gain maps a full-scale
    // input back to about full scale.
    pre_ = std::pow(64.0f, d);
    post_ = 1.0f / softClip(pre_);
}

float Overdrive::Process(float in) const
{
    return softClip(pre_ * in) * post_;
}

// ---- Tremolo ---------------------------------------------------------------------------------------

void Tremolo::Init(float sampleRate)
{
    sr_ = safeRate(sampleRate);
    phase_ = 0.0f;
    freq_ = 1.0f;
    depth_ = 1.0f;
}

void Tremolo::SetFreq(float hz)
{
    freq_ = std::isfinite(hz) ? std::abs(hz) : 0.0f;
}

void Tremolo::SetDepth(float depth)
{
    depth_ = clamp01(depth);
}

float Tremolo::Process(float in)
{
    const float lfo = 0.5f + 0.5f * std::sin(kTwoPi * phase_); // 0..1
    phase_ += freq_ / sr_;
    phase_ -= std::floor(phase_);
    return in * (1.0f - depth_ * (1.0f - lfo));
}

// ---- PitchShifter ----------------------------------------------------------------------------------

void PitchShifter::Init(float sampleRate)
{
    sr_ = safeRate(sampleRate);
    line_.Init();
    ratio_ = 1.0f;
    size_ = 1024.0f;
    fun_ = 0.0f;
    phase_ = 0.0f;
    rng_ = 22222u;
}

void PitchShifter::SetTransposition(float semitones)
{
    if (!std::isfinite(semitones))
        semitones = 0.0f;
    ratio_ = std::pow(2.0f, semitones / 12.0f);
}

void PitchShifter::SetDelSize(std::size_t samples)
{
    size_ = static_cast<float>(std::clamp<std::size_t>(samples, 4, kMaxDelay - 4));
}

void PitchShifter::SetFun(float amount)
{
    fun_ = clamp01(amount);
}

float PitchShifter::Process(float in)
{
    // The tap delay changes by (1 - ratio) samples per sample, which reads the line at `ratio` speed.
    float step = (1.0f - ratio_) / size_;
    if (fun_ > 0.0f) {
        rng_ = rng_ * 1664525u + 1013904223u;
        const float noise = static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24) - 0.5f;
        step *= 1.0f + fun_ * noise;
    }
    phase_ += step;
    phase_ -= std::floor(phase_);
    float phase2 = phase_ + 0.5f;
    if (phase2 >= 1.0f)
        phase2 -= 1.0f;

    const float a = line_.Read(1.0f + phase_ * size_);
    const float b = line_.Read(1.0f + phase2 * size_);
    line_.Write(in);
    // sin^2 and cos^2 of the same angle: the two windows always sum to 1.
    const float wa = std::sin(kPi * phase_);
    const float wb = std::sin(kPi * phase2);
    return a * wa * wa + b * wb * wb;
}

} // namespace kx::dsp
