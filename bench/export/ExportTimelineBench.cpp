// The reference timeline (20 s of 1080p30: main clip with its tone, a 720p overlay 2-12 s, a title
// 1-5 s, MP3 music) exported sequentially, against an ffmpeg filtergraph doing the same
// composition (overlay, drawtext, amix) and encode (libx264 ultrafast at the same bit rate; Debian's
// ffmpeg has no OpenH264); and our render-only run against the same filtergraph to -f null. The
// ratios of each pair are the figures; each export run logs its phase breakdown (stderr).
// Run: xvfb-run build/bench/kx_bench_export --benchmark_filter=Timeline
#include "export/ExportPipeline.h"
#include "export/ExportSegmentBuilder.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <sstream>

namespace {

using kx::test::kSecond;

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
        main.durationSec = 20.0;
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
        music.durationSec = 20.0;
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
    kx::VideoSlice m = kx::test::makeVideoSlice("m0", 0, 20 * kSecond);
    m.mediaInfo.imagePath = src.main;
    m.mediaInfo.durationUs = 20 * kSecond;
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
    b.music("mu", 0, 20 * kSecond);
    b.page().audioTracks[0].items.back().path = src.music;
    b.page().audioTracks[0].items.back().durationUs = 20 * kSecond;
    kx::ExportConfig c;
    c.segments = kx::buildExportSegments(b.page(), {});
    c.outputPath = out;
    c.width = 1920;
    c.height = 1080;
    c.fps = 30;
    c.shaderDir = std::string(KX_SOURCE_DIR) + "/shaders";
    return c;
}

// The same composition as an ffmpeg filtergraph; `out` empty: -f null.
std::vector<std::string> filtergraphArgs(const std::string& out)
{
    const Sources& src = sources();
    std::vector<std::string> a { KX_FFMPEG, "-v", "error", "-y", "-i", src.main, "-itsoffset", "2", "-i", src.overlay,
        "-i", src.music, "-filter_complex",
        "[1:v]scale=648:365[o];[0:v][o]overlay=1020:196:enable='between(t,2,12)':eof_action=pass,"
        "drawtext=text='KX TITLE':fontsize=96:fontcolor=white:x=(w-tw)/2:y=h*0.85:enable='between(t,1,5)'[v];"
        "[0:a][1:a][2:a]amix=inputs=3:duration=first[a]",
        "-map", "[v]", "-map", "[a]", "-t", "20" };
    if (out.empty()) {
        a.insert(a.end(), { "-f", "null", "-" });
    } else {
        a.insert(a.end(),
            { "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "4000000", "-pix_fmt", "yuv420p", "-c:a", "aac",
                "-b:a", "128000", out });
    }
    return a;
}

// Runs the export with the pipeline's info lines captured; prints its phase breakdown.
int runLogged(kx::ExportConfig c)
{
    std::ostringstream lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    auto logger = spdlog::default_logger();
    logger->sinks().push_back(sink);
    const auto level = logger->level();
    logger->set_level(spdlog::level::info);
    sink->set_level(spdlog::level::info);
    for (auto& s : logger->sinks())
        if (s != sink)
            s->set_level(spdlog::level::warn);
    kx::ExportPipeline pipeline;
    const int r = pipeline.run(c, {});
    logger->sinks().pop_back();
    logger->set_level(level);
    std::istringstream in(lines.str());
    std::string line;
    while (std::getline(in, line))
        if (line.find("phase breakdown") != std::string::npos)
            std::cerr << (c.renderOnly ? "[render-only] " : "[export] ") << line << "\n";
    return r;
}

void BM_TimelineExport(benchmark::State& state)
{
    kx::test::TempDir dir("kx-bench-timeline");
    sources();
    for (auto _ : state) {
        if (runLogged(referenceConfig((dir / "ours.mp4").string())) != 0) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(600, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TimelineFiltergraphEncode(benchmark::State& state)
{
    kx::test::TempDir dir("kx-bench-timeline-ff");
    sources();
    for (auto _ : state) {
        int rc = 0;
        std::string err;
        kx::test::runProgram(filtergraphArgs((dir / "ff.mp4").string()), &rc, &err);
        if (rc != 0) {
            state.SkipWithError(("ffmpeg failed: " + err).c_str());
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(600, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TimelineRenderOnly(benchmark::State& state)
{
    kx::test::TempDir dir("kx-bench-timeline-ro");
    sources();
    for (auto _ : state) {
        kx::ExportConfig c = referenceConfig((dir / "unused.mp4").string());
        c.renderOnly = true;
        c.frameSink = [](kx::ExportRenderedFrame&&) { return true; };
        if (runLogged(c) != 0) {
            state.SkipWithError("render-only run failed");
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(600, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TimelineFiltergraphNull(benchmark::State& state)
{
    sources();
    for (auto _ : state) {
        int rc = 0;
        std::string err;
        kx::test::runProgram(filtergraphArgs({}), &rc, &err);
        if (rc != 0) {
            state.SkipWithError(("ffmpeg failed: " + err).c_str());
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(600, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TimelineExport)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFiltergraphEncode)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineRenderOnly)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFiltergraphNull)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
