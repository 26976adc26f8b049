// Importing 20 generated videos onto the timeline through the import controller (hash and copy
// into the project, probe; three jobs at a time) against the same files copied with `cp` and
// probed with `ffprobe`, three at a time, from a shell in the same run. While the import runs a
// 5 ms timer on the GUI thread measures the longest stall of the event loop (beyond its 5 ms);
// the drop of the twenty files, one GUI turn, is reported on its own.
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int kFiles = 20;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 20 distinct 1280 x 720 H.264 clips with AAC audio, 4 s each (cached by recipe).
const std::vector<std::filesystem::path>& fixtureVideos()
{
    static std::vector<std::filesystem::path> files;
    if (files.empty())
        for (int i = 0; i < kFiles; ++i) {
            kx::test::ClipSpec spec;
            spec.width = 1280;
            spec.height = 720;
            spec.durationSec = 4.0 + 0.04 * i;
            spec.toneHz = 300.0 + 10.0 * i;
            files.push_back(kx::test::makeClip(spec));
        }
    return files;
}

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "kx_bench_import";
    static char* argv[] = { name, nullptr };
    static std::unique_ptr<QCoreApplication> instance;
    if (!QCoreApplication::instance())
        instance = std::make_unique<QCoreApplication>(argc, argv);
    return *QCoreApplication::instance();
}

// The shell anchor: cp then ffprobe of each file, three files at a time.
double shellCopyAndProbeSeconds(const std::filesystem::path& dest)
{
    std::filesystem::create_directories(dest);
    const std::filesystem::path list = dest / "files.txt";
    {
        std::ofstream out(list);
        for (const auto& f : fixtureVideos())
            out << f.string() << '\n';
    }
    const std::string cmd = "xargs -P3 -I{} sh -c 'cp \"$1\" \"" + dest.string() + "/\" && " + KX_FFPROBE
        + " -v error -show_format -show_streams \"$1\" >/dev/null' _ {} < \"" + list.string() + "\"";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double seconds = secondsSince(start);
    return rc == 0 ? seconds : -1.0;
}

void BM_ImportTwentyVideos(benchmark::State& state)
{
    app();
    spdlog::set_level(spdlog::level::warn);
    fixtureVideos();
    double importTotal = 0.0;
    double shellTotal = 0.0;
    double worstStallMs = 0.0;
    double worstDropMs = 0.0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kx::test::TempDir dir("kx-bench-import");
        auto session = std::make_unique<kx::EditorSession>(nullptr);
        if (!session->project()->create(dir.path(), "bench", 1920, 1080)) {
            state.SkipWithError("project not created");
            break;
        }
        kx::ImportController* importer = session->importController();
        int settled = 0;
        QObject::connect(importer, &kx::ImportController::importJobSettled, [&settled] { ++settled; });
        QElapsedTimer tick;
        double stallMs = 0.0;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            stallMs = std::max(stallMs, tick.nsecsElapsed() / 1e6 - 5.0);
            tick.restart();
        });
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        // The drop of the twenty files is one GUI-thread turn of its own (twenty placeholders).
        for (const auto& f : fixtureVideos())
            importer->addVideoSlice(kx::toQString(f));
        const double dropMs = secondsSince(start) * 1000.0;
        tick.start();
        probe.start();
        while (settled < kFiles)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double seconds = secondsSince(start);
        probe.stop();

        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        session.reset();
        kx::test::TempDir shellDir("kx-bench-import-shell");
        const double shell = shellCopyAndProbeSeconds(shellDir.path() / "Asset");
        state.ResumeTiming();
        importTotal += seconds;
        shellTotal += shell;
        worstStallMs = std::max(worstStallMs, stallMs);
        worstDropMs = std::max(worstDropMs, dropMs);
        ++runs;
    }
    if (runs > 0) {
        state.counters["import_s"] = importTotal / runs;
        state.counters["cp_ffprobe_s"] = shellTotal / runs;
        state.counters["ratio"] = shellTotal > 0 ? importTotal / shellTotal : 0.0;
        state.counters["gui_stall_ms"] = worstStallMs;
        state.counters["drop_turn_ms"] = worstDropMs;
    }
}
BENCHMARK(BM_ImportTwentyVideos)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
