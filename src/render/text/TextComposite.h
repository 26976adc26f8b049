#pragma once

// Composite text layouts of the time, date and location presets: the text is split into parts
// of their own sizes, stacked or set side by side, optionally under an icon, and painted into
// one raster.

#include "render/text/TextRasterSpec.h"

#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TextRasterizer;

struct CompositeRun {
    std::string text;
    double scale = 1.0; // relative to the spec's fontPx
};

struct CompositeLayout {
    std::int32_t composite = 0; // 1 when the text forms a composite layout
    std::int32_t vertical = 1; // 1 stacked and centred, 0 side by side on a common baseline
    std::vector<CompositeRun> runs;
    double gap = 0.0; // between parts, in ems
    std::string icon; // decoration asset drawn above the parts; empty for none
};

// The layout rule: whether `titleType` and `text` form a composite layout, and which.
CompositeLayout compositeLayoutFor(std::int32_t titleType, std::string_view text);

namespace text_detail {

// Ratio of the font's typographic line box (OS/2 table) to Qt's line height; 1 when unknown.
double typographicAdvanceScale(const TextRasterSpec& spec);

// Rasterises every part, places parts and icon and paints them into `out`. False when a part
// fails or the layout has no extent.
bool rasterizeComposite(
    const CompositeLayout& layout, const TextRasterSpec& spec, RasterizedText& out, TextRasterizer* caller);

} // namespace text_detail

} // namespace kx
