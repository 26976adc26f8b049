#pragma once

// The builder behind TextRasterizer: lays styled text out in lines, sizes a raster with room for
// outline, shadow, label box and preset decorations, paints it and trims it symmetrically.

#include "render/text/TextRasterSpec.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <string_view>
#include <vector>

namespace kx {

class TextRasterizer;

namespace text_detail {

// Rasters are never taller or wider than this.
inline constexpr int kMaxRasterSide = 16384;

// Numeric weight of a style name ("ExtraLight Italic" -> 200); 400 when nothing matches.
int fontWeightForName(const QString& styleName);

struct RasterFont {
    QFont font;
    bool syntheticItalic = false;
};
RasterFont makeRasterFont(const TextRasterSpec& spec);

// Three passes of a box blur of radius `radius` over a premultiplied ARGB image, in place.
// Linear in the pixel count whatever the radius.
void boxBlurPremultiplied(QImage& image, int radius);

// Crops `target` to the columns [trim, width - trim), where trim is the smaller of the empty
// column counts left and right of `reference`'s ink minus `reserve`; returns trim (0: unchanged).
int trimSymmetric(const QImage& reference, QImage& target, int reserve);

// Builds `out` for `text` and `spec`. `caller` (may be null) measures the label box. False when
// no GUI application exists or the raster cannot be allocated.
bool buildRaster(std::string_view text, const TextRasterSpec& spec, RasterizedText& out, TextRasterizer* caller,
    const std::vector<StyledTextRun>* runs, const TextLineAnimation* animation, bool measureOnly);

} // namespace text_detail

} // namespace kx
