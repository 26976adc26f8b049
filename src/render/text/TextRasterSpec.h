#pragma once

// The text rasteriser's request and result records. A request is a plain value copied freely;
// units are raster pixels unless a field says otherwise, and the em is max(fontPx, 1).

#include "project/composition/LayerRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct TextRasterSpec {
    std::string fontFamily; // empty: the default family
    std::string fontStyle; // weight or style name (Bold, Light, ...); empty: `bold` decides
    double fontPx = 36.0; // pixel size, also the em of stroke, shadow and preset geometry
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t fillColor = 0xFFFFFFFFu; // 0xAARRGGBB
    std::uint32_t strokeColor = 0xFF000000u;
    double strokeWidth = 0.0; // percent of the em
    bool strokeEnabled = false;
    bool shadowEnabled = false;
    std::uint32_t shadowColor = 0xFF000000u;
    std::int32_t shadowBlur = 50; // 0..100
    double shadowOffsetX = 0.0; // tenths of the em
    double shadowOffsetY = 1.2;
    bool backgroundEnabled = false; // label box
    std::uint32_t backgroundColor = 0xFF000000u;
    std::int32_t backgroundRadius = 30; // percent, 0..100
    double backgroundPaddingX = 15.0;
    double backgroundPaddingY = 15.0;
    double backgroundOffsetX = 0.0;
    double backgroundOffsetY = 0.0;
    std::int32_t alignment = 1; // 0 left, 1 centre, 2 right
    std::int32_t listStyle = 0; // 0 none, 1 bullet, 2 numbered
    std::int32_t textCase = 0; // 0 as typed, 1 upper, 2 lower, 3 title case
    std::int32_t anchorBox = 1; // the caller's placement; part of the cache key only
    std::int32_t letterSpacing = 0; // design units, times designScale
    std::int32_t lineHeight = 0; // percent added to 100 %
    double extraLineSpacing = 0.0; // pixels added to every line advance
    std::int32_t maxLines = 0; // 0: unlimited
    std::int32_t wrapWidth = 0; // > 0: word-wrap width and minimum content width
    bool backgroundHugsText = false; // the label box follows the ink even with a wrap width
    std::int32_t titleType = 7; // text preset kind; 7 is plain text
    double designScale = 1.0; // canvas width / 375
    bool collectCaretStops = false; // fill RasterizedText::lines

    TextRasterSpec() = default;

    // Defaults, then the layer's style copied field by field and the wrap width from its width
    // behaviour (textWrapWidth with a width scale of 1). Sizes stay in design units.
    static TextRasterSpec fromLayerText(const TextLayerStyle& layerText, int canvasW);

    // Scales a spec authored for a 375-pixel canvas to `canvasW`: font size (whole pixels, 1 to
    // 1000), paddings (also relative to a 20-pixel font), background offsets and designScale.
    void scaleToCanvas(int canvasW);

    // Removes outline, shadow and label box and makes the fill opaque (for measuring ink).
    void clearDecorations();

    bool operator==(const TextRasterSpec&) const = default;
};

struct RasterizedTextLine {
    std::int32_t top = 0;
    std::int32_t bottom = 0; // top of the next line
    // For every prefix length 1..n of the drawn line (list prefix included), the caret's x after
    // that many UTF-16 units.
    std::vector<std::int32_t> caretX;
};

struct RasterizedText {
    std::vector<std::uint8_t> pixels; // width x height x 4, R G B A premultiplied; empty when measured
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t inkTop = 0; // rows and columns holding ink, inclusive; the whole raster if none
    std::int32_t inkBottom = 0;
    std::int32_t inkLeft = 0;
    std::int32_t inkRight = 0;
    std::int32_t baseline = 0; // y of the first line's baseline
    std::int32_t textWidth = 0; // advance of the widest line
    std::int32_t boxWidth = 0; // content width plus the label box's reach, at most width
    std::int32_t boxHeight = 0;
    std::int32_t lineCount = 0;
    bool truncated = false; // lines dropped by maxLines, the height cap or cut by the width cap
    std::string text; // the drawn lines joined with "\n", without list prefixes
    std::vector<RasterizedTextLine> lines; // with collectCaretStops only

    bool isEmpty() const { return width <= 0 || height <= 0; }
};

} // namespace kx
