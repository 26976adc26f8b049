// The Audio tab's list rebuild over a 5,000-sound folder against sorting the same names with a
// QCollator alone; 200 side-navigation width changes of the resource panel against plain
// notified property sets.
#include "support/TempDir.h"

#include "ui/editor/resource/ResourceViewModel.h"
#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"

#include <QCollator>
#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>

namespace {

namespace fs = std::filesystem;
constexpr int kTracks = 5000;

struct Catalogue {
    kx::test::TempDir root { "kx-bench-audio-panel" };
    std::unique_ptr<QGuiApplication> app;
    QStringList names;

    Catalogue()
    {
        spdlog::set_level(spdlog::level::warn);
        for (const char* dir : { "data", "cache", "config" })
            fs::create_directories(root.path() / dir);
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root.path() / "data").string()));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((root.path() / "cache").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root.path() / "config").string()));
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "kx_bench_library";
            static char* argv[] = { name, nullptr };
            app = std::make_unique<QGuiApplication>(argc, argv);
        }
        QCoreApplication::setOrganizationName(QStringLiteral("KX"));
        QCoreApplication::setApplicationName(QStringLiteral("KXBenchAudioPanel"));
        std::mt19937 random(7);
        nlohmann::json sounds = nlohmann::json::array();
        for (int i = 0; i < kTracks; ++i) {
            const std::string name = "Track " + std::to_string(random() % 100000) + (i % 3 ? " loop" : " Hit");
            names.push_back(QString::fromStdString(name));
            sounds.push_back({ { "identifier", std::to_string(i) + ".mp3" }, { "name", name }, { "durationFloat", 2.0 } });
        }
        fs::create_directories(root.path() / "sfx");
        std::ofstream(root.path() / "sfx" / "config.json")
            << nlohmann::json::array({ { { "folderType", 1 }, { "folderName", "Big" }, { "musicAssets", sounds } } })
                   .dump();
    }
};

Catalogue& catalogue()
{
    static Catalogue c;
    return c;
}

void BM_AudioListRebuild5000(benchmark::State& state)
{
    kx::audio::AudioPanelOptions options;
    options.soundEffectsDir = catalogue().root.path() / "sfx";
    kx::audio::AudioPanelViewModel vm(nullptr, nullptr, options);
    vm.selectNode(QStringLiteral("folder-1"));
    if (vm.listModel()->rowCount() != kTracks)
        state.SkipWithError("catalogue not loaded");
    bool upper = false;
    for (auto _ : state) {
        // A search matching every row: one full rebuild (filter, copy, collate, reset) without the
        // settings write of a sort-order change.
        upper = !upper;
        vm.setSearchText(upper ? QStringLiteral("TRACK") : QStringLiteral("track"));
        benchmark::DoNotOptimize(vm.listModel()->rowCount());
    }
}
BENCHMARK(BM_AudioListRebuild5000)->Unit(benchmark::kMillisecond);

void BM_CollatorSort5000(benchmark::State& state)
{
    const QStringList names = catalogue().names;
    for (auto _ : state) {
        QStringList copy = names;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(copy.begin(), copy.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CollatorSort5000)->Unit(benchmark::kMillisecond);

void BM_SideNavWidth200(benchmark::State& state)
{
    catalogue();
    kx::ResourceViewModel::Panels panels; // no tab view models: the setter alone
    kx::ResourceViewModel vm(std::move(panels));
    int notified = 0;
    QObject::connect(&vm, &kx::ResourceViewModel::sideNavWidthChanged, [&] { ++notified; });
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i)
            vm.setSideNavWidth(124.0 + (i % 37));
    }
    benchmark::DoNotOptimize(notified);
}
BENCHMARK(BM_SideNavWidth200)->Unit(benchmark::kMicrosecond);

// The anchor: a plain notified property of Qt's own (compare, store, emit) set 200 times.
void BM_PlainPropertySets200(benchmark::State& state)
{
    QObject object;
    QStringList values;
    for (int i = 0; i < 37; ++i)
        values.push_back(QString::number(124 + i));
    int notified = 0;
    QObject::connect(&object, &QObject::objectNameChanged, [&] { ++notified; });
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i)
            object.setObjectName(values[i % 37]);
    }
    benchmark::DoNotOptimize(notified);
}
BENCHMARK(BM_PlainPropertySets200)->Unit(benchmark::kMicrosecond);

} // namespace
