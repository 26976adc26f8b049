#include "render/photo/PhotoYuvLoader.h"

#include "core/heic/HeicPhotoDecoder.h"
#include "core/heif/HeifPhotoDecoder.h"
#include "core/media/VideoFrameYuv420.h"
#include "core/raw/RawImageDecoder.h"
#include "core/thumbnails/MediaPathRules.h"
#include "render/photo/SvgRecolor.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kx {
namespace {

int evenDown(int v)
{
    return v & ~1;
}

bool endsWithCi(const std::string& path, const char* ext)
{
    const std::size_t n = std::strlen(ext);
    if (path.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        char c = path[path.size() - n + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ext[i]) {
            return false;
        }
    }
    return true;
}

// Copies a premultiplied RGBA8888 image into the picture (whole buffer or row by row).
void copyImageInto(const QImage& img, RgbaPremulImage* out)
{
    const int w = img.width();
    const int h = img.height();
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    out->width = w;
    out->height = h;
    out->pixels.resize(rowBytes * static_cast<std::size_t>(h));
    if (static_cast<std::size_t>(img.bytesPerLine()) == rowBytes) {
        std::memcpy(out->pixels.data(), img.constBits(), out->pixels.size());
        return;
    }
    for (int y = 0; y < h; ++y) {
        std::memcpy(out->pixels.data() + rowBytes * static_cast<std::size_t>(y), img.constScanLine(y), rowBytes);
    }
}

bool tooLarge(long long w, long long h)
{
    return w * h > kMaxPhotoPixels;
}

// Moves straight RGBA decoder output into the picture and premultiplies it in place.
bool premultiplyDecoded(DecodedPhoto&& photo, RgbaPremulImage* out)
{
    if (!photo.isValidRgba() || tooLarge(photo.width, photo.height)) {
        return false;
    }
    out->width = photo.width;
    out->height = photo.height;
    out->pixels = std::move(photo.pixels);
    std::uint8_t* p = out->pixels.data();
    const std::size_t n = out->pixels.size();
    for (std::size_t i = 0; i < n; i += 4) {
        const unsigned a = p[i + 3];
        if (a < 255) {
            p[i] = static_cast<std::uint8_t>(p[i] * a / 255);
            p[i + 1] = static_cast<std::uint8_t>(p[i + 1] * a / 255);
            p[i + 2] = static_cast<std::uint8_t>(p[i + 2] * a / 255);
        }
    }
    return out->isValid();
}

bool loadSvg(const std::string& path, RgbaPremulImage* out, int maxLongEdge, const SvgColorMap& colorMap)
{
    spdlog::debug("[RENDER-PHOTO] PhotoYuvLoader: SVG branch enter path='{}'", path);
    const QString qpath = QString::fromStdString(path);
    QByteArray bytes;
    {
        QFile file(qpath);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
        }
    }
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF
        && static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        bytes.remove(0, 3);
    }
    qsizetype lead = 0;
    while (lead < bytes.size()
        && (bytes[lead] == ' ' || bytes[lead] == '\t' || bytes[lead] == '\n' || bytes[lead] == '\r')) {
        ++lead;
    }
    bytes.remove(0, lead);
    if (!colorMap.empty() && !bytes.isEmpty()) {
        bytes = applySvgColorMap(bytes, colorMap);
    }
    QSvgRenderer renderer;
    if (bytes.isEmpty() || !renderer.load(bytes)) {
        if (!colorMap.empty()) {
            spdlog::warn("[RENDER-PHOTO] PhotoYuvLoader: colour map ignored for compressed svgz / unparsable bytes "
                         "path='{}'",
                path);
        }
        renderer.load(qpath);
    }
    if (!renderer.isValid()) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: QSvgRenderer failed path='{}'", path);
        return false;
    }
    int w = renderer.defaultSize().width();
    int h = renderer.defaultSize().height();
    if (w <= 0) {
        w = 1080;
    }
    if (h <= 0) {
        h = 1080;
    }
    const int longer = std::max(w, h);
    if (maxLongEdge > 0 && longer > maxLongEdge) {
        const float scale = static_cast<float>(maxLongEdge) / static_cast<float>(longer);
        w = std::max(2, evenDown(static_cast<int>(std::lroundf(static_cast<float>(w) * scale))));
        h = std::max(2, evenDown(static_cast<int>(std::lroundf(static_cast<float>(h) * scale))));
    }
    w = evenDown(w);
    h = evenDown(h);
    if (w < 2 || h < 2 || tooLarge(w, h)) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: SVG resolved to bad size {}x{} path='{}'", w, h, path);
        return false;
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: SVG render produced null image path='{}'", path);
        return false;
    }
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, w, h));
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: SVG convertToFormat null path='{}'", path);
        return false;
    }
    copyImageInto(rgba, out);
    spdlog::debug("[RENDER-PHOTO] PhotoYuvLoader: SVG rendered '{}' {}x{}", path, w, h);
    return out->isValid();
}

enum class QtLoad { Ok, Failed, Fallback };

QtLoad loadWithQt(const std::string& path, RgbaPremulImage* out, int maxLongEdge)
{
    // Qt's default allocation limit stays in force: oversized files fail here and go to the fallback.
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    if (maxLongEdge > 0) {
        QSize size = reader.size();
        if (size.isValid() && !size.isEmpty()) {
            const bool rotated = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
            if (rotated) {
                size.transpose();
            }
            const int longer = std::max(size.width(), size.height());
            if (longer > maxLongEdge) {
                const float scale = static_cast<float>(maxLongEdge) / static_cast<float>(longer);
                QSize scaled(std::max(2, static_cast<int>(std::lroundf(size.width() * scale))),
                    std::max(2, static_cast<int>(std::lroundf(size.height() * scale))));
                if (rotated) {
                    scaled.transpose();
                }
                reader.setScaledSize(scaled);
            }
        }
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        spdlog::warn("[RENDER-PHOTO] PhotoYuvLoader: QImage::isNull path='{}' readerError='{}' -- trying FFmpeg/libraw "
                     "fallback",
            path, reader.errorString().toStdString());
        return QtLoad::Fallback;
    }
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: convertToFormat returned null path='{}'", path);
        return QtLoad::Failed;
    }
    const int rawW = rgba.width();
    const int rawH = rgba.height();
    if (rawW < 2 || rawH < 2) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: photo {} has invalid size {}x{}", path, rawW, rawH);
        return QtLoad::Failed;
    }
    if ((rawW & 1) || (rawH & 1)) {
        rgba = rgba.copy(0, 0, evenDown(rawW), evenDown(rawH));
        if (rgba.isNull()) {
            spdlog::error(
                "[RENDER-PHOTO] PhotoYuvLoader: copy/crop produced null image path='{}' raw={}x{} cropped={}x{}", path,
                rawW, rawH, evenDown(rawW), evenDown(rawH));
            return QtLoad::Failed;
        }
    }
    copyImageInto(rgba, out);
    if (!out->downscaleToLongEdge(maxLongEdge)) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: downscale failed path='{}' maxLongEdge={}", path, maxLongEdge);
        return QtLoad::Failed;
    }
    spdlog::debug(
        "PhotoYuvLoader: loaded photo {} {}x{} (raw {}x{}) as RGBA premul", path, out->width, out->height, rawW, rawH);
    return QtLoad::Ok;
}

bool loadWithFallbacks(const std::string& path, RgbaPremulImage* out, int maxLongEdge, std::uintmax_t fileSize)
{
    bool decoded = false;
    if (endsWithCi(path, ".heic") || endsWithCi(path, ".heif")) {
        DecodedPhoto photo;
        if (decodeHeifImage(path, &photo) && premultiplyDecoded(std::move(photo), out)) {
            spdlog::info(
                "[RENDER-PHOTO] PhotoYuvLoader: libheif succeeded path='{}' {}x{}", path, out->width, out->height);
            decoded = true;
        }
    }
    const bool isRaw = isRawImagePath(path);
    if (!decoded && isRaw) {
        spdlog::warn("[RENDER-PHOTO] PhotoYuvLoader: camera RAW path='{}' -- trying libraw first (skip FFmpeg "
                     "mov-track fallback)",
            path);
        Rgb8Image rgb;
        const bool ok = maxLongEdge <= 0 ? decodeRawImage(path, &rgb) : decodeRawImagePreview(path, &rgb, maxLongEdge);
        if (ok && rgb.isValidRgb() && !tooLarge(rgb.width, rgb.height)) {
            const std::size_t n = static_cast<std::size_t>(rgb.width) * static_cast<std::size_t>(rgb.height);
            out->width = rgb.width;
            out->height = rgb.height;
            out->pixels.resize(n * 4);
            for (std::size_t i = 0; i < n; ++i) {
                out->pixels[i * 4] = rgb.pixels[i * 3];
                out->pixels[i * 4 + 1] = rgb.pixels[i * 3 + 1];
                out->pixels[i * 4 + 2] = rgb.pixels[i * 3 + 2];
                out->pixels[i * 4 + 3] = 255;
            }
            if (maxLongEdge > 0) {
                out->downscaleToLongEdge(maxLongEdge);
            }
            return out->isValid();
        }
        spdlog::warn(
            "[RENDER-PHOTO] PhotoYuvLoader: libraw failed for camera RAW path='{}' -- falling back to FFmpeg", path);
    }
    if (!decoded) {
        DecodedPhoto photo;
        if (!decodeHeicImage(path, &photo) || !premultiplyDecoded(std::move(photo), out)) {
            spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: all decoders failed path='{}' fileSize={}", path, fileSize);
            return false;
        }
        spdlog::debug("[RENDER-PHOTO] PhotoYuvLoader: FFmpeg fallback succeeded path='{}' {}x{} isRaw={}", path,
            out->width, out->height, isRaw);
    }
    if (maxLongEdge > 0) {
        out->downscaleToLongEdge(maxLongEdge);
    }
    return out->isValid();
}

} // namespace

bool isValidRgbaBuffer(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height)
{
    return width > 0 && height > 0
        && pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
}

bool isNonQtPhotoPath(const QString& path)
{
    return needsDedicatedPhotoDecoder(path);
}

double alignmentAnchor(int mode, double fraction)
{
    if (mode == 0) {
        return 0.0;
    }
    if (mode == 2) {
        return 1.0;
    }
    return fraction;
}

bool loadPhotoToRgbaPremul(
    const std::string& utf8Path, RgbaPremulImage* out, int maxLongEdge, const SvgColorMap& svgColorMap)
{
    if (out == nullptr) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: out == nullptr (caller bug)");
        return false;
    }
    if (utf8Path.empty()) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: empty path");
        return false;
    }
    namespace fs = std::filesystem;
    const fs::path fsPath(std::u8string(utf8Path.begin(), utf8Path.end()));
    std::error_code ec;
    const bool exists = fs::exists(fsPath, ec);
    if (!exists || ec) {
        spdlog::error("[RENDER-PHOTO] PhotoYuvLoader: file missing path='{}' ec='{}'", utf8Path, ec.message());
        return false;
    }
    const std::uintmax_t size = fs::file_size(fsPath, ec);
    if (ec || size == static_cast<std::uintmax_t>(-1) || size == 0) {
        spdlog::error(
            "[RENDER-PHOTO] PhotoYuvLoader: bad file size path='{}' size={} ec='{}'", utf8Path, size, ec.message());
        return false;
    }
    if (endsWithCi(utf8Path, ".svg") || endsWithCi(utf8Path, ".svgz")) {
        return loadSvg(utf8Path, out, maxLongEdge, svgColorMap);
    }
    if (!isNonQtPhotoPath(QString::fromStdString(utf8Path))) {
        const QtLoad r = loadWithQt(utf8Path, out, maxLongEdge);
        if (r == QtLoad::Ok) {
            return true;
        }
        if (r == QtLoad::Failed) {
            return false;
        }
    }
    return loadWithFallbacks(utf8Path, out, maxLongEdge, size);
}

bool RgbaPremulImage::downscaleToLongEdge(int maxLongEdge)
{
    if (maxLongEdge <= 0 || !isValid() || std::max(width, height) <= maxLongEdge) {
        return true;
    }
    const QImage src(pixels.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied);
    if (src.isNull()) {
        return false;
    }
    const float scale = static_cast<float>(maxLongEdge) / static_cast<float>(std::max(width, height));
    const int w = std::max(2, evenDown(static_cast<int>(std::lroundf(static_cast<float>(width) * scale))));
    const int h = std::max(2, evenDown(static_cast<int>(std::lroundf(static_cast<float>(height) * scale))));
    QImage scaled = src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (scaled.isNull() || evenDown(scaled.width()) < 2 || evenDown(scaled.height()) < 2) {
        return false;
    }
    if ((scaled.width() & 1) || (scaled.height() & 1)) {
        scaled = scaled.copy(0, 0, evenDown(scaled.width()), evenDown(scaled.height()));
        if (scaled.isNull()) {
            return false;
        }
    }
    copyImageInto(scaled, this);
    return isValid();
}

bool RgbaPremulImage::extractAlpha(VideoFrameYuv420& alphaOut) const
{
    if (!isValid() || width < 2 || height < 2) {
        return false;
    }
    const int w = evenDown(width);
    const int h = evenDown(height);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    bool opaque = true;
    for (int y = 0; y < h && opaque; ++y) {
        const std::uint8_t* row = pixels.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < w; ++x) {
            if (row[x * 4 + 3] != 255) {
                opaque = false;
                break;
            }
        }
    }
    if (opaque) {
        return false;
    }
    alphaOut.width = w;
    alphaOut.height = h;
    alphaOut.ptsUs = 0;
    alphaOut.layout = VideoFrameYuv420::Layout::I420;
    alphaOut.strideY = w;
    alphaOut.strideU = w / 2;
    alphaOut.strideV = w / 2;
    alphaOut.y.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = pixels.data() + stride * static_cast<std::size_t>(y);
        std::uint8_t* dst = alphaOut.y.data() + static_cast<std::size_t>(w) * static_cast<std::size_t>(y);
        for (int x = 0; x < w; ++x) {
            dst[x] = row[x * 4 + 3];
        }
    }
    const std::size_t chroma = static_cast<std::size_t>(w / 2) * static_cast<std::size_t>(h / 2);
    alphaOut.u.assign(chroma, 128);
    alphaOut.v.assign(chroma, 128);
    return true;
}

bool convertRgbaPremulToYuv420(const RgbaPremulImage& in, VideoFrameYuv420* out)
{
    if (out == nullptr) {
        spdlog::error("[RENDER-PHOTO] convertRgbaPremulToYuv420: out == nullptr");
        return false;
    }
    if (!in.isValid()) {
        spdlog::error("[RENDER-PHOTO] convertRgbaPremulToYuv420: invalid input (w={} h={} bytes={})", in.width,
            in.height, in.pixels.size());
        return false;
    }
    const int w = evenDown(in.width);
    const int h = evenDown(in.height);
    if (in.width < 2 || in.height < 2) {
        spdlog::error("[RENDER-PHOTO] convertRgbaPremulToYuv420: even-dim crop collapsed to {}x{} (input {}x{})", w, h,
            in.width, in.height);
        return false;
    }
    out->width = w;
    out->height = h;
    out->ptsUs = 0;
    out->layout = VideoFrameYuv420::Layout::I420;
    out->strideY = w;
    out->strideU = w / 2;
    out->strideV = w / 2;
    out->y.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const std::size_t chroma = static_cast<std::size_t>(w / 2) * static_cast<std::size_t>(h / 2);
    out->u.resize(chroma);
    out->v.resize(chroma);

    const std::size_t stride = static_cast<std::size_t>(in.width) * 4;
    // Rounds half up and clamps; every value here is at least 0 (limited range), so truncation
    // after adding 0.5 is the floor.
    const auto clampByte
        = [](float v) -> std::uint8_t { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    // value / 255 for every byte; opaque pixels (the common case) need no division.
    static const auto kUnit = [] {
        std::array<float, 256> t {};
        for (int i = 0; i < 256; ++i) {
            t[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
        }
        return t;
    }();
    const auto unpremul = [](const std::uint8_t* p, float* rgb) {
        const unsigned alpha = p[3];
        if (alpha == 255) {
            rgb[0] = kUnit[p[0]];
            rgb[1] = kUnit[p[1]];
            rgb[2] = kUnit[p[2]];
            return;
        }
        const float a = kUnit[alpha];
        if (a > 1.0f / 255.0f) {
            rgb[0] = std::min(1.0f, kUnit[p[0]] / a);
            rgb[1] = std::min(1.0f, kUnit[p[1]] / a);
            rgb[2] = std::min(1.0f, kUnit[p[2]] / a);
        } else {
            rgb[0] = rgb[1] = rgb[2] = 0.0f;
        }
    };
    const std::size_t chromaW = static_cast<std::size_t>(w / 2);
    for (int by = 0; by < h / 2; ++by) {
        const std::uint8_t* row0 = in.pixels.data() + stride * static_cast<std::size_t>(by * 2);
        const std::uint8_t* row1 = row0 + stride;
        std::uint8_t* y0 = out->y.data() + static_cast<std::size_t>(w) * static_cast<std::size_t>(by * 2);
        std::uint8_t* y1 = y0 + w;
        std::uint8_t* uRow = out->u.data() + chromaW * static_cast<std::size_t>(by);
        std::uint8_t* vRow = out->v.data() + chromaW * static_cast<std::size_t>(by);
        for (std::size_t bx = 0; bx < chromaW; ++bx) {
            float c[4][3];
            unpremul(row0 + bx * 8, c[0]);
            unpremul(row0 + bx * 8 + 4, c[1]);
            unpremul(row1 + bx * 8, c[2]);
            unpremul(row1 + bx * 8 + 4, c[3]);
            const auto luma = [&clampByte](const float* rgb) {
                return clampByte(219.0f * (0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]) + 16.0f);
            };
            y0[bx * 2] = luma(c[0]);
            y0[bx * 2 + 1] = luma(c[1]);
            y1[bx * 2] = luma(c[2]);
            y1[bx * 2 + 1] = luma(c[3]);
            const float r = (c[0][0] + c[1][0] + c[2][0] + c[3][0]) * 0.25f;
            const float g = (c[0][1] + c[1][1] + c[2][1] + c[3][1]) * 0.25f;
            const float b = (c[0][2] + c[1][2] + c[2][2] + c[3][2]) * 0.25f;
            uRow[bx] = clampByte(224.0f * (-0.114572f * r - 0.385428f * g + 0.5f * b) + 128.0f);
            vRow[bx] = clampByte(224.0f * (0.5f * r - 0.454153f * g - 0.045847f * b) + 128.0f);
        }
    }
    return true;
}

RgbaPremulImage loadAnimatedPhotoFrameRgba(const QImage& image)
{
    RgbaPremulImage out;
    if (image.isNull()) {
        return out;
    }
    const QImage rgba = image.format() == QImage::Format_RGBA8888_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) {
        return out;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(rgba.width()) * 4;
    out.width = rgba.width();
    out.height = rgba.height();
    out.pixels.resize(rowBytes * static_cast<std::size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(out.pixels.data() + rowBytes * static_cast<std::size_t>(y), rgba.constScanLine(y), rowBytes);
    }
    return out;
}

void fillBlackYuv420(VideoFrameYuv420& frame, int width, int height)
{
    frame.width = width;
    frame.height = height;
    frame.ptsUs = 0;
    frame.strideY = width;
    frame.strideU = width / 2;
    frame.strideV = width / 2;
    frame.y.assign(static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height)), 16);
    const std::size_t chroma
        = static_cast<std::size_t>(std::max(0, width / 2)) * static_cast<std::size_t>(std::max(0, height / 2));
    frame.u.assign(chroma, 128);
    frame.v.assign(chroma, 128);
}

} // namespace kx
