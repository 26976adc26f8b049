#pragma once
// Small audio building blocks used by the voice-effect stages: a state-variable filter, a flanger,
// an overdrive, a tremolo and a granular pitch shifter. Each block processes one channel, one float
// sample at a time, and allocates nothing after construction. Not thread-safe: one owner at a time.

#include "core/audio/voicefx/dsp/DelayLine.h"

#include <cstddef>

namespace kx::dsp {

// Two-pole state-variable filter (trapezoidal integration) with low, high, band and notch outputs.
// 12 dB/octave slopes; the resonance 0..1 raises the peak at the cut-off (0 gives a Q of 0.5).
class Svf {
public:
    void Init(float sampleRate);
    // Cut-off in Hz, clamped to [10 Hz, 0.45 x sample rate].
    void SetFreq(float hz);
    // Resonance 0..1.
    void SetRes(float res);
    void SetDrive(float) { }
    void Process(float in);

    float Low() const { return low_; }
    float High() const { return high_; }
    float Band() const { return band_; }
    float Notch() const { return low_ + high_; }

private:
    void update();

    float sr_ = 48000.0f;
    float freq_ = 1000.0f;
    float res_ = 0.0f;
    float g_ = 0.0f, k_ = 2.0f, a1_ = 0.0f, a2_ = 0.0f, a3_ = 0.0f;
    float ic1_ = 0.0f, ic2_ = 0.0f;
    float low_ = 0.0f, high_ = 0.0f, band_ = 0.0f;
};

// Flanger: the input plus a copy delayed by a triangle-modulated short delay (with feedback),
// averaged: Process returns (x + delayed) / 2.
class Flanger {
public:
    void Init(float sampleRate);
    void SetFeedback(float feedback); // 0..1
    void SetLfoDepth(float depth); // 0..1, share of the base delay swept
    void SetLfoFreq(float hz);
    void SetDelay(float delay); // 0..1 of the longest base delay
    void SetDelayMs(float ms);
    float Process(float in);

private:
    static constexpr std::size_t kMaxDelay = 960; // 20 ms at 48 kHz
    float processLfo();

    float sr_ = 48000.0f;
    float feedback_ = 0.2f;
    float delay_ = 1.0f; // base delay in samples
    float lfoAmp_ = 0.0f;
    float lfoDepth_ = 0.9f;
    float lfoPhase_ = 0.0f;
    float lfoStep_ = 0.0f;
    DelayLine<float, kMaxDelay> line_;
};

// Soft-clipping overdrive: a drive-dependent pre-gain into a smooth saturator, then a make-up gain so
// that full-scale input stays near full scale. Monotonic in the input, bounded by about 1.
class Overdrive {
public:
    void Init();
    void SetDrive(float drive); // 0..1
    float Process(float in) const;

private:
    float pre_ = 1.0f;
    float post_ = 1.0f;
};

// Tremolo: amplitude modulation by a sine; the gain swings between 1 - depth and 1.
class Tremolo {
public:
    void Init(float sampleRate);
    void SetFreq(float hz);
    void SetDepth(float depth); // 0..1
    float Process(float in);

private:
    float sr_ = 48000.0f;
    float freq_ = 1.0f;
    float depth_ = 1.0f;
    float phase_ = 0.0f;
};

// Pitch shifter: two taps slide through a delay line at the speed that gives the transposition,
// each faded in and out by a raised-cosine window half a period apart, so their sum keeps unity gain.
class PitchShifter {
public:
    static constexpr std::size_t kMaxDelay = 16384;

    void Init(float sampleRate);
    void SetTransposition(float semitones);
    void SetDelSize(std::size_t samples); // window length, clamped to [4, kMaxDelay - 4]
    void SetFun(float amount); // random modulation of the window speed (0 = off)
    float Process(float in);

private:
    float sr_ = 48000.0f;
    float ratio_ = 1.0f;
    float size_ = 1024.0f;
    float fun_ = 0.0f;
    float phase_ = 0.0f;
    unsigned rng_ = 22222u;
    DelayLine<float, kMaxDelay> line_;
};

} // namespace kx::dsp
