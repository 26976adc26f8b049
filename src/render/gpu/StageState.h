#pragma once
// GL state kept around the per-clip stages: the draw-framebuffer binding, the viewport and the
// enabled state of blending, read at the start and put back by restore().
#include <glad/gl.h>

#include <array>
#include <cstdint>

namespace kx::gpu {

struct StageGlState {
    GLint drawFramebuffer = 0;
    std::array<GLint, 4> viewport {};
    bool blendEnabled = false;

    static StageGlState capture()
    {
        StageGlState s;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
        glGetIntegerv(GL_VIEWPORT, s.viewport.data());
        s.blendEnabled = glIsEnabled(GL_BLEND) == GL_TRUE;
        return s;
    }

    void restore() const
    {
        glDisable(GL_BLEND);
        if (blendEnabled)
            glEnable(GL_BLEND);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
};

// Binds `framebuffer` for drawing, sets the viewport to (0, 0, w, h), disables blending and
// clears to transparent black.
inline void beginScratchPass(std::uint32_t framebuffer, int width, int height)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

inline void enablePremultipliedOver()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace kx::gpu
