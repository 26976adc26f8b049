#pragma once

// A title template's text field as a text raster request at a pixel scale, and its raster with
// the font shrunk to fit the field's box where the field asks for it.

#include "render/text/TextRasterSpec.h"
#include "render/titles/TitleTemplateSpec.h"

#include <string>
#include <string_view>

namespace kx {
class TextRasterizer;
}

namespace kx::tpl {

// `pixelScale` = canvas width / designWidth x the template's scale; `fontFamily` is the family
// the field's font file was registered under (empty: the default family).
TextRasterSpec makeTitleTextRasterSpec(const TitleTextSpec& field, double pixelScale, const std::string& fontFamily);

// Rasterizes `text` with `rasterSpec`, after setting its wrap width from the field's maxWidth and,
// with adjustsFontSizeToFit, shrinking its sizes (in place) until the text fits the field's box
// (at most 8 trials, factor at least 0.2). Null when rasterizing fails.
const RasterizedText* rasterizeTitleText(const TitleTextSpec& field, TextRasterSpec& rasterSpec, double pixelScale,
    TextRasterizer& rasterizer, std::string_view text);

// One fitting trial's overflow: textWidth / box width when wider, raised to the box height ratio
// (boxHeight, else height) when a box height is set and exceeded; 1 when it fits.
double titleFitOverflow(const RasterizedText& trial, double boxWidth, double boxHeight);

// The factor after a trial: unchanged when the trial fits or the factor is already at most
// 0.2, else factor / overflow, at least 0.2.
double nextTitleFitFactor(double factor, double overflow);

// The initial scale of a new template item: min(canvas/content per axis) x 0.8, at most 1;
// 1 when any value is not positive.
double initialTitleTemplateScale(double contentWidth, double contentHeight, double canvasWidth, double canvasHeight);

} // namespace kx::tpl
