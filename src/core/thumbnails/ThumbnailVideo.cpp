// Video thumbnails: decoded frames scaled straight into RGB24 with area averaging, cropped to
// the cell and tone-mapped afterwards, so only output pixels are converted.
#include "core/hdr/HdrToneMapping.h"
#include "core/media/MediaSourceReader.h"
#include "core/thumbnails/SwsColor.h"
#include "core/thumbnails/ThumbnailExtractor.h"
#include "core/thumbnails/ThumbnailInternal.h"
#include "core/thumbnails/ThumbnailSizing.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <spdlog/spdlog.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kx::thumbnails {
namespace {

struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
struct InputClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Deep copy of tightly packed RGB24 rows.
QImage wrapRgb888(const std::vector<std::uint8_t>& rgb, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    if (image.isNull()) {
        return {};
    }
    const std::size_t rowBytes = std::size_t(w) * 3;
    for (int y = 0; y < h; ++y) {
        std::memcpy(image.scanLine(y), rgb.data() + rowBytes * std::size_t(y), rowBytes);
    }
    return image;
}

// The w x h window at (x0, y0) of a D x E RGB24 buffer.
std::vector<std::uint8_t> cropRgb(
    const std::vector<std::uint8_t>& full, int fullW, const CellGeometry& cell, int w, int h)
{
    std::vector<std::uint8_t> out(std::size_t(w) * h * 3);
    const std::size_t stride = std::size_t(fullW) * 3;
    for (int y = 0; y < h; ++y) {
        std::memcpy(out.data() + std::size_t(y) * w * 3,
            full.data() + (std::size_t(cell.y0) + y) * stride + std::size_t(cell.x0) * 3, std::size_t(w) * 3);
    }
    return out;
}

AVPixelFormat frameFormat(const VideoFrameYuv420& frame)
{
    switch (frame.layout) {
    case VideoFrameYuv420::Layout::NV12:
        return AV_PIX_FMT_NV12;
    case VideoFrameYuv420::Layout::P010:
        return AV_PIX_FMT_P010LE;
    case VideoFrameYuv420::Layout::I420:
        break;
    }
    return AV_PIX_FMT_YUV420P;
}

// Scales a frame record into a zeroed outW x outH RGB24 buffer; false when no scaler exists.
bool scaleFrameToRgb(const VideoFrameYuv420& frame, int outW, int outH, std::vector<std::uint8_t>& rgb)
{
    SwsPtr sws(sws_getContext(frame.width, frame.height, frameFormat(frame), outW, outH, AV_PIX_FMT_RGB24, SWS_AREA,
        nullptr, nullptr, nullptr));
    if (!sws) {
        return false;
    }
    configureSwsColor(sws.get(), frame);
    rgb.assign(std::size_t(outW) * outH * 3, 0);
    const bool threePlanes = frame.layout == VideoFrameYuv420::Layout::I420;
    const std::uint8_t* src[4] = { frame.y.data(), frame.u.data(), threePlanes ? frame.v.data() : nullptr, nullptr };
    const int srcStride[4] = { frame.strideY, frame.strideU, threePlanes ? frame.strideV : 0, 0 };
    std::uint8_t* dst[4] = { rgb.data(), nullptr, nullptr, nullptr };
    const int dstStride[4] = { outW * 3, 0, 0, 0 };
    sws_scale(sws.get(), src, srcStride, 0, frame.height, dst, dstStride);
    return true;
}

// Planes of the record are large enough for its size and layout (a short plane would make the
// scaler read past the end).
bool planesCoverFrame(const VideoFrameYuv420& frame)
{
    const std::size_t chromaRows = std::size_t(frame.height + 1) / 2;
    if (frame.strideY <= 0 || frame.y.size() < std::size_t(frame.strideY) * frame.height) {
        return false;
    }
    if (frame.strideU <= 0 || frame.u.size() < std::size_t(frame.strideU) * chromaRows) {
        return false;
    }
    if (frame.layout == VideoFrameYuv420::Layout::I420
        && (frame.strideV <= 0 || frame.v.size() < std::size_t(frame.strideV) * chromaRows)) {
        return false;
    }
    return true;
}

void applyBt709LimitedToFullRgb(SwsContext* sws)
{
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    const int rc = sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    if (rc < 0) {
        SPDLOG_WARN(
            "ThumbnailExtractor: sws_setColorspaceDetails returned {} (non-fatal; thumbnails may differ from preview)",
            rc);
    }
}

InputPtr openMediaFile(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        SPDLOG_ERROR("Thumbnail: avformat_open_input failed for '{}'", path);
        return nullptr;
    }
    InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        SPDLOG_ERROR("Thumbnail: avformat_find_stream_info failed for '{}'", path);
        return nullptr;
    }
    return input;
}

CodecPtr openVideoDecoder(const AVStream* stream, const std::string& path)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        SPDLOG_ERROR(
            "Thumbnail: decoder not found for codec_id {} in '{}'", static_cast<int>(stream->codecpar->codec_id), path);
        return nullptr;
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0
        || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        SPDLOG_ERROR("Thumbnail: avcodec_open2 failed for '{}'", path);
        return nullptr;
    }
    return ctx;
}

enum class ReadOutcome { Frame, NoFrame, NothingSent };

// Reads packets in file order and returns the stream's first decoded frame.
ReadOutcome readFirstFrame(AVFormatContext* fmt, AVCodecContext* ctx, int streamIndex, AVFrame* frame)
{
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) {
        return ReadOutcome::NoFrame;
    }
    bool sent = false;
    while (av_read_frame(fmt, packet.get()) >= 0) {
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        const int rc = avcodec_send_packet(ctx, packet.get());
        av_packet_unref(packet.get());
        sent = true;
        if (rc < 0) {
            return ReadOutcome::NoFrame;
        }
        if (avcodec_receive_frame(ctx, frame) >= 0) {
            return ReadOutcome::Frame;
        }
    }
    if (!sent) {
        return ReadOutcome::NothingSent;
    }
    avcodec_send_packet(ctx, nullptr);
    return avcodec_receive_frame(ctx, frame) >= 0 ? ReadOutcome::Frame : ReadOutcome::NoFrame;
}

} // namespace

QImage yuv420ToRgbScaled(const VideoFrameYuv420& frame, int w, int h)
{
    if (frame.width < 1 || frame.height < 1 || w < 1 || h < 1 || frame.y.empty()) {
        return {};
    }
    if (frame.layout == VideoFrameYuv420::Layout::P010) {
        SPDLOG_WARN("ThumbnailExtractor: P010 (10-bit) thumbnail source not supported (out of v1 scope); skipping");
        return {};
    }
    const auto cell = cellRule(frame.width, frame.height, w, h);
    if (!cell || !planesCoverFrame(frame)) {
        return {};
    }
    std::vector<std::uint8_t> rgb;
    if (!scaleFrameToRgb(frame, cell->width, cell->height, rgb)) {
        return {};
    }
    if (cell->width != w || cell->height != h) {
        rgb = cropRgb(rgb, cell->width, *cell, w, h);
    }
    toneMapHdrRow(rgb.data(), std::int64_t(w) * h, 3, 0, 1, 2, frame.colorTrc);
    return wrapRgb888(rgb, w, h);
}

QImage extractVideoFirstFrameImageFit(const QString& path, int w, int h)
{
    const std::string utf8 = path.toStdString();
    // One frame: software on one thread, like the cell path (threads and a hardware device would
    // cost more to set up than the frame takes to decode).
    MediaSourceReader reader;
    reader.setForceSoftwareDecode(true);
    reader.setVideoDecodeThreadLimit(1);
    if (reader.open(utf8) != 0) {
        SPDLOG_ERROR("Thumbnail: MediaSourceReader failed to open '{}'", utf8);
        return {};
    }
    VideoFrameYuv420 frame;
    const int rc = reader.readVideoFrameAt(0, frame);
    if (rc != 0 || frame.width < 1 || frame.height < 1 || frame.y.empty()) {
        SPDLOG_WARN("Thumbnail: readVideoFrameAt rc={} for '{}'", rc, utf8);
        reader.close();
        return {};
    }
    const int rotation = reader.info().rotationDeg;
    QImage image;
    const auto fit = fitRule(frame.width, frame.height, w, h);
    std::vector<std::uint8_t> rgb;
    if (fit && planesCoverFrame(frame) && scaleFrameToRgb(frame, fit->width, fit->height, rgb)) {
        toneMapHdrRow(rgb.data(), std::int64_t(fit->width) * fit->height, 3, 0, 1, 2, frame.colorTrc);
        image = wrapRgb888(rgb, fit->width, fit->height);
    }
    image = ThumbnailExtractor::applyRotation(image, rotation);
    reader.close();
    return image;
}

QImage extractVideoThumbnailImage(const QString& path, int w, int h)
{
    if (w < 1 || h < 1) {
        return {};
    }
    const std::string utf8 = path.toStdString();
    InputPtr input = openMediaFile(utf8);
    if (!input) {
        return {};
    }
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0) {
        SPDLOG_ERROR("Thumbnail: no video stream found in '{}'", utf8);
        return {};
    }
    CodecPtr ctx = openVideoDecoder(input->streams[streamIndex], utf8);
    if (!ctx) {
        return {};
    }
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        return {};
    }
    ReadOutcome outcome = readFirstFrame(input.get(), ctx.get(), streamIndex, frame.get());
    if (outcome == ReadOutcome::NothingSent) {
        av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
        outcome = readFirstFrame(input.get(), ctx.get(), streamIndex, frame.get());
    }
    if (outcome != ReadOutcome::Frame) {
        return {};
    }
    const auto cell = cellRule(frame->width, frame->height, w, h);
    if (!cell) {
        return {};
    }
    SwsPtr sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), cell->width,
        cell->height, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
    if (!sws) {
        return {};
    }
    applyBt709LimitedToFullRgb(sws.get());
    std::vector<std::uint8_t> rgb(std::size_t(cell->width) * cell->height * 3, 0);
    std::uint8_t* dst[4] = { rgb.data(), nullptr, nullptr, nullptr };
    const int dstStride[4] = { cell->width * 3, 0, 0, 0 };
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    if (cell->width != w || cell->height != h) {
        rgb = cropRgb(rgb, cell->width, *cell, w, h);
    }
    return wrapRgb888(rgb, w, h);
}

} // namespace kx::thumbnails
