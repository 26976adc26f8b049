// Costs of the two-clip transitions on the current OpenGL implementation (llvmpipe here). Every
// figure is to be read as a ratio to BM_AnchorTexturedQuad (one full-canvas premultiplied quad at
// 1920x1080) measured in the same run; run with LP_NUM_THREADS=16 for the reference figures.
// BM_FrameUpload is the two clips' plane uploads alone (the draw lands in a 1x1 canvas); the
// frame transitions include them. Each iteration ends with glFinish. On a shared machine the
// counter "B" is the steadier figure: every iteration also draws the anchor, and B is the total
// transition time over the total anchor time of the same iterations.
#include "render/compositor/DualClipPlateParams.h"
#include "render/gpu/GpuRasterPrimitive.h"

#include "bench/support/GpuBench.h"
#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Gpu : kx::bench::PrimitiveCanvas {
    kx::VideoFrameYuv420 a = kx::bench::makePatternFrame(kWidth, kHeight, 3);
    kx::VideoFrameYuv420 b = kx::bench::makePatternFrame(kWidth, kHeight, 40);
    kx::VideoFrameYuv420 smallA = kx::bench::makePatternFrame(960, 540, 3);
    kx::VideoFrameYuv420 smallB = kx::bench::makePatternFrame(960, 540, 40);
    kx::PlateSlot plateA;
    kx::PlateSlot plateB;

    Gpu()
        : PrimitiveCanvas(kWidth, kHeight)
    {
        if (!context)
            return;
        for (auto [slot, value] : { std::pair { &plateA, std::uint8_t(90) }, { &plateB, std::uint8_t(200) } }) {
            slot->texture = kx::bench::makeFlatTexture(kWidth, kHeight, value);
            slot->width = kWidth;
            slot->height = kHeight;
            slot->allocated = true;
        }
    }
};

Gpu& gpu()
{
    static Gpu instance;
    return instance;
}

// Times `draw` and the anchor alternately; the benchmark's own time is the draw's.
void timeAgainstAnchor(benchmark::State& state, const std::function<void()>& draw)
{
    using Clock = std::chrono::steady_clock;
    double drawSeconds = 0.0;
    double anchorSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto a0 = Clock::now();
        gpu().primitive->drawRgbaPremulFromTex(gpu().plateA.texture, 0, 0, kWidth, kHeight, kHeight, {});
        glFinish();
        anchorSeconds += std::chrono::duration<double>(Clock::now() - a0).count();
        state.ResumeTiming();
        const auto d0 = Clock::now();
        draw();
        glFinish();
        drawSeconds += std::chrono::duration<double>(Clock::now() - d0).count();
    }
    state.counters["B"] = anchorSeconds > 0.0 ? drawSeconds / anchorSeconds : 0.0;
}

void BM_AnchorTexturedQuad(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    gpu().canvas->bind();
    for (auto _ : state) {
        gpu().primitive->drawRgbaPremulFromTex(gpu().plateA.texture, 0, 0, kWidth, kHeight, kHeight, {});
        glFinish();
    }
}
BENCHMARK(BM_AnchorTexturedQuad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FrameUpload(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    gpu().canvas->bind();
    timeAgainstAnchor(state, [] { gpu().primitive->drawDissolveDualClip(gpu().a, gpu().b, 1, {}, {}, 1, 1, 0, 0.3f); });
}
BENCHMARK(BM_FrameUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

enum Kind { Wipe, Slide, Push, Dissolve, Blur, Pixelate, Circle, Zoom, Zoom2Chain, Rotate, Shake, Overlay, LightChain };

void BM_FrameTransition(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const bool small = state.range(1) != 0;
    const int w = small ? 960 : kWidth;
    const int h = small ? 540 : kHeight;
    const kx::VideoFrameYuv420& a = small ? gpu().smallA : gpu().a;
    const kx::VideoFrameYuv420& b = small ? gpu().smallB : gpu().b;
    kx::GpuRasterPrimitive& p = *gpu().primitive;
    const float t = 0.45f;
    gpu().canvas->bind();
    const int kind = static_cast<int>(state.range(0));
    timeAgainstAnchor(state, [&] {
        switch (kind) {
        case Wipe:
            p.drawWipeDualClip(a, b, 1, {}, {}, w, h, 1, 0, t, 0.02f, 0);
            break;
        case Slide:
            p.drawSlideDualClip(a, b, 1, {}, {}, w, h, -1, 0, t, false);
            break;
        case Push:
            p.drawSlideDualClip(a, b, 1, {}, {}, w, h, -1, 0, t, true);
            break;
        case Dissolve:
            p.drawDissolveDualClip(a, b, 1, {}, {}, w, h, 1, t);
            break;
        case Blur:
            p.drawBlurDualClip(a, b, 1, {}, {}, w, h, 0.5f, 0.01f);
            break;
        case Pixelate:
            p.drawPixelateDualClip(a, b, 1, {}, {}, w, h, t, 50);
            break;
        case Circle:
            p.drawCircleDualClip(a, b, 1, {}, {}, w, h, 0, t);
            break;
        case Zoom:
            p.drawZoomDualClip(a, b, 1, {}, {}, w, h, 1, t);
            break;
        case Zoom2Chain:
            p.drawZoomDualClip(a, b, 1, {}, {}, w, h, 3, t);
            break;
        case Rotate:
            p.drawRotateDualClip(a, b, 1, {}, {}, w, h, 0, t);
            break;
        case Shake:
            p.drawShakeDualClip(a, b, 1, {}, {}, w, h, 0, t);
            break;
        case Overlay:
            p.drawOverlayDualClip(a, 1, {}, w, h, 0, t);
            break;
        case LightChain:
            p.drawOverlayDualClip(a, 1, {}, w, h, 2, t);
            break;
        default:
            break;
        }
    });
}
BENCHMARK(BM_FrameTransition)
    ->ArgNames({ "kind", "small" })
    ->ArgsProduct(
        { { Wipe, Slide, Push, Dissolve, Blur, Pixelate, Circle, Zoom, Zoom2Chain, Rotate, Shake, Overlay, LightChain },
            { 0 } })
    ->Args({ Blur, 1 })
    ->Args({ LightChain, 1 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

void BM_PlateTransition(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    kx::DualClipPlateParams params;
    params.family = static_cast<int>(state.range(0));
    params.progress = 0.45f;
    params.direction[0] = 1.0f;
    kx::computeZoomPlateParams(3, 0.45, &params.zoom, kWidth, kHeight);
    kx::computeRotatePlateParams(0, 0.45, &params.rotate);
    kx::computeShakePlateParams(0, 0.45, &params.shake);
    params.variant = params.family == 10 ? 2 : 0;
    auto matte = std::make_shared<kx::MatteFrame>();
    matte->id = 1;
    matte->width = kWidth;
    matte->height = kHeight;
    matte->pixels.assign(std::size_t(kWidth) * kHeight, 128);
    params.matteFrame = matte;
    gpu().canvas->bind();
    timeAgainstAnchor(
        state, [&] { gpu().primitive->drawDualClipFromPlates(gpu().plateA, gpu().plateB, kWidth, kHeight, params); });
}
BENCHMARK(BM_PlateTransition)
    ->ArgName("family")
    ->DenseRange(1, 11)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace
