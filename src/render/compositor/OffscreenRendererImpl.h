#pragma once
// Private state of OffscreenRenderer, shared by its source files. GLAD comes before the Qt GL
// headers.
#include <glad/gl.h>

#include "render/compositor/ClipPlateRenderer.h"
#include "render/compositor/OffscreenRenderer.h"
#include "render/compositor/PboRing.h"
#include "render/compositor/PlatePool.h"
#include "render/compositor/QuickCompositorBackend.h"
#include "render/gpu/Shader.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

struct OffscreenRenderer::Impl {
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    // Drawing core: the primitives and the backdrop scratch, aimed at the canvas framebuffer.
    QuickCompositorBackend core;
    PlatePool platePool;
    ClipPlateRenderer plateRenderer;
    std::vector<int> framePlates;
    std::uint32_t canvasFbo = 0;
    std::uint32_t canvasTexture = 0;
    int width = 0;
    int height = 0;
    float opacity = 1.0f;
    std::vector<std::uint8_t> rowBuffer;
    PboRing rgbaRing;
    bool pboDisabled = false;
    std::string shaderDir;
    CanvasBackground canvasBackground;
    bool initialized = false;
    int readbackCount = 0;
    int lastOomReadback = -1;
    std::function<bool(int)> oomSeam;

    // NV12 conversion state, built on the first readNv12.
    std::uint32_t yFbo = 0, yTexture = 0, uvFbo = 0, uvTexture = 0;
    std::uint32_t quadVao = 0, quadVbo = 0, quadEbo = 0;
    std::unique_ptr<Shader> yProgram;
    std::unique_ptr<Shader> uvProgram;
    PboRing yRing;
    PboRing uvRing;
    bool nv12RingDisabled = false;
    bool nv12Failed = false;
    bool nv12Ready = false;
    std::vector<std::uint8_t> nv12RowBuffer;

    int ensureNv12State();
    // Deletes the NV12 GL objects (context current) and clears the NV12 state.
    void releaseNv12(bool deleteGl);

    static constexpr int kOomWindow = 30;

    bool makeCurrent() { return context && surface && context->makeCurrent(surface.get()); }
    void doneCurrent()
    {
        if (context)
            context->doneCurrent();
    }
    // Frees texture caches after a GL out-of-memory; false when one happened within the window.
    bool recoverFromGlOom(const char* stage);
};

} // namespace kx
