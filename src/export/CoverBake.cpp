// Cover frame bake and cover-art JPEG of an export.

#include "export/CoverBake.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/photo/PhotoYuvLoader.h"

#include <QBuffer>
#include <QByteArray>

#include <spdlog/spdlog.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

namespace cover_detail {

namespace {

struct ScaledSize {
    std::int64_t w = 0;
    std::int64_t h = 0;
};

ScaledSize scaledSize(int fitMode, std::int64_t W, std::int64_t H, std::int64_t cw, std::int64_t ch)
{
    const std::int64_t rw = H * cw / ch;
    const ScaledSize byWidth { W, W * ch / cw };
    switch (fitMode) {
    case cover_fit::Fill:
        return rw >= W ? ScaledSize { rw, H } : byWidth;
    case cover_fit::Stretch:
        return { W, H };
    default:
        return rw <= W ? ScaledSize { rw, H } : byWidth;
    }
}

bool encodeJpeg(const QImage& picture, std::vector<std::uint8_t>& out)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&buffer, "JPEG", 90) || bytes.isEmpty())
        return false;
    out.assign(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
        reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
    return true;
}

} // namespace

QImage fitCoverToCanvas(const QImage& picture, int W, int H, int cropRefWidth, int cropRefHeight, int fitMode)
{
    if (picture.isNull() || W <= 0 || H <= 0)
        return {};
    QImage src = picture.convertToFormat(QImage::Format_RGBA8888);
    const int rw = cropRefWidth > 0 ? cropRefWidth : W;
    const int rh = cropRefHeight > 0 ? cropRefHeight : H;
    if (!src.isNull() && rw > 0 && rh > 0) {
        const int w = src.width();
        const int h = src.height();
        const double r = static_cast<double>(rw) / rh;
        const double ratio = static_cast<double>(w) / h;
        int cw = w;
        int ch = h;
        if (ratio > r)
            cw = static_cast<int>(std::lround(h * r));
        else if (ratio < r)
            ch = static_cast<int>(std::lround(w / r));
        cw = std::clamp(cw, 1, w);
        ch = std::clamp(ch, 1, h);
        const int x = std::max(0, (w - cw) / 2);
        const int y = std::max(0, (h - ch) / 2);
        if (cw != w || ch != h)
            src = src.copy(x, y, cw, ch);
    }
    if (src.isNull())
        return {};

    QImage canvas(W, H, QImage::Format_RGBA8888);
    if (canvas.isNull())
        return {};
    canvas.fill(QColor(0, 0, 0, 255));

    const ScaledSize size = scaledSize(fitMode, W, H, src.width(), src.height());
    const int sw = static_cast<int>(std::clamp<std::int64_t>(size.w, 1, 1 << 16));
    const int sh = static_cast<int>(std::clamp<std::int64_t>(size.h, 1, 1 << 16));
    const QImage scaled = (sw == src.width() && sh == src.height())
        ? src
        : src.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGBA8888);
    if (scaled.isNull())
        return {};

    const int x0 = (W - sw) / 2;
    const int y0 = (H - sh) / 2;
    const int firstColumn = std::max(0, x0);
    const int count = std::min(sw, W - firstColumn);
    const int srcColumn = x0 < 0 ? -x0 : 0;
    if (count <= 0)
        return canvas;
    for (int s = 0; s < sh; ++s) {
        const int row = y0 + s;
        if (row < 0 || row >= H)
            continue;
        const int n = std::min(count, sw - srcColumn);
        if (n <= 0)
            break;
        std::memcpy(canvas.scanLine(row) + static_cast<std::size_t>(firstColumn) * 4,
            scaled.constScanLine(s) + static_cast<std::size_t>(srcColumn) * 4, static_cast<std::size_t>(n) * 4);
    }
    return canvas;
}

QImage buildCoverCanvas(const std::string& coverPath, int W, int H, int cropRefWidth, int cropRefHeight, int fitMode)
{
    RgbaPremulImage loaded;
    if (!loadPhotoToRgbaPremul(coverPath, &loaded, std::max(W, H), {}) || !loaded.isValid()) {
        spdlog::warn("buildCoverCanvas: cover image '{}' could not be loaded", coverPath);
        return {};
    }
    const QImage premul(
        loaded.pixels.data(), loaded.width, loaded.height, loaded.width * 4, QImage::Format_RGBA8888_Premultiplied);
    const QImage straight = premul.convertToFormat(QImage::Format_RGBA8888);
    if (straight.isNull()) {
        spdlog::warn("buildCoverCanvas: cover image '{}' could not be converted", coverPath);
        return {};
    }
    return fitCoverToCanvas(straight, W, H, cropRefWidth, cropRefHeight, fitMode);
}

bool rgbaToYuv(const QImage& canvas, std::uint8_t* y, int strideY, std::uint8_t* u, int strideU, std::uint8_t* v,
    int strideV, bool nv12)
{
    const int W = canvas.width();
    const int H = canvas.height();
    SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_RGBA, W, H, nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P,
        SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    // Limited-range BT.709, as the renderer's NV12 readback and the photo loaders produce.
    const int* coeffs = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
    const std::uint8_t* srcData[4] = { canvas.constBits(), nullptr, nullptr, nullptr };
    const int srcStride[4] = { static_cast<int>(canvas.bytesPerLine()), 0, 0, 0 };
    std::uint8_t* dst[4] = { y, u, nv12 ? nullptr : v, nullptr };
    const int dstStride[4] = { strideY, strideU, nv12 ? 0 : strideV, 0 };
    sws_scale(sws, srcData, srcStride, 0, H, dst, dstStride);
    sws_freeContext(sws);
    return true;
}

} // namespace cover_detail

bool bakeCoverFrame(const std::string& coverPath, int W, int H, int cropRefWidth, int cropRefHeight, int fitMode,
    bool wantNv12, VideoFrameYuv420& frame, std::vector<std::uint8_t>* nv12)
{
    const QImage canvas = cover_detail::buildCoverCanvas(coverPath, W, H, cropRefWidth, cropRefHeight, fitMode);
    if (canvas.isNull()) {
        spdlog::warn("bakeCoverFrame: cover '{}' unavailable; falling back to first composed frame", coverPath);
        frame.width = 0;
        return false;
    }
    const int cw = (W + 1) / 2;
    const int chh = (H + 1) / 2;
    frame.width = W;
    frame.height = H;
    frame.layout = VideoFrameYuv420::Layout::I420;
    frame.strideY = W;
    frame.strideU = cw;
    frame.strideV = cw;
    frame.y.assign(static_cast<std::size_t>(W) * H, 0);
    frame.u.assign(static_cast<std::size_t>(cw) * chh, 128);
    frame.v.assign(static_cast<std::size_t>(cw) * chh, 128);
    if (!cover_detail::rgbaToYuv(canvas, frame.y.data(), W, frame.u.data(), cw, frame.v.data(), cw, false)) {
        spdlog::warn("bakeCoverFrame: sws_getContext failed for cover; falling back to first composed frame");
        frame.width = 0;
        return false;
    }
    spdlog::info("bakeCoverFrame: cover '{}' baked into first encoded frame ({}x{}).", coverPath, W, H);
    if (!wantNv12 || !nv12)
        return true;
    nv12->assign(static_cast<std::size_t>(W) * H + static_cast<std::size_t>(W) * chh, 0);
    if (!cover_detail::rgbaToYuv(
            canvas, nv12->data(), W, nv12->data() + static_cast<std::size_t>(W) * H, W, nullptr, 0, true)) {
        spdlog::warn("bakeCoverFrame: sws_getContext RGBA->NV12 failed; dropping cover to avoid crashing the "
                     "CUDA-locked encoder");
        nv12->clear();
        frame.width = 0;
        return false;
    }
    spdlog::info("bakeCoverFrame: cover NV12 packed for zero-copy CUDA path ({}x{}).", W, H);
    return true;
}

bool encodeCoverArtJpeg(const std::string& coverPath, int W, int H, int cropRefWidth, int cropRefHeight, int fitMode,
    std::vector<std::uint8_t>& out)
{
    out.clear();
    const QImage canvas = cover_detail::buildCoverCanvas(coverPath, W, H, cropRefWidth, cropRefHeight, fitMode);
    if (canvas.isNull()) {
        spdlog::warn("encodeCoverArtJpeg: cover '{}' unavailable; the exported file gets no cover art atom", coverPath);
        return false;
    }
    if (!cover_detail::encodeJpeg(canvas, out)) {
        out.clear();
        spdlog::warn("encodeCoverArtJpeg: JPEG encode failed for cover '{}'", coverPath);
        return false;
    }
    spdlog::info(
        "encodeCoverArtJpeg: cover '{}' encoded for the covr atom ({}x{}, {} bytes).", coverPath, W, H, out.size());
    return true;
}

bool encodeCoverArtJpeg(const QImage& picture, int W, int H, int cropRefWidth, int cropRefHeight, int fitMode,
    std::vector<std::uint8_t>& out)
{
    out.clear();
    const QImage canvas = cover_detail::fitCoverToCanvas(picture, W, H, cropRefWidth, cropRefHeight, fitMode);
    if (canvas.isNull()) {
        spdlog::warn("encodeCoverArtJpeg: composed cover frame is empty; the exported file gets no cover art atom");
        return false;
    }
    if (!cover_detail::encodeJpeg(canvas, out)) {
        out.clear();
        spdlog::warn("encodeCoverArtJpeg: JPEG encode failed for the composed cover frame");
        return false;
    }
    spdlog::info("encodeCoverArtJpeg: composed frame encoded for the covr atom ({}x{}, {} bytes).", W, H, out.size());
    return true;
}

} // namespace kx
