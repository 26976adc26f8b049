#include "session/playback/CoverFrames.h"

#include "core/media/MediaSourceReader.h"
#include "core/media/VideoFrameYuv420.h"
#include "render/photo/PhotoYuvLoader.h"
#include "render/photo/RgbaPremulImage.h"

#include <QTransform>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr std::int64_t kOneFrame60Us = 16667;
constexpr int kMaxPhotoEdge = 4096;

int clampEdge(double fraction, int size)
{
    if (std::isnan(fraction))
        return 0;
    return std::clamp<long>(std::lround(size * fraction), 0, size);
}

std::uint8_t clamp8(double v)
{
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255));
}

} // namespace

std::int64_t coverSourceTimeUs(std::int64_t s, std::int64_t beginUs, std::int64_t effectiveEndUs, bool reversed)
{
    if (!reversed)
        return s > beginUs ? s : beginUs + kOneFrame60Us;
    const std::int64_t t = s > beginUs ? effectiveEndUs - (s - beginUs) : effectiveEndUs - kOneFrame60Us;
    return std::max(t, beginUs);
}

QImage yuv420ToQImageManual(const VideoFrameYuv420& f)
{
    if (f.layout != VideoFrameYuv420::Layout::I420) {
        spdlog::warn("yuv420ToQImageManual: NV12 input not supported (cover decode is forced-software so this should "
                     "not happen)");
        return {};
    }
    const std::int64_t w = f.width;
    const std::int64_t h = f.height;
    if (w > 357913941 || h > 357913941 || w < 1 || h < 1) {
        spdlog::warn("yuv420ToQImageManual: implausible dims W={} H={}", w, h);
        return {};
    }
    const std::int64_t cw = (w + 1) / 2;
    const std::int64_t ch = (h + 1) / 2;
    if (f.strideY < w || f.strideU < cw || f.strideV < cw) {
        spdlog::warn("yuv420ToQImageManual: stride too small sY={} sU={} sV={} W={} chromaW={}", f.strideY, f.strideU,
            f.strideV, w, cw);
        return {};
    }
    if (static_cast<std::int64_t>(f.y.size()) < h * f.strideY || static_cast<std::int64_t>(f.u.size()) < ch * f.strideU
        || static_cast<std::int64_t>(f.v.size()) < ch * f.strideV) {
        spdlog::warn("yuv420ToQImageManual: plane buffer smaller than expected");
        return {};
    }
    QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB888);
    if (img.isNull())
        return {};
    // BT.2020 primaries stand for the BT.2020 non-constant-luminance matrix here.
    const bool bt2020 = f.colorPrimaries == 9;
    const double kr = bt2020 ? 1.4746 : 1.5748;
    const double kgb = bt2020 ? -0.1646 : -0.1873;
    const double kgr = bt2020 ? -0.5714 : -0.4681;
    const double kb = bt2020 ? 1.8814 : 1.8556;
    const bool full = f.colorRange == 2;
    const double cscale = full ? 1.0 : 1.1383928;
    for (std::int64_t i = 0; i < h; ++i) {
        std::uint8_t* out = img.scanLine(static_cast<int>(i));
        const std::uint8_t* yr = f.y.data() + i * f.strideY;
        const std::uint8_t* ur = f.u.data() + (i / 2) * f.strideU;
        const std::uint8_t* vr = f.v.data() + (i / 2) * f.strideV;
        for (std::int64_t j = 0; j < w; ++j) {
            const double y = full ? yr[j] : (yr[j] - 16) * 1.1643835;
            const double cb = (ur[j / 2] - 128) * cscale;
            const double cr = (vr[j / 2] - 128) * cscale;
            out[3 * j] = clamp8(y + kr * cr);
            out[3 * j + 1] = clamp8(y + kgb * cb + kgr * cr);
            out[3 * j + 2] = clamp8(y + kb * cb);
        }
    }
    return img;
}

QImage bakeCoverImage(const QImage& image, const CropRectF& crop, int width, int height, int rotation)
{
    if (image.isNull() || width <= 0 || height <= 0 || image.width() <= 0 || image.height() <= 0)
        return {};
    const int iw = image.width();
    const int ih = image.height();
    int x0 = clampEdge(crop.left, iw);
    int y0 = clampEdge(crop.top, ih);
    int x1 = clampEdge(crop.right, iw);
    int y1 = clampEdge(crop.bottom, ih);
    if (x0 >= x1 || y0 >= y1) {
        x0 = 0;
        y0 = 0;
        x1 = iw;
        y1 = ih;
    }
    QImage work = image;
    if (crop.angle != 0.0) {
        QImage canvas(iw, ih, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QTransform t;
        t.translate(iw / 2.0, ih / 2.0);
        t.rotate(crop.angle);
        t.translate(-iw / 2.0, -ih / 2.0);
        const QImage rotated
            = image.convertToFormat(QImage::Format_ARGB32_Premultiplied).transformed(t, Qt::SmoothTransformation);
        // Centre the rotated picture on a canvas of the original size.
        QImage centred(iw, ih, QImage::Format_ARGB32_Premultiplied);
        centred.fill(Qt::transparent);
        const int ox = (rotated.width() - iw) / 2;
        const int oy = (rotated.height() - ih) / 2;
        for (int y = 0; y < ih; ++y) {
            const int sy = y + oy;
            if (sy < 0 || sy >= rotated.height())
                continue;
            const auto* src = reinterpret_cast<const QRgb*>(rotated.constScanLine(sy));
            auto* dst = reinterpret_cast<QRgb*>(centred.scanLine(y));
            for (int x = 0; x < iw; ++x) {
                const int sx = x + ox;
                if (sx >= 0 && sx < rotated.width())
                    dst[x] = src[sx];
            }
        }
        work = centred;
    }
    if (!(x0 == 0 && y0 == 0 && x1 == iw && y1 == ih))
        work = work.copy(x0, y0, x1 - x0, y1 - y0);
    const int quarter = ((rotation % 4) + 4) % 4;
    if (quarter != 0) {
        QTransform t;
        t.rotate(90.0 * quarter);
        work = work.transformed(t, Qt::SmoothTransformation);
    }
    QImage scaled = work.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (scaled.width() != width || scaled.height() != height) {
        const int ox = std::max(0, (scaled.width() - width) / 2);
        const int oy = std::max(0, (scaled.height() - height) / 2);
        scaled = scaled.copy(ox, oy, width, height);
    }
    return scaled.convertToFormat(QImage::Format_RGB888);
}

QImage decodeCoverFrameSync(const CoverDecodeRequest& request)
{
    const int outW = request.width >= 1 ? request.width : request.boxWidth;
    const int outH = request.height >= 1 ? request.height : request.boxHeight;
    if (request.isPhoto) {
        RgbaPremulImage photo;
        if (!loadPhotoToRgbaPremul(request.path, &photo, kMaxPhotoEdge) || !photo.isValid()) {
            spdlog::warn("decodeCoverFrameSync: photo decode failed for '{}'", request.path);
            return {};
        }
        const QImage premul(
            photo.pixels.data(), photo.width, photo.height, photo.width * 4, QImage::Format_RGBA8888_Premultiplied);
        return bakeCoverImage(
            premul.convertToFormat(QImage::Format_RGBA8888), request.cropRect, outW, outH, request.rotation);
    }
    SPDLOG_DEBUG("decodeCoverFrameSync: opening reader sourceUs={}", request.sourceUs);
    MediaSourceReader reader;
    reader.setForceSoftwareDecode(true);
    if (reader.open(request.path) != 0) {
        spdlog::warn("decodeCoverFrameSync: reader.open failed for '{}'", request.path);
        return {};
    }
    SPDLOG_DEBUG("decodeCoverFrameSync: reader open OK, calling info()");
    const MediaSourceReader::Info info = reader.info();
    int dw = request.boxWidth;
    int dh = request.boxHeight;
    if (info.width > 0 && info.height > 0 && request.boxWidth > 0 && request.boxHeight > 0) {
        const double d = static_cast<double>(info.width) / info.height;
        if (d >= static_cast<double>(request.boxWidth) / request.boxHeight)
            dh = std::max(1L, std::lround(request.boxWidth / d));
        else
            dw = std::max(1L, std::lround(request.boxHeight * d));
    }
    dw &= ~1;
    dh &= ~1;
    if (dw < 1)
        dw = 2;
    if (dh < 1)
        dh = 2;
    SPDLOG_DEBUG("decodeCoverFrameSync: calling readVideoFrameAt sourceUs={} dst={}x{}", request.sourceUs, dw, dh);
    VideoFrameYuv420 frame;
    const int rc = reader.readVideoFrameAt(std::max<std::int64_t>(0, request.sourceUs), frame, dw, dh, 0);
    if (rc != 0 || frame.width < 1 || frame.height < 1 || frame.y.empty()) {
        spdlog::warn("decodeCoverFrameSync: readVideoFrameAt failed; returning empty image");
        return {};
    }
    const QImage rgb = yuv420ToQImageManual(frame);
    if (rgb.isNull())
        return {};
    const QImage baked = bakeCoverImage(rgb, request.cropRect, outW, outH, request.rotation);
    SPDLOG_DEBUG("decodeCoverFrameSync: baked cover cropRectF L={:.4f} T={:.4f} R={:.4f} B={:.4f} into {}x{}",
        request.cropRect.left, request.cropRect.top, request.cropRect.right, request.cropRect.bottom, outW, outH);
    return baked;
}

} // namespace kx
