// Importing files into the media library the way the panel does it (one batch: every file prepared
// in turn on a worker of Qt's global pool, each result committed on the GUI thread through the
// event loop) against QFile::copy of the same files in the same run.
//
// Files: 20 × 50 MB of distinct random bytes. Reported: import wall time ÷ copy time (aim ≤ 1.5)
// and the share of the import's wall time the GUI thread spent in commits (aim ≤ 2 %).
#include "support/TempDir.h"

#include "ui/editor/resource/media/data/MediaLibraryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kx::media::MediaAsset;
using kx::media::MediaLibraryStore;

constexpr int kFiles = 20;
constexpr std::size_t kFileBytes = 50u << 20;

struct Sources {
    kx::test::TempDir dir { "kx-bench-library" };
    std::vector<fs::path> files;

    Sources()
    {
        std::mt19937_64 rng(42);
        std::vector<std::uint64_t> block(kFileBytes / sizeof(std::uint64_t));
        for (int i = 0; i < kFiles; ++i) {
            for (auto& v : block)
                v = rng();
            const fs::path p = dir.path() / "sources" / ("clip" + std::to_string(i) + ".mp4");
            fs::create_directories(p.parent_path());
            std::ofstream out(p, std::ios::binary);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kFileBytes));
            files.push_back(p);
        }
    }
};

Sources& sources()
{
    static Sources s;
    return s;
}

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "kx_bench_library";
    static char* argv[] = { name, nullptr };
    static QCoreApplication instance(argc, argv);
    return instance;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// QFile::copy of every file into a fresh folder; seconds.
double copyAll(const fs::path& target)
{
    fs::create_directories(target);
    const auto start = Clock::now();
    for (const fs::path& f : sources().files)
        QFile::copy(QString::fromStdString(f.string()), QString::fromStdString((target / f.filename()).string()));
    return seconds(Clock::now() - start);
}

// Lets the write-back of the previous phase finish, so neither phase pays for the other's.
void settleDisk()
{
#ifndef _WIN32
    ::sync();
#endif
}

struct ImportTimes {
    double wall = 0;
    double commits = 0;
};

ImportTimes importAll(const fs::path& libraryDir)
{
    MediaLibraryStore store(libraryDir, libraryDir);
    store.load({});
    const std::string folder = store.createFolder("Bench");
    const fs::path destDir = libraryDir / folder;
    int committed = 0;
    Clock::duration inCommits {};
    QObject* gui = &app();
    const auto start = Clock::now();
    QThreadPool::globalInstance()->start([&, files = sources().files] {
        for (const fs::path& f : files) {
            std::optional<MediaAsset> prepared = MediaLibraryStore::prepareImport(destDir, f, {}, "");
            QMetaObject::invokeMethod(
                gui,
                [&, prepared = std::move(prepared)]() mutable {
                    const auto t0 = Clock::now();
                    if (prepared)
                        store.commitPreparedImport(folder, std::move(*prepared), 1);
                    inCommits += Clock::now() - t0;
                    ++committed;
                },
                Qt::QueuedConnection);
        }
    });
    while (committed < kFiles) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    ImportTimes t;
    t.wall = seconds(Clock::now() - start);
    t.commits = seconds(inCommits);
    if (store.findFolder(folder)->assets.size() != static_cast<std::size_t>(kFiles))
        throw std::runtime_error("not every file was imported");
    return t;
}

void BM_MediaLibraryImportVsCopy(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    app();
    sources();
    double copySum = 0;
    double importSum = 0;
    double commitSum = 0;
    for (auto _ : state) {
        kx::test::TempDir work("kx-bench-library-run");
        const double copy = copyAll(work.path() / "copies");
        fs::remove_all(work.path() / "copies");
        settleDisk();
        const ImportTimes import = importAll(work.path() / "library");
        state.SetIterationTime(import.wall);
        settleDisk();
        copySum += copy;
        importSum += import.wall;
        commitSum += import.commits;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["copy_ms"] = 1000.0 * copySum / n;
    state.counters["import_ms"] = 1000.0 * importSum / n;
    state.counters["ratio"] = importSum / copySum;
    state.counters["commit_gui_ms"] = 1000.0 * commitSum / n;
    state.counters["commit_share_pct"] = 100.0 * commitSum / importSum;
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kFileBytes));
}
BENCHMARK(BM_MediaLibraryImportVsCopy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
