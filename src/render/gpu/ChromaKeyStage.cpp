// Chroma key stage: the clip is drawn into a scratch of its destination size and composited
// through the key program, which removes the key colour and corrects its spill. The staged key
// strength and spill are consumed by a successful run.
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/StageState.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

namespace kx {

int GpuRasterPrimitive::applyChromaKeyedOverlay(
    int x, int y, int W, int H, int /*canvasW*/, int canvasH, const StageInnerDraw& innerDraw)
{
    Impl& impl = *m_impl;
    const Shader& program = impl.program(ProgramId::ChromaKey);
    if (!program.isLoaded())
        return -7;
    if (!(impl.chromaKey.intensity > 0.f)) {
        impl.chromaKey.spill = 0.f;
        return -7;
    }
    GLint savedFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFbo);
    ScratchTarget& scratch = impl.scratch(ScratchSet::Chroma);
    std::int32_t reqW = W;
    std::int32_t reqH = H;
    if (W > 8192 || H > 8192
        || !ensureScratchTarget(
            scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height, reqW, reqH, 2)) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyChromaKeyedOverlay: scratch FBO alloc failed for {}x{}", W, H);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
        return -2;
    }
    gpu::StageGlState saved = gpu::StageGlState::capture();
    saved.drawFramebuffer = savedFbo;
    const float savedOpacity = impl.pending.opacity;
    impl.pending.opacity = 1.f;
    gpu::beginScratchPass(scratch.framebuffers[0], W, H);
    if (const int rc = innerDraw(0, 0, W, H, W, H); rc != 0) {
        impl.pending.opacity = savedOpacity;
        saved.restore();
        return rc;
    }

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
    glViewport(x, canvasH - y - H, W, H);
    gpu::enablePremultipliedOver();
    program.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scratch.textures[0]);
    const ChromaKeyParams& key = impl.chromaKey;
    program.setVec3("u_keyColor", key.red, key.green, key.blue);
    program.setFloat("u_intensity", key.intensity);
    program.setFloat("u_spill", key.spill);
    program.setFloat("u_opacity", savedOpacity);
    program.setVec2("u_texScale", static_cast<float>(W) / static_cast<float>(scratch.width),
        static_cast<float>(H) / static_cast<float>(scratch.height));
    impl.drawQuad();

    saved.restore();
    impl.chromaKey.intensity = 0.f;
    impl.chromaKey.spill = 0.f;
    impl.pending.opacity = 1.f;
    return 0;
}

int GpuRasterPrimitive::applyChromaKeyToRgbaTexture(int w, int h)
{
    if (!isInitialized() || w <= 0 || h <= 0) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyChromaKeyToRgbaTexture: bad inputs {}x{}", w, h);
        return -1;
    }
    GLint readFbo = 0;
    GLint drawFbo = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    m_impl->pending.opacity = 1.f;
    // Copy of the picture into the scratch (bound for drawing when this runs), then the picture
    // is cleared so that the keyed composite replaces it.
    const auto copyPicture = [&](int, int, int, int, int, int) {
        GLint scratchFbo = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &scratchFbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(scratchFbo));
        return 0;
    };
    const int rc = applyChromaKeyedOverlay(0, 0, w, h, w, h, copyPicture);
    // Growing the scratch binds it for reading too; the caller's read binding is put back.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    if (rc == 0)
        return 0;
    m_impl->chromaKey.intensity = 0.f;
    m_impl->chromaKey.spill = 0.f;
    if (rc != -7)
        SPDLOG_ERROR("GpuRasterPrimitive::applyChromaKeyToRgbaTexture: failed rc={}", rc);
    return rc;
}

} // namespace kx
