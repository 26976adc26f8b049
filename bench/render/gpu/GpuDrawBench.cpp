// Draw costs of the primitive set on the current OpenGL implementation (llvmpipe here), at a
// 1920x1080 canvas. Every figure is to be read as a ratio to the anchor BM_AnchorTexturedQuad
// (one full-canvas textured quad) measured in the same run. Set LP_NUM_THREADS to compare
// thread counts; each iteration ends with glFinish so that the rendering itself is timed.
#include "render/gpu/GpuRasterPrimitive.h"

#include "bench/support/GpuBench.h"
#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

kx::bench::PrimitiveCanvas& gpu()
{
    static kx::bench::PrimitiveCanvas instance(kWidth, kHeight);
    return instance;
}

void BM_AnchorTexturedQuad(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    kx::bench::runAnchorTexturedQuad(state, gpu(), kWidth, kHeight);
}
BENCHMARK(BM_AnchorTexturedQuad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_YuvFullscreenNewFrame(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const kx::VideoFrameYuv420 frames[2]
        = { kx::bench::makePatternFrame(kWidth, kHeight, 0), kx::bench::makePatternFrame(kWidth, kHeight, 9) };
    gpu().canvas->bind();
    int i = 0;
    for (auto _ : state) {
        gpu().primitive->drawYuvFullscreen(frames[i++ & 1], 0, kWidth, kHeight, {});
        glFinish();
    }
}
BENCHMARK(BM_YuvFullscreenNewFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PlateNormal(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const std::uint32_t texture = kx::bench::makeFlatTexture(kWidth, kHeight, 100);
    const kx::PlateRef plate { 0, texture, kWidth, kHeight, true, 1 };
    gpu().canvas->bind();
    for (auto _ : state) {
        gpu().primitive->drawPlateToCanvas(plate, kWidth, kHeight, 0, 0, 0, 0);
        glFinish();
    }
    GLuint t = texture;
    glDeleteTextures(1, &t);
}
BENCHMARK(BM_PlateNormal)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A non-Normal mode: the canvas is captured into the backdrop texture, then blended over.
void BM_PlateBlendWithBackdrop(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const std::uint32_t texture = kx::bench::makeFlatTexture(kWidth, kHeight, 100);
    const std::uint32_t backdrop = kx::bench::makeFlatTexture(kWidth, kHeight, 0);
    const kx::PlateRef plate { 0, texture, kWidth, kHeight, true, 1 };
    gpu().canvas->bind();
    for (auto _ : state) {
        glBindTexture(GL_TEXTURE_2D, backdrop);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kWidth, kHeight);
        gpu().primitive->drawPlateToCanvas(plate, kWidth, kHeight, static_cast<int>(state.range(0)), backdrop, 0, 0);
        glFinish();
    }
    GLuint t[2] = { texture, backdrop };
    glDeleteTextures(2, t);
}
BENCHMARK(BM_PlateBlendWithBackdrop)
    ->Arg(2)
    ->Arg(8)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// init of a fresh primitive; Arg 0 compiles everything, Arg 1 reads a binary cache filled before.
void BM_Init(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const bool warm = state.range(0) != 0;
    kx::test::TempDir cache("kx-bench-cache");
    if (warm) {
        kx::GpuRasterPrimitive fill;
        fill.init(kx::test::shaderSourceDir(), cache.path());
    }
    for (auto _ : state) {
        kx::GpuRasterPrimitive primitive;
        primitive.init(kx::test::shaderSourceDir(), warm ? cache.path() : std::filesystem::path {});
        glFinish();
    }
}
BENCHMARK(BM_Init)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
