// Clip editing on a large page, each next to building the layers of the same page in the same run:
// a split at the playhead with linked layers (command push, snapshot rebuild, index update, pin
// re-anchoring, until the event loop is idle) and a rebuild of every section pin.
//
// Page: 1,000 main-track slices of 2 s, 300 overlays, 600 music items, 3,000 captions.

#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "editor/CommandStack.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace {

using namespace kx;
using kx::test::kSecond;

constexpr int kMainSlices = 1000;
constexpr int kOverlays = 300;
constexpr int kMusic = 600;
constexpr int kCaptions = 3000;
constexpr std::int64_t kSliceUs = 2 * kSecond;

struct ClipEditSetup {
    ClipEditSetup()
    {
        spdlog::set_level(spdlog::level::warn);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        // Without preferences linked layers are on: a main-track split re-anchors every pin.
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project, 3);
        b.main(std::vector<std::int64_t>(kMainSlices, kSliceUs));
        const std::int64_t total = kMainSlices * kSliceUs;
        for (int i = 0; i < kOverlays; ++i)
            b.page().videoTracks[static_cast<std::size_t>(1 + i % 3)].items.push_back(
                test::makePhotoSlice("ov" + std::to_string(i), i * (total / kOverlays) + 300000, 3 * kSecond));
        for (int i = 0; i < kMusic; ++i)
            b.music("mu" + std::to_string(i), i * (total / kMusic) + 100000, kSecond);
        for (int i = 0; i < kCaptions; ++i) {
            const std::int64_t start = i * (total / kCaptions);
            b.text("c" + std::to_string(i), start, start + 600000);
        }
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        PinManager::rebuildAllPins(project.currentState());
    }

    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
    test::TempDir dir { "kx-bench-clipedit" };
    std::unique_ptr<EditorSession> session;
};

ClipEditSetup& clipEditSetup()
{
    static ClipEditSetup s;
    return s;
}

void idle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void BM_ClipEdit_BuildAllLayers(benchmark::State& state)
{
    ClipEditSetup& s = clipEditSetup();
    const PageState& page = s.session->project()->currentState();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildAllLayers(page, s.session->project()->directory()));
}
BENCHMARK(BM_ClipEdit_BuildAllLayers)->Unit(benchmark::kMicrosecond);

// The middle main-track slice split at its middle; the undo between iterations is not timed.
void BM_ClipEdit_SplitAtPlayhead(benchmark::State& state)
{
    ClipEditSetup& s = clipEditSetup();
    ClipEditController& edit = *s.session->clipEditController();
    const std::int64_t at = (kMainSlices / 2) * kSliceUs + kSliceUs / 2;
    for (auto _ : state) {
        state.PauseTiming();
        s.session->setSelectedClipId(QString());
        s.session->setPlayheadUs(at);
        idle();
        state.ResumeTiming();
        if (!edit.splitAtPlayhead())
            state.SkipWithError("split refused");
        idle();
        state.PauseTiming();
        s.session->commandStack()->undo();
        idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClipEdit_SplitAtPlayhead)->Unit(benchmark::kMicrosecond);

void BM_ClipEdit_RebuildAllPins(benchmark::State& state)
{
    ClipEditSetup& s = clipEditSetup();
    PageState& page = s.session->project()->currentState();
    for (auto _ : state)
        PinManager::rebuildAllPins(page);
}
BENCHMARK(BM_ClipEdit_RebuildAllPins)->Unit(benchmark::kMicrosecond);

} // namespace
