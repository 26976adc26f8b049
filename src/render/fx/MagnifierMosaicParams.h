#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kx {

// Numbers shared by the preview and export backends for the magnifier and mosaic passes.

// "RRGGBB" or "RRGGBBAA" as red, green, blue, alpha in 0..1; opaque white for anything else.
std::array<float, 4> parseMagnifierBorderColor(std::string_view text);
// Width of the signed-distance border (border style 0).
double magnifierSdfBorderWidth(double borderWidth);
// Scale of the cover border (border style 1); 1 when the width is not positive.
double magnifierCoverBorderScale(double borderWidth);
// Style 5 draws as style 1; every other style is itself.
std::int32_t normalizeMosaicStyle(std::int32_t style);
// Cell size in output pixels for a normalised style, a size in 0..100 and the canvas width.
double mosaicCellSize(std::int32_t normalizedStyle, double size, std::int32_t canvasWidth);
// Blur radius of the blurred mosaic (style 4) for its cell size.
double mosaicBlurRadius(double cellSize);

// Other spellings used by the compositor backends.
inline std::array<float, 4> parseBorderHexColor(std::string_view text)
{
    return parseMagnifierBorderColor(text);
}
inline double magnifierStrokeHalfWidth(double borderWidth)
{
    return magnifierSdfBorderWidth(borderWidth);
}
inline double magnifierBorderScale(double borderWidth)
{
    return magnifierCoverBorderScale(borderWidth);
}

} // namespace kx
