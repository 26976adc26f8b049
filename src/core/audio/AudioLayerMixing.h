#pragma once

// Which layers of a render window sound and how one layer is mixed; shared by the mixer's render
// and its reader prefetch.

#include "core/audio/AudioMixTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

class VoiceFxCache;

namespace core::audio::denoise {
class AudioDenoiseCache;
}

// Layers mixed at speeds above this are silent.
inline constexpr double kMaxAudibleSpeed = 10.0;

// The layer to mix in place of `layer` when it carries replacement audio (a voice change): its
// source becomes the replacement file with the replacement's window and direction. Empty when the
// layer has none.
std::optional<CompositionLayer> substituteReplacementAudio(const CompositionLayer& layer);

// Whether the layer sounds in the window [windowStartUs, windowEndUs): an audible kind (video or
// audio) with a source, not muted, at most 10x speed, overlapping the window.
bool layerSoundsInWindow(const CompositionLayer& layer, std::int64_t windowStartUs, std::int64_t windowEndUs);

// "path|sourceUs", the key reads and decoder instances are shared under.
std::string audioSourceKey(const std::string& path, std::int64_t sourceUs);

// Everything tryDeliverDenoised needs about one layer in one window.
struct LayerMixContext {
    std::int32_t count = 0; // frames to deliver
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::int64_t sourceUs = 0;
    double speed = 1.0;
    float g0 = 1.0f;
    float g1 = 1.0f;
    bool ramps = false;
    std::int32_t firstFrame = 0; // frame index of the window's first frame within the layer
    std::int32_t layerFrames = 0;
    std::int32_t startDeclick = 0;
    std::int32_t endDeclick = 0;
};

// Mixes the layer from the noise-removal cache into destination (count x channels entries) and
// returns true; false (nothing mixed) when the layer has no noise removal, there is no cache or the
// cache has nothing for the request, so the raw path mixes it instead.
bool tryDeliverDenoised(const CompositionLayer& layer, const LayerMixContext& ctx, std::int32_t* destination,
    const core::audio::denoise::AudioDenoiseCache* denoiseCache, AudioStretcherMap* stretchers,
    VoiceFxCache* voiceFxCache);

// Brings the block to `target` frames: through the path's stretcher when a map is given (created
// on first use), else by nearest-neighbour resampling.
void fitBlockLength(AudioPcmS16& block, std::int32_t target, const std::string& path, AudioStretcherMap* stretchers);

} // namespace kx
