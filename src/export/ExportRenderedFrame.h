#pragma once

// One rendered frame of a render-only export run with its block of mixed audio, handed to the
// configuration's frame sink in frame order.

#include <cstdint>
#include <vector>

namespace kx {

struct ExportRenderedFrame {
    std::int64_t frameIndex = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool nv12 = false; // NV12 in `y` + `uv`; otherwise YUV 4:2:0 in `y`, `u`, `v`
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u; // interleaved U,V for NV12
    std::vector<std::uint8_t> v;
    std::vector<std::int16_t> audio; // interleaved samples of this frame
    std::int64_t audioStartSample = 0;
};

} // namespace kx
