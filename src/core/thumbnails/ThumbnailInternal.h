#pragma once
// Decoding paths of the thumbnail extractor, one file per kind of source.
#include "core/heif/DecodedPhoto.h"
#include "core/media/VideoFrameYuv420.h"

#include <QImage>
#include <QString>

namespace kx::thumbnails {

// Stills: Qt's reader with its size hint, then the HEIF/HEIC, FFmpeg and camera RAW fallbacks.
QImage loadImageThumbnailImage(const QString& path, int w, int h);
QImage loadImageThumbnailImageFit(const QString& path, int w, int h);

// SVG through Qt SVG, on a transparent background.
bool isSvgPath(const QString& path);
QImage loadSvgThumbnailImage(const QString& path, int w, int h);
QImage loadSvgThumbnailImageFit(const QString& path, int w, int h);

// Video: a decoded frame to an exact cell (tone-mapped), the plain FFmpeg first frame as a cell,
// and the first frame through a private media source reader, fitted and rotated.
QImage yuv420ToRgbScaled(const VideoFrameYuv420& frame, int w, int h);
QImage extractVideoThumbnailImage(const QString& path, int w, int h);
QImage extractVideoFirstFrameImageFit(const QString& path, int w, int h);

// Decoder records to images (null unless the buffer holds exactly width x height x channels).
QImage rgbaPhotoToImage(const DecodedPhoto& photo);
QImage rgbPhotoToImage(const DecodedPhoto& photo);

} // namespace kx::thumbnails
