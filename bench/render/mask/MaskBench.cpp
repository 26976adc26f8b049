// Costs of the mask stage at 1920x1080 on the current OpenGL implementation (llvmpipe here), as
// ratios to the anchor BM_AnchorTexturedQuad (one full-canvas drawRgbaPremulFromTex) of the same
// run: the stage per mask type (in place on the canvas), a custom path of 128 edges, the bake of
// a shape distance texture against rendering the same SVG alone, and the masked chain of mask,
// filter, blur and chroma key at 960x540. Set LP_NUM_THREADS (16 for the reported figures).
#include "project/model/Mask.h"
#include "render/geometry/FxMatrices.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/MaskShapes.h"

#include "bench/support/GpuBench.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The offscreen Qt application the SVG rendering needs; made before the context and the primitive.
std::unique_ptr<QGuiApplication> makeApplication()
{
    spdlog::set_level(spdlog::level::off);
    if (!std::getenv("QT_QPA_PLATFORM"))
        kx::test::setEnvironment("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kx_bench_render_mask";
    static char* argv[] = { name, nullptr };
    return std::make_unique<QGuiApplication>(argc, argv);
}

kx::bench::PrimitiveCanvas& gpu()
{
    static const std::unique_ptr<QGuiApplication> app = makeApplication();
    static kx::bench::PrimitiveCanvas instance(kWidth, kHeight);
    return instance;
}

void BM_AnchorTexturedQuad(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    kx::bench::runAnchorTexturedQuad(state, gpu(), kWidth, kHeight);
}
BENCHMARK(BM_AnchorTexturedQuad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

kx::MaskModel maskOfType(int type)
{
    kx::MaskModel m;
    m.type = type;
    m.radius = 0.4;
    m.spread = 0.05;
    m.rotation = 0.3;
    m.areaWidth = 0.6;
    m.areaHeight = 0.5;
    m.cornerRadius = 0.3;
    if (type == kx::toInt(kx::MaskType::CustomShape)) {
        // A 64-point star: 128 edges, most pixels outside the inscribed circle and inside the box.
        kx::MaskSubpath sub;
        for (int i = 0; i < 128; ++i) {
            const double a = i * 2.0 * M_PI / 128.0;
            const double r = (i % 2 == 0) ? 0.45 : 0.3;
            kx::MaskPathPoint p;
            p.x = r * std::cos(a);
            p.y = r * std::sin(a);
            sub.points.push_back(p);
        }
        m.maskPath = kx::MaskPath { { sub } };
    }
    return m;
}

// The stage in place on the full canvas: copy to the scratch, clear, masked composite.
void BM_MaskStage(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const kx::MaskModel mask = maskOfType(static_cast<int>(state.range(0)));
    const auto& canvas = *gpu().canvas;
    canvas.bind();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (auto _ : state) {
        gpu().primitive->applyMaskToRgbaTexture(
            canvas.texture(), kWidth, kHeight, 0, 0, kWidth, kHeight, mask, 0.0f, 0, 0, false);
        glFinish();
    }
}
BENCHMARK(BM_MaskStage)
    ->ArgName("type")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(20001)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The stage with an empty inner draw: scratch clear and the masked composite only.
void BM_MaskStageComposite(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const kx::MaskModel mask = maskOfType(static_cast<int>(state.range(0)));
    gpu().canvas->bind();
    for (auto _ : state) {
        gpu().primitive->applyMaskOverlay(
            0, 0, kWidth, kHeight, kWidth, kHeight, mask, 0.0f, 0, 0, [] { return 0; }, nullptr, false);
        glFinish();
    }
}
BENCHMARK(BM_MaskStageComposite)
    ->ArgName("type")
    ->Arg(1)
    ->Arg(3)
    ->Arg(5)
    ->Arg(20001)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

QByteArray heartSvg()
{
    QFile file(QString::fromUtf8(KX_SOURCE_DIR) + "/mask_shapes/heart.svg");
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_ShapeBake(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    QSvgRenderer renderer(heartSvg());
    for (auto _ : state) {
        GLuint tex = kx::gpu::bakeShapeSdfTexture(renderer);
        glFinish();
        glDeleteTextures(1, &tex);
    }
}
BENCHMARK(BM_ShapeBake)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The distance transform alone on the 512 x 512 raster of a disc.
void BM_SignedDistanceField512(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            bytes[y * 512 + x] = std::hypot(x - 256.0, y - 256.0) < 200.0 ? 255 : 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(kx::signedDistanceField(bytes.data(), 512, 512));
}
BENCHMARK(BM_SignedDistanceField512)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_ShapeSvgRenderAlone(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    QSvgRenderer renderer(heartSvg());
    for (auto _ : state) {
        QImage image(512, 512, QImage::Format_RGBA8888);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        renderer.render(&painter, QRectF(0, 0, 512, 512));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ShapeSvgRenderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The chain mask + filter + blur (radius 8) + chroma key of one 960x540 clip.
void BM_MaskedChain960(benchmark::State& state)
{
    KX_REQUIRE_GPU(state);
    const int w = 960;
    const int h = 540;
    const std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 200);
    const kx::MaskModel mask = maskOfType(3);
    const float adjustments[12] = { 0.2f };
    const float hsl[24] = {};
    gpu().canvas->bind();
    for (auto _ : state) {
        gpu().primitive->setChromaKeyParams(0.0f, 1.0f, 0.0f, 0.5f, 0.2f);
        gpu().primitive->setFilterParams(-1, 1.0f, adjustments, hsl);
        gpu().primitive->drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred(
            pixels.data(), w, h, 0, 0, w, h, kWidth, kHeight, {}, mask, 1, 8.0, 0.5, 0.5, "", false);
        glFinish();
    }
}
BENCHMARK(BM_MaskedChain960)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
