// The Elements tab's activation. (1) From a cold cache against a client that answers every
// request after 20 ms, and from a warm cache: requests sent and time until the first overview
// section row exists (counters "requests" and "ms_to_first_section"). (2) GUI-thread time of
// taking in a downloaded 200-path mockup frame: with the composite baked on the panel's pool, and
// with the same three bakes done on the GUI thread.
#include "support/TempDir.h"

#include "service/ElementsClient.h"
#include "service/elements/FlowFrame.h"
#include "ui/editor/resource/elements/data/MockupBaker.h"
#include "ui/editor/resource/elements/viewmodel/ElementsPanelViewModel.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace {

namespace fs = std::filesystem;
using kx::ElementsAggregationPage;
using kx::ElementsCategory;
using kx::ElementsMaterial;
using kx::ElementsMaterialPage;

ElementsMaterial material(const QString& id, const QString& suffix = "png", const QString& type = "sticker")
{
    ElementsMaterial m;
    m.unique_id = id;
    m.name = id;
    m.type = type;
    m.suffix = suffix;
    m.download_url = "https://cdn.invalid/" + id;
    m.thumbnail = "https://cdn.invalid/t/" + id;
    m.created_at_ms = 1'700'000'000'000;
    return m;
}

// Answers every request after `delayMs`: 12 categories, overview pages of 6 rows of 20 elements.
class DelayedClient : public kx::ElementsClient {
public:
    DelayedClient(QObject* parent, int delayMs)
        : ElementsClient(parent)
        , m_delay(delayMs)
    {
    }
    int requests = 0;
    void fetchCategories(QObject* context, CategoriesCallback done) override
    {
        ++requests;
        QTimer::singleShot(m_delay, context, [done] {
            std::vector<ElementsCategory> list;
            for (int i = 0; i < 12; ++i) {
                ElementsCategory c;
                c.unique_id = QStringLiteral("c%1").arg(i);
                c.name = c.unique_id;
                c.group_type = i < 6 ? "Sticker" : "Mask";
                c.sort_index = i;
                list.push_back(c);
            }
            done(list, true);
        });
    }
    void fetchAggregation(QObject* context, int page, AggregationCallback done) override
    {
        ++requests;
        QTimer::singleShot(m_delay, context, [done, page] {
            ElementsAggregationPage p;
            p.page_num = page;
            p.count = 12;
            for (int r = 0; r < 6; ++r) {
                kx::ElementsAggregationSection row;
                row.unique_id = QStringLiteral("c%1").arg((page - 1) * 6 + r);
                row.name = row.unique_id;
                for (int m = 0; m < 20; ++m)
                    row.materials.push_back(material(row.unique_id + QStringLiteral("-%1").arg(m)));
                p.list.push_back(row);
            }
            done(p, true);
        });
    }

private:
    int m_delay;
};

struct Env {
    kx::test::TempDir root { "kx-bench-elements-panel" };
    std::unique_ptr<QGuiApplication> app;

    Env()
    {
        spdlog::set_level(spdlog::level::warn);
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "kx_bench_library";
            static char* argv[] = { name, nullptr };
            app = std::make_unique<QGuiApplication>(argc, argv);
        }
        QCoreApplication::setOrganizationName(QStringLiteral("KX"));
        QCoreApplication::setApplicationName(QStringLiteral("KXBenchElementsPanel"));
    }
    // Fresh per-user folders under the root.
    void freshFolders(const std::string& name)
    {
        const fs::path base = root.path() / name;
        for (const char* dir : { "data", "cache", "config" })
            fs::create_directories(base / dir);
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((base / "data").string()));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((base / "cache").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((base / "config").string()));
    }
};

Env& env()
{
    static Env e;
    return e;
}

// Builds a view model and spins until the overview has a section; returns the ms it took.
double activate(int& requests)
{
    QElapsedTimer clock;
    clock.start();
    DelayedClient* client = nullptr;
    kx::elements::ElementsPanelOptions o;
    o.makeClient = [&](QObject* parent) { return client = new DelayedClient(parent, 20); };
    kx::elements::ElementsPanelViewModel vm(nullptr, std::move(o));
    while (vm.sectionModel()->rowCount() == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double ms = clock.nsecsElapsed() / 1e6;
    // Let the remaining answers land so the next start finds a full cache.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    requests = client->requests;
    return ms;
}

void BM_ElementsActivationColdCache(benchmark::State& state)
{
    int run = 0;
    int requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env().freshFolders("cold" + std::to_string(run++));
        state.ResumeTiming();
        const double ms = activate(requests);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["requests"] = requests;
}
BENCHMARK(BM_ElementsActivationColdCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ElementsActivationWarmCache(benchmark::State& state)
{
    env().freshFolders("warm");
    int requests = 0;
    activate(requests); // fills the cache
    for (auto _ : state) {
        const double ms = activate(requests);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["requests"] = requests;
}
BENCHMARK(BM_ElementsActivationWarmCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A mockup manifest with 200 vector paths and one slot.
QByteArray richManifest()
{
    QJsonArray elements;
    elements.append(QJsonObject { { "type", 0 }, { "uuid", "slot" }, { "centerX", 500 }, { "centerY", 500 },
        { "width", 600 }, { "height", 600 },
        { "svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="5"/></svg>)" } });
    for (int i = 0; i < 200; ++i) {
        const QString svg = QStringLiteral(
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><path d="M%1 10 C 40 %2, 65 %3, 95 80 S 150 %1, 180 80 Z" fill="#%4"/></svg>)")
                                .arg(i % 90)
                                .arg(10 + i % 80)
                                .arg(20 + (i * 7) % 70)
                                .arg(0x102030 + i * 997, 6, 16, QLatin1Char('0'));
        elements.append(QJsonObject { { "type", 1 }, { "uuid", QStringLiteral("p%1").arg(i) },
            { "centerX", 50 + (i * 37) % 900 }, { "centerY", 50 + (i * 53) % 900 }, { "width", 120 }, { "height", 120 },
            { "radians", i * 0.03 }, { "svg", svg } });
    }
    return QJsonDocument(QJsonObject { { "width", 1000 }, { "height", 1000 }, { "elements", elements } }).toJson();
}

class FrameClient : public kx::ElementsClient {
public:
    using ElementsClient::ElementsClient;
    void fetchCategories(QObject*, CategoriesCallback) override { }
    void fetchAggregation(QObject*, int, AggregationCallback) override { }
};

void BM_FrameTakeInPoolBake(benchmark::State& state)
{
    env().freshFolders("frame-pool");
    const QByteArray manifest = richManifest();
    FrameClient* client = nullptr;
    kx::elements::ElementsPanelOptions o;
    o.makeClient = [&](QObject* parent) { return client = new FrameClient(parent); };
    kx::elements::ElementsPanelViewModel vm(nullptr, std::move(o));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A frame element the panel knows (through Recently) whose manifest was just downloaded.
        const QString id = QStringLiteral("frame%1").arg(n++);
        const ElementsMaterial m = material(id, "flowframe", "frame");
        vm.usageStore().recordUse(m, n);
        vm.selectCategory(QStringLiteral("recently"));
        const fs::path path = vm.usableAssetPath(m);
        fs::create_directories(path.parent_path());
        QFile f(kx::toQString(path));
        f.open(QIODevice::WriteOnly);
        f.write(manifest);
        f.close();
        state.ResumeTiming();
        QElapsedTimer gui;
        gui.start();
        emit client->fileDownloadFinished(id, true, QString()); // adoption, manifest read, hand-off
        state.SetIterationTime(gui.nsecsElapsed() / 1e9);
        state.PauseTiming();
        vm.bakePool().waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameTakeInPoolBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrameBakeOnGuiThread(benchmark::State& state)
{
    const QByteArray manifest = richManifest();
    for (auto _ : state) {
        QElapsedTimer gui;
        gui.start();
        const auto parsed = kx::parseFlowFrameManifest(manifest);
        const QImage full = kx::elements::bakeMockup(*parsed, nullptr, 512, kx::elements::MockupFull);
        const QImage over = kx::elements::bakeMockup(*parsed, nullptr, 512, kx::elements::MockupOverlay);
        const QImage under = kx::elements::bakeMockup(*parsed, nullptr, 512, kx::elements::MockupUnderlay);
        benchmark::DoNotOptimize(full.constBits());
        benchmark::DoNotOptimize(over.constBits());
        benchmark::DoNotOptimize(under.constBits());
        state.SetIterationTime(gui.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_FrameBakeOnGuiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
