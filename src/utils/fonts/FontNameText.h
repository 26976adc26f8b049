#pragma once
// Text decoding of the strings of a font's naming table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kx::fontname {

// UTF-16BE (Unicode and Windows platform strings) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16BeToUtf8(std::span<const std::uint8_t> bytes);
// Mac OS Roman (Macintosh platform, encoding 0) to UTF-8.
std::string macRomanToUtf8(std::span<const std::uint8_t> bytes);

// The text of a naming-table string of the given platform and encoding, or nothing for an
// encoding this reader does not decode.
std::optional<std::string> decode(
    std::uint16_t platformId, std::uint16_t encodingId, std::span<const std::uint8_t> bytes);

} // namespace kx::fontname
