// HEIC through FFmpeg: the demuxer presents every coded image item as a video stream whose id is
// the item ID, but says nothing about grid layout or orientation, so the 'meta' box is read here
// (HeicBoxParser) to place tiles and turn the result. Builds whose demuxer cannot read HEIF fail
// at open, and callers fall through to their next decoder.
#include "core/heic/HeicPhotoDecoder.h"

#include "core/heic/HeicBoxParser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace kx {
namespace {

constexpr std::uintmax_t kMetaParseCapBytes = 67108864; // 64 MiB
// Largest canvas this decoder will allocate (RGBA bytes = 4 x this): larger 'ispe' values come
// only from damaged or hostile files.
constexpr std::int64_t kMaxCanvasPixels = kMaxPhotoPixels;

struct InputClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;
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

struct HeicProbe {
    std::vector<int> tileStreams;
    std::int32_t tileWidth = 0;
    std::int32_t tileHeight = 0;
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    heic::HeicMeta meta;
};

std::filesystem::path nativePath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

InputPtr openInput(const std::string& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    return InputPtr(fmt);
}

bool probeHeicHeader(AVFormatContext* fmt, const std::string& path, HeicProbe& probe)
{
    fmt->fps_probe_size = 0;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        SPDLOG_DEBUG("[HEIC] probeHeicHeader: find_stream_info failed '{}'", path);
        return false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            probe.tileStreams.push_back(static_cast<int>(i));
        }
    }
    if (probe.tileStreams.empty()) {
        SPDLOG_DEBUG("[HEIC] probeHeicHeader: no video stream '{}'", path);
        return false;
    }
    const AVCodecParameters* first = fmt->streams[probe.tileStreams.front()]->codecpar;
    probe.tileWidth = first->width;
    probe.tileHeight = first->height;
    SPDLOG_DEBUG("[HEIC] probeHeicHeader: '{}' streams={} codecId={} {}x{}", path, probe.tileStreams.size(),
        static_cast<int>(first->codec_id), probe.tileWidth, probe.tileHeight);
    if (probe.tileWidth <= 0 || probe.tileHeight <= 0) {
        return false;
    }
    probe.canvasWidth = probe.tileWidth;
    probe.canvasHeight = probe.tileHeight;

    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(nativePath(path), ec);
    if (ec || size == 0 || size >= kMetaParseCapBytes) {
        SPDLOG_WARN("[HEIC] probeHeicHeader: '{}' skipped meta-box parsing (fsize={} ec='{}', 64MB cap) -- {} streams "
                    "will use raster-order tile placement, no grid/orientation fix applied",
            path, ec ? std::uintmax_t(0) : size, ec.message(), probe.tileStreams.size());
        return true;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(nativePath(path), std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() == static_cast<std::streamsize>(bytes.size())) {
        heic::parseHeicMeta(bytes.data(), bytes.size(), probe.meta);
    }
    if (probe.tileStreams.size() > 1) {
        probe.canvasWidth = probe.meta.ispeWidth > 0 ? probe.meta.ispeWidth : probe.tileWidth;
        probe.canvasHeight = probe.meta.ispeHeight > 0 ? probe.meta.ispeHeight : probe.tileHeight;
    }
    return true;
}

bool decodeTileStream(AVFormatContext* fmt, int streamIndex, int targetW, int targetH, std::vector<std::uint8_t>& out)
{
    const AVStream* st = fmt->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0
        || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        return false;
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame) {
        return false;
    }
    av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BACKWARD);
    bool got = false;
    while (!got) {
        const int rc = av_read_frame(fmt, packet.get());
        if (rc < 0) {
            avcodec_send_packet(ctx.get(), nullptr);
            got = avcodec_receive_frame(ctx.get(), frame.get()) >= 0;
            if (!got) {
                return false;
            }
            break;
        }
        if (packet->stream_index == streamIndex && avcodec_send_packet(ctx.get(), packet.get()) >= 0) {
            got = avcodec_receive_frame(ctx.get(), frame.get()) >= 0;
        }
        av_packet_unref(packet.get());
    }
    if (frame->width < 1 || frame->height < 1) {
        return false;
    }
    out.assign(static_cast<std::size_t>(targetW) * static_cast<std::size_t>(targetH) * 4, 0);
    std::unique_ptr<SwsContext, SwsFree> sws(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), targetW, targetH,
            AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) {
        return false;
    }
    std::uint8_t* dst[4] = { out.data(), nullptr, nullptr, nullptr };
    int dstStride[4] = { targetW * 4, 0, 0, 0 };
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return true;
}

int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

bool decodeGrid(AVFormatContext* fmt, const std::string& path, const HeicProbe& probe, DecodedPhoto& out)
{
    const int tileW = probe.tileWidth;
    const int tileH = probe.tileHeight;
    const int columns = probe.meta.gridColumns > 0 ? probe.meta.gridColumns : ceilDiv(probe.canvasWidth, tileW);
    const int rows = probe.meta.gridRows > 0 ? probe.meta.gridRows : ceilDiv(probe.canvasHeight, tileH);
    out.width = probe.canvasWidth;
    out.height = probe.canvasHeight;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height) * 4, 0);

    std::vector<int> placement;
    std::vector<int> gridPos;
    const auto& dimg = probe.meta.dimgOrder;
    for (int stream : probe.tileStreams) {
        const auto id = static_cast<std::uint32_t>(fmt->streams[stream]->id);
        const auto it = std::find(dimg.begin(), dimg.end(), id);
        if (it != dimg.end()) {
            placement.push_back(stream);
            gridPos.push_back(static_cast<int>(it - dimg.begin()));
        }
    }
    bool mapped = true;
    if (placement.empty() || placement.size() != dimg.size()) {
        SPDLOG_WARN("[HEIC] decodeHeicImage: '{}' has no usable item-ID tile mapping (dimgOrder={} entries, {} streams "
                    "matched) -- falling back to raster-order tile placement, image may be mis-tiled",
            path, dimg.size(), placement.size());
        placement = probe.tileStreams;
        gridPos.resize(placement.size());
        for (std::size_t i = 0; i < gridPos.size(); ++i) {
            gridPos[i] = static_cast<int>(i);
        }
        mapped = false;
    }
    std::vector<std::uint8_t> tile;
    for (std::size_t k = 0; k < placement.size(); ++k) {
        if (!decodeTileStream(fmt, placement[k], tileW, tileH, tile)) {
            SPDLOG_WARN("[HEIC] decodeHeicImage: '{}' tile {}/{} (stream {}) failed to decode -- leaving that canvas "
                        "region blank",
                path, k, placement.size(), placement[k]);
            continue;
        }
        const std::int64_t x = std::int64_t(tileW) * (gridPos[k] % columns);
        const std::int64_t y = std::int64_t(tileH) * (gridPos[k] / columns);
        const std::int64_t copyW = std::min<std::int64_t>(out.width - x, tileW);
        const std::int64_t copyH = std::min<std::int64_t>(out.height - y, tileH);
        if (copyW <= 0 || copyH <= 0) {
            continue;
        }
        for (std::int64_t r = 0; r < copyH; ++r) {
            std::memcpy(out.pixels.data() + ((y + r) * out.width + x) * 4, tile.data() + r * tileW * 4,
                static_cast<std::size_t>(copyW) * 4);
        }
    }
    SPDLOG_INFO("[HEIC] decodeHeicImage grid '{}': {}x{} tiles ({} of {} streams) → {}x{} mappedByItemId={}", path,
        columns, rows, placement.size(), probe.tileStreams.size(), out.width, out.height, mapped);
    return true;
}

} // namespace

bool decodeHeicImage(const std::string& utf8Path, DecodedPhoto* out)
{
    if (!out) {
        SPDLOG_ERROR("[HEIC] decodeHeicImage: out == nullptr (caller bug)");
        return false;
    }
    InputPtr input = openInput(utf8Path);
    if (!input) {
        SPDLOG_DEBUG("[HEIC] decodeHeicImage: avformat_open_input failed '{}'", utf8Path);
        return false;
    }
    HeicProbe probe;
    if (!probeHeicHeader(input.get(), utf8Path, probe)) {
        return false;
    }
    if (std::int64_t(probe.canvasWidth) * probe.canvasHeight > kMaxCanvasPixels || probe.canvasWidth <= 0
        || probe.canvasHeight <= 0) {
        SPDLOG_WARN("[HEIC] decodeHeicImage: '{}' canvas {}x{} is out of range -- refusing to decode", utf8Path,
            probe.canvasWidth, probe.canvasHeight);
        return false;
    }
    if (probe.tileStreams.size() == 1) {
        if (!decodeTileStream(
                input.get(), probe.tileStreams.front(), probe.canvasWidth, probe.canvasHeight, out->pixels)) {
            return false;
        }
        out->width = probe.canvasWidth;
        out->height = probe.canvasHeight;
    } else {
        decodeGrid(input.get(), utf8Path, probe, *out);
    }
    if (probe.meta.rotation != 0 || probe.meta.mirrorHorizontal) {
        heic::rotateMirrorRgba(*out, probe.meta.rotation, probe.meta.mirrorHorizontal);
    }
    SPDLOG_INFO("[HEIC] decodeHeicImage decoded '{}' {}x{} rotation={} mirrorH={}", utf8Path, out->width, out->height,
        probe.meta.rotation, probe.meta.mirrorHorizontal);
    return out->isValidRgba();
}

bool probeHeicSize(const std::string& utf8Path, int* outW, int* outH)
{
    if (!outW || !outH) {
        SPDLOG_ERROR("[HEIC] probeHeicSize: outW/outH == nullptr (caller bug)");
        return false;
    }
    InputPtr input = openInput(utf8Path);
    if (!input) {
        SPDLOG_DEBUG("[HEIC] probeHeicSize: avformat_open_input failed '{}'", utf8Path);
        return false;
    }
    HeicProbe probe;
    if (!probeHeicHeader(input.get(), utf8Path, probe)) {
        return false;
    }
    const int q = ((probe.meta.rotation / 90) % 4 + 4) % 4;
    if (q == 1 || q == 3) {
        *outW = probe.canvasHeight;
        *outH = probe.canvasWidth;
    } else {
        *outW = probe.canvasWidth;
        *outH = probe.canvasHeight;
    }
    return true;
}

} // namespace kx
