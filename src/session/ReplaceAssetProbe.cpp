#include "session/ReplaceAssetProbe.h"

#include "core/heic/HeicPhotoDecoder.h"
#include "core/heif/DecodedPhoto.h"
#include "core/media/MediaSourceReader.h"
#include "core/raw/RawImageDecoder.h"
#include "core/thumbnails/MediaPathRules.h"
#include "render/photo/PhotoYuvLoader.h"
#include "render/photo/RgbaPremulImage.h"
#include "session/detail/MediaFileFacts.h"

#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

#include <spdlog/spdlog.h>

#include <utility>

namespace kx {
namespace {

std::string lastPathComponent(const std::string& path)
{
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool validSize(const QSize& s)
{
    return s.isValid() && !s.isEmpty();
}

QSize naturalImageSize(const QString& path)
{
    const std::string utf8 = path.toStdString();
    QSize size;
    const QString lower = path.toLower();
    if (lower.endsWith(QStringLiteral(".heic")) || lower.endsWith(QStringLiteral(".heif"))) {
        int w = 0;
        int h = 0;
        if (probeHeicSize(utf8, &w, &h))
            size = QSize(w, h);
    }
    if (!validSize(size)) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QSize header = reader.size();
        if (validSize(header)) {
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                header.transpose();
            size = header;
        } else {
            reader.setScaledSize(QSize(1, 1));
            const QImage tiny = reader.read();
            if (!tiny.isNull())
                size = tiny.size();
        }
    }
    if (!validSize(size) && isRawImagePath(utf8)) {
        DecodedPhoto preview;
        if (decodeRawImagePreview(utf8, &preview, 0))
            size = QSize(preview.width, preview.height);
    }
    if (!validSize(size)) {
        RgbaPremulImage image;
        if (loadPhotoToRgbaPremul(utf8, &image, 0) && image.width > 0 && image.height > 0
            && image.pixels.size()
                == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u)
            size = QSize(image.width, image.height);
    }
    return size;
}

} // namespace

ReplaceAssetProbe probeReplaceAsset(const QString& path)
{
    ReplaceAssetProbe out;
    const std::string utf8 = path.toStdString();
    if (isImagePath(path)) {
        const QSize size = naturalImageSize(path);
        if (!validSize(size)) {
            spdlog::warn("probeReplaceAsset: image load failed for '{}'", utf8);
            return out;
        }
        out.mediaInfo.type = media_type::Photo;
        out.mediaInfo.imagePath = utf8;
        out.mediaInfo.originalFileName = lastPathComponent(utf8);
        out.mediaInfo.imageWidth = size.width();
        out.mediaInfo.imageHeight = size.height();
        out.mediaInfo.durationUs = 0;
        out.durationUs = kReplacePhotoLengthUs;
        out.ok = true;
        return out;
    }
    MediaSourceReader reader;
    if (reader.open(utf8) != 0) {
        spdlog::warn("probeReplaceAsset: probe.open failed for '{}'", utf8);
        reader.close();
        return out;
    }
    const MediaSourceReader::Info info = reader.info();
    reader.close();
    if (!info.hasVideo) {
        spdlog::warn("probeReplaceAsset: '{}' has no video stream", utf8);
        return out;
    }
    out.mediaInfo.type = media_type::Video;
    out.mediaInfo.imagePath = utf8;
    out.mediaInfo.originalFileName = lastPathComponent(utf8);
    out.mediaInfo.durationUs = info.durationUs;
    out.mediaInfo.fps = info.fps;
    out.mediaInfo.hasAudio = info.hasAudio;
    out.mediaInfo.isGif = session_detail::isGifPath(path);
    out.durationUs = info.durationUs > 0 ? info.durationUs : kReplaceUnknownVideoLengthUs;
    out.rotation90Steps = info.rotationDeg / 90;
    const int k = ((out.rotation90Steps % 4) + 4) % 4;
    out.mediaInfo.imageWidth = (k % 2 == 0) ? info.width : info.height;
    out.mediaInfo.imageHeight = (k % 2 == 0) ? info.height : info.width;
    out.ok = true;
    return out;
}

ReplacementAssetInfo probeReplacementAsset(const QString& path)
{
    ReplacementAssetInfo out;
    if (!isVideoPath(path) && !isImagePath(path)) {
        spdlog::warn("probeReplacementAsset: unsupported asset type '{}'", path.toStdString());
        return out;
    }
    const ReplaceAssetProbe probe = probeReplaceAsset(path);
    if (!probe.ok) {
        spdlog::warn("probeReplacementAsset: probe failed for '{}'", path.toStdString());
        return out;
    }
    out.ok = true;
    out.isImage = probe.mediaInfo.type == media_type::Photo;
    out.durationUs = probe.durationUs;
    out.rotation90Steps = probe.rotation90Steps;
    return out;
}

} // namespace kx
