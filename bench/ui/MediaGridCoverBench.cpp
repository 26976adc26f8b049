// Folder switch in the Media grid: 2,000 tiles over 24 distinct 12-MP JPEG photos, time from
// setting the grid's model until every instantiated tile's cover has loaded. One run measures, in
// this order: covers decoded without a bound (natural size), covers bounded to the tile's
// device-pixel box, and the bounded covers again while they sit in the image cache (the anchor).
// Report bounded / unbounded and the anchor; the decoded cover size is checked against the box.
//   LP_NUM_THREADS=4 xvfb-run -s "-screen 0 1920x1080x24" build/bench/kx_bench_ui --benchmark_filter=MediaGrid
#include "utils/i18n/I18nManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPhotos = 24;


const char* const kScene = R"(
import QtQuick
import QtQuick.Controls
import KX
ApplicationWindow {
    id: root
    width: 1280; height: 800; visible: true
    property var photos: []
    property bool bounded: true
    property bool listShown: false
    QtObject {
        id: vmStub
        property bool readOnlyActive: false
        property bool favoriteActive: false
        function assetFileUrl(id) { return "" }
        function assetFileUrls(ids) { return [] }
        function updateHoverPreview(id, f) {}
        function clearHoverPreview() {}
    }
    ListModel { id: rows }
    function fill() {
        rows.clear()
        for (let i = 0; i < 2000; ++i)
            rows.append({ uniqueId: "a" + i, displayName: "p" + i + ".jpg", thumbUrl: photos[i % photos.length],
                          type: 0, durationLabel: "", favorite: false, selected: false, multiSelectActive: false })
    }
    function settled() {
        const kids = grid.contentItem.children
        let n = 0
        for (let i = 0; i < kids.length; ++i) {
            if (kids[i].coverSettled === undefined)
                continue
            if (!kids[i].coverSettled)
                return -1
            ++n
        }
        return n
    }
    function firstCoverSize() {
        const kids = grid.contentItem.children
        for (let i = 0; i < kids.length; ++i)
            if (kids[i].coverSettled !== undefined)
                return kids[i].children[0].children[0].children[0].implicitWidth
        return 0
    }
    GridView {
        id: grid
        anchors.fill: parent
        cellWidth: 84; cellHeight: 84
        model: root.listShown ? rows : null
        delegate: MediaGridTile {
            vm: vmStub
            width: 84; height: 84
            coverDecodeSize: root.bounded ? Qt.size(Math.ceil(width * _dpr), Math.ceil(height * _dpr)) : Qt.size(0, 0)
        }
    }
}
)";

// Times one folder switch; -1 when it does not settle within two minutes.
double switchMs(QObject* root, bool bounded)
{
    root->setProperty("listShown", false);
    QCoreApplication::processEvents();
    root->setProperty("bounded", bounded);
    QElapsedTimer clock;
    clock.start();
    root->setProperty("listShown", true);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QVariant n;
        QMetaObject::invokeMethod(root, "settled", Q_RETURN_ARG(QVariant, n));
        if (n.toInt() > 0)
            return static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (clock.elapsed() > 120000)
            return -1;
    }
}

void BM_MediaGridFolderSwitch(benchmark::State& state)
{
    QTemporaryDir dir;
    QVariantList photos;
    for (int i = 0; i < kPhotos; ++i) {
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 15, 160, 200));
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 40));
        painter.drawEllipse(400 + i * 50, 300, 2000, 2000);
        painter.end();
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        image.save(path, "JPG", 90);
        photos.push_back(QUrl::fromLocalFile(path).toString());
    }

    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("i18n"), &kx::I18nManager::instance());
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/MediaGridScene.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    root->setProperty("photos", photos);
    QMetaObject::invokeMethod(root.get(), "fill");

    double unbounded = 0, bounded = 0, cached = 0;
    int coverPx = 0;
    for (auto _ : state) {
        unbounded = switchMs(root.get(), false);
        // Drop what the unbounded pass left in the image cache before the bounded pass.
        root->setProperty("listShown", false);
        QCoreApplication::processEvents();
        if (auto* window = qobject_cast<QQuickWindow*>(root.get()))
            window->releaseResources();
        QCoreApplication::processEvents();
        bounded = switchMs(root.get(), true);
        QVariant size;
        QMetaObject::invokeMethod(root.get(), "firstCoverSize", Q_RETURN_ARG(QVariant, size));
        coverPx = size.toInt();
        cached = switchMs(root.get(), true);
    }
    state.counters["unbounded_ms"] = unbounded;
    state.counters["bounded_ms"] = bounded;
    state.counters["cached_ms"] = cached;
    state.counters["bounded_over_unbounded"] = unbounded > 0 ? bounded / unbounded : 0;
    state.counters["cover_px"] = coverPx;
}

BENCHMARK(BM_MediaGridFolderSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
