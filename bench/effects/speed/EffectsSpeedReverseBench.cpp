// A constant-speed change of a main-track slice through the effects controller (the command, the
// ripple of the following slices, the pins, the snapshot rebuild it causes) next to building the
// layers of the same page; and a reverse bake driven by the session's reverse toggle next to the
// reverse job run directly on the same file.
//
// Page: 1,000 main-track slices with a transition every tenth, 300 overlays, 3,000 captions.
// Reverse source: 10 s of 1080p at 25 fps, generated once.

#include "support/MediaFixtures.h"
#include "bench/support/LargeSessionPage.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "editor/CommandStack.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "reverse/ReverseEncodeJob.h"
#include "reverse/ReverseManager.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/SessionReverseJobs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace kx;
using kx::test::kSecond;

constexpr int kMainSlices = 1000;
constexpr int kOverlays = 300;
constexpr int kCaptions = 3000;
constexpr std::int64_t kSliceUs = 2 * kSecond;

struct App {
    App()
    {
        spdlog::set_level(spdlog::level::warn);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }
    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
};

struct LargePage {
    LargePage()
    {
        static App app;
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project, 3);
        bench::fillLargeSessionPage(b, kMainSlices, kSliceUs, kOverlays, kCaptions);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
    }
    test::TempDir dir { "kx-bench-speed" };
    std::unique_ptr<EditorSession> session;
};

LargePage& largePage()
{
    static LargePage p;
    return p;
}

void BM_BuildAllLayersLargePage(benchmark::State& state)
{
    LargePage& p = largePage();
    const PageState& page = p.session->project()->currentState();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildAllLayers(page, p.session->project()->directory()));
}
BENCHMARK(BM_BuildAllLayersLargePage)->Unit(benchmark::kMicrosecond);

// One speed change of a slice in the middle of the main track (2x, then back to 1x in the next
// iteration), each one undo step with the following 500 slices rippled.
void BM_SpeedChangeMainTrackSlice(benchmark::State& state)
{
    LargePage& p = largePage();
    EffectsController& fx = *p.session->effectsController();
    bool fast = false;
    for (auto _ : state) {
        fast = !fast;
        if (!fx.setSliceSpeed(QStringLiteral("m500"), fast ? 2.0 : 1.0))
            throw std::runtime_error("speed change refused");
        QCoreApplication::processEvents();
    }
    p.session->commandStack()->clear();
}
BENCHMARK(BM_SpeedChangeMainTrackSlice)->Unit(benchmark::kMicrosecond);

std::string reverseSource()
{
    static const std::string path = [] {
        test::ClipSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.durationSec = 10.0;
        spec.gop = 25;
        return test::makeClip(spec).string();
    }();
    return path;
}

// The reverse job alone on the source.
void BM_ReverseBakeDirect(benchmark::State& state)
{
    static App app;
    const std::string source = reverseSource();
    for (auto _ : state) {
        test::TempDir out { "kx-bench-reverse-direct" };
        reverse::ReverseEncodeJob job;
        const reverse::ReverseEncodeInput input { source };
        const reverse::ReverseEncodeOutput output { (out.path() / "reversed.mp4").string(),
            reverse::ReverseManager::kVideoBitrateBps };
        std::int64_t duration = 0;
        const auto result = job.run(
            input, output, {}, [] { return false; }, &duration);
        if (result != reverse::ReverseResult::Ok)
            throw std::runtime_error("direct reverse bake failed");
    }
}
BENCHMARK(BM_ReverseBakeDirect)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same bake started by the reverse toggle of a slice, until the slice has its reversed copy.
void BM_ReverseBakeThroughSession(benchmark::State& state)
{
    static App app;
    const std::string source = reverseSource();
    for (auto _ : state) {
        test::TempDir dir { "kx-bench-reverse-session" };
        EditorSession session(nullptr);
        if (!test::createOpenProject(*session.project(), dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(*session.project());
        b.main({ 10 * kSecond });
        b.page().videoTracks[0].items[0].mediaInfo.imagePath = source;
        b.page().videoTracks[0].items[0].mediaInfo.durationUs = 10 * kSecond;
        b.apply();
        session.rebuildUuidIndex();
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&session, &EditorSession::reverseJobFinished, &loop, [&](const QString&, bool result) {
            ok = result;
            loop.quit();
        });
        if (!session.effectsController()->toggleSliceReverse(QStringLiteral("m0")))
            throw std::runtime_error("reverse refused");
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!ok || !session.findSlice("m0")->reverseInfo.isValid())
            throw std::runtime_error("session reverse bake failed");
        session.effectsController()->reverseJobs()->tearDown();
    }
}
BENCHMARK(BM_ReverseBakeThroughSession)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
