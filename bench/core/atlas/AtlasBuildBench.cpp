// Filmstrip atlas of 60 s of 1080p H.264 against FFmpeg's own keyframe thumbnail sheet with the same
// number of cells:
//   ffmpeg -skip_frame nokey -i f -vf scale=...,crop=80:80,tile=8x8 -frames:v 1 sheet.png
// Sparse mode (keyframes every second) is what the registry gets for such a file; the dense case
// (keyframes every 10 s, so the builder decodes one frame per second) is compared with
// "-vf fps=1,scale,crop,tile". Run: kx_bench_core_atlas --benchmark_repetitions=3 (each iteration
// is a whole build).
#include "core/atlas/AtlasFrameConversion.h"
#include "core/atlas/ThumbnailAtlasBuilder.h"

#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

std::filesystem::path hdClip(int gopFrames)
{
    kx::test::ClipSpec s;
    s.width = 1920;
    s.height = 1080;
    s.fpsNum = 30;
    s.durationSec = 60.0;
    s.gop = gopFrames;
    s.audio = false;
    s.extraArgs = { "-sc_threshold", "0" };
    return kx::test::makeClip(s);
}

std::string cellFilter()
{
    const auto c = kx::coverCropFor(1920, 1080, 80, 80);
    return "scale=" + std::to_string(c.scaledWidth) + ":" + std::to_string(c.scaledHeight)
        + ":flags=area,crop=80:80:" + std::to_string(c.cropX) + ":" + std::to_string(c.cropY) + ",tile=8x8";
}

void runFfmpeg(benchmark::State& state, const std::vector<std::string>& args)
{
    int rc = -1;
    kx::test::runProgram(args, &rc);
    if (rc != 0) {
        state.SkipWithError("ffmpeg failed");
    }
}

void BM_AtlasBuildSparse(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const auto clip = hdClip(30);
    kx::test::TempDir dir;
    std::uint32_t slotCount = 0;
    for (auto _ : state) {
        kx::ThumbnailAtlasBuilder builder; // the registry's settings: 80 x 80, sparse, automatic readers
        auto r = builder.buildAndWrite(clip.string(), "bench", dir / "bench.atlas", nullptr, {}, 0, {}, {});
        if (!r.atlas || r.mode != kx::ThumbnailAtlasBuilder::Sparse) {
            state.SkipWithError("sparse build failed");
            break;
        }
        slotCount = r.atlas->count();
    }
    state.counters["slots"] = slotCount;
}

void BM_FfmpegKeyframeSheet(benchmark::State& state)
{
    const auto clip = hdClip(30);
    kx::test::TempDir dir;
    for (auto _ : state) {
        runFfmpeg(state,
            { KX_FFMPEG, "-v", "error", "-y", "-skip_frame", "nokey", "-i", clip.string(), "-vf", cellFilter(),
                "-fps_mode", "passthrough", "-frames:v", "1", (dir / "sheet.png").string() });
    }
    state.counters["slots"] = 60;
}

void BM_AtlasBuildDense(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const auto clip = hdClip(300);
    kx::test::TempDir dir;
    std::uint32_t slotCount = 0;
    for (auto _ : state) {
        kx::ThumbnailAtlasBuilder builder; // asks for sparse, falls back to dense: keyframes 10 s apart
        auto r = builder.buildAndWrite(clip.string(), "bench", dir / "bench.atlas", nullptr, {}, 0, {}, {});
        if (!r.atlas || r.mode != kx::ThumbnailAtlasBuilder::Dense) {
            state.SkipWithError("dense build failed");
            break;
        }
        slotCount = r.atlas->count();
    }
    state.counters["slots"] = slotCount;
}

void BM_FfmpegOnePerSecondSheet(benchmark::State& state)
{
    const auto clip = hdClip(300);
    kx::test::TempDir dir;
    for (auto _ : state) {
        runFfmpeg(state,
            { KX_FFMPEG, "-v", "error", "-y", "-i", clip.string(), "-vf", "fps=1," + cellFilter(), "-frames:v", "1",
                (dir / "sheet.png").string() });
    }
    state.counters["slots"] = 60;
}

double secondsOf(const std::function<bool()>& run, bool* ok)
{
    const auto start = std::chrono::steady_clock::now();
    *ok = run() && *ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A build and FFmpeg's sheet in turn, each iteration one pair, so that the ratio holds while the
// machine's speed drifts; counters are the summed seconds and their ratio (build / FFmpeg).
void pairWithFfmpeg(benchmark::State& state, int gopFrames, kx::ThumbnailAtlasBuilder::Mode expected,
    const std::vector<std::string>& ffmpegArgs)
{
    spdlog::set_level(spdlog::level::warn);
    const auto clip = hdClip(gopFrames);
    kx::test::TempDir dir;
    double buildSeconds = 0.0;
    double ffmpegSeconds = 0.0;
    bool ok = true;
    for (auto _ : state) {
        buildSeconds += secondsOf(
            [&] {
                kx::ThumbnailAtlasBuilder builder;
                auto r = builder.buildAndWrite(clip.string(), "bench", dir / "bench.atlas", nullptr, {}, 0, {}, {});
                return r.atlas && r.mode == expected;
            },
            &ok);
        ffmpegSeconds += secondsOf(
            [&] {
                int rc = -1;
                std::vector<std::string> args = ffmpegArgs;
                std::replace(args.begin(), args.end(), std::string("{clip}"), clip.string());
                args.push_back((dir / "sheet.png").string());
                kx::test::runProgram(args, &rc);
                return rc == 0;
            },
            &ok);
    }
    if (!ok)
        state.SkipWithError("a build or ffmpeg failed");
    state.counters["build_s"] = buildSeconds;
    state.counters["ffmpeg_s"] = ffmpegSeconds;
    state.counters["ratio"] = ffmpegSeconds > 0 ? buildSeconds / ffmpegSeconds : 0.0;
}

void BM_PairSparseVsKeyframeSheet(benchmark::State& state)
{
    pairWithFfmpeg(state, 30, kx::ThumbnailAtlasBuilder::Sparse,
        { KX_FFMPEG, "-v", "error", "-y", "-skip_frame", "nokey", "-i", "{clip}", "-vf", cellFilter(), "-fps_mode",
            "passthrough", "-frames:v", "1" });
}

void BM_PairDenseVsOnePerSecondSheet(benchmark::State& state)
{
    pairWithFfmpeg(state, 300, kx::ThumbnailAtlasBuilder::Dense,
        { KX_FFMPEG, "-v", "error", "-y", "-i", "{clip}", "-vf", "fps=1," + cellFilter(), "-frames:v", "1" });
}

} // namespace

BENCHMARK(BM_PairSparseVsKeyframeSheet)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PairDenseVsOnePerSecondSheet)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AtlasBuildSparse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegKeyframeSheet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AtlasBuildDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegOnePerSecondSheet)->Unit(benchmark::kMillisecond)->UseRealTime();
