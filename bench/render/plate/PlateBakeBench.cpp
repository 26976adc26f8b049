// A 1080p clip plate bake (filter, mask and border) against the anchor B: one full-canvas drawRgbaPremulFromTex,
// measured in the same run. Each iteration ends with glFinish so the rendering itself is timed; the frame upload is
// included.
#include "render/compositor/ClipPlateRenderer.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/PlateSlot.h"
#include "render/photo/PhotoYuvLoader.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Gpu {
    std::unique_ptr<kx::test::EglContext> context;
    std::unique_ptr<kx::test::OffscreenTarget> plate;
    std::unique_ptr<kx::GpuRasterPrimitive> primitive;
    bool ok = false;

    Gpu()
    {
        spdlog::set_level(spdlog::level::off);
        kx::test::pinSoftwareRendererThreads();
        context = kx::test::EglContext::create();
        if (!context) {
            return;
        }
        plate = std::make_unique<kx::test::OffscreenTarget>(kWidth, kHeight);
        primitive = std::make_unique<kx::GpuRasterPrimitive>();
        ok = primitive->init(kx::test::shaderSourceDir(), {}) == 0;
    }
};

Gpu& gpu()
{
    static Gpu instance;
    return instance;
}

void BM_AnchorFullCanvasFromTex(benchmark::State& state)
{
    Gpu& g = gpu();
    if (!g.ok) {
        state.SkipWithError("no GL");
        return;
    }
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4, 128);
    const std::uint32_t tex = kx::GpuRasterPrimitive::createRgbaTexture(pixels.data(), kWidth, kHeight);
    g.plate->bind();
    for (auto _ : state) {
        g.primitive->drawRgbaPremulFromTex(tex, 0, 0, kWidth, kHeight, kHeight, kx::neutralPlacement());
        glFinish();
    }
    glDeleteTextures(1, &tex);
}
BENCHMARK(BM_AnchorFullCanvasFromTex)->Unit(benchmark::kMillisecond);

void BM_PlateBakeFilterMaskBorder(benchmark::State& state)
{
    Gpu& g = gpu();
    if (!g.ok) {
        state.SkipWithError("no GL");
        return;
    }
    kx::RgbaPremulImage img;
    img.width = kWidth;
    img.height = kHeight;
    img.pixels.assign(std::size_t(kWidth) * kHeight * 4, 200);
    kx::VideoFrameYuv420 frame;
    kx::convertRgbaPremulToYuv420(img, &frame);
    kx::PlateSlot slot { g.plate->framebuffer(), g.plate->texture(), kWidth, kHeight, true, 0 };
    kx::GpuClipPlatePrimitives prims(*g.primitive);
    kx::ClipPlateRenderer renderer;
    kx::ClipFilterSettings filter;
    filter.enabled = true;
    filter.params.adjustments[0] = 0.3f; // exposure
    kx::ClipPlateInputs in;
    in.dstRect = { 160, 90, 1600, 900 };
    in.filter = &filter;
    in.borderWidth = 20;
    in.borderColor = 0xFFFFFFFFu;
    kx::MaskModel mask;
    mask.type = 2; // a shape mask of the model's list
    in.mask = &mask;
    for (auto _ : state) {
        if (renderer.renderYuvToPlate(prims, slot, frame, in) != 0) {
            state.SkipWithError("bake failed");
            break;
        }
        glFinish();
    }
    renderer.releaseGl();
}
BENCHMARK(BM_PlateBakeFilterMaskBorder)->Unit(benchmark::kMillisecond);

} // namespace
