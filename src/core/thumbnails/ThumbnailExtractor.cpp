// Entry points of the thumbnail extractor: which decoding path a request takes.
#include "core/thumbnails/ThumbnailExtractor.h"

#include "core/media/IMediaSourceCache.h"
#include "core/thumbnails/MediaPathRules.h"
#include "core/thumbnails/ThumbnailInternal.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTransform>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

using namespace thumbnails;

QImage ThumbnailExtractor::decodeThumbnailCell(
    IMediaSourceCache* cache, const QString& path, std::int64_t timeUs, int w, int h)
{
    if (path.isEmpty() || w < 1 || h < 1) {
        return {};
    }
    if (isImagePath(path)) {
        return isSvgPath(path) ? loadSvgThumbnailImage(path, w, h) : loadImageThumbnailImage(path, w, h);
    }
    const std::string utf8 = path.toStdString();
    if (!cache) {
        SPDLOG_WARN("decodeThumbnailCell: video '{}' requested without MediaSourceCache", utf8);
        return {};
    }
    VideoFrameYuv420 frame;
    const int rc = cache->readVideoFrame(utf8, std::max<std::int64_t>(timeUs, 0), frame, w, h, 0);
    if (rc != 0 || frame.width < 1 || frame.height < 1 || frame.y.empty()) {
        SPDLOG_WARN("decodeThumbnailCell: readVideoFrameAt rc={} for '{}' us={}", rc, utf8, timeUs);
        return {};
    }
    // The cell stays in the coded orientation: cell consumers place it as the stream is stored.
    return yuv420ToRgbScaled(frame, w, h);
}

QImage ThumbnailExtractor::extractVideoFirstFrameImageFit(const QString& path, int w, int h)
{
    return thumbnails::extractVideoFirstFrameImageFit(path, w, h);
}

QImage ThumbnailExtractor::extractImage(const QString& path, int w, int h)
{
    if (isImagePath(path)) {
        return isSvgPath(path) ? loadSvgThumbnailImage(path, w, h) : loadImageThumbnailImage(path, w, h);
    }
    return extractVideoThumbnailImage(path, w, h);
}

QPixmap ThumbnailExtractor::extract(const QString& path, int w, int h)
{
    const QImage image = extractImage(path, w, h);
    if (image.isNull()) {
        return {};
    }
    // A pixmap needs the GUI platform; without it Qt would dereference a missing integration.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        SPDLOG_WARN(
            "ThumbnailExtractor::extract: no QGuiApplication, cannot make a pixmap for '{}'", path.toStdString());
        return {};
    }
    return QPixmap::fromImage(image, Qt::AutoColor);
}

QImage ThumbnailExtractor::extractImageFit(const QString& path, int w, int h)
{
    if (isSvgPath(path)) {
        return loadSvgThumbnailImageFit(path, w, h);
    }
    return loadImageThumbnailImageFit(path, w, h);
}

QImage ThumbnailExtractor::frameToImage(const VideoFrameYuv420& frame, int w, int h)
{
    return yuv420ToRgbScaled(frame, w, h);
}

QImage ThumbnailExtractor::applyRotation(const QImage& image, int rotationDeg)
{
    const int q = ((rotationDeg / 90) % 4 + 4) % 4;
    if (q == 0 || image.isNull()) {
        return image;
    }
    QTransform turn;
    turn.rotate(q * 90.0, Qt::ZAxis);
    return image.transformed(turn, Qt::SmoothTransformation);
}

} // namespace kx
