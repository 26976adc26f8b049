#pragma once

#include <cstdint>
#include <vector>

namespace kx {

// A chunk of interleaved signed 16-bit PCM.
struct AudioPcmS16 {
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::int64_t startUs = 0; // the requested start time of the chunk
    std::vector<std::int16_t> samples; // channels * frames, interleaved by channel
};

} // namespace kx
