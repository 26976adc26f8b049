// Costs of the per-clip stages on the current OpenGL implementation (llvmpipe here). Read every
// figure as a ratio to BM_AnchorTexturedQuad (one full-canvas drawRgbaPremulFromTex at
// 1920x1080) of the same run; run with LP_NUM_THREADS=16. Each iteration ends with glFinish.
// The LUT loading figures compare the .cube parser with a plain line-splitting loop.
#include "render/filter/FilterLut.h"
#include "render/gpu/GpuRasterPrimitive.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

struct Gpu {
    std::unique_ptr<kx::test::EglContext> context;
    std::unique_ptr<kx::GpuRasterPrimitive> primitive;
    bool ok = false;

    Gpu()
    {
        spdlog::set_level(spdlog::level::off);
        context = kx::test::EglContext::create();
        if (!context)
            return;
        primitive = std::make_unique<kx::GpuRasterPrimitive>();
        ok = primitive->init(kx::test::shaderSourceDir(), {}) == 0;
    }
};

Gpu& gpu()
{
    static Gpu instance;
    return instance;
}

std::uint32_t makeTexture(int w, int h)
{
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 4 == 3) ? 255 : std::uint8_t((i * 13) % 251);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

#define KX_REQUIRE_GPU(state)                                                                                          \
    if (!gpu().ok) {                                                                                                   \
        (state).SkipWithError("no EGL context or primitive");                                                          \
        return;                                                                                                        \
    }

// Canvas of the given size with a full-canvas picture texture.
struct Scene {
    int w;
    int h;
    kx::test::OffscreenTarget canvas;
    std::uint32_t texture;
    Scene(int width, int height)
        : w(width)
        , h(height)
        , canvas(width, height)
        , texture(makeTexture(width, height))
    {
    }
    ~Scene() { glDeleteTextures(1, &texture); }
    kx::GpuRasterPrimitive::StageInnerDraw inner()
    {
        return [this](int x, int y, int dw, int dh, int, int ch) {
            return gpu().primitive->drawRgbaPremulFromTex(texture, x, y, dw, dh, ch, {});
        };
    }
};

void BM_AnchorTexturedQuad(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    Scene scene(1920, 1080);
    scene.canvas.bind();
    for (auto _ : state) {
        gpu().primitive->drawRgbaPremulFromTex(scene.texture, 0, 0, 1920, 1080, 1080, {});
        glFinish();
    }
}
BENCHMARK(BM_AnchorTexturedQuad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ChromaKeyStage(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    Scene scene(1920, 1080);
    scene.canvas.bind();
    for (auto _ : state) {
        gpu().primitive->setChromaKeyParams(0.f, 1.f, 0.f, 0.4f, 0.3f);
        gpu().primitive->applyChromaKeyedOverlay(0, 0, 1920, 1080, 1920, 1080, scene.inner());
        glFinish();
    }
}
BENCHMARK(BM_ChromaKeyStage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FilterStageLutAndAdjustments(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    kx::test::TempDir dir("kx-bench-lut");
    const std::string path = (dir / "lut.cube").string();
    {
        std::ofstream out(path);
        out << "LUT_3D_SIZE 33\n";
        for (int i = 0; i < 33 * 33 * 33; ++i)
            out << (i % 33) / 32.0 << ' ' << (i / 33 % 33) / 32.0 << ' ' << 1.0 - (i / 1089) / 32.0 << '\n';
    }
    Scene scene(1920, 1080);
    scene.canvas.bind();
    std::array<float, 12> adjustments { 0.2f, 0.1f, 0.1f, 0.2f, 0.1f, 0.3f, 0.2f, 0.2f, 0.1f, 0.3f, 0.3f, 0.2f };
    std::array<float, 24> hsl {};
    hsl.fill(0.1f);
    for (auto _ : state) {
        gpu().primitive->setFilterParams(5, 0.8f, adjustments.data(), hsl.data());
        gpu().primitive->applyFilteredOverlay(0, 0, 1920, 1080, 1920, 1080, path, scene.inner());
        glFinish();
    }
}
BENCHMARK(BM_FilterStageLutAndAdjustments)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Gaussian stage at a radius that gives R taps per side: sigma = R / 3 and sigma = max(W, H) r / 4600.
void BM_GaussianBlurStage(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const int w = static_cast<int>(state.range(0));
    const int h = w * 9 / 16;
    const int taps = static_cast<int>(state.range(1));
    const double radius = (taps / 3.0) * 4600.0 / w;
    Scene scene(w, h);
    scene.canvas.bind();
    for (auto _ : state) {
        gpu().primitive->applyBlurredOverlay(0, 0, w, h, w, h, 1, radius, 0.5, 0.5, scene.inner());
        glFinish();
    }
    state.counters["taps"] = taps;
}
BENCHMARK(BM_GaussianBlurStage)
    ->ArgsProduct({ { 960, 1920 }, { 4, 16, 32, 64 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

void BM_CutoutWithDistanceFieldStroke(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    Scene scene(1920, 1080);
    kx::VideoFrameYuv420 matte;
    matte.width = 1920;
    matte.height = 1080;
    matte.colorRange = 2;
    matte.strideY = 1920;
    matte.strideU = matte.strideV = 960;
    matte.y.resize(1920 * 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            matte.y[std::size_t(y) * 1920 + x] = ((x - 960) * (x - 960) + (y - 540) * (y - 540) < 300 * 300) ? 255 : 0;
    matte.u.assign(960 * 540, 128);
    matte.v = matte.u;
    scene.canvas.bind();
    for (auto _ : state) {
        gpu().primitive->setCutoutMatte(&matte, 0.2f, 0.1f);
        gpu().primitive->setCutoutStroke(3, 30.f, 20.f, 1.f, 0.5f, 0.f, 1.f);
        gpu().primitive->applyCutoutMatte(0, 0, 1920, 1080, 1920, 1080, 0, {}, scene.inner());
        glFinish();
    }
}
BENCHMARK(BM_CutoutWithDistanceFieldStroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::string cube33()
{
    std::ostringstream out;
    out << "TITLE \"bench\"\nLUT_3D_SIZE 33\n";
    for (int i = 0; i < 33 * 33 * 33; ++i)
        out << (i % 33) / 32.0 << ' ' << (i / 33 % 33) / 32.0 << ' ' << (i / 1089) / 32.0 << '\n';
    return out.str();
}

void BM_ParseCube33(benchmark::State& state)
{
    const std::string text = cube33();
    for (auto _ : state) {
        std::istringstream in(text);
        auto table = kx::FilterLut::parseCube(in, "bench");
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_ParseCube33)->Unit(benchmark::kMillisecond);

// The reference: split the same text into lines and three floats with strtof.
void BM_LineSplitCube33(benchmark::State& state)
{
    const std::string text = cube33();
    for (auto _ : state) {
        std::istringstream in(text);
        std::string line;
        std::vector<float> values;
        while (std::getline(in, line)) {
            const char* p = line.c_str();
            char* end = nullptr;
            for (int i = 0; i < 3; ++i) {
                const float v = std::strtof(p, &end);
                if (end == p)
                    break;
                values.push_back(v);
                p = end;
            }
        }
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_LineSplitCube33)->Unit(benchmark::kMillisecond);

} // namespace
