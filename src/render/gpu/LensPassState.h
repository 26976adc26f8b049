#pragma once
// Saves the viewport, the blend enable flag and the four blend factors, and sets up a
// premultiplied source-over pass into the rectangle (x, y, w, h) given with a top-left origin on
// a framebuffer of height targetH. Everything comes back when the object goes away.

#include <glad/gl.h>

namespace kx::gpu {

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

} // namespace kx::gpu
