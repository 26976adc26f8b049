#include "core/playback/YuvFrameConverter.h"

#include "core/media/FramePeakLuminance.h"

#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <spdlog/spdlog.h>

#include <cstring>

namespace kx::playback {

namespace {

int align32(int v)
{
    return (v + 31) & ~31;
}

} // namespace

YuvFrameConverter::~YuvFrameConverter()
{
    reset();
}

void YuvFrameConverter::reset()
{
    if (sws_) {
        sws_freeContext(sws_);
        sws_ = nullptr;
    }
    keySrcW_ = keySrcH_ = keyDstW_ = keyDstH_ = 0;
    keySrcFmt_ = -1;
}

bool YuvFrameConverter::ensureSwsContext(int srcW, int srcH, int srcFmt, int dstW, int dstH)
{
    if (sws_ && srcW == keySrcW_ && srcH == keySrcH_ && srcFmt == keySrcFmt_ && dstW == keyDstW_ && dstH == keyDstH_)
        return true;
    reset();
    sws_ = sws_getContext(srcW, srcH, static_cast<AVPixelFormat>(srcFmt), dstW, dstH, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
        nullptr, nullptr, nullptr);
    if (!sws_) {
        SPDLOG_ERROR(
            "PlaybackPipeline: sws_getContext failed src={}x{} fmt={} dst={}x{}", srcW, srcH, srcFmt, dstW, dstH);
        return false;
    }
    keySrcW_ = srcW;
    keySrcH_ = srcH;
    keySrcFmt_ = srcFmt;
    keyDstW_ = dstW;
    keyDstH_ = dstH;
    return true;
}

bool YuvFrameConverter::convert(
    const AVFrame* frame, std::int64_t ptsUs, VideoFrameYuv420& out, const StreamColorDefaults& stream)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return false;
    const int w = frame->width;
    const int h = frame->height;
    out.colorTrc = frame->color_trc != AVCOL_TRC_UNSPECIFIED ? frame->color_trc : stream.colorTrc;
    out.colorPrimaries
        = frame->color_primaries != AVCOL_PRI_UNSPECIFIED ? frame->color_primaries : stream.colorPrimaries;
    out.colorRange = frame->color_range != AVCOL_RANGE_UNSPECIFIED ? frame->color_range : stream.colorRange;
    out.peakLuminanceNits = framePeakLuminanceNits(frame);
    out.corrupt = false;
    out.width = w;
    out.height = h;
    out.ptsUs = ptsUs;
    const int ch = (h + 1) / 2;

    if (frame->format == AV_PIX_FMT_NV12) {
        if (frame->linesize[0] <= 0 || frame->linesize[1] <= 0 || !frame->data[0] || !frame->data[1])
            return false;
        out.layout = VideoFrameYuv420::Layout::NV12;
        out.strideY = frame->linesize[0];
        out.strideU = frame->linesize[1];
        out.strideV = 0;
        out.y.assign(frame->data[0], frame->data[0] + static_cast<std::size_t>(h) * frame->linesize[0]);
        out.u.assign(frame->data[1], frame->data[1] + static_cast<std::size_t>(ch) * frame->linesize[1]);
        out.v.clear();
        out.alpha.clear();
        out.strideA = 0;
        return true;
    }

    if (!ensureSwsContext(w, h, frame->format, w, h))
        return false;
    out.layout = VideoFrameYuv420::Layout::I420;
    out.strideY = align32(w);
    out.strideU = align32((w + 1) / 2);
    out.strideV = out.strideU;
    out.y.assign(static_cast<std::size_t>(out.strideY) * h, 0);
    out.u.assign(static_cast<std::size_t>(out.strideU) * ch, 0);
    out.v.assign(static_cast<std::size_t>(out.strideV) * ch, 0);
    std::uint8_t* dst[4] = { out.y.data(), out.u.data(), out.v.data(), nullptr };
    const int dstStride[4] = { out.strideY, out.strideU, out.strideV, 0 };
    sws_scale(sws_, frame->data, frame->linesize, 0, h, dst, dstStride);
    out.alpha.clear();
    out.strideA = 0;
    if (frame->format == AV_PIX_FMT_YUVA420P && frame->data[3])
        downscaleAlphaPlane(frame->data[3], frame->linesize[3], w, h, out);
    return true;
}

} // namespace kx::playback
