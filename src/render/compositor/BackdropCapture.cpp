#include "render/compositor/BackdropCapture.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

struct FramebufferBindings {
    GLint read = 0;
    GLint draw = 0;
    static FramebufferBindings current()
    {
        FramebufferBindings b;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &b.read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &b.draw);
        return b;
    }
    void restore() const
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    }
};

} // namespace

BackdropCapture::~BackdropCapture()
{
    release();
}

std::uint32_t BackdropCapture::capture(
    std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t canvasHeight)
{
    if (w <= 0 || h <= 0 || canvasHeight <= 0) {
        spdlog::error("BackdropCapture::capture: bad inputs dst=({},{},{}x{}) canvasH={}", x, y, w, h, canvasHeight);
        return 0;
    }
    if (!ensureScratch(w, h))
        return 0;
    const FramebufferBindings saved = FramebufferBindings::current();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(saved.draw));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchFbo);
    // Top-down canvas rows become GL's bottom-up rows; the copy is 1:1.
    const GLint srcY0 = canvasHeight - y - h;
    glBlitFramebuffer(x, srcY0, x + w, srcY0 + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    saved.restore();
    return scratchTexture;
}

bool BackdropCapture::ensureScratch(std::int32_t w, std::int32_t h)
{
    if (w <= 0 || h <= 0 || w > kMaxEdge || h > kMaxEdge)
        return false;
    if (scratchWidth >= w && scratchHeight >= h && scratchFbo != 0 && scratchTexture != 0)
        return true;
    const std::int32_t newW = std::max(scratchWidth, w);
    const std::int32_t newH = std::max(scratchHeight, h);

    if (scratchTexture == 0) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        scratchTexture = tex;
    }
    glBindTexture(GL_TEXTURE_2D, scratchTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, newW, newH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const FramebufferBindings saved = FramebufferBindings::current();
    if (scratchFbo == 0) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        scratchFbo = fbo;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, scratchFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratchTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    saved.restore();

    if (status == GL_FRAMEBUFFER_COMPLETE) {
        scratchWidth = newW;
        scratchHeight = newH;
        return true;
    }
    spdlog::error("BackdropCapture::ensureScratch: FBO incomplete 0x{:x} at {}x{}", status, newW, newH);
    return false;
}

void BackdropCapture::release()
{
    if (scratchFbo != 0) {
        const GLuint fbo = scratchFbo;
        glDeleteFramebuffers(1, &fbo);
    }
    if (scratchTexture != 0) {
        const GLuint tex = scratchTexture;
        glDeleteTextures(1, &tex);
    }
    scratchFbo = 0;
    scratchTexture = 0;
    scratchWidth = 0;
    scratchHeight = 0;
}

} // namespace kx
