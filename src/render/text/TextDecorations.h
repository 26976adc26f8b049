#pragma once

// Bitmaps drawn around text: speech bubbles, the location pin and the top-and-bottom line glyph
// (built-in assets of "DefaultText/canvas"), and the colour plates the cut-out, frame and
// letterbox presets lay over the canvas.

#include "render/text/TextRasterSpec.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>

class QPainter;

namespace kx {

// Plate for the letterbox preset: the colour with a transparent 2.5 : 1 window in the middle.
QImage makeLetterboxPlate(std::uint32_t argb, int width, int height);

// Plate for the photo-frame preset: a border 12 % of the shorter side thick.
QImage makeFramePlate(std::uint32_t argb, int width, int height);

// Plate for the cut-out preset: the colour with the text raster punched out of it at the
// text's rectangle (x, y, w, h) on the canvas, rotated by `rotationDeg` about its centre.
QImage makeCutoutPlate(const RasterizedText& raster, std::uint32_t argb, int canvasW, int canvasH, double x, double y,
    double w, double h, double rotationDeg);

namespace text_detail {

inline constexpr const char* kDecorationFolder = "DefaultText/canvas";

// The process-wide cached asset (premultiplied ARGB), a null image when it cannot be loaded; the
// load failure is logged once per process. Thread-safe; references stay valid for the process.
const QImage& cachedDecorationImage(const QString& name);

// Looks assets up in `folder` instead of the built-in one (empty: back to the built-in folder)
// and forgets what was cached. For tests and relocated installations; not to be called while
// another thread draws.
void setDecorationAssetFolder(const QString& folder);

// The source's alpha in `argb`.
QImage tintImage(const QImage& source, std::uint32_t argb);

// Draws "bubble_left.png" (titleType 22) or "bubble_right.png" tinted and stretched into
// `target`; false when the bitmap is not available.
bool drawBubble(QPainter& painter, int titleType, const QRectF& target, std::uint32_t argb);

// The line glyph above and below the block (titleType 8) or the pin left of it (titleType 6).
void drawPresetDecorations(
    QPainter& painter, int titleType, const QRectF& block, double em, const TextRasterSpec& spec);

// Stretches `image` into `rect` keeping a centre band of `core` source columns in proportion.
void drawThreeSlice(QPainter& painter, const QImage& image, const QRectF& rect, int core);

} // namespace text_detail

} // namespace kx
