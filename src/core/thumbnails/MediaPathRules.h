#pragma once
// Extension rules that decide how a media path is decoded for pictures.
#include <QString>

namespace kx {

// True when the lower-cased path ends in one of the still-image extensions the editor imports
// (raster formats, SVG, HEIC/HEIF, AVIF, JPEG XL, PSD and camera RAW); every other path is video.
bool isImagePath(const QString& path);

// True when the lower-cased path ends in one of the video container extensions the editor
// imports (animated GIF counts as video).
bool isVideoPath(const QString& path);

// True for the still formats Qt's image reader cannot open by itself, which go straight to the
// dedicated photo decoders.
bool needsDedicatedPhotoDecoder(const QString& path);

} // namespace kx
