// Pixel helpers shared by the two camera RAW operations: LibRaw bitmap import, the embedded JPEG
// decode, orientation and the long-edge downscale.
#include "core/raw/RawImageOps.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kx::raw {
namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

} // namespace

bool copyBitmapToRgb8(const libraw_processed_image_t& bitmap, DecodedPhoto& out)
{
    if (bitmap.type != LIBRAW_IMAGE_BITMAP || bitmap.colors != 3 || bitmap.bits != 8) {
        SPDLOG_ERROR("RawImageDecoder: unexpected libraw output shape type={} colors={} bits={}",
            static_cast<int>(bitmap.type), bitmap.colors, bitmap.bits);
        return false;
    }
    out.width = bitmap.width;
    out.height = bitmap.height;
    const std::size_t expected = static_cast<std::size_t>(bitmap.width) * bitmap.height * 3;
    if (static_cast<std::size_t>(bitmap.data_size) >= expected) {
        out.pixels.assign(bitmap.data, bitmap.data + expected);
        return out.isValidRgb();
    }
    SPDLOG_ERROR("RawImageDecoder: libraw data_size {} smaller than expected {} for {}x{}", bitmap.data_size, expected,
        bitmap.width, bitmap.height);
    return false;
}

bool decodeEmbeddedJpeg(const std::uint8_t* bytes, std::size_t length, DecodedPhoto& out)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) {
        SPDLOG_ERROR("RawImageDecoder: MJPEG decoder unavailable");
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        SPDLOG_ERROR("RawImageDecoder: avcodec_open2(MJPEG) failed");
        return false;
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame || !bytes || length == 0 || length > static_cast<std::size_t>(INT32_MAX)
        || av_new_packet(packet.get(), static_cast<int>(length)) < 0) {
        SPDLOG_DEBUG("RawImageDecoder: embedded JPEG decode failed (size={})", length);
        return false;
    }
    std::memcpy(packet->data, bytes, length);
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0) {
        SPDLOG_DEBUG("RawImageDecoder: embedded JPEG decode failed (size={})", length);
        return false;
    }
    const int w = frame->width;
    const int h = frame->height;
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h,
        AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws || w < 1 || h < 1) {
        return false;
    }
    out.width = w;
    out.height = h;
    out.pixels.assign(static_cast<std::size_t>(w) * h * 3, 0);
    std::uint8_t* dst[4] = { out.pixels.data(), nullptr, nullptr, nullptr };
    int dstStride[4] = { w * 3, 0, 0, 0 };
    sws_scale(sws.get(), frame->data, frame->linesize, 0, h, dst, dstStride);
    return out.isValidRgb();
}

void applyRawFlip(DecodedPhoto& out, int flip)
{
    if (flip <= 0 || !out.isValidRgb()) {
        return;
    }
    const bool transpose = (flip & 4) != 0;
    const bool mirrorH = (flip & 1) != 0;
    const bool mirrorV = (flip & 2) != 0;
    const int w = out.width;
    const int h = out.height;
    const int newW = transpose ? h : w;
    const int newH = transpose ? w : h;
    std::vector<std::uint8_t> rotated(out.pixels.size());
    for (int i = 0; i < newH; ++i) {
        for (int j = 0; j < newW; ++j) {
            int srcCol;
            int srcRow;
            if (transpose) {
                srcCol = mirrorH ? (w - 1 - i) : i;
                srcRow = mirrorV ? (h - 1 - j) : j;
            } else {
                srcCol = mirrorH ? (w - 1 - j) : j;
                srcRow = mirrorV ? (h - 1 - i) : i;
            }
            const std::size_t src = (static_cast<std::size_t>(srcRow) * w + srcCol) * 3;
            const std::size_t dst = (static_cast<std::size_t>(i) * newW + j) * 3;
            rotated[dst] = out.pixels[src];
            rotated[dst + 1] = out.pixels[src + 1];
            rotated[dst + 2] = out.pixels[src + 2];
        }
    }
    out.pixels = std::move(rotated);
    out.width = newW;
    out.height = newH;
}

void downscaleToLongEdge(DecodedPhoto& out, int limit)
{
    if (limit <= 0 || !out.isValidRgb()) {
        return;
    }
    const int longEdge = std::max(out.width, out.height);
    if (longEdge <= limit) {
        return;
    }
    const float x = static_cast<float>(limit) / static_cast<float>(longEdge);
    const int newW = std::max(1, static_cast<int>(std::lroundf(static_cast<float>(out.width) * x)));
    const int newH = std::max(1, static_cast<int>(std::lroundf(x * static_cast<float>(out.height))));
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(
        out.width, out.height, AV_PIX_FMT_RGB24, newW, newH, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
    if (!sws) {
        return;
    }
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(newW) * newH * 3);
    const std::uint8_t* src[4] = { out.pixels.data(), nullptr, nullptr, nullptr };
    int srcStride[4] = { out.width * 3, 0, 0, 0 };
    std::uint8_t* dst[4] = { scaled.data(), nullptr, nullptr, nullptr };
    int dstStride[4] = { newW * 3, 0, 0, 0 };
    sws_scale(sws.get(), src, srcStride, 0, out.height, dst, dstStride);
    out.pixels = std::move(scaled);
    out.width = newW;
    out.height = newH;
}

} // namespace kx::raw
