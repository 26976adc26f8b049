// Still-image thumbnails: Qt's reader decodes at the requested size (with EXIF orientation), and
// the formats it cannot read fall through the dedicated decoders in a fixed order.
#include "core/heic/HeicPhotoDecoder.h"
#include "core/heif/HeifPhotoDecoder.h"
#include "core/raw/RawImageDecoder.h"
#include "core/thumbnails/MediaPathRules.h"
#include "core/thumbnails/ThumbnailInternal.h"
#include "core/thumbnails/ThumbnailSizing.h"

#include <QImageReader>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx::thumbnails {
namespace {

constexpr int kMaxExtraFrames = 63;

// Visible pixels (alpha above 0) of an image, counting stops at `limit` (0 = no limit).
std::int64_t countVisible(const QImage& image, std::int64_t limit)
{
    const std::int64_t all = std::int64_t(image.width()) * image.height();
    if (!image.hasAlphaChannel()) {
        return all;
    }
    const QImage argb
        = (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    std::int64_t count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 0) {
                ++count;
                if (limit > 0 && count >= limit) {
                    return count;
                }
            }
        }
    }
    return count;
}

// Animated images may open on a nearly empty frame; take the most visible of the first 64 then.
QImage readMostVisibleFrame(QImageReader& reader)
{
    QImage first = reader.read();
    if (first.isNull()) {
        return first;
    }
    const std::int64_t threshold = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(double(first.width()) * double(first.height()) * 0.01)));
    std::int64_t bestCount = countVisible(first, threshold);
    if (bestCount >= threshold) {
        return first;
    }
    QImage best = first;
    for (int i = 0; i < kMaxExtraFrames; ++i) {
        QImage next = reader.read();
        if (next.isNull()) {
            break;
        }
        const std::int64_t count = countVisible(next, 0);
        if (count > bestCount) {
            bestCount = count;
            best = next;
        }
    }
    return best;
}

enum class SizeRule { Cell, Fit };

// Qt's reader with a scaled size from the rule; null when it cannot read the file.
QImage readWithQt(QImageReader& reader, SizeRule rule, int w, int h, bool& sizeRefused)
{
    QSize raw = reader.size();
    const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    if (turned) {
        raw.transpose();
    }
    if (!raw.isValid() || raw.isEmpty()) {
        reader.setScaledSize(QSize(w, h));
    } else {
        QSize scaled;
        if (rule == SizeRule::Cell) {
            const auto cell = cellRule(raw.width(), raw.height(), w, h);
            if (!cell) {
                sizeRefused = true;
                return {};
            }
            scaled = QSize(cell->width, cell->height);
        } else {
            const auto fit = fitRule(raw.width(), raw.height(), w, h);
            if (!fit) {
                sizeRefused = true;
                return {};
            }
            scaled = QSize(fit->width, fit->height);
        }
        if (turned) {
            scaled.transpose(); // the reader scales before it applies the orientation
        }
        reader.setScaledSize(scaled);
    }
    return readMostVisibleFrame(reader);
}

bool isHeifPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".heic")) || lower.endsWith(QLatin1String(".heif"));
}

// The HEIF embedded thumbnail (when its long side reaches max(w, h)), then libheif's full decode,
// then the FFmpeg-based HEIC decoder.
QImage decodeHeifChain(const std::string& utf8, int w, int h)
{
    DecodedPhoto photo;
    if (decodeHeifThumbnail(utf8, &photo) && std::max(photo.width, photo.height) >= std::max(w, h)) {
        QImage image = rgbaPhotoToImage(photo);
        if (!image.isNull()) {
            return image;
        }
    }
    if (decodeHeifImage(utf8, &photo)) {
        QImage image = rgbaPhotoToImage(photo);
        if (!image.isNull()) {
            return image;
        }
    }
    if (decodeHeicImage(utf8, &photo)) {
        return rgbaPhotoToImage(photo);
    }
    return {};
}

QImage decodeRawFallback(const std::string& utf8, int w, int h)
{
    SPDLOG_WARN("Thumbnail: FFmpeg fallback failed for camera RAW '{}' -- trying libraw", utf8);
    DecodedPhoto photo;
    if (decodeRawImagePreview(utf8, &photo, std::max(w, h))) {
        return rgbPhotoToImage(photo);
    }
    return {};
}

QImage loadStill(const QString& path, int w, int h, SizeRule rule)
{
    if (w < 1 || h < 1) {
        return {};
    }
    const std::string utf8 = path.toStdString();
    QImageReader reader(path, QByteArray());
    reader.setAutoTransform(true);
    QImage image;
    bool readerUsed = false;
    if (!needsDedicatedPhotoDecoder(path)) {
        readerUsed = true;
        bool sizeRefused = false;
        image = readWithQt(reader, rule, w, h, sizeRefused);
        if (sizeRefused) {
            return {};
        }
        if (!image.isNull() && rule == SizeRule::Fit) {
            return image;
        }
    }
    if (image.isNull()) {
        if (readerUsed) {
            SPDLOG_WARN("Thumbnail: QImageReader failed for '{}' err='{}' -- trying FFmpeg fallback", utf8,
                reader.errorString().toStdString());
        }
        if (isHeifPath(path)) {
            image = decodeHeifChain(utf8, w, h);
            if (!image.isNull() && rule == SizeRule::Fit) {
                if (const auto fit = fitRule(image.width(), image.height(), w, h)) {
                    image = image.scaled(fit->width, fit->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
                return image;
            }
        }
        if (image.isNull()) {
            image = rule == SizeRule::Cell ? extractVideoThumbnailImage(path, w, h)
                                           : extractVideoFirstFrameImageFit(path, w, h);
            if (!image.isNull() && rule == SizeRule::Fit) {
                return image;
            }
        }
        if (image.isNull() && isRawImagePath(utf8)) {
            image = decodeRawFallback(utf8, w, h);
            if (!image.isNull() && rule == SizeRule::Fit) {
                return image; // long edge limited, not fitted to the box
            }
        }
        if (image.isNull()) {
            SPDLOG_ERROR("Thumbnail: all decoders failed for '{}'", utf8);
            return {};
        }
    }
    // Cell: cover the cell, then cut out its centre.
    if (image.size() != QSize(w, h)) {
        image = image.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    if (image.size() == QSize(w, h)) {
        return image;
    }
    return image.copy(std::max(0, (image.width() - w) / 2), std::max(0, (image.height() - h) / 2), w, h);
}

QImage photoToImage(const DecodedPhoto& photo, int channels, QImage::Format format)
{
    if (!photo.isValid(channels)) {
        return {};
    }
    QImage image(photo.width, photo.height, format);
    if (image.isNull()) {
        return {};
    }
    const std::size_t rowBytes = std::size_t(photo.width) * channels;
    for (int y = 0; y < photo.height; ++y) {
        std::memcpy(image.scanLine(y), photo.pixels.data() + rowBytes * std::size_t(y), rowBytes);
    }
    return image;
}

} // namespace

QImage loadImageThumbnailImage(const QString& path, int w, int h)
{
    return loadStill(path, w, h, SizeRule::Cell);
}

QImage loadImageThumbnailImageFit(const QString& path, int w, int h)
{
    return loadStill(path, w, h, SizeRule::Fit);
}

QImage rgbaPhotoToImage(const DecodedPhoto& photo)
{
    return photoToImage(photo, 4, QImage::Format_RGBA8888);
}

QImage rgbPhotoToImage(const DecodedPhoto& photo)
{
    return photoToImage(photo, 3, QImage::Format_RGB888);
}

} // namespace kx::thumbnails
