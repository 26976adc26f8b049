// Cost of a text raster build (cache miss) for five typical caption specs at 1080p, a cache hit,
// and the plain QPainter::drawText of the same text as the anchor of the ratios.

#include "render/text/TextRasterizer.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

const char* const kCaption = "The quick brown fox jumps\nover the lazy dog at noon";

void ensureApp()
{
    static int argc = 1;
    static char name[] = "kx_bench_render_text";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QGuiApplication(argc, argv);
        for (const char* path : { "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" }) {
            if (std::filesystem::exists(path))
                QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        }
        return a;
    }();
    (void)app;
}

// A caption on a 1080-pixel-wide canvas: 18 design points are 52 pixels.
kx::TextRasterSpec captionSpec(int variant)
{
    kx::TextRasterSpec s;
    s.fontFamily = "DejaVu Sans";
    s.fontPx = 52;
    s.designScale = 1080.0 / 375.0;
    switch (variant) {
    case 1: // outline
        s.strokeEnabled = true;
        s.strokeWidth = 10;
        break;
    case 2: // outline and blurred shadow
        s.strokeEnabled = true;
        s.strokeWidth = 10;
        s.shadowEnabled = true;
        s.shadowBlur = 100;
        break;
    case 3: // label box
        s.backgroundEnabled = true;
        s.backgroundColor = 0xC0000000u;
        break;
    case 4: // speech bubble
        s.titleType = 22;
        s.backgroundEnabled = true;
        s.backgroundColor = 0xFF3070FFu;
        break;
    default:
        break;
    }
    return s;
}

void BM_DrawTextAnchor(benchmark::State& state)
{
    ensureApp();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(52);
    const QString text = QString::fromUtf8(kCaption);
    for (auto _ : state) {
        QImage img(900, 140, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(img.rect(), Qt::AlignCenter, text);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_DrawTextAnchor)->Unit(benchmark::kMillisecond);

void BM_RasterizeMiss(benchmark::State& state)
{
    ensureApp();
    const kx::TextRasterSpec spec = captionSpec(static_cast<int>(state.range(0)));
    kx::TextRasterizer rasterizer(64);
    for (auto _ : state) {
        rasterizer.clearCache();
        const kx::RasterizedText* r = rasterizer.rasterize(kCaption, spec);
        benchmark::DoNotOptimize(r);
    }
    static const char* const names[] = { "plain", "stroke", "stroke+blurred shadow", "label box", "bubble" };
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_RasterizeMiss)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_RasterizeHit(benchmark::State& state)
{
    ensureApp();
    const kx::TextRasterSpec spec = captionSpec(2);
    kx::TextRasterizer rasterizer(64);
    rasterizer.rasterize(kCaption, spec);
    for (auto _ : state)
        benchmark::DoNotOptimize(rasterizer.rasterize(kCaption, spec));
}
BENCHMARK(BM_RasterizeHit)->Unit(benchmark::kMicrosecond);

} // namespace
