// 1920x1080 cost of the compositor backends in a Qt-owned context (run under Xvfb, xcb):
// - Anchor/B: one full-canvas drawRgbaPremulFromTex (the unit the other figures are given in).
// - Preview/TypicalFrame: Compositor stack through the preview backend: base YUV frame, two
//   picture-in-picture videos, a caption picture and a colour wash (YUV uploads included).
// - Export readback: readRgba through the ring and synchronously, readNv12.
// Threads: LP_NUM_THREADS from the environment (run once with 16, once with 4).
#include <glad/gl.h>

#include "render/compositor/ComposeWithBackend.h"
#include "render/compositor/OffscreenRenderer.h"
#include "render/compositor/QuickCompositorBackend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;

std::string shaderDir()
{
    return std::string(KX_SOURCE_DIR) + "/shaders";
}

kx::VideoFrameYuv420 frame(int w, int h, std::uint8_t y)
{
    kx::VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = f.strideV = w / 2;
    f.y.assign(static_cast<std::size_t>(w) * h, y);
    f.u.assign(static_cast<std::size_t>(w) * h / 4, 120);
    f.v.assign(static_cast<std::size_t>(w) * h / 4, 140);
    for (std::size_t i = 0; i < f.y.size(); i += 7)
        f.y[i] = static_cast<std::uint8_t>(i);
    return f;
}

GLADapiproc procAddress(const char* name)
{
    return reinterpret_cast<GLADapiproc>(QOpenGLContext::currentContext()->getProcAddress(name));
}

// A Qt context with a canvas framebuffer, current while it lives.
struct PreviewRig {
    QOpenGLContext context;
    QOffscreenSurface surface;
    GLuint fbo = 0;
    GLuint tex = 0;
    kx::QuickCompositorBackend backend;
    bool ok = false;

    PreviewRig()
    {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        context.setFormat(format);
        if (!context.create())
            return;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface) || !gladLoadGL(procAddress))
            return;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        ok = backend.init(shaderDir(), {}) == 0;
        backend.setTarget(fbo, W, H);
    }
    ~PreviewRig()
    {
        if (!ok)
            return;
        backend.shutdown();
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &tex);
        context.doneCurrent();
    }
};

void finish()
{
    std::uint8_t px[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px); // waits for the frame
    benchmark::DoNotOptimize(px);
}

void BM_Anchor_B_FullCanvasFromTex(benchmark::State& state)
{
    PreviewRig rig;
    if (!rig.ok) {
        state.SkipWithError("no GL");
        return;
    }
    std::vector<std::uint8_t> px(static_cast<std::size_t>(W) * H * 4, 128);
    const std::uint32_t src = kx::GpuRasterPrimitive::createRgbaTexture(px.data(), W, H);
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, rig.fbo);
        rig.backend.primitives.drawRgbaPremulFromTex(src, 0, 0, W, H, H, {});
        finish();
    }
    const GLuint t = src;
    glDeleteTextures(1, &t);
}
BENCHMARK(BM_Anchor_B_FullCanvasFromTex)->Unit(benchmark::kMillisecond);

void BM_Preview_TypicalFrame(benchmark::State& state)
{
    PreviewRig rig;
    if (!rig.ok) {
        state.SkipWithError("no GL");
        return;
    }
    const auto base = frame(W, H, 100);
    const auto pip1 = frame(1280, 720, 80);
    const auto pip2 = frame(1280, 720, 160);
    std::vector<std::uint8_t> caption(static_cast<std::size_t>(800) * 120 * 4, 200);
    kx::LayerStack stack;
    kx::RenderLayerItem v;
    v.frame = &base;
    stack.videos.push_back(v);
    v.frame = &pip1;
    v.x = 100;
    v.y = 100;
    v.w = 640;
    v.h = 360;
    v.zIndex = 1;
    stack.videos.push_back(v);
    v.frame = &pip2;
    v.x = 1100;
    v.y = 500;
    v.zIndex = 2;
    stack.videos.push_back(v);
    kx::PhotoLayerItem caption1;
    caption1.pixels = caption.data();
    caption1.imageWidth = 800;
    caption1.imageHeight = 120;
    caption1.x = 560;
    caption1.y = 900;
    caption1.w = 800;
    caption1.h = 120;
    caption1.zIndex = 3;
    stack.photos.push_back(caption1);
    stack.overlayColor = { 10, 0, 20, 30 };
    for (auto _ : state) {
        if (kx::composeWithBackend(rig.backend, stack) != 0)
            state.SkipWithError("compose failed");
        finish();
    }
}
BENCHMARK(BM_Preview_TypicalFrame)->Unit(benchmark::kMillisecond);

enum class Read { RgbaRing, RgbaSync, Nv12 };

void BM_Export_Readback(benchmark::State& state)
{
    const auto mode = static_cast<Read>(state.range(0));
    kx::OffscreenRenderer r;
    if (r.init(W, H, shaderDir()) != 0) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    const auto base = frame(W, H, 100);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        r.renderFrameBlurred(base, 0, {}, 0, 0, 0.5, 0.5);
        const int rc = mode == Read::RgbaRing ? r.readRgba(&out)
            : mode == Read::RgbaSync          ? r.readRgbaSync(&out)
                                              : r.readNv12(&out);
        if (rc != 0)
            state.SkipWithError("readback failed");
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Export_Readback)
    ->Arg(static_cast<int>(Read::RgbaRing))
    ->Arg(static_cast<int>(Read::RgbaSync))
    ->Arg(static_cast<int>(Read::Nv12))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
