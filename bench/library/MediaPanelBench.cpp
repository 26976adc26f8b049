// The Media tab's view model on large libraries, each figure against an anchor from the same run:
//  - covers per second for 200 assets (100 photos of 4000 x 3000, 100 one-second 1080p videos) with
//    the view model's two-thread pool, against the same pool held to one thread (expect about 2);
//  - GUI-thread time of one cover completion (`onThumbReady`) against one row's `dataChanged`
//    (aim <= 5), bare and with a view that reads the changed roles back;
//  - a list rebuild of a 5,000-asset library against QCollator sorting the same names (aim <= 3).
#include "bench/support/BenchUserFolders.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"
#include "utils/Paths.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using kx::media::MediaPanelViewModel;

struct Environment {
    kx::bench::BenchUserFolders folders { QStringLiteral("KXBenchMediaPanel") };
};

Environment& environment()
{
    static Environment env;
    return env;
}

void spinUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

// `base` copied `count` times with a distinct trailer (ignored by decoders), so every copy has its
// own content id.
std::vector<QString> distinctCopies(const fs::path& base, const fs::path& dir, const std::string& stem, int count)
{
    fs::create_directories(dir);
    std::vector<QString> out;
    for (int i = 0; i < count; ++i) {
        const fs::path p = dir / (stem + std::to_string(i) + base.extension().string());
        fs::copy_file(base, p, fs::copy_options::overwrite_existing);
        std::ofstream(p, std::ios::binary | std::ios::app) << "kx-bench-" << i;
        out.push_back(kx::toQString(p));
    }
    return out;
}

// The 200-asset library, imported once through the view model; its folder id.
const std::string& coverLibrary()
{
    static const std::string id = [] {
        environment();
        static kx::test::TempDir sources { "kx-bench-media-sources" };
        kx::test::ClipSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.audio = false;
        auto videos = distinctCopies(kx::test::makeClip(spec), sources.path(), "clip", 100);
        auto photos = distinctCopies(kx::test::makeImage(4000, 3000, "jpg"), sources.path(), "photo", 100);
        MediaPanelViewModel vm(nullptr);
        vm.createLibrary(QStringLiteral("Covers"));
        const std::string library = vm.selectedNodeId().toStdString();
        QStringList all;
        for (const auto& p : videos)
            all.push_back(p);
        for (const auto& p : photos)
            all.push_back(p);
        vm.importToFolder(QString::fromStdString(library), all);
        spinUntil([&] { return vm.pendingImportCount() == 0; });
        return library;
    }();
    return id;
}

void BM_CoverThroughput(benchmark::State& state)
{
    const std::string& library = coverLibrary();
    const int threads = static_cast<int>(state.range(0));
    std::size_t covers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MediaPanelViewModel vm(nullptr);
        fs::remove_all(vm.thumbsDir());
        fs::create_directories(vm.thumbsDir());
        vm.thumbnailPool().setMaxThreadCount(threads);
        state.ResumeTiming();
        vm.selectNode(QString::fromStdString(library));
        covers += vm.pendingThumbCount();
        spinUntil([&] { return vm.pendingThumbCount() == 0; });
    }
    state.counters["covers_per_s"] = benchmark::Counter(static_cast<double>(covers), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoverThroughput)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A view's share of a row refresh: it reads back the changed roles, as a delegate's bindings do.
void attachReadingView(kx::media::MediaGridModel* grid)
{
    QObject::connect(grid, &QAbstractItemModel::dataChanged, grid,
        [grid](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
            for (int role : roles)
                benchmark::DoNotOptimize(grid->data(topLeft, role));
        });
}

void BM_OnThumbReady(benchmark::State& state)
{
    const std::string& library = coverLibrary();
    MediaPanelViewModel vm(nullptr);
    if (state.range(0))
        attachReadingView(vm.gridModel());
    vm.selectNode(QString::fromStdString(library));
    spinUntil([&] { return vm.pendingThumbCount() == 0; });
    const auto& assets = vm.gridModel()->assets();
    std::vector<std::string> ids;
    for (const auto& a : assets)
        ids.push_back(a.uniqueId);
    const fs::path cover = vm.thumbsDir() / "bench.jpg";
    std::size_t i = 0;
    for (auto _ : state) {
        vm.onThumbReady(vm.thumbGeneration(), ids[i], cover);
        i = (i + 1) % ids.size();
    }
}
BENCHMARK(BM_OnThumbReady)->ArgName("view")->Arg(0)->Arg(1);

void BM_RowDataChangedAnchor(benchmark::State& state)
{
    const std::string& library = coverLibrary();
    MediaPanelViewModel vm(nullptr);
    vm.selectNode(QString::fromStdString(library));
    spinUntil([&] { return vm.pendingThumbCount() == 0; });
    auto* grid = vm.gridModel();
    if (state.range(0))
        attachReadingView(grid);
    int row = 0;
    for (auto _ : state) {
        const QModelIndex idx = grid->index(row);
        emit grid->dataChanged(idx, idx, { kx::media::MediaGridModel::ThumbUrlRole });
        row = (row + 1) % grid->rowCount();
    }
}
BENCHMARK(BM_RowDataChangedAnchor)->ArgName("view")->Arg(0)->Arg(1);

constexpr int kLargeLibrary = 5000;

// A library of 5,000 photo records written straight into the store's file, with covers made once.
const std::string& largeLibrary()
{
    static const std::string id = [] {
        environment();
        const std::string library = "userlib-bench-large";
        const fs::path root = kx::media::customLibraryRoot();
        fs::create_directories(root / library);
        nlohmann::json assets = nlohmann::json::array();
        for (int i = 0; i < kLargeLibrary; ++i) {
            const std::string name = "Holiday " + std::to_string((i * 7919) % kLargeLibrary) + ".jpg";
            assets.push_back({ { "uniqueId", "large" + std::to_string(i) + ".jpg" }, { "folderId", library },
                { "displayName", name }, { "filePath", library + "/" + name }, { "type", 0 }, { "durationUs", 0 },
                { "favorite", false }, { "addedAtMs", 1'700'000'000'000LL + (i * 104729) % kLargeLibrary } });
        }
        nlohmann::json doc;
        {
            MediaPanelViewModel seed(nullptr); // writes the built-in folders
        }
        std::ifstream in(root / "media_library.json");
        in >> doc;
        doc["folders"].push_back({ { "folderId", library }, { "displayName", "Large" }, { "builtin", false },
            { "readOnly", false }, { "assets", assets } });
        std::ofstream(root / "media_library.json") << doc.dump();
        return library;
    }();
    return id;
}

QImage tinyCover(const QString&, bool, int, int)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

void BM_RebuildLargeList(benchmark::State& state)
{
    const std::string& library = largeLibrary();
    kx::media::MediaPanelOptions options;
    options.thumbDecoder = tinyCover;
    MediaPanelViewModel vm(nullptr, options);
    vm.selectNode(QString::fromStdString(library));
    spinUntil([&] { return vm.pendingThumbCount() == 0; }); // every record has its cover now
    for (auto _ : state)
        vm.toggleSortDirection();
    state.counters["rows"] = vm.gridModel()->rowCount();
}
BENCHMARK(BM_RebuildLargeList)->Unit(benchmark::kMillisecond);

void BM_CollatorSortAnchor(benchmark::State& state)
{
    QStringList names;
    for (int i = 0; i < kLargeLibrary; ++i)
        names.push_back(QStringLiteral("Holiday %1.jpg").arg((i * 7919) % kLargeLibrary));
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_CollatorSortAnchor)->Unit(benchmark::kMillisecond);

} // namespace
