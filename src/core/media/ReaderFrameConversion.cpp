// Turns a decoded frame (software, or a hardware surface) into a VideoFrameYuv420 record or a
// zero-copy view: downloads hardware surfaces, rejects all-green hardware pictures, keeps NV12 and
// P010 as they are at full size, and otherwise scales into 8-bit I420 fitted into a target box.
#include "core/media/MediaSourceReaderImpl.h"

#include "av/FfmpegCompat.h"
#include "core/media/FramePeakLuminance.h"
#include "core/media/LogRateLimit.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstring>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace kx {

namespace {

std::atomic<std::int64_t> gViewBreakdownLogMs { 0 };
std::atomic<std::int64_t> gNv12BreakdownLogMs { 0 };
std::atomic<std::int64_t> gSwsBreakdownLogMs { 0 };

constexpr int kGreenChromaThreshold = 24;
constexpr std::int64_t kSlowConvertMs = 30;

int alignUp32(int v)
{
    return (v + 31) & ~31;
}

// True when some sampled chroma byte of an NV12 picture is clearly away from zero. Hardware
// decoders sometimes hand out pictures whose chroma is all zero (a green picture); those are
// discarded.
bool nv12ChromaLooksValid(const AVFrame* f)
{
    const int rows = (f->height + 1) / 2;
    const int stride = f->linesize[1];
    for (int k = 1; k <= 5; ++k) {
        const int row = k * rows / 6;
        const std::uint8_t* line = f->data[1] + static_cast<std::ptrdiff_t>(row) * stride;
        for (int m = 1; m <= 5; ++m) {
            const int col = (m * f->width / 6) & ~1;
            if (col + 1 >= stride)
                continue;
            if (line[col] >= kGreenChromaThreshold || line[col + 1] >= kGreenChromaThreshold)
                return true;
        }
    }
    return false;
}

// The output size for a target box: fitted (aspect kept, even, at least 2) when the source does not
// fit inside a full box; the source size otherwise.
bool fitIntoBox(int srcW, int srcH, int boxW, int boxH, int& outW, int& outH)
{
    outW = srcW;
    outH = srcH;
    if (boxW <= 0 || boxH <= 0 || (srcW <= boxW && srcH <= boxH) || srcW <= 0 || srcH <= 0)
        return false;
    std::int64_t w;
    std::int64_t h;
    if (static_cast<std::int64_t>(boxW) * srcH > static_cast<std::int64_t>(boxH) * srcW) {
        w = static_cast<std::int64_t>(boxH) * srcW / srcH;
        h = boxH;
    } else {
        h = static_cast<std::int64_t>(boxW) * srcH / srcW;
        w = boxW;
    }
    outW = std::max<int>(2, static_cast<int>(w) & ~1);
    outH = std::max<int>(2, static_cast<int>(h) & ~1);
    return true;
}

void copyPlane(std::vector<std::uint8_t>& dst, const std::uint8_t* src, int stride, int rows)
{
    dst.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows));
    if (!dst.empty())
        std::memcpy(dst.data(), src, dst.size());
}

} // namespace

void MediaSourceReader::Impl::freeScalers()
{
    for (ScalerSlot& s : scalers) {
        sws_freeContext(s.ctx);
        s = ScalerSlot {};
    }
}

int MediaSourceReader::Impl::ensureSwsContext(int srcW, int srcH, int srcFmt, int dstW, int dstH)
{
    auto matches = [&](const ScalerSlot& s) {
        return s.ctx && s.srcW == srcW && s.srcH == srcH && s.srcFmt == srcFmt && s.dstW == dstW && s.dstH == dstH;
    };
    if (matches(scalers[0]))
        return 0;
    if (matches(scalers[1])) {
        std::swap(scalers[0], scalers[1]);
        return 0;
    }
    sws_freeContext(scalers[1].ctx);
    scalers[1] = scalers[0];
    scalers[0] = ScalerSlot {};
    SwsContext* ctx = sws_getContext(srcW, srcH, static_cast<AVPixelFormat>(srcFmt), dstW, dstH, AV_PIX_FMT_YUV420P,
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!ctx) {
        SPDLOG_ERROR(
            "MediaSourceReader: sws_getContext failed src={}x{} fmt={} dst={}x{}", srcW, srcH, srcFmt, dstW, dstH);
        return AVERROR(EINVAL);
    }
    scalers[0] = ScalerSlot { ctx, srcW, srcH, srcFmt, dstW, dstH };
    return 0;
}

int MediaSourceReader::Impl::convertToYuv420(
    AVFrame* decoded, VideoFrameYuv420& out, std::int64_t ptsUs, int targetW, int targetH, VideoFrameYuv420View* view)
{
    if (!decoded)
        return AVERROR(EINVAL);
    const std::int64_t startUs = media::steadyNowUs();
    AVFrame* source = decoded;
    std::int64_t downloadMs = 0;
    int postFmt = -1;

    if (decoded->hw_frames_ctx) {
        if (!hwTransferFrame) {
            hwTransferFrame = av_frame_alloc();
            if (!hwTransferFrame)
                return AVERROR(ENOMEM);
        }
        av_frame_unref(hwTransferFrame);
        const int rc = av_hwframe_transfer_data(hwTransferFrame, decoded, 0);
        downloadMs = (media::steadyNowUs() - startUs) / 1000;
        if (rc < 0) {
            SPDLOG_WARN("MediaSourceReader: av_hwframe_transfer_data rc={} for '{}'", rc, shortPath());
            if (decoder && decoder->mode() != HwMode::Software && decoder->fallbackToSoftware() == 0
                && decoder->mode() == HwMode::Software) {
                SPDLOG_INFO("MediaSourceReader: hwframe_transfer failure for '{}', fallback to sw armed; caller will "
                            "reseek",
                    shortPath());
                cursorUs = kUnsetUs;
                return AVERROR(EAGAIN);
            }
            return rc;
        }
        hwTransferFrame->pts = decoded->pts;
        hwTransferFrame->pkt_dts = decoded->pkt_dts;
        source = hwTransferFrame;
        postFmt = source->format;

        const int chromaRows = (source->height + 1) / 2;
        if (source->format == AV_PIX_FMT_NV12 && source->data[1] && source->linesize[1] > 0 && source->width > 0
            && chromaRows > 0) {
            if (nv12ChromaLooksValid(source)) {
                greenFrameCount = 0;
            } else {
                SPDLOG_WARN(
                    "MediaSourceReader: NVDEC green-frame artifact (UV all-zero, ptsUs={}) for '{}'; discarding", ptsUs,
                    shortPath());
                if (++greenFrameCount >= kGreenFrameThreshold) {
                    greenFrameCount = 0;
                    if (decoder && decoder->mode() != HwMode::Software && decoder->fallbackToSoftware() == 0
                        && decoder->mode() == HwMode::Software) {
                        SPDLOG_WARN("MediaSourceReader: {} consecutive green frames for '{}', fallback to sw armed; "
                                    "caller will reseek",
                            kGreenFrameThreshold, shortPath());
                        cursorUs = kUnsetUs;
                    }
                }
                return AVERROR(EAGAIN);
            }
        } else {
            greenFrameCount = 0;
        }
    }

    // Colour description: the frame's own, else the stream's.
    const AVCodecParameters* par = videoParams;
    const int trc = (decoded->color_trc == AVCOL_TRC_UNSPECIFIED && par) ? par->color_trc : decoded->color_trc;
    const int primaries
        = (decoded->color_primaries == AVCOL_PRI_UNSPECIFIED && par) ? par->color_primaries : decoded->color_primaries;
    const int range
        = (decoded->color_range == AVCOL_RANGE_UNSPECIFIED && par) ? par->color_range : decoded->color_range;
    const bool corrupt = av::compat::frameIsCorrupt(decoded);
    const float peakNits = framePeakLuminanceNits(decoded);

    const int srcW = source->width;
    const int srcH = source->height;
    const int srcFmt = source->format;
    int outW = srcW;
    int outH = srcH;
    const bool downscale = fitIntoBox(srcW, srcH, targetW, targetH, outW, outH);

    if (view && targetW <= 0 && targetH <= 0 && (srcFmt == AV_PIX_FMT_NV12 || srcFmt == AV_PIX_FMT_YUV420P)
        && source->data[0] && source->data[1] && source->linesize[0] > 0 && source->linesize[1] > 0
        && (srcFmt == AV_PIX_FMT_NV12 || (source->data[2] && source->linesize[2] > 0))) {
        const bool nv12 = srcFmt == AV_PIX_FMT_NV12;
        *view = VideoFrameYuv420View {};
        view->width = srcW;
        view->height = srcH;
        view->nv12 = nv12;
        view->colorTrc = trc;
        view->colorPrimaries = primaries;
        view->colorRange = range;
        view->peakLuminanceNits = peakNits;
        view->corrupt = corrupt;
        view->y = source->data[0];
        view->u = source->data[1];
        view->v = nv12 ? nullptr : source->data[2];
        view->strideY = source->linesize[0];
        view->strideU = source->linesize[1];
        view->strideV = nv12 ? 0 : source->linesize[2];
        if (downloadMs >= kSlowConvertMs && media::rateLimitAllow(gViewBreakdownLogMs)) {
            SPDLOG_INFO("convert breakdown[view]: download={}ms (srcFmt={} postFmt={}, {}x{})", downloadMs,
                decoded->format, postFmt, srcW, srcH);
        }
        return 0;
    }

    auto fillCommon = [&](VideoFrameYuv420& rec, int w, int h, VideoFrameYuv420::Layout layout) {
        rec.width = w;
        rec.height = h;
        rec.ptsUs = ptsUs;
        rec.layout = layout;
        rec.corrupt = corrupt;
        rec.colorTrc = trc;
        rec.colorPrimaries = primaries;
        rec.colorRange = range;
        rec.peakLuminanceNits = peakNits;
    };

    if (!downscale && (srcFmt == AV_PIX_FMT_NV12 || srcFmt == AV_PIX_FMT_P010LE)) {
        const bool nv12 = srcFmt == AV_PIX_FMT_NV12;
        if (source->linesize[0] <= 0 || source->linesize[1] <= 0 || !source->data[0] || !source->data[1]) {
            if (nv12)
                SPDLOG_WARN("MediaSourceReader: NV12 frame missing planes (strideY={}, strideUV={}) for '{}'",
                    source->linesize[0], source->linesize[1], shortPath());
            else
                SPDLOG_WARN("MediaSourceReader: P010 frame missing planes (strideY={}, strideUV={}) for '{}'",
                    source->linesize[0], source->linesize[1], shortPath());
            return AVERROR(EINVAL);
        }
        const std::int64_t copyStartUs = media::steadyNowUs();
        fillCommon(out, srcW, srcH, nv12 ? VideoFrameYuv420::Layout::NV12 : VideoFrameYuv420::Layout::P010);
        out.alpha.clear();
        out.strideA = 0;
        out.strideY = source->linesize[0];
        out.strideU = source->linesize[1];
        out.strideV = 0;
        copyPlane(out.y, source->data[0], out.strideY, srcH);
        copyPlane(out.u, source->data[1], out.strideU, (srcH + 1) / 2);
        out.v.clear();
        if (nv12) {
            const std::int64_t copyMs = (media::steadyNowUs() - copyStartUs) / 1000;
            if (downloadMs + copyMs >= kSlowConvertMs && media::rateLimitAllow(gNv12BreakdownLogMs)) {
                SPDLOG_INFO("convert breakdown[NV12 fast]: download={}ms copy={}ms (srcFmt={} postFmt={}, {}x{})",
                    downloadMs, copyMs, decoded->format, postFmt, srcW, srcH);
            }
        }
        return 0;
    }

    if (const int rc = ensureSwsContext(srcW, srcH, srcFmt, outW, outH); rc < 0)
        return rc;
    const std::int64_t swsStartUs = media::steadyNowUs();
    fillCommon(out, outW, outH, VideoFrameYuv420::Layout::I420);
    out.strideY = alignUp32(outW);
    out.strideU = alignUp32((outW + 1) / 2);
    out.strideV = out.strideU;
    const int chromaRows = (outH + 1) / 2;
    out.y.resize(static_cast<std::size_t>(out.strideY) * static_cast<std::size_t>(outH));
    out.u.resize(static_cast<std::size_t>(out.strideU) * static_cast<std::size_t>(chromaRows));
    out.v.resize(static_cast<std::size_t>(out.strideV) * static_cast<std::size_t>(chromaRows));
    std::uint8_t* dst[4] = { out.y.data(), out.u.data(), out.v.data(), nullptr };
    const int dstStride[4] = { out.strideY, out.strideU, out.strideV, 0 };
    sws_scale(scalers[0].ctx, source->data, source->linesize, 0, srcH, dst, dstStride);
    if (srcFmt == AV_PIX_FMT_YUVA420P && source->data[3] && source->linesize[3] > 0)
        downscaleAlphaPlane(source->data[3], source->linesize[3], srcW, srcH, out);
    else {
        out.alpha.clear();
        out.strideA = 0;
    }
    const std::int64_t swsMs = (media::steadyNowUs() - swsStartUs) / 1000;
    if (downloadMs + swsMs >= kSlowConvertMs && media::rateLimitAllow(gSwsBreakdownLogMs)) {
        SPDLOG_INFO("convert breakdown[sws]: download={}ms sws={}ms (srcFmt={} postFmt={}, src={}x{} dst={}x{})",
            downloadMs, swsMs, decoded->format, postFmt, srcW, srcH, outW, outH);
    }
    return 0;
}

} // namespace kx
