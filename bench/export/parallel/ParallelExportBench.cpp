// The 60 s reference timeline (1080p30: main clip with its tone, a 720p overlay 2-12 s, a title
// 1-5 s, MP3 music) exported sequentially, in parallel (KX_EXPORT_PARALLEL=1) and by an ffmpeg
// filtergraph doing the same composition and encode (overlay, drawtext, amix, libx264 ultrafast at
// the same bit rate). Counters: cores used (CPU seconds / wall seconds) and peak RSS in MiB. Run
// one benchmark per process so that the peak RSS is that run's:
//   xvfb-run build/bench/kx_bench_export_parallel --benchmark_filter=Sequential   (Parallel, Filtergraph)
// Both our runs go through the export runner, off the GUI thread, as the program runs them.
#include "export/ExportRunner.h"
#include "export/ExportSegmentBuilder.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <sys/resource.h>

namespace {

using kx::test::kSecond;
constexpr int kSeconds = 60;

struct Sources {
    std::string main;
    std::string overlay;
    std::string music;
};

const Sources& sources()
{
    static const Sources s = [] {
        Sources r;
        kx::test::ClipSpec main;
        main.width = 1920;
        main.height = 1080;
        main.fpsNum = 30;
        main.durationSec = kSeconds;
        main.gop = 30;
        r.main = kx::test::makeClip(main).string();
        kx::test::ClipSpec overlay;
        overlay.width = 1280;
        overlay.height = 720;
        overlay.fpsNum = 30;
        overlay.durationSec = 10.0;
        overlay.videoSource = "testsrc";
        overlay.toneHz = 880.0;
        r.overlay = kx::test::makeClip(overlay).string();
        kx::test::ClipSpec music;
        music.video = false;
        music.durationSec = kSeconds;
        music.audioCodec = "libmp3lame";
        music.container = "mp3";
        music.toneHz = 660.0;
        r.music = kx::test::makeClip(music).string();
        return r;
    }();
    return s;
}

kx::ExportConfig referenceConfig(const std::string& out)
{
    const Sources& src = sources();
    kx::Project project;
    kx::test::ProjectBuilder b(project, 1);
    kx::VideoSlice m = kx::test::makeVideoSlice("m0", 0, kSeconds * kSecond);
    m.mediaInfo.imagePath = src.main;
    m.mediaInfo.durationUs = kSeconds * kSecond;
    b.mainSlice(m);
    b.overlay("o1", 2 * kSecond, 10 * kSecond);
    kx::VideoSlice& o = b.page().videoTracks[1].items.back();
    o.mediaInfo.imagePath = src.overlay;
    o.mediaInfo.durationUs = 10 * kSecond;
    o.transform.posXNorm = 0.7;
    o.transform.posYNorm = 0.35;
    o.transform.scale = 2.4;
    b.text("t1", 1 * kSecond, 5 * kSecond);
    b.page().subtitleTracks[0].items.back().content = "KX TITLE";
    b.music("mu", 0, kSeconds * kSecond);
    b.page().audioTracks[0].items.back().path = src.music;
    b.page().audioTracks[0].items.back().durationUs = kSeconds * kSecond;
    kx::ExportConfig c;
    c.segments = kx::buildExportSegments(b.page(), {});
    c.outputPath = out;
    c.width = 1920;
    c.height = 1080;
    c.fps = 30;
    c.shaderDir = std::string(KX_SOURCE_DIR) + "/shaders";
    return c;
}

std::vector<std::string> filtergraphArgs(const std::string& out)
{
    const Sources& src = sources();
    return { KX_FFMPEG, "-v", "error", "-y", "-i", src.main, "-itsoffset", "2", "-i", src.overlay, "-i", src.music,
        "-filter_complex",
        "[1:v]scale=648:365[o];[0:v][o]overlay=1020:196:enable='between(t,2,12)':eof_action=pass,"
        "drawtext=text='KX TITLE':fontsize=96:fontcolor=white:x=(w-tw)/2:y=h*0.85:enable='between(t,1,5)'[v];"
        "[0:a][1:a][2:a]amix=inputs=3:duration=first[a]",
        "-map", "[v]", "-map", "[a]", "-t", std::to_string(kSeconds), "-c:v", "libx264", "-preset", "ultrafast",
        "-b:v", "4000000", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128000", out };
}

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakRssMiB(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_maxrss) / 1024.0;
}

int runThroughRunner(const kx::ExportConfig& config)
{
    int code = 1;
    bool done = false;
    kx::ExportRunner runner(config);
    QObject context;
    QObject::connect(&runner, &kx::ExportRunner::finished, &context, [&](bool, int rc, const QString&) {
        code = rc;
        done = true;
    });
    runner.start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return code;
}

void measureOurs(benchmark::State& state, const char* parallel)
{
    sources();
    kx::test::TempDir dir;
    if (parallel)
        qputenv("KX_EXPORT_PARALLEL", parallel);
    else
        qunsetenv("KX_EXPORT_PARALLEL");
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        const int r = runThroughRunner(referenceConfig((dir.path() / "ours.mp4").string()));
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = cpuSeconds(RUSAGE_SELF) - c0;
        if (r != 0)
            state.SkipWithError(("export failed: " + std::to_string(r)).c_str());
    }
    state.counters["cores_used"] = cpu / std::max(wall, 1e-9);
    state.counters["peak_rss_MiB"] = peakRssMiB(RUSAGE_SELF);
}

void BM_Sequential(benchmark::State& state)
{
    measureOurs(state, nullptr);
}

void BM_Parallel(benchmark::State& state)
{
    measureOurs(state, "1");
}

void BM_Filtergraph(benchmark::State& state)
{
    sources();
    kx::test::TempDir dir;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds(RUSAGE_CHILDREN);
        const auto t0 = std::chrono::steady_clock::now();
        int rc = 0;
        std::string err;
        kx::test::runProgram(filtergraphArgs((dir.path() / "ff.mp4").string()), &rc, &err);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = cpuSeconds(RUSAGE_CHILDREN) - c0;
        if (rc != 0)
            state.SkipWithError(("ffmpeg failed: " + err).c_str());
    }
    state.counters["cores_used"] = cpu / std::max(wall, 1e-9);
    state.counters["peak_rss_MiB"] = peakRssMiB(RUSAGE_CHILDREN);
}

BENCHMARK(BM_Sequential)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parallel)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filtergraph)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
