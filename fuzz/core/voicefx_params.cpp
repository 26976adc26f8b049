// Voice-effect parameter vectors from arbitrary bytes (read as floats, so NaN, infinities and huge
// counts all occur): building the chain and processing a block must stay defined and in range.
#include "core/audio/voicefx/VoiceFxProcessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // At most 32 numbers: enough for every stage kind, few enough that reverb-heavy vectors stay small.
    const std::size_t count = std::min<std::size_t>(size / 4, 32);
    std::vector<float> params(count);
    if (count > 0)
        std::memcpy(params.data(), data, count * 4);
    constexpr int kRate = 8000;
    kx::VoiceFxProcessor processor(1, params, kRate, 2);
    std::vector<std::int16_t> block(2 * 256);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::int16_t>((i * 2654435761u) >> 16);
    processor.process(block.data(), 256, kRate, 2);
    processor.reset();
    processor.process(block.data(), 128, kRate, 1);
    return 0;
}
