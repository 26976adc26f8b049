#pragma once

// Fixed-point mixing of 16-bit PCM blocks into a 32-bit accumulator. Gains are Q12 (4096 = 1.0),
// ramps step in Q16; one saturation pass turns the accumulator back into 16-bit samples.

#include "core/media/AudioPcmS16.h"

#include <cstdint>
#include <vector>

namespace kx {

// Highest gain a layer is mixed with.
inline constexpr float kMaxMixGain = 8.0f;

// Adds the first min(block frames, frames) frames of `block` at a constant gain. Gains that are
// not numbers, infinite, negative or zero add nothing; above 8 they count as 8. A block whose
// channel count differs from `channels` adds nothing.
void mixAddConstantGain(
    std::int32_t* accumulator, std::int32_t frames, std::int32_t channels, const AudioPcmS16& block, float gain);

// Adds `count` frames with the gain ramping linearly from g0 (first frame) to g1 (last frame).
// Unusable gains count as 0, gains above 8 as 8.
void mixAddRampGain(
    std::int32_t* accumulator, std::int32_t count, std::int32_t channels, const AudioPcmS16& block, float g0, float g1);

// One 16-bit sample per accumulator entry, clamped to [-32768, 32767].
void saturateToS16(const std::vector<std::int32_t>& accumulator, std::vector<std::int16_t>& out);
void saturateToS16(const std::int32_t* accumulator, std::size_t count, std::int16_t* out);

} // namespace kx
