#include "proxy/ProxyFrameScaling.h"

#include "core/hdr/HdrToneMapping.h"
#include "core/media/VideoFrameYuv420.h"
#include "proxy/ProxyJobScratch.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <spdlog/spdlog.h>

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

bool ensureMainScaler(ProxyJobScratch& s, const VideoFrameYuv420& f)
{
    const int fmt = sourceFormat(f);
    if (s.mainScaler && s.scalerSrcWidth == f.width && s.scalerSrcHeight == f.height && s.scalerSrcFormat == fmt)
        return true;
    s.freeScalers();
    s.mainScaler = sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(fmt), s.outWidth, s.outHeight,
        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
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
        sws_scale(s.mainScaler, srcPlanes, srcStrides, 0, f.height, outPlanes, outStrides);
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
