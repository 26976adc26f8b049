// The replacement probe of a 1080p H.264 file next to an ffprobe -show_streams process on the same
// file, and an insert at the cursor (a photo splitting a main-track slice, until the event loop is
// idle; its background import and the undo between iterations are not timed) next to building the
// layers of the same large generated page, all in the same run.
//
// Page: 1,000 main-track slices of 2 s, 300 overlays, 3,000 captions (LargeSessionPage.h).

#include "bench/support/LargeSessionPage.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include "editor/CommandStack.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "session/ReplaceAssetProbe.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace {

using namespace kx;
using kx::test::kSecond;

constexpr int kMainSlices = 1000;
constexpr std::int64_t kSliceUs = 2 * kSecond;

std::filesystem::path fullHdClip()
{
    test::ClipSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.durationSec = 3.0;
    return test::makeClip(spec);
}

struct InsertSetup {
    InsertSetup()
    {
        spdlog::set_level(spdlog::level::warn);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project, 3);
        bench::fillLargeSessionPage(b, kMainSlices, kSliceUs, 300, 3000);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        photo = QString::fromStdString(test::makeImage(320, 240, "png").string());
    }

    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
    test::TempDir dir { "kx-bench-clipinsert" };
    std::unique_ptr<EditorSession> session;
    QString photo;
};

InsertSetup& insertSetup()
{
    static InsertSetup s;
    return s;
}

void idle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void BM_Replace_ProbeFullHd(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const QString file = QString::fromStdString(fullHdClip().string());
    for (auto _ : state) {
        const ReplaceAssetProbe probe = probeReplaceAsset(file);
        if (!probe.ok)
            state.SkipWithError("probe failed");
        benchmark::DoNotOptimize(probe.durationUs);
    }
}
BENCHMARK(BM_Replace_ProbeFullHd)->Unit(benchmark::kMillisecond);

void BM_Replace_FfprobeShowStreams(benchmark::State& state)
{
    const std::string file = fullHdClip().string();
    for (auto _ : state) {
        int rc = 0;
        const std::string out = test::runProgram({ KX_FFPROBE, "-v", "error", "-show_streams", file }, &rc);
        if (rc != 0)
            state.SkipWithError("ffprobe failed");
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_Replace_FfprobeShowStreams)->Unit(benchmark::kMillisecond);

void BM_Insert_BuildAllLayers(benchmark::State& state)
{
    InsertSetup& s = insertSetup();
    const PageState& page = s.session->project()->currentState();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildAllLayers(page, s.session->project()->directory()));
}
BENCHMARK(BM_Insert_BuildAllLayers)->Unit(benchmark::kMicrosecond);

void BM_Insert_PhotoAtCursor(benchmark::State& state)
{
    InsertSetup& s = insertSetup();
    ClipEditController& edit = *s.session->clipEditController();
    const int middle = kMainSlices / 2;
    const QString target = QString::fromStdString("m" + std::to_string(middle));
    const std::int64_t at = middle * kSliceUs + kSliceUs / 2;
    for (auto _ : state) {
        state.PauseTiming();
        s.session->setPlayheadUs(at);
        idle();
        state.ResumeTiming();
        if (!edit.insertAtCursorSplit(target, s.photo))
            state.SkipWithError("insert refused");
        idle();
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        idle();
        s.session->commandStack()->undo();
        idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Insert_PhotoAtCursor)->Unit(benchmark::kMicrosecond);

} // namespace
