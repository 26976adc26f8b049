#pragma once

// Text and subtitle layers on the canvas: a layer's style becomes a raster spec scaled from the
// 375-pixel design canvas to the real one, and the measured ink of the raster gives the box that
// is placed on the canvas. Pure functions, callable from any thread (the rasteriser passed to
// layoutTextLayer must be the caller's own).

#include "render/text/TextRasterSpec.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

class TextRasterizer;

// Placement of a rasterised text: its box size and the ink centre relative to the raster centre.
struct TextLayerBox {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double offsetX = 0.0;
    double offsetY = 0.0;
};

// value x canvasW / 375 (no factor when canvasW <= 0), clamped to [lo, hi]; `fallback` when the
// value or the product is not finite.
double scaleToCanvasClamped(double value, double lo, double hi, int canvasW, double fallback);

// The font's pixel size on the canvas: lround of the clamped scaling to 1..1000 (1000 when the
// size is not finite).
int rasterFontPointSize(double size, int canvasW);

// Wrap width in pixels: ceil(canvasW x widthNorm / max(widthScale, 0.01)) for a fixed-width box
// (widthBehavior 1) on a positive canvas, else 0.
int textWrapWidth(std::int32_t widthBehavior, double widthNorm, int canvasW, double widthScale);

// Padding around the ink: 22 % and 28 % of the font size, capped at the values of a 36-pixel
// reference font.
std::pair<int, int> textBoxPadding(double fontPx, double referencePx);

// The spec to draw a layer with (fromLayerText, wrap width for `widthScale`, scaled to canvasW).
TextRasterSpec buildTextRasterSpec(const TextLayerStyle& layerText, int canvasW, double widthScale = 1.0);

// The spec for geometry queries: scaled, without outline and shadow, opaque fill.
TextRasterSpec buildTextRasterSpecForPreview(const TextLayerStyle& layerText, int canvasW);

// Measures `text` without decorations and fills `box`. False (box untouched) when nothing can
// be measured.
bool layoutTextLayer(TextRasterizer& rasterizer, std::string_view text, const TextRasterSpec& spec, double fontPx,
    TextLayerBox& box, bool keepCentred);

// Copies of the layer's word runs with their offsets turned from font sizes (up) into pixels
// (down): offsetY becomes -offsetY x fontPx.
std::vector<StyledTextRun> scaleTextRuns(const std::vector<StyledTextRun>& runs, double fontPx);

} // namespace kx
