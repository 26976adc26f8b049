#pragma once

#include "core/heif/DecodedPhoto.h"
#include "project/helpers/ColorStrings.h"
#include "render/photo/RgbaPremulImage.h"

#include <QImage>
#include <QString>

#include <string>

namespace kx {

struct VideoFrameYuv420;

// Largest decoded picture accepted from any decoder: the still decoders' kMaxPhotoPixels (2^27
// pixels), so a hostile file fails cleanly instead of exhausting memory.

// Decodes any supported still (raster formats, SVG/SVGZ with an optional colour map, HEIC/HEIF, AVIF,
// JPEG XL, PSD, camera RAW) into premultiplied RGBA, long edge bounded by maxLongEdge (<= 0: full
// size). False (one log line) on failure; `out` must then be ignored.
bool loadPhotoToRgbaPremul(
    const std::string& utf8Path, RgbaPremulImage* out, int maxLongEdge, const SvgColorMap& svgColorMap = {});

// Limited-range BT.709 4:2:0 (three planes) of the even-cropped picture, un-premultiplied first.
bool convertRgbaPremulToYuv420(const RgbaPremulImage& in, VideoFrameYuv420* out);

// One in-memory frame as premultiplied RGBA (sides unchanged); empty for a null image.
RgbaPremulImage loadAnimatedPhotoFrameRgba(const QImage& image);

// Black limited-range frame: Y 16, U and V 128. The layout is left as it was.
void fillBlackYuv420(VideoFrameYuv420& frame, int width, int height);

// Files that never go to Qt's image reader (HEIF family, AVIF, JPEG XL, PSD, camera RAW).
bool isNonQtPhotoPath(const QString& path);

// Vertical anchor of a text box: 0 for mode 0, 1 for mode 2, otherwise the fraction.
double alignmentAnchor(int mode, double fraction);

} // namespace kx
