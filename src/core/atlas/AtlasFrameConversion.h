#pragma once
// Decoded YUV frames to the BGRA cells of a thumbnail atlas: scaled once, straight to the cell size
// (cover, then centre crop), with area averaging, and tone-mapped to SDR when the source is PQ/HLG.
#include "core/media/VideoFrameYuv420.h"

#include <QImage>

namespace kx {

// The reader's zero-copy frame view under the name the thumbnail code uses.
using YuvFrameView = VideoFrameYuv420View;

// An opaque premultiplied ARGB32 image of exactly width x height, or a null image when the frame is
// unusable (no size or first plane, non-positive target, or a scaler that cannot be created).
QImage yuvFrameToBgraImage(const YuvFrameView& frame, int width, int height);
// The same for an owned frame; a 10-bit P010 frame is not converted (warning, null image).
QImage yuvFrameToBgraImage(const VideoFrameYuv420& frame, int width, int height);

// Size the frame is scaled to so that it covers width x height, and the crop origin inside it.
struct CoverCrop {
    int scaledWidth = 0;
    int scaledHeight = 0;
    int cropX = 0;
    int cropY = 0;
};
CoverCrop coverCropFor(int sourceWidth, int sourceHeight, int width, int height);

} // namespace kx
