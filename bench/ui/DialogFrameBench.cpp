// Frame interval of a window showing the shared dialogs and busy indicators, against the same
// window idle, in one run. A host loads a scene, asks for a new frame after every swap (swap
// interval 0, basic render loop) and reports the median and p95 interval in milliseconds:
//   scene 0 - idle: the window's page alone;
//   scene 1 - an alert dialog over the shadowed library import card (running spinner), and an
//             indeterminate progress ring;
//   scene 2 - the idle page with 100 hidden spinners, 100 hidden indeterminate rings and 100
//             hidden shimmer placeholders;
//   scene 3 - scene 1 without the ring (where the cost of scene 1 lies).
// Report scene 1 / scene 0 and scene 2 / scene 0.
//   LP_NUM_THREADS=4 xvfb-run -s "-screen 0 1920x1080x24" build/bench/kx_bench_ui
#include "utils/i18n/I18nManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(KXPlugin)

namespace {

constexpr int kWarmupFrames = 30;
constexpr int kMeasuredFrames = 300;

const char* const kPage = R"(
    color: "#131416"
    Rectangle { x: 40; y: 40; width: 600; height: 340; color: "#1C1E21"; radius: 8 }
    Text { x: 60; y: 60; text: "KX Editor"; color: "white"; font.pixelSize: 28 }
)";

QByteArray sceneSource(int scene)
{
    QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport KX\nApplicationWindow {\n"
                     "width: 1280; height: 800; visible: true\n";
    qml += kPage;
    if (scene == 1 || scene == 3) {
        if (scene == 1)
            qml += "ProgressRing { x: 80; y: 120; width: 48; height: 48; percent: -1 }\n";
        qml += R"(
            ImportProgressDialog { busy: true }
            AlertDialog {
                id: alert
                titleText: "Are you sure you want to delete it?"
                messageText: "The files stay on your disk."
                cancelText: "Cancel"
                Component.onCompleted: open()
            }
        )";
    } else if (scene == 2) {
        qml += R"(
            Repeater { model: 100; LoadingSpinner { running: false } }
            Repeater { model: 100; ProgressRing { visible: false; percent: -1 } }
            Repeater { model: 100; ShimmerBlock { visible: false; width: 160; height: 22 } }
        )";
    }
    qml += "}\n";
    return qml;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void BM_DialogFrames(benchmark::State& state)
{
    const int scene = static_cast<int>(state.range(0));
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("i18n"), &kx::I18nManager::instance());
    QQmlComponent component(&engine);
    component.setData(sceneSource(scene), QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }

    std::vector<double> intervals;
    QElapsedTimer clock;
    int frames = 0;
    qint64 last = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (++frames > kWarmupFrames && last >= 0)
            intervals.push_back(static_cast<double>(now - last) / 1e6);
        last = now;
        window->update();
    });
    clock.start();
    window->update();
    for (auto _ : state) {
        while (frames < kWarmupFrames + kMeasuredFrames + 1 && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.counters["median_ms"] = percentile(intervals, 0.5);
    state.counters["p95_ms"] = percentile(intervals, 0.95);
    state.counters["frames"] = static_cast<double>(intervals.size());
}

BENCHMARK(BM_DialogFrames)
    ->ArgName("scene")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "4");
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat format;
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication app(argc, argv);
    kx::I18nManager::instance().initialize(
        QStringLiteral("en"), QStringLiteral(KX_SOURCE_DIR "/resources/lang"), { QStringLiteral("en") });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
