// 10 s of 4K30 H.264 + AAC into a 1920x1080 all-intra proxy at 6 Mbit/s.
//   BM_ProxyEncodeJob       the proxy encode job (software tier, OpenH264, AAC copied)
//   BM_OpenH264LibraryLoop  the same work as a plain loop: libavcodec decode, swscale to
//                           1080p, the OpenH264 library with the job's settings; no mux, no audio
//   BM_FfmpegCliLibx264     `ffmpeg -i src -vf scale=1920:1080 -c:v libx264 -g 1 -b:v 6M -c:a copy`
//                           (Debian's ffmpeg has no libopenh264, libx264 is its closest software
//                           H.264 encoder)
// Run: build/bench/kx_bench_proxy_encode --benchmark_counters_tabular=true
#include "av/openh264/OpenH264Encoder.h"
#include "proxy/ProxyEncodeJob.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

const std::string& source4k()
{
    static const std::string path = [] {
        kx::test::ClipSpec spec;
        spec.width = 3840;
        spec.height = 2160;
        spec.fpsNum = 30;
        spec.durationSec = 10.0;
        return kx::test::makeClip(spec).string();
    }();
    return path;
}

// One proxy of the source through the job's software tier; the frames written, or -1.
int runJobOnce(const std::filesystem::path& dir)
{
    setenv("KX_PROXY_FORCE_TIER", "P3", 1);
    kx::proxy::ProxyEncodeJob job;
    kx::proxy::ProxyEncodeParams params;
    params.outputPath = (dir / "proxy.mp4").string();
    if (job.run(source4k(), params, {}, {}, {}) != kx::proxy::ProxyResult::Ok)
        return -1;
    return job.progressRecord().videoFramesOut;
}

void BM_ProxyEncodeJob(benchmark::State& state)
{
    kx::test::TempDir dir("kx-bench-proxy");
    int frames = 0;
    for (auto _ : state) {
        frames = runJobOnce(dir.path());
        if (frames < 0) {
            state.SkipWithError("proxy encode failed");
            return;
        }
    }
    state.counters["frames"] = frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

// The same work as a plain loop; the frames encoded, or -1.
int runLibraryLoopOnce()
{
    const std::string& src = source4k();
    int frames = 0;
    {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, src.c_str(), nullptr, nullptr) < 0
            || avformat_find_stream_info(fmt, nullptr) < 0) {
            return -1;
        }
        const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[vi]->codecpar->codec_id);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, fmt->streams[vi]->codecpar);
        const unsigned hw = std::thread::hardware_concurrency();
        dec->thread_count = hw >= 8 ? static_cast<int>(hw / 2) : 0; // as the job's reader
        avcodec_open2(dec, codec, nullptr);

        AVCodecContext* encCtx = avcodec_alloc_context3(nullptr);
        kx::av::OpenH264Settings s;
        s.width = 1920;
        s.height = 1080;
        s.timeBaseNum = 1;
        s.timeBaseDen = 30;
        s.bitRate = 6000000;
        s.gopSize = 1;
        s.threads = std::clamp(av_cpu_count(), 1, 16);
        s.slices = s.threads;
        kx::av::OpenH264Encoder enc;
        if (enc.open(s, encCtx) < 0)
            return -1;
        SwsContext* sws = nullptr;
        AVFrame* out = av_frame_alloc();
        out->format = AV_PIX_FMT_YUV420P;
        out->width = 1920;
        out->height = 1080;
        av_frame_get_buffer(out, 32);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::size_t bytes = 0;
        const auto drain = [&] {
            while (avcodec_receive_frame(dec, frame) == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                    1920, 1080, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
                out->pts = frames++;
                enc.encode(out, [&](AVPacket* p) { bytes += static_cast<std::size_t>(p->size); });
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == vi && avcodec_send_packet(dec, pkt) >= 0)
                drain();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(dec, nullptr);
        drain();
        benchmark::DoNotOptimize(bytes);
        enc.close();
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_frame_free(&out);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avcodec_free_context(&encCtx);
        avformat_close_input(&fmt);
    }
    return frames;
}

void BM_OpenH264LibraryLoop(benchmark::State& state)
{
    int frames = 0;
    for (auto _ : state) {
        frames = runLibraryLoopOnce();
        if (frames < 0) {
            state.SkipWithError("open failed");
            return;
        }
    }
    state.counters["frames"] = frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

// The job and the plain loop in turn, each iteration one pair, so that the ratio holds while the
// machine's speed drifts (ratio = job / loop).
void BM_PairJobVsLibraryLoop(benchmark::State& state)
{
    kx::test::TempDir dir("kx-bench-proxy-pair");
    double job = 0.0;
    double loop = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const bool jobOk = runJobOnce(dir.path()) > 0;
        job += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        const bool loopOk = runLibraryLoopOnce() > 0;
        loop += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!jobOk || !loopOk) {
            state.SkipWithError("job or loop failed");
            return;
        }
    }
    state.counters["job_s"] = job;
    state.counters["loop_s"] = loop;
    state.counters["ratio"] = loop > 0 ? job / loop : 0.0;
}

void BM_FfmpegCliLibx264(benchmark::State& state)
{
    const std::string& src = source4k();
    kx::test::TempDir dir("kx-bench-proxy-cli");
    for (auto _ : state) {
        int code = -1;
        kx::test::runProgram({ KX_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", src, "-vf", "scale=1920:1080", "-c:v",
                                 "libx264", "-g", "1", "-b:v", "6M", "-c:a", "copy", (dir / "cli.mp4").string() },
            &code);
        if (code != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["frames"] = 300;
    state.counters["fps"] = benchmark::Counter(300, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_PairJobVsLibraryLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ProxyEncodeJob)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenH264LibraryLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FfmpegCliLibx264)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
