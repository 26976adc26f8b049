// One opacity slider drag through the effects controller (100 merged steps: pushes, merges, the
// change notifications and the snapshot rebuilds they cause) next to building the layers of the
// same page in the same run. The drag is measured twice: all steps within one event-loop turn
// (rebuilds coalesced into one) and one step per turn (a rebuild after every step).
//
// Page: 1,000 main-track slices with a transition every tenth, 300 overlays, 3,000 captions.

#include "bench/support/LargeSessionPage.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "editor/CommandStack.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"

#include <QCoreApplication>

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
constexpr int kDragSteps = 100;
constexpr std::int64_t kSliceUs = 2 * kSecond;

struct Setup {
    Setup()
    {
        spdlog::set_level(spdlog::level::warn);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project, 3);
        bench::fillLargeSessionPage(b, kMainSlices, kSliceUs, kOverlays, kCaptions);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        QObject::connect(session.get(), &EditorSession::compositionSnapshotRebuilt, [this] { ++rebuilds; });
    }

    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
    test::TempDir dir { "kx-bench-effects" };
    std::unique_ptr<EditorSession> session;
    std::uint64_t rebuilds = 0;
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_BuildAllLayers(benchmark::State& state)
{
    Setup& s = setup();
    const PageState& page = s.session->project()->currentState();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildAllLayers(page, s.session->project()->directory()));
}
BENCHMARK(BM_BuildAllLayers)->Unit(benchmark::kMicrosecond);

// One drag: 100 opacity steps on one overlay, merged into one undo step.
void drag(Setup& s, bool turnPerStep)
{
    EffectsController& fx = *s.session->effectsController();
    s.session->commandStack()->clear();
    for (int i = 1; i <= kDragSteps; ++i) {
        fx.setSliceOpacity(QStringLiteral("ov150"), 1.0 - i * 0.005);
        if (turnPerStep)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    if (s.session->commandStack()->undoCount() != 1)
        throw std::runtime_error("the drag did not merge into one step");
    // Back to the start for the next drag, outside any command.
    s.session->project()->setSliceOpacity("ov150", 1.0);
    QCoreApplication::processEvents();
}

void BM_OpacityDrag100StepsOneTurn(benchmark::State& state)
{
    Setup& s = setup();
    const std::uint64_t before = s.rebuilds;
    for (auto _ : state)
        drag(s, false);
    state.counters["rebuildsPerDrag"] = static_cast<double>(s.rebuilds - before) / state.iterations();
}
BENCHMARK(BM_OpacityDrag100StepsOneTurn)->Unit(benchmark::kMicrosecond);

void BM_OpacityDrag100StepsTurnPerStep(benchmark::State& state)
{
    Setup& s = setup();
    const std::uint64_t before = s.rebuilds;
    for (auto _ : state)
        drag(s, true);
    state.counters["rebuildsPerDrag"] = static_cast<double>(s.rebuilds - before) / state.iterations();
}
BENCHMARK(BM_OpacityDrag100StepsTurnPerStep)->Unit(benchmark::kMillisecond);

} // namespace
