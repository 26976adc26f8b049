// The session's composition against the model's: composing one frame from the published snapshot
// (query index and memo) and one edit's index and snapshot rebuild, each next to building the
// layers of the same page in the same run.
//
// Page: 1,000 main-track slices with a transition every tenth, 300 overlays, 3,000 captions.

#include "bench/support/LargeSessionPage.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <random>

namespace {

using namespace kx;
using kx::test::kSecond;

constexpr int kMainSlices = 1000;
constexpr int kOverlays = 300;
constexpr int kCaptions = 3000;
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
        const std::int64_t total = bench::fillLargeSessionPage(b, kMainSlices, kSliceUs, kOverlays, kCaptions);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        totalUs = total;
    }

    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
    test::TempDir dir { "kx-bench-session" };
    std::unique_ptr<EditorSession> session;
    std::int64_t totalUs = 0;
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

void BM_ComposeFrameAtUsRandomTimes(benchmark::State& state)
{
    Setup& s = setup();
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<std::int64_t> time(0, s.totalUs - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.session->composeFrameAtUs(time(rng)));
}
BENCHMARK(BM_ComposeFrameAtUsRandomTimes)->Unit(benchmark::kMicrosecond);

void BM_EditIndexAndSnapshotRebuild(benchmark::State& state)
{
    Setup& s = setup();
    Project& project = *s.session->project();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        project.setSliceOpacity("m500", flip ? 0.5 : 1.0);
        s.session->rebuildUuidIndex();
        s.session->rebuildCompositionSnapshot();
    }
}
BENCHMARK(BM_EditIndexAndSnapshotRebuild)->Unit(benchmark::kMicrosecond);

} // namespace
