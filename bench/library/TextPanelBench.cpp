// The Text tab's start with a warm cache: 500 online templates in 20 categories in "library.json",
// the last chosen category one of them. Measured: constructing the view model (the cache read,
// the category merge, navigation and grid reset) against parsing the same "library.json" alone.
#include "bench/support/BenchUserFolders.h"

#include "service/texttpl/TextTemplateLibrary.h"
#include "ui/editor/resource/text/viewmodel/TextPanelViewModel.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

struct WarmCache {
    kx::bench::BenchUserFolders folders { QStringLiteral("KXBenchTextPanel") };
    std::string text;

    WarmCache()
    {
        kx::texttpl::Library library;
        for (int c = 0; c < 20; ++c) {
            const std::string id = "cat" + std::to_string(c);
            library.categories.push_back({ id, "Category " + std::to_string(c), c, "" });
            auto& materials = library.materials[id];
            for (int m = 0; m < 25; ++m) {
                const std::string n = std::to_string(c * 25 + m);
                materials.push_back({ "u" + n, "md5-" + n, "Template " + n, "https://thumbs.invalid/" + n + ".png", m,
                    R"({"resource":"https://files.invalid/)" + n + R"(.zip","size":12345})" });
            }
        }
        text = kx::texttpl::libraryToJson(library);
        const fs::path cacheDir = kx::toFsPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            / "kx" / "library" / "text";
        fs::create_directories(cacheDir);
        std::ofstream(cacheDir / "library.json", std::ios::binary) << text;
        QSettings().setValue(QString::fromLatin1(kx::text::TextPanelViewModel::kLastCategoryKey),
            QStringLiteral("online:cat7"));
    }
};

WarmCache& warm()
{
    static WarmCache cache;
    return cache;
}

void BM_TextTabStartWarmCache(benchmark::State& state)
{
    warm();
    for (auto _ : state) {
        kx::text::TextPanelViewModel vm(nullptr);
        benchmark::DoNotOptimize(vm.gridModel()->rowCount());
        state.PauseTiming();
        if (vm.selectedCategoryId() != QStringLiteral("online:cat7") || vm.gridModel()->rowCount() != 25)
            state.SkipWithError("the cached category was not shown");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextTabStartWarmCache)->Unit(benchmark::kMillisecond);

void BM_ParseLibraryJsonAnchor(benchmark::State& state)
{
    const std::string& text = warm().text;
    for (auto _ : state)
        benchmark::DoNotOptimize(kx::texttpl::libraryFromJson(text));
}
BENCHMARK(BM_ParseLibraryJsonAnchor)->Unit(benchmark::kMillisecond);

} // namespace
