#pragma once

// Colour strings of text styles and title templates ("RRGGBB", no "#") to 0xAARRGGBB.

#include <cstdint>
#include <string_view>

namespace kx::text {

// The string's leading hexadecimal number, read as strtoul reads base 16 (leading white space,
// an optional sign and "0x" accepted), gives the low 24 bits; a string without a leading
// hexadecimal number, or one whose number does not fit 32 bits, gives FFFFFF. The alpha byte is
// `opacity` clamped to 0..1, times 255, rounded half away from zero (NaN counts as 0).
std::uint32_t argbFromHex(std::string_view hex, double opacity);

} // namespace kx::text
