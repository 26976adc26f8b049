// 10 s of 1080p30 through the video encoder's software path (OpenH264) into an MP4, against a
// plain loop over the OpenH264 library with the same parameters and the same raw frames: the
// figure FFmpeg's command line would give with its OpenH264 wrapper, which Debian's build lacks.
// Run: build/bench/kx_bench_av_encode --benchmark_counters_tabular=true
#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"
#include "av/openh264/OpenH264Encoder.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 300; // 10 s
constexpr int kDistinct = 60; // distinct source frames, cycled
constexpr std::size_t kFrameBytes = kWidth * kHeight * 3 / 2;

const std::vector<std::uint8_t>& rawFrames()
{
    static std::vector<std::uint8_t> frames = [] {
        kx::test::TempDir dir("kx-bench-raw");
        const auto path = dir / "src.yuv";
        kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-f", "lavfi", "-i",
            "testsrc2=size=1920x1080:rate=30:duration=2", "-pix_fmt", "yuv420p", "-f", "rawvideo", path.string() });
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(kFrameBytes * kDistinct);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }();
    return frames;
}

void BM_VideoEncoderToMp4(benchmark::State& state)
{
    const auto& raw = rawFrames();
    kx::test::TempDir dir("kx-bench-enc");
    for (auto _ : state) {
        kx::AVVideoEncoder enc;
        enc.config.width = kWidth;
        enc.config.height = kHeight;
        enc.config.fps = kFps;
        enc.config.bitRate = 8000000;
        if (enc.open() != 0) {
            state.SkipWithError("open failed");
            return;
        }
        kx::AVMuxer mux;
        mux.init((dir / "out.mp4").string(), "");
        const int stream = mux.addStream(enc.codecContext());
        mux.open();
        std::int64_t bytes = 0;
        auto write = [&](AVPacket* p) {
            bytes += p->size;
            p->stream_index = stream;
            av_packet_rescale_ts(p, enc.codecContext()->time_base, mux.streamTimeBase(stream));
            mux.writePacket(p);
        };
        for (int i = 0; i < kFrames; ++i) {
            const std::uint8_t* y = raw.data() + kFrameBytes * (i % kDistinct);
            const std::uint8_t* u = y + kWidth * kHeight;
            const std::uint8_t* v = u + kWidth * kHeight / 4;
            enc.encodeYuv420(i, y, u, v, kWidth, kWidth / 2, kWidth / 2, write);
        }
        enc.flush(write);
        mux.close();
        state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    }
    state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OpenH264LibraryLoop(benchmark::State& state)
{
    const auto& raw = rawFrames();
    AVFrame* frame = av_frame_alloc();
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = AV_PIX_FMT_YUV420P;
    for (auto _ : state) {
        AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
        kx::av::OpenH264Encoder enc;
        kx::av::OpenH264Settings s;
        s.width = kWidth;
        s.height = kHeight;
        s.timeBaseDen = kFps;
        s.bitRate = 8000000;
        s.threads = s.slices = std::clamp(av_cpu_count(), 1, 16);
        enc.open(s, ctx);
        std::int64_t bytes = 0;
        for (int i = 0; i < kFrames; ++i) {
            std::uint8_t* y = const_cast<std::uint8_t*>(raw.data() + kFrameBytes * (i % kDistinct));
            frame->data[0] = y;
            frame->data[1] = y + kWidth * kHeight;
            frame->data[2] = y + kWidth * kHeight * 5 / 4;
            frame->linesize[0] = kWidth;
            frame->linesize[1] = frame->linesize[2] = kWidth / 2;
            frame->pts = i;
            enc.encode(frame, [&](AVPacket* p) { bytes += p->size; });
        }
        enc.close();
        avcodec_free_context(&ctx);
        state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    }
    frame->data[0] = frame->data[1] = frame->data[2] = nullptr;
    av_frame_free(&frame);
    state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_VideoEncoderToMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenH264LibraryLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
