// Compositing of baked clip plates onto the canvas: premultiplied source-over for Normal, the
// blend-mode program over a captured backdrop for every other mode.
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

int GpuRasterPrimitive::drawPlateToCanvas(const PlateRef& plate, int canvasWidth, int canvasHeight, int blendMode,
    std::uint32_t backdropTex, int backdropWidth, int backdropHeight)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("drawPlateToCanvas: not initialized");
        return -1;
    }
    if (!plate.allocated || plate.texture == 0) {
        SPDLOG_ERROR("drawPlateToCanvas: plate invalid");
        return -2;
    }
    if (canvasWidth < 1 || canvasHeight < 1) {
        SPDLOG_ERROR("drawPlateToCanvas: bad canvas {}x{}", canvasWidth, canvasHeight);
        return -3;
    }
    if (blendMode != 0 && backdropTex == 0)
        SPDLOG_WARN("drawPlateToCanvas: blendMode {} requested with no backdropTex; falling back to Normal", blendMode);
    Impl& impl = *m_impl;
    const bool blendPath = blendMode != 0 && backdropTex != 0;
    const Shader& shader = impl.program(blendPath ? ProgramId::BlendMode : ProgramId::PlatePassthrough);
    if (!shader.isLoaded())
        return -7;

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean blendWasEnabled = glIsEnabled(GL_BLEND);
    GLint srcRgb = 0, dstRgb = 0, srcAlpha = 0, dstAlpha = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    glViewport(0, 0, canvasWidth, canvasHeight);

    if (!blendPath) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, plate.texture);
        shader.use();
        impl.drawQuad();
    } else {
        glDisable(GL_BLEND);
        const int bw = backdropWidth > 0 ? backdropWidth : canvasWidth;
        const int bh = backdropHeight > 0 ? backdropHeight : canvasHeight;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, backdropTex);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, plate.texture);
        shader.use();
        shader.setInt("u_blendMode", blendMode);
        shader.setVec2("u_backdropTexScale", static_cast<float>(canvasWidth) / static_cast<float>(std::max(bw, 1)),
            static_cast<float>(canvasHeight) / static_cast<float>(std::max(bh, 1)));
        impl.drawQuad();
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    glActiveTexture(GL_TEXTURE0);
    impl.resetPendingDrawState();
    glBlendFuncSeparate(static_cast<GLenum>(srcRgb), static_cast<GLenum>(dstRgb), static_cast<GLenum>(srcAlpha),
        static_cast<GLenum>(dstAlpha));
    if (blendWasEnabled)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return 0;
}

} // namespace kx
