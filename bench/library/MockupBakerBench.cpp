// Mockup bakes at the panel's 512 px for three generated manifests, against the anchor of one
// opaque SVG rectangle rendered onto a 512 x 512 premultiplied canvas in the same run.
#include "ui/editor/resource/elements/data/MockupBaker.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using kx::FlowFrameElement;
using kx::FlowFrameManifest;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "kx_bench_library";
    static char* argv[] = { name, nullptr };
    static std::unique_ptr<QGuiApplication> app;
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
}

// `paths` closed curved shapes of random colours scattered over a 1000 x 1000 box.
QString curvySvg(int paths, bool translucent, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(50, 950), radius(20, 160), unit(0, 1);
    QString body;
    for (int i = 0; i < paths; ++i) {
        const double cx = pos(rng), cy = pos(rng), r = radius(rng);
        QString d = QStringLiteral("M%1 %2").arg(cx + r).arg(cy);
        const int lobes = 6;
        for (int k = 1; k <= lobes; ++k) {
            const double a0 = (k - 0.5) * 2 * M_PI / lobes, a1 = k * 2 * M_PI / lobes;
            const double rr = r * (0.6 + 0.8 * unit(rng));
            d += QStringLiteral(" Q%1 %2 %3 %4")
                     .arg(cx + rr * std::cos(a0))
                     .arg(cy + rr * std::sin(a0))
                     .arg(cx + r * std::cos(a1))
                     .arg(cy + r * std::sin(a1));
        }
        d += QStringLiteral(" Z");
        const QString colour = QStringLiteral("#%1").arg(rng() & 0xffffff, 6, 16, QLatin1Char('0'));
        body += QStringLiteral("<path d=\"%1\" fill=\"%2\"%3/>")
                    .arg(d, colour, translucent ? QStringLiteral(" fill-opacity=\"0.6\"") : QString());
    }
    return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000">)") + body
        + QStringLiteral("</svg>");
}

FlowFrameElement element(int type, double cx, double cy, double w, double h, QString svg, double radians = 0)
{
    FlowFrameElement e;
    e.type = type;
    e.uuid = QStringLiteral("bench-%1").arg(type);
    e.centerX = cx;
    e.centerY = cy;
    e.width = w;
    e.height = h;
    e.radians = radians;
    e.svg = std::move(svg);
    return e;
}

FlowFrameManifest threeLayers()
{
    FlowFrameManifest m { 1000, 1000, {} };
    m.elements.push_back(element(1, 500, 500, 1000, 1000,
        QStringLiteral(
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#f4efe6"/></svg>)")));
    m.elements.push_back(element(0, 500, 480, 700, 600,
        QStringLiteral(
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><ellipse cx="5" cy="5" rx="5" ry="5"/></svg>)")));
    m.elements.push_back(element(1, 500, 900, 600, 120,
        QStringLiteral(
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 60 12"><rect x="1" y="1" width="58" height="10" rx="5" fill="#c0392b" stroke="#222" stroke-width="0.5"/></svg>)"),
        0.05));
    return m;
}

FlowFrameManifest oneVectorLayer(int paths, bool translucent)
{
    return FlowFrameManifest { 1000, 1000, { element(1, 500, 500, 1000, 1000, curvySvg(paths, translucent, 7)) } };
}

void bakeBench(benchmark::State& state, const FlowFrameManifest& manifest)
{
    ensureApplication();
    (void)kx::elements::maskPlaceholder(); // decoded once per program run
    for (auto _ : state) {
        QImage image = kx::elements::bakeMockup(manifest, nullptr, 512, kx::elements::MockupFull);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_MockupBakeThreeLayers(benchmark::State& state)
{
    bakeBench(state, threeLayers());
}

void BM_MockupBake50Paths(benchmark::State& state)
{
    bakeBench(state, oneVectorLayer(50, false));
}

void BM_MockupBake200PathsWithOpacity(benchmark::State& state)
{
    bakeBench(state, oneVectorLayer(200, true));
}

// Anchor: one opaque SVG rectangle over a 512 x 512 premultiplied canvas.
void BM_AnchorSvgRectFill512(benchmark::State& state)
{
    ensureApplication();
    const QByteArray svg(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#336699"/></svg>)");
    for (auto _ : state) {
        QImage canvas(512, 512, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QSvgRenderer renderer(svg);
        renderer.render(&painter, QRectF(0, 0, 512, 512));
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

BENCHMARK(BM_AnchorSvgRectFill512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MockupBakeThreeLayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MockupBake50Paths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MockupBake200PathsWithOpacity)->Unit(benchmark::kMicrosecond);

} // namespace
