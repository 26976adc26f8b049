// 10 s of 1080p30 playback of two video layers (main track + one overlay) through the playback
// controller's pipelines, the preview frame provider and the compositor's preview backend in a
// Qt-owned context (run under Xvfb with the xcb platform and SDL's dummy audio driver). The main
// track alternates two files in four slices, so three cuts are taken.
//
// Figures: dropped main-track frames (source frames of the played range never shown), render
// p95 / 33.3 ms (compose of both layers to a 1920x1080 target, finished), tick p95 / 16 ms, and
// preroll adoptions / cuts. Threads: LP_NUM_THREADS from the environment.
#include <glad/gl.h>

#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "core/preview/PreviewFrameProvider.h"
#include "project/project/Project.h"
#include "render/compositor/ComposeWithBackend.h"
#include "render/compositor/QuickCompositorBackend.h"
#include "session/EditorSession.h"
#include "session/PlaybackController.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <vector>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr std::int64_t kSecond = 1000000;

std::filesystem::path clip(const char* source, double hz, bool audio)
{
    kx::test::ClipSpec spec;
    spec.width = W;
    spec.height = H;
    spec.fpsNum = 30;
    spec.durationSec = 10.0;
    spec.gop = 30;
    spec.videoSource = source;
    spec.toneHz = hz;
    spec.audio = audio;
    return kx::test::makeClip(spec);
}

kx::VideoSlice fileSlice(const std::string& uuid, const std::filesystem::path& file, std::int64_t startUs,
    std::int64_t beginUs, std::int64_t lengthUs)
{
    kx::VideoSlice s = kx::test::makeVideoSlice(uuid, startUs, lengthUs);
    s.beginUs = beginUs;
    s.endUs = beginUs + lengthUs;
    s.mediaInfo.imagePath = file.string();
    s.mediaInfo.durationUs = 10 * kSecond;
    s.mediaInfo.fps = 30.0;
    s.mediaInfo.imageWidth = W;
    s.mediaInfo.imageHeight = H;
    return s;
}

double p95(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(v.size()))) - 1];
}

GLADapiproc procAddress(const char* name)
{
    return reinterpret_cast<GLADapiproc>(QOpenGLContext::currentContext()->getProcAddress(name));
}

void BM_TwoLayerPlayback10s(benchmark::State& state)
{
    const auto a = clip("testsrc2", 440.0, true);
    const auto b = clip("smptebars", 660.0, true);
    const auto overlay = clip("rgbtestsrc", 0.0, false);

    QOpenGLContext context;
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    context.setFormat(format);
    QOffscreenSurface surface;
    if (!context.create()) {
        state.SkipWithError("no GL");
        return;
    }
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface) || !gladLoadGL(procAddress)) {
        state.SkipWithError("no GL");
        return;
    }
    GLuint tex = 0;
    GLuint fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    kx::QuickCompositorBackend backend;
    if (backend.init(std::string(KX_SOURCE_DIR) + "/shaders", {}) != 0) {
        state.SkipWithError("no backend");
        return;
    }
    backend.setTarget(fbo, W, H);

    for (auto _ : state) {
        kx::test::TempDir dir { "kx-bench-play" };
        kx::EditorSession session(nullptr);
        for (QTimer* t : session.findChildren<QTimer*>())
            if (t->interval() == 16)
                t->stop(); // the benchmark drives and times the tick itself
        kx::Project& project = *session.project();
        if (!kx::test::createOpenProject(project, dir.path())) {
            state.SkipWithError("no project");
            return;
        }
        kx::test::ProjectBuilder builder(project);
        builder.mainSlice(fileSlice("m0", a, 0, 0, 2500000))
            .mainSlice(fileSlice("m1", b, 2500000, 2500000, 2500000))
            .mainSlice(fileSlice("m2", a, 5 * kSecond, 5 * kSecond, 2500000))
            .mainSlice(fileSlice("m3", b, 7500000, 7500000, 2500000));
        kx::VideoSlice ov = fileSlice("ov", overlay, 0, 0, 10 * kSecond);
        builder.page().videoTracks[1].items.push_back(ov);
        builder.apply();
        session.rebuildUuidIndex();
        session.rebuildCompositionSnapshot();

        kx::PlaybackController& pc = *session.playbackController();
        kx::PreviewFrameProvider& provider = *session.previewFrameProvider();
        std::vector<double> tickMs;
        std::vector<double> renderMs;
        std::set<std::int64_t> shownMainPts;
        std::int64_t overlayShown = 0;

        QTimer tick;
        tick.setInterval(16);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            pc.onPlaybackTick();
            tickMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        });
        kx::VideoFrameYuv420 mainFrame;
        kx::VideoFrameYuv420 ovFrame;
        QTimer render;
        render.setInterval(16);
        QObject::connect(&render, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            const std::int64_t now = session.playheadUs();
            kx::VideoFrameRequest req;
            req.slotIdx = 1;
            req.path = overlay.string();
            req.sourceUs = now;
            req.intent = static_cast<std::int32_t>(kx::PreviewIntent::Play);
            req.targetWidth = 960;
            req.targetHeight = 540;
            provider.requestFrames(std::span<const kx::VideoFrameRequest>(&req, 1));
            std::int64_t pts = 0;
            kx::LayerStack stack;
            if (provider.peekLatestFrame(0, &mainFrame, nullptr, &pts)) {
                shownMainPts.insert(pts);
                kx::RenderLayerItem base;
                base.frame = &mainFrame;
                stack.videos.push_back(base);
            }
            if (provider.peekRingFrameFor(1, now, &ovFrame, nullptr, nullptr, overlay.string())) {
                ++overlayShown;
                kx::RenderLayerItem pip;
                pip.frame = &ovFrame;
                pip.x = 1200;
                pip.y = 60;
                pip.w = 640;
                pip.h = 360;
                pip.zIndex = 1;
                stack.videos.push_back(pip);
            }
            if (!stack.videos.empty())
                kx::composeWithBackend(backend, stack);
            std::uint8_t px[4];
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            renderMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        });

        QEventLoop loop;
        QTimer watchdog;
        watchdog.setInterval(50);
        QElapsedTimer wall;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if ((!session.isPlaying() && wall.elapsed() > 1000) || wall.elapsed() > 30000)
                loop.quit();
        });
        tick.start();
        render.start();
        wall.start();
        pc.play();
        watchdog.start();
        loop.exec();
        tick.stop();
        render.stop();

        const auto& c = pc.state().counters;
        // Source frames of the played range at 30 fps: 300; each slice shows its own 75.
        const double expected = 300.0;
        const double dropped = std::max(0.0, expected - static_cast<double>(shownMainPts.size()));
        state.counters["dropped_frames"] = dropped;
        state.counters["render_p95_ms"] = p95(renderMs);
        state.counters["render_p95_ratio"] = p95(renderMs) / 33.333;
        state.counters["tick_p95_ms"] = p95(tickMs);
        state.counters["tick_p95_ratio"] = p95(tickMs) / 16.0;
        state.counters["preroll_adoptions"] = c.prerollAdoptions;
        state.counters["cuts"] = 3;
        state.counters["adoptions_per_cut"] = c.prerollAdoptions / 3.0;
        state.counters["rebuilds"] = c.rebuilds;
        state.counters["overlay_frames_shown"] = static_cast<double>(overlayShown);
        state.counters["wall_s"] = static_cast<double>(wall.elapsed()) / 1000.0;
        pc.stop();
    }
    backend.shutdown();
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    context.doneCurrent();
}
BENCHMARK(BM_TwoLayerPlayback10s)->Iterations(1)->Unit(benchmark::kSecond);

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
