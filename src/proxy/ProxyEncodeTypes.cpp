#include "proxy/ProxyEncodeTypes.h"

#include <algorithm>

namespace kx::proxy {

const char* proxyResultName(ProxyResult result)
{
    switch (result) {
    case ProxyResult::Ok:
        return "ok";
    case ProxyResult::Cancelled:
        return "cancelled";
    case ProxyResult::OpenSourceFailed:
        return "open_source_failed";
    case ProxyResult::NoVideoStream:
        return "no_video_stream";
    case ProxyResult::EncoderInitFailed:
        return "encoder_init_failed";
    case ProxyResult::MuxerInitFailed:
        return "muxer_init_failed";
    case ProxyResult::DecodeFailed:
        return "decode_failed";
    case ProxyResult::EncodeFailed:
        return "encode_failed";
    case ProxyResult::MuxWriteFailed:
        return "mux_write_failed";
    case ProxyResult::AudioFailed:
        return "audio_failed";
    }
    return "unknown";
}

const char* proxyTierName(ProxyTier tier)
{
    switch (tier) {
    case ProxyTier::None:
        return "none";
    case ProxyTier::P1_cuda_e2e:
        return "P1_cuda_e2e";
    case ProxyTier::P2_d3d11va_sws_nvenc:
        return "P2_d3d11va_sws_nvenc";
    case ProxyTier::P3_software_sws:
        return "P3_software_sws";
    }
    return "?";
}

ProxyDims fitProxyDims(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t boxWidth, std::int32_t boxHeight)
{
    std::int64_t w = boxWidth;
    std::int64_t h = boxHeight;
    if (srcWidth > 0 && srcHeight > 0 && boxWidth > 0 && boxHeight > 0) {
        if (srcWidth > boxWidth || srcHeight > boxHeight) {
            const double s
                = std::min(static_cast<double>(boxHeight) / srcHeight, static_cast<double>(boxWidth) / srcWidth);
            w = static_cast<std::int64_t>(s * srcWidth);
            h = static_cast<std::int64_t>(s * srcHeight);
        } else {
            w = srcWidth;
            h = srcHeight;
        }
    }
    const auto roundUp8 = [](std::int64_t v) { return static_cast<std::int32_t>((v + 7) & ~std::int64_t { 7 }); };
    return { roundUp8(w), roundUp8(h) };
}

std::int64_t chooseProxyVideoBitrate(std::int64_t srcBitrate, std::int32_t srcWidth, std::int32_t srcHeight,
    std::int32_t outWidth, std::int32_t outHeight, std::int64_t requested)
{
    if (srcBitrate > 0 && outWidth >= srcWidth && outHeight >= srcHeight) {
        const std::int64_t h = (3 * srcBitrate) / 2;
        if (requested < h)
            return requested;
        return std::max<std::int64_t>(h, 2000000);
    }
    return requested;
}

void ThrottledProgress::report(const ProxyEncodeProgress& progress)
{
    if (!callback_)
        return;
    const std::int64_t nowMs = (steadyNowNs() - startNs_) / 1000000;
    if (nowMs - lastMs_ < 1000)
        return;
    lastMs_ = nowMs;
    callback_(progress);
}

} // namespace kx::proxy
