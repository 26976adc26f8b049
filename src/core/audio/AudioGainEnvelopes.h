#pragma once

// Gain shapes of the audio engine: the layer fade envelope (a cubic-bezier ease), the gain of a
// layer inside a transition, the declick at cuts, the fade-in after a resume and the fade-out on
// pause. All but the layer fade are raised-cosine curves.

#include <cstdint>
#include <string>

namespace kx {

struct TransitionWindow;

// Fades of this length or shorter count as no fade.
inline constexpr std::int64_t kMinAudibleFadeUs = 50000;

// Gain in [0, 1] of a layer [startUs, endUs) at t with its fade-in and fade-out lengths.
float fadeEnvelopeGain(
    std::int64_t t, std::int64_t startUs, std::int64_t endUs, std::int64_t fadeInUs, std::int64_t fadeOutUs);

// The ease with control points (0.3, 0) and (0.7, 1): 0 at 0, 1 at 1, symmetric about 0.5.
float fadeEaseCurve(float x);

// Gain in [0, 1] of the layer `layerUuid` at t inside the transition window (null: 1).
float transitionAudioGain(const TransitionWindow* window, std::int64_t t, const std::string& layerUuid);

// Declick gain of frame i of a layer with r frames left after it, start fade L and end fade M.
double edgeDeclickGain(std::int64_t i, std::int64_t r, std::int32_t startFade, std::int32_t endFade);

// Declick length in frames at a rate (2.5 ms).
inline std::int32_t declickFrames(std::int32_t sampleRate)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(sampleRate) * 2500 / 1000000);
}

// Resume fade-in: shapes up to `remaining` frames of the buffer, continuing a ramp of `total`
// frames that started at gain 0; both counters drop to 0 once the ramp is complete. Returns the
// frames shaped.
std::int32_t applyResumeRamp(
    std::int16_t* samples, std::int32_t frames, std::int32_t channels, std::int32_t& total, std::int32_t& remaining);

// Pause fade-out: the first fadeFrames frames fall from 1 to 0, the rest become silence.
void applyPauseFadeOut(std::int16_t* samples, std::int32_t frames, std::int32_t channels, std::int32_t fadeFrames);

// Length of the resume and pause fades at a rate (8 ms).
std::int32_t pauseResumeFadeFrames(std::int32_t sampleRate);

} // namespace kx
