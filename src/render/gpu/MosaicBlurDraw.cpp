// Blurred mosaic: the canvas under the rectangle is copied into the blur scratch, blurred with two
// Gaussian passes and composited through the optional shape mask.
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

int GpuRasterPrimitive::drawMosaicBlur(std::uint32_t captureFbo, int dstX, int dstY, int dstW, int dstH,
    int /*canvasW*/, int targetH, double sigmaPx, float opacity, std::uint32_t maskTex)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("drawMosaicBlur: not initialized");
        return -1;
    }
    if (captureFbo == 0 || dstW < 1 || dstH < 1)
        return -2;
    Impl& impl = *m_impl;
    const Shader& composite = impl.program(ProgramId::MosaicShapeComposite);
    if (!impl.program(ProgramId::BlurGaussian).isLoaded() || !composite.isLoaded())
        return -7;
    const float sigma = static_cast<float>(std::max(sigmaPx, 0.0));

    GLint savedDraw = 0;
    GLint savedRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    ScratchTarget& scratch = impl.scratch(ScratchSet::Blur);
    std::int32_t reqW = dstW;
    std::int32_t reqH = dstH;
    if (dstW > 8192 || dstH > 8192
        || !ensureScratchTarget(
            scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height, reqW, reqH, 2)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawMosaicBlur: scratch FBO alloc failed for {}x{}", dstW, dstH);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
        return -2;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    GLint factors[4] = {};
    glGetIntegerv(GL_BLEND_SRC_RGB, &factors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &factors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &factors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &factors[3]);

    // The capture into slot 0.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch.framebuffers[0]);
    glViewport(0, 0, dstW, dstH);
    glDisable(GL_BLEND);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, captureFbo);
    glBlitFramebuffer(0, 0, dstW, dstH, 0, 0, dstW, dstH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));

    // Horizontal into slot 1, vertical back into slot 0.
    const float texScaleX = static_cast<float>(dstW) / static_cast<float>(std::max(scratch.width, 1));
    const float texScaleY = static_cast<float>(dstH) / static_cast<float>(std::max(scratch.height, 1));
    gaussianBlurPass(scratch.textures[0], scratch.framebuffers[1], sigma, 1.f, 0.f, dstW, dstH, texScaleX, texScaleY);
    gaussianBlurPass(scratch.textures[1], scratch.framebuffers[0], sigma, 0.f, 1.f, dstW, dstH, texScaleX, texScaleY);

    // Premultiplied over through the shape.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
    glViewport(dstX, targetH - dstY - dstH, dstW, dstH);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    composite.use();
    composite.setInt("u_blurred", 0);
    composite.setVec2("u_texScale", texScaleX, texScaleY);
    composite.setVec2("u_dstSizePx", static_cast<float>(dstW), static_cast<float>(dstH));
    composite.setFloat("u_opacity", std::clamp(opacity, 0.0f, 1.0f));
    composite.setInt("u_useMaskTex", maskTex != 0 ? 1 : 0);
    if (maskTex != 0) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, maskTex);
        composite.setInt("u_maskTex", 1);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scratch.textures[0]);
    impl.drawQuad();
    if (maskTex != 0) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }

    glBlendFuncSeparate(static_cast<GLenum>(factors[0]), static_cast<GLenum>(factors[1]),
        static_cast<GLenum>(factors[2]), static_cast<GLenum>(factors[3]));
    if (blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return 0;
}

} // namespace kx
