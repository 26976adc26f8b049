// A grid of 200 template tiles (still posters) resized continuously for 2 s, against the same grid
// left alone for 2 s in the same run. Reported: re-decodes per poster while resizing (a poster
// re-decodes only after a 150-ms quiet period, so a continuous resize should cause none until it
// stops) and the mean frame interval while resizing divided by the one at rest. Needs a display
// (run under Xvfb with QT_QPA_PLATFORM=xcb).
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr const char* kGridQml = R"(
import QtQuick
import KX
GridView {
    id: grid
    cellWidth: Math.floor(width / Math.max(1, Math.floor(width / 84)))
    cellHeight: cellWidth
    model: ListModel { id: rows }
    Component.onCompleted: {
        for (let i = 0; i < 200; ++i)
            rows.append({ md5: "t" + i, displayName: "Template " + i, previewUrl: previewFile,
                previewAspect: 16 / 9, styleType: -1, needsDownload: false, downloading: false,
                downloadProgress: -1, manualDownload: false });
    }
    delegate: TextTemplateTile {
        width: grid.cellWidth
        height: grid.cellHeight
    }
}
)";

struct Window {
    kx::test::TempDir dir { "kx-bench-template-grid" };
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<QQuickView> view;
    int frames = 0;

    Window()
    {
        static int argc = 1;
        static char name[] = "kx_bench_ui";
        static char* argv[] = { name, nullptr };
        if (!QCoreApplication::instance())
            app = std::make_unique<QGuiApplication>(argc, argv);
        const auto preview = dir.path() / "preview.png";
        QImage image(640, 360, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(QString::fromStdString(preview.string()));
        view = std::make_unique<QQuickView>();
        view->rootContext()->setContextProperty(
            QStringLiteral("previewFile"), QUrl::fromLocalFile(QString::fromStdString(preview.string())).toString());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(
            QUrl(QStringLiteral("data:text/plain,") + QString::fromUtf8(QUrl::toPercentEncoding(kGridQml))));
        view->resize(600, 700);
        QObject::connect(view.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
        view->show();
        run(500, nullptr);
    }

    // Runs the event loop for `ms`, calling `step` (with the elapsed time) before each turn.
    void run(int ms, const std::function<void(qint64)>& step)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (step)
                step(t.elapsed());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
        }
    }

    // Decode sizes committed so far by each poster that exists (delegates come and go as the
    // column count changes; only posters present in both snapshots are compared).
    QHash<QQuickItem*, int> commits() const
    {
        QHash<QQuickItem*, int> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("still"))
                out.insert(item, item->property("commits").toInt());
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(view->rootObject());
        return out;
    }
};

// Mean number of commits between two snapshots over the posters present in both.
std::pair<double, int> redecodes(const QHash<QQuickItem*, int>& from, const QHash<QQuickItem*, int>& to)
{
    long sum = 0;
    int n = 0;
    for (auto it = to.begin(); it != to.end(); ++it) {
        if (const auto f = from.find(it.key()); f != from.end()) {
            sum += it.value() - f.value();
            ++n;
        }
    }
    return { n ? double(sum) / n : 0.0, n };
}

void BM_TemplateGridResize(benchmark::State& state)
{
    Window w;
    if (!w.view->rootObject()) {
        state.SkipWithError("the grid did not load");
        return;
    }
    for (auto _ : state) {
        // Both phases ask for a frame on every turn, so that the intervals compare drawing costs.
        w.frames = 0;
        w.run(2000, [&](qint64) { w.view->update(); });
        const double restInterval = 2000.0 / std::max(1, w.frames);

        const auto before = w.commits();
        w.frames = 0;
        // Quiet periods: spans of 150 ms or more in which the cell size did not change (near the
        // turning points of the drag); a poster may re-decode once in each.
        int quietPeriods = 0;
        qint64 lastChange = 0;
        int lastCell = w.view->rootObject()->property("cellWidth").toInt();
        w.run(2000, [&](qint64 elapsed) {
            // A continuous drag between 500 and 900 wide.
            w.view->resize(700 + int(200 * std::sin(double(elapsed) / 300.0)), 700);
            w.view->update();
            const int cell = w.view->rootObject()->property("cellWidth").toInt();
            if (cell != lastCell) {
                if (elapsed - lastChange >= 150)
                    ++quietPeriods;
                lastChange = elapsed;
                lastCell = cell;
            }
        });
        const double resizeInterval = 2000.0 / std::max(1, w.frames);
        const auto during = w.commits();
        w.run(400, nullptr);
        const auto after = w.commits();

        const auto whileResizing = redecodes(before, during);
        const auto withSettle = redecodes(before, after);
        state.counters["redecodes_per_poster_while_resizing"] = whileResizing.first;
        state.counters["redecodes_per_poster_incl_settle"] = withSettle.first;
        state.counters["posters_kept"] = whileResizing.second;
        state.counters["quiet_periods_while_resizing"] = quietPeriods;
        state.counters["frame_interval_ratio"] = resizeInterval / restInterval;
        state.counters["rest_frame_ms"] = restInterval;
        state.counters["resize_frame_ms"] = resizeInterval;
    }
}
BENCHMARK(BM_TemplateGridResize)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
