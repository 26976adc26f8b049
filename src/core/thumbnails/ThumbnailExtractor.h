#pragma once

#include "core/media/VideoFrameYuv420.h"

#include <QImage>
#include <QPixmap>
#include <QString>

#include <cstdint>

namespace kx {

class IMediaSourceCache;

// Turns a media file, or one decoded video frame, into a small picture: an exact cell for lists,
// a picture fitted inside a box, or the first frame of a video. Stateless and reentrant: every
// call opens, decodes and closes what it needs (the cell read of a video goes through the shared
// media source cache). A null result means no thumbnail, and the reason has been logged.
class ThumbnailExtractor {
public:
    // Exactly w x h: a still image, or the video frame at timeUs read through `cache`.
    static QImage decodeThumbnailCell(IMediaSourceCache* cache, const QString& path, std::int64_t timeUs, int w, int h);
    // The first video frame fitted inside w x h (RGB888), turned by the stream's rotation.
    static QImage extractVideoFirstFrameImageFit(const QString& path, int w, int h);
    // Exactly w x h; videos give their first frame.
    static QImage extractImage(const QString& path, int w, int h);
    static QPixmap extract(const QString& path, int w, int h);
    // Fitted inside w x h; videos give their first frame.
    static QImage extractImageFit(const QString& path, int w, int h);
    // An exact w x h RGB888 cell of a decoded frame.
    static QImage frameToImage(const VideoFrameYuv420& frame, int w, int h);
    // Turns the image clockwise by a whole number of quarter turns (degrees truncated to 90s).
    static QImage applyRotation(const QImage& image, int rotationDeg);
};

} // namespace kx
