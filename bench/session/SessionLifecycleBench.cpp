// Opening a large project with the open repairs against the storage's own read of the same step
// file, and the share of one auto-save that runs on the GUI thread (page copy and job build)
// against its 8 ms log threshold and against the worker's write of the same job.
#include "support/TempDir.h"

#include "project/project/Project.h"
#include "project/storage/PageStateJson.h"
#include "project/storage/ProjectSaveJob.h"
#include "session/EditorSession.h"
#include "session/SessionProjectLifecycle.h"
#include "utils/Paths.h"
#include "utils/json/JsonFile.h"
#include "utils/json/ProjectPaths.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 1,000 main-track video slices and 1,000 text items with their media facts filled in, media in the
// project's asset folder (not present: the rotation probe, which asks about every unrotated video,
// opens each path once and finds nothing).
void fillLargePage(kx::Project& project)
{
    kx::PageState& page = project.currentState();
    const std::string asset = kx::pathToUtf8(project.directory() / "Asset");
    kx::VideoTrack& main = page.videoTracks.front();
    main.items.clear();
    for (int i = 0; i < 1000; ++i) {
        kx::VideoSlice s;
        s.uuid = "slice-" + std::to_string(i);
        s.startTimeUs = 2000000LL * i;
        s.displayDurationUs = 2000000;
        s.endUs = 2000000;
        s.durationUsWithSpeed = 2000000;
        s.mediaInfo.type = 1000;
        s.mediaInfo.imagePath = asset + "/" + std::to_string(i) + ".mp4";
        s.mediaInfo.imageWidth = 1920;
        s.mediaInfo.imageHeight = 1080;
        s.mediaInfo.durationUs = 10000000;
        s.mediaInfo.fps = 30.0;
        s.mediaInfo.hasAudio = true;
        s.mediaInfo.gopUs = 1000000;
        s.transition.type = static_cast<kx::TransitionType>(5);
        s.transition.intervalUs = 500000;
        main.items.push_back(std::move(s));
    }
    kx::SubtitleTrack& text = page.subtitleTracks.front();
    for (int i = 0; i < 1000; ++i) {
        kx::SubtitleItem t;
        t.uuid = "text-" + std::to_string(i);
        t.startTimeUs = 2000000LL * i;
        t.endTimeUs = t.startTimeUs + 1500000;
        t.content = "Caption number " + std::to_string(i) + " with some words";
        text.items.push_back(std::move(t));
    }
    project.recalculateDuration();
    project.markModified();
}

struct Fixture {
    int argc = 1;
    char arg0[8] = "bench";
    char* argv[1] = { arg0 };
    std::unique_ptr<QCoreApplication> app;
    kx::test::TempDir dir { "kx-session-bench" };
    std::unique_ptr<kx::EditorSession> session;
    kx::SessionProjectLifecycle* life = nullptr;
    std::filesystem::path folder;
    std::filesystem::path stepPath;

    Fixture()
    {
        spdlog::set_level(spdlog::level::off);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        session = std::make_unique<kx::EditorSession>(nullptr);
        life = kx::SessionProjectLifecycle::of(session.get());
        kx::Project& project = *session->project();
        project.create(dir.path(), "bench", 1920, 1080);
        fillLargePage(project);
        project.save(false);
        folder = project.directory();
        // The page's step file: the largest one (the first step is the empty page of the create).
        std::uintmax_t largest = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file() && e.path().parent_path().filename() == "Steps" && e.path().extension() == ".json"
                && e.file_size() > largest) {
                largest = e.file_size();
                stepPath = e.path();
            }
        life->closeProject();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Open with every repair (nothing to repair, every probe asked) and close, against reading and
// parsing the same step file, in turn in each iteration.
void BM_OpenWithRepairsVsStepRead(benchmark::State& state)
{
    Fixture& f = fixture();
    double open = 0.0;
    double read = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        f.life->openProject(kx::toQString(f.folder));
        open += secondsSince(start);
        if (!f.session->hasProject())
            state.SkipWithError("open failed");
        f.life->closeProject();

        start = std::chrono::steady_clock::now();
        kx::ScopedPathBaseDir base(kx::pathToUtf8(f.folder));
        auto json = kx::readJsonFromFile(f.stepPath);
        kx::PageState page;
        if (json)
            kx::from_json(*json, page);
        read += secondsSince(start);
        benchmark::DoNotOptimize(page);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = open * 1000.0 / n;
    state.counters["step_read_ms"] = read * 1000.0 / n;
    state.counters["ratio"] = read > 0 ? open / read : 0.0;
}

// One auto-save: the GUI-thread part (page copy and job build) against the worker's write.
void BM_AutoSaveGuiShare(benchmark::State& state)
{
    Fixture& f = fixture();
    f.life->openProject(kx::toQString(f.folder));
    kx::Project& project = *f.session->project();
    double prepare = 0.0;
    double write = 0.0;
    for (auto _ : state) {
        project.markModified();
        auto start = std::chrono::steady_clock::now();
        auto job = project.prepareAutoSaveJob();
        prepare += secondsSince(start);
        start = std::chrono::steady_clock::now();
        if (job)
            kx::writeSaveJob(std::move(job->first));
        write += secondsSince(start);
    }
    f.life->closeProject();
    const double n = static_cast<double>(state.iterations());
    state.counters["gui_ms"] = prepare * 1000.0 / n;
    state.counters["gui_share_of_8ms"] = prepare * 1000.0 / n / 8.0;
    state.counters["write_ms"] = write * 1000.0 / n;
    state.counters["gui_over_write"] = write > 0 ? prepare / write : 0.0;
}

BENCHMARK(BM_OpenWithRepairsVsStepRead)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoSaveGuiShare)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
