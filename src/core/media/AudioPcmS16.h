#pragma once

#include <cstdint>
#include <vector>

namespace kx {

class AudioTimeStretcher;

// A chunk of interleaved signed 16-bit PCM.
struct AudioPcmS16 {
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::int64_t startUs = 0; // the requested start time of the chunk
    std::vector<std::int16_t> samples; // channels * frames, interleaved by channel

    // A block can be mixed: a rate, at least one channel and some samples.
    bool isValid() const { return sampleRate >= 1 && channels >= 1 && !samples.empty(); }
    // Whole frames held (0 without channels).
    std::int32_t frames() const
    {
        return channels >= 1 ? static_cast<std::int32_t>(samples.size() / static_cast<std::size_t>(channels)) : 0;
    }

    // The operations below are the audio engine's (src/core/audio).

    // Nearest-neighbour length change to `target` frames; rate, channels and start stay.
    void resampleNearest(std::int32_t target);
    // Pitch-preserving length change to `target` frames through `stretcher`, which keeps its
    // state between calls (one stretcher per source); rate, channels and start stay.
    void timeStretch(std::int32_t target, AudioTimeStretcher& stretcher);
    // Raised-cosine declick at the layer's edges: frame k of the block is frame firstFrame + k of
    // a layer of layerFrames frames whose first startFade and last endFade frames are shaped.
    void applyEdgeFades(std::int32_t firstFrame, std::int32_t layerFrames, std::int32_t startFade, std::int32_t endFade,
        std::int32_t channelStride);
};

} // namespace kx
