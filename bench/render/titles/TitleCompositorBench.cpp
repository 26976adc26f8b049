// Cost of composing a three-field animated title template at 1080 pixels: a miss in a new frame
// bucket (text rasters warm, as during playback), a cold miss (all caches emptied first), a cache
// hit, and the anchor: rasterising the same three texts alone with a cold rasterizer cache.

#include "render/text/TextRasterizer.h"
#include "render/titles/TitleTemplateCompositor.h"
#include "render/titles/TitleTemplateRegistry.h"
#include "render/titles/TitleTextRaster.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kMd5 = "bench3fields";

json field(int id, const std::string& text)
{
    return { { "id", id }, { "text", text }, { "fontPointSize", 22 }, { "fontFilePath", "DejaVuSans.ttf" },
        { "strokeWidth", 8 }, { "maxWidth", 300 } };
}

json benchMeta()
{
    json keyed = field(1, "Summer road trip");
    keyed["keyframeAnimation"] = { { "in",
        { { "keyframes",
            { { "keyframeArray",
                { { { "timeOffsetUs", 0 }, { "alpha", 0 }, { "centerX", 0 } },
                    { { "timeOffsetUs", 600000 } } } } } } } } };
    json typed = field(2, "Day one: the coast");
    typed["effectId"] = 1;
    json karaoke = field(3, "Sing along now");
    karaoke["effectId"] = 2;
    return { { "titles", { keyed, typed, karaoke } },
        { "effectCenter", { { "typings", { { { "id", 1 }, { "length", 1.5 } } } }, { "KTVs", { { { "id", 2 } } } } } },
        { "stacks", { { { "id", 10 }, { "axis", 1 }, { "spacing", 6 }, { "padding", 8 } } } },
        { "layout", { { "id", 10 }, { "elements", { { { "id", 1 } }, { { "id", 2 } }, { { "id", 3 } } } } } } };
}

struct Fixture {
    fs::path root;
    Fixture()
    {
        static int argc = 1;
        static char name[] = "kx_bench_render_titles";
        static char* argv[] = { name, nullptr };
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv);
        spdlog::set_level(spdlog::level::warn);
        QFontDatabase::addApplicationFont(QString::fromLatin1(kFont));
        root = fs::temp_directory_path() / ("kx-bench-titles-" + std::to_string(getpid()));
        const fs::path payload = root / kMd5 / "payload";
        fs::create_directories(payload);
        std::ofstream(payload / "meta.json") << benchMeta().dump();
        fs::copy_file(kFont, payload / "DejaVuSans.ttf", fs::copy_options::overwrite_existing);
        kx::tpl::setDownloadedTitleTemplateDir(root);
    }
    ~Fixture() { fs::remove_all(root); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

constexpr int kCanvas = 1080;

void BM_RasterizeThreeTextsAnchor(benchmark::State& state)
{
    fixture();
    const auto spec = kx::tpl::parseTitleTemplateSpec(fixture().root / kMd5 / "payload");
    const double scale = double(kCanvas) / 375.0;
    kx::TextRasterizer rasterizer(64);
    for (auto _ : state) {
        rasterizer.clearCache();
        for (const auto& t : spec->titles) {
            kx::TextRasterSpec rs = kx::tpl::makeTitleTextRasterSpec(t, scale, "DejaVu Sans");
            rs.wrapWidth = static_cast<int>(std::ceil(t.maxWidth * scale));
            benchmark::DoNotOptimize(rasterizer.rasterize(t.text, rs));
        }
    }
}
BENCHMARK(BM_RasterizeThreeTextsAnchor)->Unit(benchmark::kMillisecond);

void BM_ComposeMissCold(benchmark::State& state)
{
    fixture();
    kx::tpl::TitleTemplateCompositor compositor(64);
    std::int64_t t = 0;
    for (auto _ : state) {
        compositor.invalidateFonts();
        benchmark::DoNotOptimize(compositor.compose(kMd5, kCanvas, 1920, t, {}, {}, ""));
        t += kx::tpl::kTitleFrameBucketUs;
    }
}
BENCHMARK(BM_ComposeMissCold)->Unit(benchmark::kMillisecond);

void BM_ComposeMissNewBucket(benchmark::State& state)
{
    fixture();
    kx::tpl::TitleTemplateCompositor compositor(64);
    std::int64_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.compose(kMd5, kCanvas, 1920, t, {}, {}, ""));
        t += kx::tpl::kTitleFrameBucketUs;
    }
}
BENCHMARK(BM_ComposeMissNewBucket)->Unit(benchmark::kMillisecond);

void BM_ComposeHit(benchmark::State& state)
{
    fixture();
    kx::tpl::TitleTemplateCompositor compositor(64);
    const std::vector<std::string> texts { "", "Day one: the coast", "" };
    compositor.compose(kMd5, kCanvas, 1920, 500000, {}, texts, "");
    for (auto _ : state)
        benchmark::DoNotOptimize(compositor.compose(kMd5, kCanvas, 1920, 500000, {}, texts, ""));
}
BENCHMARK(BM_ComposeHit)->Unit(benchmark::kMicrosecond);

} // namespace
