#include "core/audio/AudioMixPrimitives.h"

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

float sanitizeRampGain(float g)
{
    if (!std::isfinite(g) || g < 0.0f)
        return 0.0f;
    return std::min(g, kMaxMixGain);
}

} // namespace

void mixAddConstantGain(
    std::int32_t* accumulator, std::int32_t frames, std::int32_t channels, const AudioPcmS16& block, float gain)
{
    if (accumulator == nullptr || !std::isfinite(gain) || gain <= 0.0f)
        return;
    if (gain > kMaxMixGain)
        gain = kMaxMixGain;
    if (channels < 1 || block.channels != channels)
        return;
    const std::int32_t q = static_cast<std::int32_t>(gain * 4096.0f + 0.5f);
    const std::int32_t n = std::min(block.frames(), frames);
    if (n <= 0)
        return;
    const std::int16_t* src = block.samples.data();
    const std::size_t total = static_cast<std::size_t>(n) * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < total; ++i)
        accumulator[i] += (q * static_cast<std::int32_t>(src[i])) >> 12;
}

void mixAddRampGain(
    std::int32_t* accumulator, std::int32_t count, std::int32_t channels, const AudioPcmS16& block, float g0, float g1)
{
    if (accumulator == nullptr)
        return;
    g0 = sanitizeRampGain(g0);
    g1 = sanitizeRampGain(g1);
    if (g0 == 0.0f && g1 == 0.0f)
        return;
    if (channels < 1 || block.channels != channels)
        return;
    count = std::min(count, block.frames());
    if (count <= 0)
        return;
    const float q0 = g0 * 4096.0f + 0.5f;
    const std::int64_t q1 = static_cast<std::int64_t>(g1 * 4096.0f + 0.5f);
    const std::int64_t step
        = count < 2 ? 0 : ((q1 - static_cast<std::int64_t>(static_cast<std::int32_t>(q0))) * 65536) / (count - 1);
    std::int64_t position = static_cast<std::int64_t>(static_cast<std::int32_t>(q0)) << 16;
    const std::int16_t* src = block.samples.data();
    for (std::int32_t f = 0; f < count; ++f) {
        const std::int32_t q = static_cast<std::int32_t>(position >> 16);
        const std::size_t base = static_cast<std::size_t>(f) * static_cast<std::size_t>(channels);
        for (std::int32_t c = 0; c < channels; ++c)
            accumulator[base + c] += (q * static_cast<std::int32_t>(src[base + c])) >> 12;
        position += step;
    }
}

void saturateToS16(const std::int32_t* accumulator, std::size_t count, std::int16_t* out)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(accumulator[i], -32768, 32767));
}

void saturateToS16(const std::vector<std::int32_t>& accumulator, std::vector<std::int16_t>& out)
{
    out.resize(accumulator.size());
    saturateToS16(accumulator.data(), accumulator.size(), out.data());
}

void AudioPcmS16::resampleNearest(std::int32_t target)
{
    if (channels < 1)
        return;
    const std::int32_t b = frames();
    if (b < 1 || target < 1 || target == b)
        return;
    std::vector<std::int16_t> out(static_cast<std::size_t>(target) * static_cast<std::size_t>(channels));
    for (std::int32_t i = 0; i < target; ++i) {
        const auto src = std::min(static_cast<std::int32_t>(static_cast<double>(i) * b / target), b - 1);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(src) * channels, channels,
            out.begin() + static_cast<std::ptrdiff_t>(i) * channels);
    }
    samples = std::move(out);
}

} // namespace kx
