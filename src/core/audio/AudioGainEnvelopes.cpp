#include "core/audio/AudioGainEnvelopes.h"

#include "core/media/AudioPcmS16.h"
#include "project/composition/CompositionFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {
namespace {

std::int16_t scaleSample(std::int16_t s, double g)
{
    return static_cast<std::int16_t>(std::clamp<long>(std::lround(s * g), -32768, 32767));
}

} // namespace

float fadeEaseCurve(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    float p = x;
    for (int i = 0; i < 8; ++i) {
        const float X = ((0.3f - 0.2f * p) * p + 0.9f) * p;
        const float dX = (0.6f - 0.6f * p) * p + 0.9f;
        if (std::fabs(X - x) < 1e-5f || std::fabs(dX) < 1e-6f)
            break;
        p = p - (X - x) / dX;
    }
    p = std::clamp(p, 0.0f, 1.0f);
    return p * p * (3.0f - 2.0f * p);
}

float fadeEnvelopeGain(
    std::int64_t t, std::int64_t startUs, std::int64_t endUs, std::int64_t fadeInUs, std::int64_t fadeOutUs)
{
    if (t < startUs || t >= endUs)
        return 0.0f;
    float in = 1.0f;
    if (fadeInUs > kMinAudibleFadeUs && t - startUs < fadeInUs)
        in = fadeEaseCurve(static_cast<float>(t - startUs) / static_cast<float>(fadeInUs));
    float out = 1.0f;
    if (fadeOutUs > kMinAudibleFadeUs && endUs - t <= fadeOutUs)
        out = fadeEaseCurve(static_cast<float>(endUs - t) / static_cast<float>(fadeOutUs));
    return std::min(in, out);
}

float transitionAudioGain(const TransitionWindow* w, std::int64_t t, const std::string& id)
{
    if (w == nullptr || !w->active || w->type == 1000 || id.empty() || t < w->startUs || t >= w->endUs)
        return 1.0f;
    constexpr double pi = std::numbers::pi;
    const double d = static_cast<double>(t - w->startUs);
    const double span = static_cast<double>(w->endUs - w->startUs);
    if (w->mode == 1)
        return id == w->incomingUuid ? static_cast<float>((1.0 - std::cos(pi * d / span)) / 2.0) : 1.0f;
    if (w->mode == 2)
        return id == w->outgoingUuid ? static_cast<float>((1.0 + std::cos(pi * d / span)) / 2.0) : 1.0f;
    // A dip through silence, unless the cut continues one source.
    const CompositionLayer& out = w->outgoing;
    const CompositionLayer& in = w->incoming;
    if (!out.sourcePath.empty() && out.sourcePath == in.sourcePath) {
        const std::int64_t gap = in.sourceInUs - out.sourceOutUs;
        if (gap >= 0 && gap <= 50000)
            return 1.0f;
    }
    const std::int64_t half = (w->endUs - w->startUs) / 2;
    if (half <= 0)
        return 1.0f;
    const double h = static_cast<double>(half);
    if (id == w->outgoingUuid && t < w->startUs + half)
        return static_cast<float>((1.0 + std::cos(pi * d / h)) / 2.0);
    if (id == w->incomingUuid && t >= w->startUs + half)
        return static_cast<float>((1.0 - std::cos(pi * (d - h) / h)) / 2.0);
    return 1.0f;
}

double edgeDeclickGain(std::int64_t i, std::int64_t r, std::int32_t startFade, std::int32_t endFade)
{
    constexpr double pi = std::numbers::pi;
    double g = 1.0;
    if (startFade > 0 && i < startFade)
        g = (1.0 - std::cos(pi * (static_cast<double>(i) + 0.5) / startFade)) / 2.0;
    if (endFade > 0 && r >= 0 && r < endFade)
        g *= (1.0 - std::cos(pi * (static_cast<double>(r) + 0.5) / endFade)) / 2.0;
    return g;
}

void AudioPcmS16::applyEdgeFades(std::int32_t firstFrame, std::int32_t layerFrames, std::int32_t startFade,
    std::int32_t endFade, std::int32_t channelStride)
{
    if (startFade <= 0 && endFade <= 0)
        return;
    if (channels <= 0 || channelStride <= 0)
        return;
    const auto n = static_cast<std::int64_t>(samples.size()) / channelStride;
    if (n <= 0)
        return;
    const std::int64_t first = firstFrame;
    const std::int64_t layer = layerFrames;
    if (first >= startFade && layer - endFade >= n + first)
        return; // touches no edge
    for (std::int64_t k = 0; k < n; ++k) {
        const std::int64_t i = first + k;
        const double g = edgeDeclickGain(i, layer - 1 - i, startFade, endFade);
        if (g >= 1.0)
            continue;
        std::int16_t* frame = samples.data() + k * channelStride;
        for (std::int32_t c = 0; c < channelStride; ++c)
            frame[c] = scaleSample(frame[c], g);
    }
}

std::int32_t applyResumeRamp(
    std::int16_t* samples, std::int32_t frames, std::int32_t channels, std::int32_t& total, std::int32_t& remaining)
{
    if (samples == nullptr || total <= 0 || remaining <= 0 || frames <= 0 || channels <= 0)
        return 0;
    constexpr double pi = std::numbers::pi;
    const std::int32_t n = std::min(frames, remaining);
    const std::int32_t done = total - remaining;
    for (std::int32_t k = 0; k < n; ++k) {
        const double g = (1.0 - std::cos(pi * static_cast<double>(done + k) / total)) / 2.0;
        std::int16_t* frame = samples + static_cast<std::ptrdiff_t>(k) * channels;
        for (std::int32_t c = 0; c < channels; ++c)
            frame[c] = scaleSample(frame[c], g);
    }
    remaining -= n;
    if (remaining <= 0) {
        remaining = 0;
        total = 0;
    }
    return n;
}

void applyPauseFadeOut(std::int16_t* samples, std::int32_t frames, std::int32_t channels, std::int32_t fadeFrames)
{
    if (samples == nullptr || frames <= 0 || channels <= 0)
        return;
    constexpr double pi = std::numbers::pi;
    for (std::int32_t k = 0; k < frames; ++k) {
        const double g = k < fadeFrames ? (1.0 + std::cos(pi * (k + 0.5) / fadeFrames)) / 2.0 : 0.0;
        std::int16_t* frame = samples + static_cast<std::ptrdiff_t>(k) * channels;
        for (std::int32_t c = 0; c < channels; ++c)
            frame[c] = scaleSample(frame[c], g);
    }
}

std::int32_t pauseResumeFadeFrames(std::int32_t sampleRate)
{
    return static_cast<std::int32_t>(std::lround(sampleRate * 0.008));
}

} // namespace kx
