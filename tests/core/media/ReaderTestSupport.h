#pragma once
// Fixtures and references shared by the reader tests: generated clips, FFmpeg's own decode of a
// file (the reference the reader's answers are checked against), byte-level damage.
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kx::test {

// An H.264 clip with a fixed keyframe interval.
inline ClipSpec h264Spec(int fps, double seconds, int gop, bool audio = true, std::string container = "mp4")
{
    ClipSpec s;
    s.width = 320;
    s.height = 240;
    s.fpsNum = fps;
    s.durationSec = seconds;
    s.gop = gop;
    s.audio = audio;
    s.container = std::move(container);
    s.extraArgs = { "-sc_threshold", "0" };
    return s;
}

// One decoded picture of FFmpeg's own decode: its time and its 8-bit luma rows (width bytes each).
struct ReferenceFrame {
    std::int64_t ptsUs = 0;
    std::vector<std::uint8_t> luma;
};

// Decodes every video frame of `file` with a plain libav loop (software, one thread), converting
// luma to 8 bits with swscale when the stream is deeper; frames in presentation order.
inline std::vector<ReferenceFrame> referenceDecode(const std::filesystem::path& file)
{
    std::vector<ReferenceFrame> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(fmt, nullptr);
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs < 0) {
        avformat_close_input(&fmt);
        return out;
    }
    AVStream* st = fmt->streams[vs];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<std::uint8_t> y, u, v;
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, f) == 0) {
            ReferenceFrame r;
            const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            r.ptsUs = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, st->time_base, AVRational { 1, 1000000 });
            const std::uint8_t* src = f->data[0];
            int stride = f->linesize[0];
            if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVA420P
                && f->format != AV_PIX_FMT_YUVJ420P) {
                sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                    f->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                y.resize(static_cast<std::size_t>(f->width) * f->height);
                u.resize(static_cast<std::size_t>((f->width + 1) / 2) * ((f->height + 1) / 2));
                v.resize(u.size());
                std::uint8_t* dst[4] = { y.data(), u.data(), v.data(), nullptr };
                const int dstStride[4] = { f->width, (f->width + 1) / 2, (f->width + 1) / 2, 0 };
                sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
                src = y.data();
                stride = f->width;
            }
            for (int row = 0; row < f->height; ++row)
                r.luma.insert(r.luma.end(), src + row * stride, src + row * stride + f->width);
            out.push_back(std::move(r));
            av_frame_unref(f);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs && avcodec_send_packet(ctx, pkt) >= 0)
            drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return out;
}

// The luma rows of a reader record (width bytes per row), for comparison with the reference.
template <typename Record> std::vector<std::uint8_t> recordLuma(const Record& r)
{
    std::vector<std::uint8_t> out;
    for (int row = 0; row < r.height; ++row)
        out.insert(out.end(), r.y.begin() + static_cast<std::ptrdiff_t>(row) * r.strideY,
            r.y.begin() + static_cast<std::ptrdiff_t>(row) * r.strideY + r.width);
    return out;
}

// The reference frame a fresh read at wantUs must answer: the first in presentation order whose
// time is at least wantUs - 16 ms (the last one when none is).
inline const ReferenceFrame& expectedFrameAt(const std::vector<ReferenceFrame>& ref, std::int64_t wantUs)
{
    for (const ReferenceFrame& f : ref) {
        if (f.ptsUs + 16'000 >= wantUs)
            return f;
    }
    return ref.back();
}

// Packet positions and sizes of the first video stream, as ffprobe reports them.
struct PacketInfo {
    std::int64_t pos = -1;
    std::int64_t size = 0;
    bool key = false;
    double ptsSec = -1.0;
};

inline std::vector<PacketInfo> videoPackets(const std::filesystem::path& file)
{
    std::vector<PacketInfo> out;
    const std::string text = runProgram({ KX_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_entries",
        "packet=pts_time,pos,size,flags", "-of", "csv=p=0", file.string() });
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string pts, size, pos, flags;
        std::getline(fields, pts, ',');
        std::getline(fields, size, ',');
        std::getline(fields, pos, ',');
        std::getline(fields, flags, ',');
        PacketInfo p;
        p.ptsSec = (pts.empty() || pts == "N/A") ? -1.0 : std::atof(pts.c_str());
        p.size = std::atoll(size.c_str());
        p.pos = std::atoll(pos.c_str());
        p.key = flags.find('K') != std::string::npos;
        out.push_back(p);
    }
    return out;
}

// A copy of `src` in `dir` with `bytes` written at `offset`.
inline std::filesystem::path patchedCopy(const std::filesystem::path& src, const std::filesystem::path& dir,
    const std::string& name, std::int64_t offset, const std::string& bytes)
{
    const auto dst = dir / name;
    std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing);
    std::fstream f(dst, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return dst;
}

// Sets an environment variable for the scope and restores the previous state.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            hadOld_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

} // namespace kx::test
