#pragma once
// State of the lens passes (magnifier, mosaic) that draw over a capture of the canvas.

#include "render/gpu/Shader.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdint>

namespace kx::gpu {

// Saves the viewport, the blend enable flag and the four blend factors, and sets up a
// premultiplied source-over pass into the rectangle (x, y, w, h) given with a top-left origin on
// a framebuffer of height targetH. Everything comes back when the object goes away.

class PremulOverPass {
public:
    PremulOverPass(int x, int y, int w, int h, int targetH)
    {
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        m_blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &m_srcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &m_dstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_srcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &m_dstAlpha);
        glViewport(x, targetH - y - h, w, h);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    ~PremulOverPass()
    {
        glBlendFuncSeparate(static_cast<GLenum>(m_srcRgb), static_cast<GLenum>(m_dstRgb),
            static_cast<GLenum>(m_srcAlpha), static_cast<GLenum>(m_dstAlpha));
        if (m_blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    }
    PremulOverPass(const PremulOverPass&) = delete;
    PremulOverPass& operator=(const PremulOverPass&) = delete;

private:
    GLint m_viewport[4] = {};
    GLboolean m_blend = GL_FALSE;
    GLint m_srcRgb = GL_ONE;
    GLint m_dstRgb = GL_ZERO;
    GLint m_srcAlpha = GL_ONE;
    GLint m_dstAlpha = GL_ZERO;
};

// Uniforms of a pass reading a captureW x captureH capture of the canvas over dstW x dstH through an
// optional shape mask: u_texScale, the share of the capture the pass covers, and u_useMaskTex;
// binds a non-zero maskTex to unit 1 as u_maskTex and leaves unit 0 active. The shader is in use.
inline void setCaptureAndMaskUniforms(
    const Shader& shader, int captureW, int captureH, int dstW, int dstH, std::uint32_t maskTex)
{
    shader.setVec2("u_texScale", static_cast<float>(dstW) / static_cast<float>(std::max(captureW, 1)),
        static_cast<float>(dstH) / static_cast<float>(std::max(captureH, 1)));
    shader.setInt("u_useMaskTex", maskTex != 0 ? 1 : 0);
    if (maskTex != 0) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, maskTex);
        glActiveTexture(GL_TEXTURE0);
        shader.setInt("u_maskTex", 1);
    }
}

} // namespace kx::gpu
