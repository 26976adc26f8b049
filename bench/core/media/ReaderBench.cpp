// Reader throughput and seek latency against FFmpeg on the same 1080p H.264 file.
//
// SequentialDecode/<threads>: every frame through MediaSourceReader::readVideoFrameAt (native size,
//   converted into frame records) versus `ffmpeg -threads N -i f -an -f null -`; counters reader_fps,
//   ffmpeg_fps and ratio (reader / ffmpeg).
// RandomSeek: 50 random times (fixed seed) through readVideoFrameAt versus a plain libav loop
//   (av_seek_frame backward, flush, decode until the frame at the time); counters are the medians in
//   milliseconds and their ratio (reader / libav).
#include "core/media/MediaSourceReader.h"
#include "support/MediaFixtures.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFps = 30;
constexpr double kSeconds = 10.0;
constexpr int kFrames = static_cast<int>(kFps * kSeconds);

const std::filesystem::path& clip1080p()
{
    static const std::filesystem::path path = [] {
        kx::test::ClipSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.fpsNum = kFps;
        spec.durationSec = kSeconds;
        spec.gop = 60;
        spec.audio = false;
        spec.extraArgs = { "-preset", "veryfast", "-sc_threshold", "0" };
        return kx::test::makeClip(spec);
    }();
    return path;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double readerSequentialFps(int threads)
{
    kx::MediaSourceReader reader;
    reader.setVideoDecodeThreadLimit(threads);
    if (reader.open(clip1080p().string()) != 0)
        return 0.0;
    kx::VideoFrameYuv420 frame;
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    for (int i = 0; i < kFrames; ++i) {
        if (reader.readVideoFrameAt(static_cast<std::int64_t>(i) * 1'000'000 / kFps, frame) == 0)
            ++frames;
    }
    return frames / secondsSince(start);
}

double ffmpegSequentialFps(int threads)
{
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-nostdin", "-threads", std::to_string(threads), "-i",
                             clip1080p().string(), "-an", "-f", "null", "-" },
        &code);
    return code == 0 ? kFrames / secondsSince(start) : 0.0;
}

void SequentialDecode(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const int threads = static_cast<int>(state.range(0));
    clip1080p();
    double readerFps = 0.0;
    double ffmpegFps = 0.0;
    for (auto _ : state) {
        readerFps = readerSequentialFps(threads);
        ffmpegFps = ffmpegSequentialFps(threads);
    }
    state.counters["reader_fps"] = readerFps;
    state.counters["ffmpeg_fps"] = ffmpegFps;
    state.counters["ratio"] = ffmpegFps > 0 ? readerFps / ffmpegFps : 0.0;
}
BENCHMARK(SequentialDecode)->Arg(0)->Arg(1)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::int64_t> randomTimes()
{
    std::mt19937 rng(2024);
    std::uniform_int_distribution<std::int64_t> dist(0, static_cast<std::int64_t>(kSeconds * 1e6) - 40'000);
    std::vector<std::int64_t> times(50);
    for (auto& t : times)
        t = dist(rng);
    return times;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The plain libav reference: seek backward, flush, decode until the frame shown at the time.
std::vector<double> libavSeekLatenciesMs(const std::vector<std::int64_t>& times)
{
    std::vector<double> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, clip1080p().c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(fmt, nullptr);
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* st = fmt->streams[vs];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    ctx->thread_count = 0;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (std::int64_t want : times) {
        const auto start = std::chrono::steady_clock::now();
        av_seek_frame(fmt, vs, av_rescale_q(want, AVRational { 1, 1000000 }, st->time_base), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(ctx);
        bool done = false;
        while (!done) {
            int rc = avcodec_receive_frame(ctx, frame);
            if (rc == 0) {
                const std::int64_t us
                    = av_rescale_q(frame->best_effort_timestamp, st->time_base, AVRational { 1, 1000000 });
                done = us + 16'000 >= want;
                av_frame_unref(frame);
                continue;
            }
            if (av_read_frame(fmt, pkt) < 0) {
                avcodec_send_packet(ctx, nullptr);
                done = avcodec_receive_frame(ctx, frame) != 0;
                av_frame_unref(frame);
                continue;
            }
            if (pkt->stream_index == vs)
                avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
        }
        out.push_back(secondsSince(start) * 1000.0);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return out;
}

std::vector<double> readerSeekLatenciesMs(const std::vector<std::int64_t>& times)
{
    std::vector<double> out;
    kx::MediaSourceReader reader;
    if (reader.open(clip1080p().string()) != 0)
        return out;
    kx::VideoFrameYuv420 frame;
    for (std::int64_t want : times) {
        const auto start = std::chrono::steady_clock::now();
        reader.readVideoFrameAt(want, frame);
        out.push_back(secondsSince(start) * 1000.0);
    }
    return out;
}

void RandomSeek(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const auto times = randomTimes();
    clip1080p();
    double readerMs = 0.0;
    double libavMs = 0.0;
    for (auto _ : state) {
        readerMs = median(readerSeekLatenciesMs(times));
        libavMs = median(libavSeekLatenciesMs(times));
    }
    state.counters["reader_median_ms"] = readerMs;
    state.counters["libav_median_ms"] = libavMs;
    state.counters["ratio"] = libavMs > 0 ? readerMs / libavMs : 0.0;
}
BENCHMARK(RandomSeek)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
