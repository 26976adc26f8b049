#pragma once

#include <cstdint>
#include <vector>

namespace kx {

// One decoded matte picture of a matte transition: 8-bit greyscale, rows packed without gaps.
// Shared and immutable once built.
struct MatteFrame {
    std::uint64_t id = 0; // process-wide serial number (from 1), tells frames apart
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels; // width * height bytes
};

} // namespace kx
