#include "core/atlas/AtlasFrameConversion.h"

#include "core/hdr/HdrToneMapping.h"
#include "core/thumbnails/SwsColor.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// One scaler per thread, reused while consecutive frames share sizes and format (an atlas build
// converts hundreds of frames of one source on the same thread).
struct ThreadScaler {
    SwsContext* ctx = nullptr;
    ~ThreadScaler() { sws_freeContext(ctx); }
};

SwsContext* scalerFor(int srcW, int srcH, AVPixelFormat srcFmt, int dstW, int dstH)
{
    thread_local ThreadScaler scaler;
    scaler.ctx = sws_getCachedContext(
        scaler.ctx, srcW, srcH, srcFmt, dstW, dstH, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    return scaler.ctx;
}

} // namespace

CoverCrop coverCropFor(int sourceWidth, int sourceHeight, int width, int height)
{
    CoverCrop c;
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) {
        return c;
    }
    const double scale = std::max(static_cast<double>(height) / sourceHeight, static_cast<double>(width) / sourceWidth);
    c.scaledWidth = std::max(static_cast<int>(std::lround(scale * sourceWidth)), width);
    c.scaledHeight = std::max(static_cast<int>(std::lround(scale * sourceHeight)), height);
    c.cropX = (c.scaledWidth - width) / 2;
    c.cropY = (c.scaledHeight - height) / 2;
    return c;
}

QImage yuvFrameToBgraImage(const YuvFrameView& frame, int width, int height)
{
    if (frame.width <= 0 || frame.height <= 0 || !frame.y || width <= 0 || height <= 0) {
        return {};
    }
    const AVPixelFormat srcFmt = frame.nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    if (!frame.u || (!frame.nv12 && !frame.v)) {
        return {};
    }
    const CoverCrop c = coverCropFor(frame.width, frame.height, width, height);
    SwsContext* sws = scalerFor(frame.width, frame.height, srcFmt, c.scaledWidth, c.scaledHeight);
    if (!sws) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder: sws_getContext failed for {}x{} -> {}x{}", frame.width, frame.height,
            c.scaledWidth, c.scaledHeight);
        return {};
    }
    // Frame records carry the colour primaries, not the matrix; BT.2020 material uses number 9 for
    // both, which is the only distinction the scaler set-up makes.
    configureSwsColor(sws, frame.colorPrimaries, frame.colorRange);

    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(c.scaledWidth) * c.scaledHeight * 4u);
    const std::uint8_t* src[4] = { frame.y, frame.u, frame.nv12 ? nullptr : frame.v, nullptr };
    const int srcStride[4] = { frame.strideY, frame.strideU, frame.nv12 ? 0 : frame.strideV, 0 };
    std::uint8_t* dst[4] = { scaled.data(), nullptr, nullptr, nullptr };
    const int dstStride[4] = { c.scaledWidth * 4, 0, 0, 0 };
    sws_scale(sws, src, srcStride, 0, frame.height, dst, dstStride);

    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        return {};
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4u;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from
            = scaled.data() + (static_cast<std::size_t>(y + c.cropY) * c.scaledWidth + c.cropX) * 4u;
        std::memcpy(out.scanLine(y), from, rowBytes);
    }
    if (frame.colorTrc == kTransferPq) {
        const PqToneMapTables& t = pqToneMapTables();
        for (int y = 0; y < height; ++y) {
            std::uint8_t* p = out.scanLine(y);
            for (int x = 0; x < width; ++x, p += 4) {
                toneMapPqPixel(t, p[2], p[1], p[0]);
            }
        }
    } else if (frame.colorTrc == kTransferHlg) {
        for (int y = 0; y < height; ++y) {
            toneMapHlgRow(out.scanLine(y), width, 4, 2, 1, 0);
        }
    }
    return out;
}

QImage yuvFrameToBgraImage(const VideoFrameYuv420& frame, int width, int height)
{
    const bool sized = frame.width > 0 && frame.height > 0 && !frame.y.empty();
    if (frame.layout == VideoFrameYuv420::Layout::P010) {
        if (sized) {
            SPDLOG_WARN("ThumbnailAtlasBuilder: P010 (10-bit) thumbnail source not supported (out of v1 scope); "
                        "skipping");
        }
        return {};
    }
    if (!sized) {
        return {};
    }
    // Never let the scaler read past a plane: each must hold its rows at its stride.
    const bool nv12 = frame.layout == VideoFrameYuv420::Layout::NV12;
    const std::size_t chromaRows = static_cast<std::size_t>((frame.height + 1) / 2);
    const int chromaWidth = nv12 ? (frame.width + 1) / 2 * 2 : (frame.width + 1) / 2;
    const bool planesFit = frame.strideY >= frame.width
        && frame.y.size() >= static_cast<std::size_t>(frame.strideY) * static_cast<std::size_t>(frame.height)
        && frame.strideU >= chromaWidth && frame.u.size() >= static_cast<std::size_t>(frame.strideU) * chromaRows
        && (nv12
            || (frame.strideV >= chromaWidth
                && frame.v.size() >= static_cast<std::size_t>(frame.strideV) * chromaRows));
    if (!planesFit) {
        return {};
    }
    YuvFrameView view;
    view.width = frame.width;
    view.height = frame.height;
    view.nv12 = frame.layout == VideoFrameYuv420::Layout::NV12;
    view.colorTrc = frame.colorTrc;
    view.colorPrimaries = frame.colorPrimaries;
    view.colorRange = frame.colorRange;
    view.peakLuminanceNits = frame.peakLuminanceNits;
    view.corrupt = frame.corrupt;
    view.y = frame.y.data();
    view.u = frame.u.empty() ? nullptr : frame.u.data();
    view.v = view.nv12 || frame.v.empty() ? nullptr : frame.v.data();
    view.strideY = frame.strideY;
    view.strideU = frame.strideU;
    view.strideV = view.nv12 ? 0 : frame.strideV;
    return yuvFrameToBgraImage(view, width, height);
}

} // namespace kx
