#include "proxy/ProxyFrameScaling.h"

#include "core/hdr/HdrToneMapping.h"
#include "core/media/VideoFrameYuv420.h"
#include "proxy/ProxyJobScratch.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx::proxy {

namespace {

constexpr int kUnity = 1 << 16; // 16.16 fixed point 1.0
constexpr int kColorSpaceBt2020Ncl = 9; // AVCOL_SPC_BT2020_NCL
constexpr int kRangeFull = 2; // AVCOL_RANGE_JPEG

AVPixelFormat sourceFormat(const VideoFrameYuv420& f)
{
    return f.layout == VideoFrameYuv420::Layout::NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
}

void sourcePlanes(const VideoFrameYuv420& f, const std::uint8_t* planes[4], int strides[4])
{
    const bool nv12 = f.layout == VideoFrameYuv420::Layout::NV12;
    planes[0] = f.y.data();
    planes[1] = f.u.data();
    planes[2] = nv12 ? nullptr : f.v.data();
    planes[3] = nullptr;
    strides[0] = f.strideY;
    strides[1] = f.strideU;
    strides[2] = nv12 ? 0 : f.strideV;
    strides[3] = 0;
}

// Frames of more pixels than this are scaled on several threads (slices of output rows).
constexpr std::int64_t kThreadedScalePixels = 1920LL * 1080LL;
constexpr int kScaleThreads = 4;

// The main scaler: bilinear, like sws_getContext, with slice threads for large sources.
SwsContext* makeMainScaler(int srcW, int srcH, AVPixelFormat srcFmt, int dstW, int dstH)
{
    const std::int64_t pixels = static_cast<std::int64_t>(srcW) * srcH;
    const int cores = std::max(1, av_cpu_count());
    const int threads = pixels > kThreadedScalePixels ? std::min(kScaleThreads, cores) : 1;
    if (threads <= 1)
        return sws_getContext(
            srcW, srcH, srcFmt, dstW, dstH, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    SwsContext* ctx = sws_alloc_context();
    if (!ctx)
        return nullptr;
    const bool set = av_opt_set_int(ctx, "srcw", srcW, 0) >= 0 && av_opt_set_int(ctx, "srch", srcH, 0) >= 0
        && av_opt_set_int(ctx, "src_format", srcFmt, 0) >= 0 && av_opt_set_int(ctx, "dstw", dstW, 0) >= 0
        && av_opt_set_int(ctx, "dsth", dstH, 0) >= 0 && av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0
        && av_opt_set_int(ctx, "sws_flags", SWS_BILINEAR, 0) >= 0 && av_opt_set_int(ctx, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(ctx, nullptr, nullptr) < 0) {
        sws_freeContext(ctx);
        return sws_getContext(
            srcW, srcH, srcFmt, dstW, dstH, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    }
    return ctx;
}

void keepBuffer(void*, std::uint8_t*)
{
}

// Points `frame` at caller-owned planes (reference-counted with buffers that free nothing, so that
// the scaler takes references instead of copies).
bool wrapPlanes(AVFrame* frame, int format, int width, int height, std::uint8_t* const planes[4], const int strides[4],
    const int planeHeights[4])
{
    frame->format = format;
    frame->width = width;
    frame->height = height;
    for (int i = 0; i < 4 && planes[i]; ++i) {
        frame->data[i] = planes[i];
        frame->linesize[i] = strides[i];
        frame->buf[i] = av_buffer_create(
            planes[i], static_cast<std::size_t>(strides[i]) * planeHeights[i], keepBuffer, nullptr, 0);
        if (!frame->buf[i])
            return false;
    }
    return true;
}

// Scales with the frame interface, which runs the scaler's slice threads (the plain call does
// not); the same picture as sws_scale.
bool scaleWithThreads(SwsContext* ctx, const VideoFrameYuv420& f, std::uint8_t* const outPlanes[4],
    const int outStrides[4], int outWidth, int outHeight)
{
    const bool nv12 = f.layout == VideoFrameYuv420::Layout::NV12;
    std::uint8_t* srcPlanes[4] = { const_cast<std::uint8_t*>(f.y.data()), const_cast<std::uint8_t*>(f.u.data()),
        nv12 ? nullptr : const_cast<std::uint8_t*>(f.v.data()), nullptr };
    const int srcStrides[4] = { f.strideY, f.strideU, nv12 ? 0 : f.strideV, 0 };
    const int chromaH = (f.height + 1) / 2;
    const int srcHeights[4] = { f.height, chromaH, chromaH, 0 };
    const int outChromaH = (outHeight + 1) / 2;
    const int outHeights[4] = { outHeight, outChromaH, outChromaH, 0 };
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    bool ok = src && dst && wrapPlanes(src, sourceFormat(f), f.width, f.height, srcPlanes, srcStrides, srcHeights)
        && wrapPlanes(dst, AV_PIX_FMT_YUV420P, outWidth, outHeight, outPlanes, outStrides, outHeights);
    if (ok)
        ok = sws_scale_frame(ctx, dst, src) >= 0;
    av_frame_free(&src);
    av_frame_free(&dst);
    return ok;
}

bool ensureMainScaler(ProxyJobScratch& s, const VideoFrameYuv420& f)
{
    const int fmt = sourceFormat(f);
    if (s.mainScaler && s.scalerSrcWidth == f.width && s.scalerSrcHeight == f.height && s.scalerSrcFormat == fmt)
        return true;
    s.freeScalers();
    s.mainScaler = makeMainScaler(f.width, f.height, static_cast<AVPixelFormat>(fmt), s.outWidth, s.outHeight);
    if (!s.mainScaler) {
        SPDLOG_ERROR("ProxyEncodeJob: sws_getContext failed");
        return false;
    }
    s.scalerSrcWidth = f.width;
    s.scalerSrcHeight = f.height;
    s.scalerSrcFormat = fmt;
    configureSwsBt709IdentityForProxy(s.mainScaler);
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, s.outWidth, s.outHeight, 1);
    s.outPicture.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, 0);
    return true;
}

bool ensureHdrScalers(ProxyJobScratch& s, const VideoFrameYuv420& f, int colorSpace)
{
    if (s.hdrToBgra && s.bgraToYuv)
        return true;
    s.freeHdrScalers();
    s.hdrToBgra = sws_getContext(f.width, f.height, sourceFormat(f), s.outWidth, s.outHeight, AV_PIX_FMT_BGRA,
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    s.bgraToYuv = sws_getContext(s.outWidth, s.outHeight, AV_PIX_FMT_BGRA, s.outWidth, s.outHeight, AV_PIX_FMT_YUV420P,
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.hdrToBgra || !s.bgraToYuv) {
        SPDLOG_ERROR("ProxyEncodeJob: HDR->SDR sws init failed");
        s.freeHdrScalers();
        return false;
    }
    const int* srcCoeffs = sws_getCoefficients(colorSpace == kColorSpaceBt2020Ncl ? SWS_CS_BT2020 : SWS_CS_ITU709);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(s.hdrToBgra, srcCoeffs, f.colorRange == kRangeFull ? 1 : 0, bt709, 1, 0, kUnity, kUnity);
    sws_setColorspaceDetails(s.bgraToYuv, bt709, 1, bt709, 0, 0, kUnity, kUnity);
    s.bgra.assign(static_cast<std::size_t>(s.outWidth) * static_cast<std::size_t>(s.outHeight) * 4, 0);
    return true;
}

} // namespace

void configureSwsBt709IdentityForProxy(SwsContext* ctx)
{
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    const int r = sws_setColorspaceDetails(ctx, bt709, 0, bt709, 0, 0, kUnity, kUnity);
    if (r < 0)
        SPDLOG_WARN("ProxyEncodeJob: sws_setColorspaceDetails returned {} (non-fatal; proxy may differ from source in "
                    "luma range)",
            r);
}

ProxyResult scaleFrameIntoOutput(ProxyJobScratch& s, const VideoFrameYuv420& f, int colorSpace)
{
    if (!ensureMainScaler(s, f))
        return ProxyResult::EncodeFailed;
    std::uint8_t* outPlanes[4] = {};
    int outStrides[4] = {};
    if (av_image_fill_arrays(outPlanes, outStrides, s.outPicture.data(), AV_PIX_FMT_YUV420P, s.outWidth, s.outHeight, 1)
        < 0) {
        SPDLOG_ERROR("ProxyEncodeJob: av_image_fill_arrays failed for {}x{}", s.outWidth, s.outHeight);
        return ProxyResult::EncodeFailed;
    }
    const std::uint8_t* srcPlanes[4];
    int srcStrides[4];
    sourcePlanes(f, srcPlanes, srcStrides);

    const bool hdr = f.colorTrc == kTransferPq || f.colorTrc == kTransferHlg;
    if (!hdr) {
        if (!scaleWithThreads(s.mainScaler, f, outPlanes, outStrides, s.outWidth, s.outHeight)) {
            SPDLOG_ERROR("ProxyEncodeJob: scaling {}x{} to {}x{} failed", f.width, f.height, s.outWidth, s.outHeight);
            return ProxyResult::EncodeFailed;
        }
        return ProxyResult::Ok;
    }
    if (!ensureHdrScalers(s, f, colorSpace))
        return ProxyResult::EncodeFailed;
    std::uint8_t* bgraPlanes[4] = { s.bgra.data(), nullptr, nullptr, nullptr };
    int bgraStrides[4] = { s.outWidth * 4, 0, 0, 0 };
    sws_scale(s.hdrToBgra, srcPlanes, srcStrides, 0, f.height, bgraPlanes, bgraStrides);
    toneMapHdrRow(s.bgra.data(), static_cast<std::int64_t>(s.outWidth) * s.outHeight, 4, 2, 1, 0, f.colorTrc);
    const std::uint8_t* bgraIn[4] = { s.bgra.data(), nullptr, nullptr, nullptr };
    sws_scale(s.bgraToYuv, bgraIn, bgraStrides, 0, s.outHeight, outPlanes, outStrides);
    return ProxyResult::Ok;
}

} // namespace kx::proxy
