// Frame entry of the layered fx v2 effects: the plain picture is drawn into the base slot of the
// fx layers scratch set, then the layers run over it and replace the clip's footprint.
#include "render/fx/FxEvaluate.h"
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

namespace kx {

int GpuRasterPrimitive::drawFxV2(const VideoFrameYuv420& frame, const FxFrame& fx, int fitMode, int canvasW,
    int canvasH, int dstX, int dstY, int dstW, int dstH, float rotationDeg, int unrotWidth, int unrotHeight, bool flipX,
    bool flipY, const FxBasicCrop& crop, int blurType, double blurRadius, double blurCenterX, double blurCenterY)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxV2: not initialized");
        return -1;
    }
    if (canvasW < 1 || canvasH < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxV2: bad canvas {}x{}", canvasW, canvasH);
        return -1;
    }
    Impl& impl = *m_impl;
    const auto drawPlain = [&](int* outX, int* outY, int* outW, int* outH) {
        return drawFxBasic(frame, 1000, 0.f, fitMode, canvasW, canvasH, 0, 0, 1.f, dstX, dstY, dstW, dstH, rotationDeg,
            unrotWidth, unrotHeight, flipX, flipY, crop, blurType, blurRadius, blurCenterX, blurCenterY, outX, outY,
            outW, outH);
    };
    if (fx.layers.empty() || !impl.program(ProgramId::FxV2Passthrough).isLoaded())
        return drawPlain(nullptr, nullptr, nullptr, nullptr);

    GLint savedFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
    ScratchTarget& scratch = impl.scratch(ScratchSet::FxLayers);
    scratch.n = 6;
    std::int32_t reqW = canvasW;
    std::int32_t reqH = canvasH;
    if (canvasW > 8192 || canvasH > 8192
        || !ensureScratchTarget(scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height,
            reqW, reqH, scratch.n)) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxV2: scratch alloc failed {}x{}", canvasW, canvasH);
        return -2;
    }

    // The plain picture into the base slot, with the footprint it covers.
    glBindFramebuffer(GL_FRAMEBUFFER, scratch.framebuffers[0]);
    glViewport(0, 0, canvasW, canvasH);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    const int rc = drawPlain(&x, &y, &w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
    if (rc != 0)
        return rc;
    return drawFxV2OverTexture(scratch.textures[0], scratch.width, scratch.height, fx, canvasW, canvasH, x, y, w, h);
}

} // namespace kx
