#pragma once

// Pieces of the preview's text pass that need no GL: the full-canvas decorations some title
// types draw (a knockout of the text, a frame, letterbox bars), the visible part of a text raster
// too large for a texture, and the reveal mask of a line-by-line subtitle. Render thread.

#include "project/model/Mask.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace kx {

struct IntRect;

// A canvas-size premultiplied RGBA8888 image filled with `argb` with the text raster (premultiplied
// RGBA, w x h) punched out of it where it is drawn: scaled into `textRect`, turned by
// `rotationDeg` about that rectangle's centre.
QImage makeKnockoutDecoration(int canvasW, int canvasH, std::uint32_t argb, const std::uint8_t* pixels, int w, int h,
    const IntRect& textRect, double rotationDeg);
// A frame of fill: transparent inside an inset of max(1, 0.12 x min(W, H)) on each side.
QImage makeFrameDecoration(int canvasW, int canvasH, std::uint32_t argb);
// Bars of fill above and below a transparent full-width band of height H - 2d, d = max(0, (H - W / 2.5) / 2).
QImage makeBarsDecoration(int canvasW, int canvasH, std::uint32_t argb);

// The part of a raster (w x h, drawn into `dst`) that lands on the canvas, with one source pixel of
// margin on each side: its pixels copied into `out`, its size and its destination. Empty when
// `dst` does not meet the canvas.
struct CroppedRaster {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
};
std::optional<CroppedRaster> cropRasterToCanvas(const std::uint8_t* pixels, int width, int height, const IntRect& dst,
    int canvasW, int canvasH, std::vector<std::uint8_t>& out);

// Line-by-line reveal: with `lineCount` lines over equal `intervalSec` turns, the lines shown
// `localUs` after the text starts (at least 1, at most all; all when the interval is not positive).
int revealedLineCount(int lineCount, double intervalSec, std::int64_t localUs);
// A line mask keeping the top `fraction` (0..1) of the text box; none (type 0) when it keeps all.
MaskModel lineRevealMask(double fraction);

} // namespace kx
