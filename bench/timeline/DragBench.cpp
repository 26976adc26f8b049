// The drag controller on a large page, next to building the layers of the same page in the same
// run:
//   - a 60-step move of an overlay among 300 overlays (live updates with snapping, then the
//     commit with its lane bumps, until the event loop is idle; undone outside the timing) next to
//     60 x buildAllLayers of the page;
//   - computeCascadeBumps on its worst layout (a 40-lane staircase that runs into the round cap,
//     among 2,000 items) next to packSubLanes of the same items.
//
// Page: 1,000 main-track slices of 2 s, 300 overlays on one overlay track, 600 music items,
// 3,000 captions.

#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "editor/CommandStack.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/SubLanePacking.h"
#include "session/TimelineDragController.h"
#include "session/detail/CascadeBump.h"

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
constexpr int kSteps = 60;

struct DragSetup {
    DragSetup()
    {
        spdlog::set_level(spdlog::level::off);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project, 1);
        b.main(std::vector<std::int64_t>(kMainSlices, kSliceUs));
        const std::int64_t total = kMainSlices * kSliceUs;
        // Overlays 3 s long every total/300 (6.67 s) with a denser cluster so that drops bump.
        for (int i = 0; i < kOverlays; ++i)
            b.overlay("ov" + std::to_string(i), i * (total / kOverlays) / 4 + 300000, 3 * kSecond);
        for (int i = 0; i < kMusic; ++i)
            b.music("mu" + std::to_string(i), i * (total / kMusic) + 100000, kSecond);
        for (int i = 0; i < kCaptions; ++i) {
            const std::int64_t start = i * (total / kCaptions);
            b.text("c" + std::to_string(i), start, start + 600000);
        }
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
    }

    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
    test::TempDir dir { "kx-bench-drag" };
    std::unique_ptr<EditorSession> session;
};

DragSetup& dragSetup()
{
    static DragSetup s;
    return s;
}

void idle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void BM_Drag_BuildAllLayersTimes60(benchmark::State& state)
{
    DragSetup& s = dragSetup();
    const PageState& page = s.session->project()->currentState();
    for (auto _ : state)
        for (int i = 0; i < kSteps; ++i)
            benchmark::DoNotOptimize(buildAllLayers(page, s.session->project()->directory()));
}
BENCHMARK(BM_Drag_BuildAllLayersTimes60)->Unit(benchmark::kMillisecond);

void BM_Drag_MoveOverlay60Steps(benchmark::State& state)
{
    DragSetup& s = dragSetup();
    TimelineDragController& drag = *s.session->dragController();
    CommandStack& stack = *s.session->commandStack();
    const double pxPerMs = 0.05; // 20 ms per pixel: 120 ms snap threshold
    for (auto _ : state) {
        drag.beginMoveSlice("ov150", -1);
        for (int i = 1; i <= kSteps; ++i)
            drag.updateMoveSlice(-7.3 * i, 0.0, pxPerMs);
        drag.endMoveSlice(true, -1, 0, QStringLiteral("insert"));
        idle();
        state.PauseTiming();
        while (stack.canUndo())
            stack.undo();
        idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Drag_MoveOverlay60Steps)->Unit(benchmark::kMillisecond);

// 2,000 items: a 40-lane staircase from lane 0 (each step overlaps the next) plus unrelated items
// spread over lanes 0..7 far from the drop.
struct CascadeFixture {
    std::vector<LaneItem> items;
    std::vector<std::int32_t> lanes;
    std::vector<SubLaneItem> packItems;

    CascadeFixture()
    {
        int row = 0;
        for (int i = 0; i < 40; ++i) {
            items.push_back({ i * 100000, i * 100000 + 150000, true, i, "st" + std::to_string(i), row++ });
            lanes.push_back(i);
        }
        while (row < 2000) {
            const std::int64_t start = 100 * kSecond + static_cast<std::int64_t>(row) * 400000;
            const int lane = row % 8;
            items.push_back({ start, start + 3 * kSecond, true, lane, "x" + std::to_string(row), row });
            lanes.push_back(lane);
            ++row;
        }
        for (const LaneItem& it : items)
            packItems.push_back({ it.startUs, it.endUs, false, 0, it.uuid, it.index });
    }
};

void BM_Drag_CascadeWorst(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::off);
    static const CascadeFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::computeCascadeBumps(f.items, f.lanes, "drag", 0, 0, 50000, true));
    state.counters["bumps"]
        = static_cast<double>(detail::computeCascadeBumps(f.items, f.lanes, "drag", 0, 0, 50000, true).size());
}
BENCHMARK(BM_Drag_CascadeWorst)->Unit(benchmark::kMicrosecond);

void BM_Drag_PackSameItems(benchmark::State& state)
{
    static const CascadeFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(packSubLanes(f.packItems));
}
BENCHMARK(BM_Drag_PackSameItems)->Unit(benchmark::kMicrosecond);

} // namespace
