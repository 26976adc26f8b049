// Render-thread time of the preview item per frame, read from the renderer's own frame timing
// ("[RENDER-TIME] total=" lines), in a 1280 x 720 item under Xvfb over a real session:
//   B  - a static 1080p base frame (paused, nothing new to decode);
//   S0 - a 1080p main clip playing;
//   S1 - S0 with two overlay videos, each with a filter and a mask;
//   S2 - two 1080p main clips playing through a dissolve, with one caption over them;
//   S4 - S0 with four photo overlays (decoded in the background, drawn from the photo cache).
// Scene arguments: 0 B, 1 S0, 2 S1, 3 S2, 4 S4.
// Reported as median and p95 in milliseconds. LP_NUM_THREADS (default 16) sets llvmpipe's threads.
//   LP_NUM_THREADS=4 xvfb-run -s "-screen 0 1920x1080x24" build/bench/kx_bench_preview
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include "project/model/Filter.h"
#include "project/project/Project.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "session/EditorSession.h"
#include "ui/preview/item/PreviewFboItem.h"
#include "ui/preview/viewmodel/PreviewViewModel.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx::bench {
namespace {

using test::kSecond;

// Collects the frame times the renderer logs.
class FrameTimeSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<double> takeMs()
    {
        std::lock_guard lock(mutex_);
        m_bakeMs.clear();
        return std::exchange(m_ms, {});
    }
    std::vector<double> takeBakeMs()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(m_bakeMs, {});
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        static const std::string key = "[RENDER-TIME] total=";
        static const std::string bake = "[RENDER-TIME] plateBake=";
        const std::string_view text(msg.payload.data(), msg.payload.size());
        if (text.rfind(key, 0) == 0)
            m_ms.push_back(std::stod(std::string(text.substr(key.size()))) / 1000.0);
        else if (text.rfind(bake, 0) == 0)
            m_bakeMs.push_back(std::stod(std::string(text.substr(bake.size()))) / 1000.0);
    }
    void flush_() override { }

private:
    std::vector<double> m_ms;
    std::vector<double> m_bakeMs;
};

std::filesystem::path clip(int w, int h, double seconds)
{
    test::ClipSpec spec;
    spec.width = w;
    spec.height = h;
    spec.fpsNum = 30;
    spec.durationSec = seconds;
    spec.audio = false;
    return test::makeClip(spec);
}

VideoSlice slice(const std::string& uuid, const std::filesystem::path& file, int w, int h, std::int64_t lengthUs)
{
    VideoSlice s = test::makeVideoSlice(uuid, 0, lengthUs);
    s.mediaInfo.imagePath = file.string();
    s.mediaInfo.imageWidth = w;
    s.mediaInfo.imageHeight = h;
    s.mediaInfo.durationUs = lengthUs;
    s.mediaInfo.hasAudio = false;
    return s;
}

VideoSlice overlay(const std::string& uuid, const std::filesystem::path& file, double x, double y)
{
    VideoSlice s = slice(uuid, file, 1920, 1080, 10 * kSecond);
    s.transform.pipBaseRectVersion = 2;
    s.transform.scale = 0.45;
    s.transform.posXNorm = x;
    s.transform.posYNorm = y;
    FilterState filter;
    FilterAdjustments adjust;
    adjust.values[1] = 0.3; // contrast
    adjust.values[3] = 0.2; // saturation
    filter.setAdjustList(adjust);
    s.filter = filter;
    s.mask.type = 3; // circle
    s.mask.radius = 0.45;
    return s;
}

// A w x h photo with a gradient, an opaque and a half-transparent half.
std::filesystem::path photo(const std::filesystem::path& dir, const std::string& name, int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, colour);
    g.setColorAt(1, colour.darker(200));
    p.fillRect(0, 0, w / 2, h, g);
    colour.setAlpha(128);
    p.fillRect(w / 2, 0, w - w / 2, h, colour);
    p.end();
    const std::filesystem::path path = dir / (name + ".png");
    img.save(QString::fromStdString(path.string()));
    return path;
}

VideoSlice photoOverlay(const std::string& uuid, const std::filesystem::path& file, int w, int h, double x, double y)
{
    VideoSlice s = test::makePhotoSlice(uuid, 0, 10 * kSecond);
    s.mediaInfo.imagePath = file.string();
    s.mediaInfo.imageWidth = w;
    s.mediaInfo.imageHeight = h;
    s.transform.pipBaseRectVersion = 2;
    s.transform.scale = 0.4;
    s.transform.posXNorm = x;
    s.transform.posYNorm = y;
    return s;
}

void BM_PreviewFrame(benchmark::State& state)
{
    const int scene = static_cast<int>(state.range(0));
    test::TempDir dir("kx-preview-bench");
    EditorSession session(nullptr);
    if (!test::createOpenProject(*session.project(), dir.path())) {
        state.SkipWithError("project");
        return;
    }
    const auto main = clip(1920, 1080, 10.0);
    test::ProjectBuilder b(*session.project(), scene == 4 ? 4 : 2);
    // Playing scenes loop over [loopStart, loopStart + loopLength).
    std::int64_t loopStart = 0;
    std::int64_t loopLength = 8 * kSecond;
    if (scene == 3) {
        b.mainSlice(slice("m0", main, 1920, 1080, 5 * kSecond));
        VideoSlice in = slice("m1", clip(1920, 1080, 6.0), 1920, 1080, 5 * kSecond);
        in.startTimeUs = 5 * kSecond;
        in.transition.type = static_cast<TransitionType>(3); // dissolve
        in.transition.intervalUs = 2 * kSecond; // window [4 s, 6 s)
        b.mainSlice(in);
        SubtitleItem caption = test::makeTextItem("c1", 0, 10 * kSecond);
        caption.content = "A caption over the dissolve";
        caption.fontFamily = "DejaVu Sans";
        b.page().subtitleTracks[0].items.push_back(caption);
        loopStart = 4 * kSecond;
        loopLength = 2 * kSecond;
    } else {
        b.mainSlice(slice("m0", main, 1920, 1080, 10 * kSecond));
    }
    if (scene == 4) {
        const QColor colours[]
            = { QColor(200, 60, 60), QColor(60, 200, 60), QColor(60, 60, 200), QColor(200, 200, 60) };
        const double at[][2] = { { 0.27, 0.3 }, { 0.73, 0.3 }, { 0.27, 0.7 }, { 0.73, 0.7 } };
        for (int i = 0; i < 4; ++i) {
            const std::string id = "p" + std::to_string(i);
            b.page().videoTracks[static_cast<std::size_t>(i + 1)].items.push_back(
                photoOverlay(id, photo(dir.path(), id, 2400, 1600, colours[i]), 2400, 1600, at[i][0], at[i][1]));
        }
    }
    if (scene == 2) {
        b.page().videoTracks[1].items.push_back(overlay("o1", main, 0.3, 0.35));
        b.page().videoTracks[2].items.push_back(overlay("o2", clip(1920, 1080, 9.0), 0.7, 0.65));
    }
    b.apply();
    session.rebuildUuidIndex();
    session.rebuildCompositionSnapshot();
    PreviewViewModel vm(&session);

    QQuickWindow window;
    window.resize(1280, 720);
    auto* item = new PreviewFboItem(window.contentItem());
    item->setSize(QSizeF(1280, 720));
    item->setVm(&vm);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("window");
        return;
    }
    auto sink = std::make_shared<FrameTimeSink>();
    auto logger = std::make_shared<spdlog::logger>("bench", sink);
    logger->set_level(spdlog::level::debug);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);

    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    const auto frame = [&](std::int64_t t) {
        session.setPlayheadUs(t);
        item->update();
        swapped.wait(1000);
    };
    // Warm up: decoders open, the first frames arrive, plates are allocated.
    const bool playing = scene != 0;
    std::int64_t t = loopStart;
    const auto advance = [&](std::int64_t u) { return loopStart + (u - loopStart + 33'333) % loopLength; };
    for (int i = 0; i < 60; ++i) {
        frame(playing ? t : kSecond);
        QTest::qWait(playing ? 33 : 5);
        t = playing ? advance(t) : t;
    }
    session.setPlaying(playing);
    sink->takeMs();
    for (auto _ : state) {
        frame(playing ? t : kSecond);
        t = playing ? advance(t) : t;
    }
    session.setPlaying(false);
    std::vector<double> bakeMs = sink->takeBakeMs();
    std::vector<double> ms = sink->takeMs();
    spdlog::set_default_logger(previous);
    if (ms.empty()) {
        state.SkipWithError("no frame times");
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["frames"] = static_cast<double>(ms.size());
    if (!bakeMs.empty()) {
        std::sort(bakeMs.begin(), bakeMs.end());
        state.counters["bake_median_ms"] = bakeMs[bakeMs.size() / 2];
    }
}

BENCHMARK(BM_PreviewFrame)
    ->ArgName("scene")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kx::bench

int main(int argc, char** argv)
{
    kx::test::setEnvironment("LP_NUM_THREADS", std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "16");
    if (!std::getenv("KX_SHADER_DIR"))
        kx::test::setEnvironment("KX_SHADER_DIR", kx::test::shaderSourceDir().c_str());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    kx::registerTransitionShaders(); // as the application does at start-up
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
