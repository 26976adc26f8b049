// Costs of the magnifier, mosaic and fx v2 passes at a 1920x1080 canvas, to be read as ratios to
// BM_AnchorFromTex (one full-canvas drawRgbaPremulFromTex) of the same run; and the fx bundle
// reader against nlohmann's parse alone of the same text. Each GL iteration ends with glFinish.
#include "core/media/VideoFrameYuv420.h"
#include "render/fx/FxEvaluate.h"
#include "render/fx/FxScript.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Gpu {
    std::unique_ptr<kx::test::EglContext> context;
    std::unique_ptr<kx::test::OffscreenTarget> canvas;
    std::unique_ptr<kx::GpuRasterPrimitive> primitive;
    GLuint picture = 0;
    bool ok = false;

    Gpu()
    {
        spdlog::set_level(spdlog::level::off);
        context = kx::test::EglContext::create();
        if (!context)
            return;
        canvas = std::make_unique<kx::test::OffscreenTarget>(kWidth, kHeight);
        primitive = std::make_unique<kx::GpuRasterPrimitive>();
        ok = primitive->init(kx::test::shaderSourceDir(), {}) == 0;
        std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 4);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
        glGenTextures(1, &picture);
        glBindTexture(GL_TEXTURE_2D, picture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
};

Gpu& gpu()
{
    static Gpu instance;
    return instance;
}

template <typename Draw>
void runGl(benchmark::State& state, Draw draw)
{
    Gpu& g = gpu();
    if (!g.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    g.canvas->bind();
    draw(g);
    glFinish();
    for (auto _ : state) {
        draw(g);
        glFinish();
    }
}

void BM_AnchorFromTex(benchmark::State& state)
{
    runGl(state, [](Gpu& g) { g.primitive->drawRgbaPremulFromTex(g.picture, 0, 0, kWidth, kHeight, kHeight, {}); });
}
BENCHMARK(BM_AnchorFromTex)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string kCircle = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 "
                            "1000 1000\"><circle cx=\"500\" cy=\"500\" r=\"400\" fill=\"#000\"/></svg>";

void BM_MagnifierWithSdfBorder(benchmark::State& state)
{
    runGl(state, [](Gpu& g) {
        const auto sdf = g.primitive->resolveMagnifierSdfTexture(kCircle);
        const auto mask = g.primitive->resolveMosaicMaskTexture(kCircle);
        g.primitive->drawMagnifierSdfBorder(sdf, kHeight, 0, 0, kWidth, kHeight, 10.f, 1, 1, 1, 1, 1.f, {});
        g.primitive->drawMagnifier(
            g.picture, kWidth, kHeight, 0, 0, kWidth, kHeight, kHeight, 2.0, 1.f, mask, false, 0, 0, 0, 0, 1.0, {});
    });
}
BENCHMARK(BM_MagnifierWithSdfBorder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MosaicPixelate(benchmark::State& state)
{
    const int style = static_cast<int>(state.range(0));
    runGl(state, [style](Gpu& g) {
        g.primitive->drawMosaicPixelate(g.picture, kWidth, kHeight, 0, 0, kWidth, kHeight, kHeight, style, 28.8, 1.f, 0);
    });
}
BENCHMARK(BM_MosaicPixelate)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FxV2Kernel(benchmark::State& state)
{
    kx::FxAdjustFrame k;
    k.kind = static_cast<kx::FxEffectKind>(state.range(0));
    k.values = { { "scaleX", 1.2f }, { "scaleY", 1.2f }, { "xRedOffset", 0.01f }, { "horizontal", 2.f },
        { "vertical", 2.f }, { "redGain", 0.9f }, { "intensity", 0.05f }, { "blurSize", 10.f } };
    kx::FxFrame fx;
    fx.layers.push_back({ 0, { k } });
    fx.localTimeSec = 0.5f;
    runGl(state, [&fx](Gpu& g) {
        g.primitive->drawFxV2OverTexture(g.picture, kWidth, kHeight, fx, kWidth, kHeight, 0, 0, kWidth, kHeight);
    });
}
BENCHMARK(BM_FxV2Kernel)
    ->ArgName("kind")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(6)
    ->Arg(9)
    ->Arg(10)
    ->Arg(13)
    ->Arg(14)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::string largeDataJson()
{
    std::string keys;
    for (int i = 0; i < 400; ++i)
        keys += (i ? "," : "") + std::string("{\"time\":") + std::to_string(i / 400.0)
            + ",\"interpolateType\":0,\"value\":" + std::to_string(i % 17) + ",\"mimeType\":\"text/float\"}";
    std::string layers;
    for (int l = 0; l < 20; ++l) {
        layers += (l ? "," : "") + std::string("{\"localStart\":0,\"length\":1,\"blendMode\":2,\"effectAdjusts\":[");
        for (int a = 0; a < 5; ++a)
            layers += (a ? "," : "") + std::string("{\"id\":\"a") + std::to_string(l * 5 + a)
                + "\",\"name\":\"transform\",\"valueMap\":{\"opacity\":[" + keys + "],\"scaleX\":[" + keys
                + "],\"path\":[{\"time\":0,\"value\":\"asset/x.webp\"}]}}";
        layers += "]}";
    }
    return "{\"defaultLength\":3.7,\"layers\":[" + layers + "]}";
}

void BM_ParseFxScript(benchmark::State& state)
{
    const std::string text = largeDataJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(kx::parseFxScript(text, "bench"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFxScript)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseAlone(benchmark::State& state)
{
    const std::string text = largeDataJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text, nullptr, false, false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseAlone)->Unit(benchmark::kMillisecond);

// A full-canvas I420 frame for the frame draws (grey with a luma ramp).
const kx::VideoFrameYuv420& benchFrame()
{
    static const kx::VideoFrameYuv420 frame = [] {
        kx::VideoFrameYuv420 f;
        f.width = kWidth;
        f.height = kHeight;
        f.strideY = kWidth;
        f.strideU = f.strideV = kWidth / 2;
        f.y.resize(std::size_t(kWidth) * kHeight);
        for (std::size_t i = 0; i < f.y.size(); ++i)
            f.y[i] = static_cast<std::uint8_t>(16 + (i % kWidth) * 219 / kWidth);
        f.u.assign(std::size_t(kWidth / 2) * (kHeight / 2), 128);
        f.v.assign(std::size_t(kWidth / 2) * (kHeight / 2), 128);
        return f;
    }();
    return frame;
}

// Basic fx over the whole canvas: arg 0 the move scene (kind 200, one direct draw), 1 a
// free-motion kind with its motion blur (210), 2 a flash (236) with its cover pass.
void BM_FxBasic(benchmark::State& state)
{
    static constexpr int kKinds[] = { 200, 210, 236 };
    static constexpr float kProgress[] = { 0.5f, 0.3f, 0.5f };
    const int kind = kKinds[state.range(0)];
    const float progress = kProgress[state.range(0)];
    runGl(state, [&](Gpu& g) {
        g.primitive->drawFxBasic(benchFrame(), kind, progress, 2, kWidth, kHeight, 1000000, 0, 1.f, 0, 0, kWidth,
            kHeight, 0.f, 0, 0, false, false, {}, 0, 0.0, 0.5, 0.5);
    });
}
BENCHMARK(BM_FxBasic)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Blurred mosaic over the whole canvas (sigma 8 px), reading the canvas itself as the capture.
void BM_MosaicBlur(benchmark::State& state)
{
    runGl(state, [](Gpu& g) {
        g.primitive->drawMosaicBlur(g.canvas->framebuffer(), 0, 0, kWidth, kHeight, kWidth, kHeight, 8.0, 1.f, 0);
    });
}
BENCHMARK(BM_MosaicBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
