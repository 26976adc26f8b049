#pragma once
// The voice-effect stages that are not plain building blocks: a one-pole filter, an echo, a chorus and
// a small reverb (eight damped combs into four allpasses, with an early and a late pre-delay). Each
// object processes one channel; not thread-safe (the engine's mutex guards them).

#include "core/audio/voicefx/dsp/DelayLine.h"

#include <array>

namespace kx {

// One-pole filter in the trapezoidal form. mode 0: low-pass, 1: high-pass, anything else outputs 0.
struct VoiceFxOnePole {
    float g = 0.0f;
    float inv = 1.0f;
    float state = 0.0f;
    int mode = 0;

    // g = tan(pi * min(cutoff / sampleRate, 0.497)); the state is kept.
    void setCutoff(float cutoffHz, float sampleRate);
    // Sets g directly (inv follows).
    void setG(float newG);
    float process(float x);
};

struct VoiceFxEcho {
    dsp::DelayLine<float, 96000> line;
    float sampleRate = 44100.0f;
    float dry = 1.0f;
    float wet = 1.0f;
    float feedback = 0.0f;
    float delaySamples = 1.0f;

    void clear();
    float process(float x);
};

struct VoiceFxChorus {
    dsp::DelayLine<float, 12000> line;
    float sampleRate = 44100.0f;
    float baseDelaySamples = 1.0f;
    float depthSamples = 0.0f;
    float rateHz = 0.0f;
    float feedback = 0.0f;
    float phase = 0.0f;

    void clear();
    void setup(float sr, float baseMs, float depthMs, float rate, float feedbackAmount, float startPhase);
    float process(float x);
};

// Reverb settings as a unit's values give them (defaults in brackets in the header's users).
struct VoiceFxReverbSettings {
    float decayMs = 1500.0f;
    float earlyMs = 7.0f;
    float lateMs = 11.0f;
    float referenceHz = 5000.0f;
    float hfRatio = 0.5f;
    float diffusion = 100.0f;
    float density = 100.0f;
    float shelfHz = 250.0f;
    float shelfDb = 0.0f;
    float highCutHz = 20000.0f;
    float mix = 100.0f;
    float wetDb = -6.0f;
};

struct VoiceFxReverb {
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;
    static constexpr std::size_t kLine = 48000;

    struct Comb {
        dsp::DelayLine<float, kLine> line;
        VoiceFxOnePole damping;
        float sampleRate = 44100.0f;
        float feedback = 0.0f;
    };
    struct Allpass {
        dsp::DelayLine<float, kLine> line;
        float sampleRate = 44100.0f;
        float coefficient = 0.0f;
    };

    std::array<Comb, kCombs> combs;
    std::array<Allpass, kAllpasses> allpasses;
    dsp::DelayLine<float, kLine> early;
    dsp::DelayLine<float, kLine> late;
    VoiceFxOnePole highCut;
    VoiceFxOnePole lowShelf;
    float sampleRate = 44100.0f;
    float earlyMix = 0.0f;
    float lateMix = 1.0f;
    float wetGain = 1.0f;
    float shelfGain = 1.0f;

    void clear();
    void setup(float sr, const VoiceFxReverbSettings& settings);
    float process(float x);
};

} // namespace kx
