#pragma once

// Colour strings of the documents and the SVG colour map of a slice.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kx {

// One stop of a gradient: its position 0..1 and its colour.
struct GradientStop {
    float position = 0.0f;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const GradientStop&) const = default;
};

// Red, green, blue and alpha of an AARRGGBB colour as eight upper-case hex digits ("RRGGBBAA").
std::string argbToRgbaHex(std::uint32_t argb);

// {"progress": position, "hexColor": "RRGGBB"} (alpha is not written).
nlohmann::json gradientStopToJson(const GradientStop& stop);

// Six hex digits, after one optional leading "#", upper-cased; none for any other form (eight- and
// three-digit colours included).
std::optional<std::string> normalizeHexRgb(std::string_view text);

// Colour map of an SVG slice: original colour -> replacement, both "RRGGBB".
using SvgColorMap = std::map<std::string, std::string>;

// Reads a colour map object text: string members whose key and value both normalise become
// entries (a later member with the same normalised key wins); anything else is skipped. Empty or
// unreadable text gives an empty map. Never throws.
SvgColorMap svgColorMapFromJson(std::string_view text);

// Compact object text of a map; "" for an empty map.
std::string svgColorMapToJson(const SvgColorMap& map);

} // namespace kx
