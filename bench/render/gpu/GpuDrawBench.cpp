// Draw costs of the primitive set on the current OpenGL implementation (llvmpipe here), at a
// 1920x1080 canvas. Every figure is to be read as a ratio to the anchor BM_AnchorTexturedQuad
// (one full-canvas textured quad) measured in the same run. Set LP_NUM_THREADS to compare
// thread counts; each iteration ends with glFinish so that the rendering itself is timed.
#include "render/gpu/GpuRasterPrimitive.h"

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

struct Gpu {
    std::unique_ptr<kx::test::EglContext> context;
    std::unique_ptr<kx::test::OffscreenTarget> canvas;
    std::unique_ptr<kx::GpuRasterPrimitive> primitive;
    bool ok = false;

    Gpu()
    {
        spdlog::set_level(spdlog::level::off); // init reports every shader file that is not there yet
        context = kx::test::EglContext::create();
        if (!context)
            return;
        canvas = std::make_unique<kx::test::OffscreenTarget>(kWidth, kHeight);
        primitive = std::make_unique<kx::GpuRasterPrimitive>();
        ok = primitive->init(kx::test::shaderSourceDir(), {}) == 0;
    }
};

Gpu& gpu()
{
    static Gpu instance;
    return instance;
}

std::uint32_t makeTexture(std::uint8_t value)
{
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4, value);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

kx::VideoFrameYuv420 makeFrame(std::uint8_t seed)
{
    kx::VideoFrameYuv420 f;
    f.width = kWidth;
    f.height = kHeight;
    f.strideY = kWidth;
    f.strideU = f.strideV = kWidth / 2;
    f.y.resize(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < f.y.size(); ++i)
        f.y[i] = std::uint8_t(16 + (i * 7 + seed) % 219);
    f.u.assign(std::size_t(kWidth / 2) * (kHeight / 2), std::uint8_t(100 + seed));
    f.v.assign(f.u.size(), std::uint8_t(150 - seed));
    return f;
}

#define KX_REQUIRE_GPU(state)                                                                                          \
    if (!gpu().ok) {                                                                                                   \
        (state).SkipWithError("no EGL context or primitive");                                                          \
        return;                                                                                                        \
    }

void BM_AnchorTexturedQuad(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const std::uint32_t texture = makeTexture(128);
    gpu().canvas->bind();
    for (auto _ : state) {
        gpu().primitive->drawRgbaPremulFromTex(texture, 0, 0, kWidth, kHeight, kHeight, {});
        glFinish();
    }
    GLuint t = texture;
    glDeleteTextures(1, &t);
}
BENCHMARK(BM_AnchorTexturedQuad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_YuvFullscreenNewFrame(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const kx::VideoFrameYuv420 frames[2] = { makeFrame(0), makeFrame(9) };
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
    const std::uint32_t texture = makeTexture(100);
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
    const std::uint32_t texture = makeTexture(100);
    const std::uint32_t backdrop = makeTexture(0);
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
