// The export's software write path against the plain OpenH264 loop, and the pipeline's set-up.
//
// BM_ExportRgbaConvertEncodeMux: 600 synthetic 1080p RGBA frames through the frame writer (software
// RGBA -> limited-range BT.709 YUV 4:2:0, H.264 through the video encoder, MP4 mux).
// BM_OpenH264PlainLoop: the same frames already in YUV 4:2:0 through the OpenH264 library directly,
// with the encoder's own settings and no muxer (the anchor; the ratio of the two is the figure).
// BM_ExportPipelineSetUp: a one-frame 1080p export run (set-up dominated) and the time from run to
// the first finished frame. Needs a display (xvfb-run).
// Run: xvfb-run build/bench/kx_bench_export --benchmark_counters_tabular=true
#include "av/openh264/OpenH264Encoder.h"
#include "export/ExportFrameWriter.h"
#include "export/ExportPipeline.h"
#include "export/ExportPipelineState.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
}

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 600;
constexpr int kDistinct = 20; // distinct source frames, cycled
constexpr int kBitRate = 4000000; // the export's default
constexpr std::size_t kRgbaBytes = std::size_t(kWidth) * kHeight * 4;
constexpr std::size_t kYuvBytes = std::size_t(kWidth) * kHeight * 3 / 2;

std::vector<std::uint8_t> lavfiFrames(const char* pixFmt, std::size_t frameBytes)
{
    kx::test::TempDir dir("kx-bench-export");
    const auto path = dir / "src.raw";
    kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
        "-frames:v", std::to_string(kDistinct), "-pix_fmt", pixFmt, "-f", "rawvideo", path.string() });
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(frameBytes * kDistinct);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

const std::vector<std::uint8_t>& rgbaFrames()
{
    static const std::vector<std::uint8_t> frames = lavfiFrames("rgba", kRgbaBytes);
    return frames;
}

const std::vector<std::uint8_t>& yuvFrames()
{
    static const std::vector<std::uint8_t> frames = lavfiFrames("yuv420p", kYuvBytes);
    return frames;
}

void BM_ExportRgbaConvertEncodeMux(benchmark::State& state)
{
    const auto& rgba = rgbaFrames();
    kx::test::TempDir dir("kx-bench-export-out");
    for (auto _ : state) {
        kx::ExportPipelineState st;
        st.muxer.init((dir / "out.mp4").string(), "");
        st.videoEncoder.config.width = kWidth;
        st.videoEncoder.config.height = kHeight;
        st.videoEncoder.config.fps = kFps;
        st.videoEncoder.config.bitRate = kBitRate;
        st.videoEncoder.config.constrainPeak = true;
        if (st.videoEncoder.open({ "libopenh264" }) != 0) {
            state.SkipWithError("encoder open failed");
            return;
        }
        st.videoStream = st.muxer.addStream(st.videoEncoder.codecContext());
        st.muxer.open();
        kx::ExportFrameWriter writer(st, kWidth, kHeight);
        for (int i = 0; i < kFrames; ++i) {
            if (writer.encodeRgba(i, rgba.data() + kRgbaBytes * (i % kDistinct), kWidth * 4) != 0) {
                state.SkipWithError("encode failed");
                return;
            }
        }
        st.videoEncoder.flush(writer.videoSink());
        st.muxer.close();
        writer.finished = true;
        state.counters["convert_ms_per_frame"] = static_cast<double>(writer.yuvConvertNs) / 1e6 / kFrames;
        state.counters["encode_ms_per_frame"] = static_cast<double>(writer.videoEncodeNs) / 1e6 / kFrames;
    }
    state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OpenH264PlainLoop(benchmark::State& state)
{
    const auto& yuv = yuvFrames();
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
        s.bitRate = kBitRate;
        s.threads = s.slices = std::clamp(av_cpu_count(), 1, 16);
        enc.open(s, ctx);
        for (int i = 0; i < kFrames; ++i) {
            std::uint8_t* y = const_cast<std::uint8_t*>(yuv.data() + kYuvBytes * (i % kDistinct));
            frame->data[0] = y;
            frame->data[1] = y + kWidth * kHeight;
            frame->data[2] = y + kWidth * kHeight * 5 / 4;
            frame->linesize[0] = kWidth;
            frame->linesize[1] = frame->linesize[2] = kWidth / 2;
            frame->pts = i;
            enc.encode(frame, [](AVPacket*) {});
        }
        enc.close();
        avcodec_free_context(&ctx);
    }
    frame->data[0] = frame->data[1] = frame->data[2] = nullptr;
    av_frame_free(&frame);
    state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExportPipelineSetUp(benchmark::State& state)
{
    kx::test::TempDir dir("kx-bench-export-setup");
    kx::test::ClipSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.durationSec = 1.0;
    const std::string clip = kx::test::makeClip(spec).string();
    double firstFrameMs = 0.0;
    for (auto _ : state) {
        kx::ExportConfig c;
        kx::ExportSegment s;
        s.kind = kx::segment_kind::Video;
        s.sourcePath = clip;
        s.timelineEndUs = 1000000 / kFps; // one frame
        s.sourceEndUs = 1000000;
        c.segments.push_back(s);
        c.outputPath = (dir / "one.mp4").string();
        c.width = kWidth;
        c.height = kHeight;
        c.fps = kFps;
        c.shaderDir = std::string(KX_SOURCE_DIR) + "/shaders";
        const auto start = std::chrono::steady_clock::now();
        kx::ExportPipeline pipeline;
        const int r = pipeline.run(c, [&](int, int, double) {
            firstFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            return true;
        });
        if (r != 0) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.counters["first_frame_ms"] = firstFrameMs;
}

BENCHMARK(BM_ExportRgbaConvertEncodeMux)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenH264PlainLoop)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPipelineSetUp)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
