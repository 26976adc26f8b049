// OffscreenRenderer's NV12 readback: two passes convert the RGBA canvas into a full-size luma
// plane and a half-size interleaved chroma plane (BT.709, limited range) on the GPU; the planes
// are read back through their own pixel-pack rings, or synchronously once a ring has failed.
#include "render/compositor/OffscreenRendererImpl.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kx {

namespace {

bool buildNv12Fbo(std::uint32_t& fbo, std::uint32_t& texture, int w, int h, GLenum internalFormat, GLenum format)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        fbo = fb;
        texture = tex;
        return true;
    }
    spdlog::error("buildNv12Fbo: glCheckFramebufferStatus = 0x{:x} (w={} h={} internalFmt=0x{:x} format=0x{:x})",
        status, w, h, internalFormat, format);
    glDeleteFramebuffers(1, &fb);
    glDeleteTextures(1, &tex);
    fbo = texture = 0;
    return false;
}

void readPlaneIntoBuffer(GLuint fbo, PboRing& ring, bool& disabled, std::uint8_t* dst,
    std::vector<std::uint8_t>& rowBuffer, int w, int h, GLenum format, int bytesPerPixel)
{
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (!disabled && ring.isReady()) {
        if (!ring.issue(format, GL_UNSIGNED_BYTE, w, h, 1)) {
            spdlog::warn("OffscreenRenderer::readNv12: PBO issue failed; disabling ring for the rest of this run");
            disabled = true;
        } else if (ring.hasPending()) {
            if (ring.consume(dst, w, h, bytesPerPixel, true)) {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                return;
            }
            spdlog::warn("OffscreenRenderer::readNv12: PBO consume failed; disabling ring for the rest of this run");
            disabled = true;
        }
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    if (alignment <= 0)
        alignment = 4;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, format, GL_UNSIGNED_BYTE, dst);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const std::size_t row = static_cast<std::size_t>(w) * bytesPerPixel;
    if (rowBuffer.size() < row)
        rowBuffer.resize(row);
    for (int i = 0; i < h / 2; ++i) {
        std::uint8_t* a = dst + row * static_cast<std::size_t>(i);
        std::uint8_t* b = dst + row * static_cast<std::size_t>(h - 1 - i);
        std::memcpy(rowBuffer.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, rowBuffer.data(), row);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace

int OffscreenRenderer::Impl::ensureNv12State()
{
    if (nv12Ready)
        return 0;
    if (nv12Failed || width <= 0 || height <= 0)
        return -1;
    if (width % 2 != 0 || height % 2 != 0) {
        spdlog::error("OffscreenRenderer::readNv12: canvas {}x{} must be even", width, height);
        nv12Failed = true;
        return -1;
    }
    const std::filesystem::path dir(shaderDir);
    yProgram = std::make_unique<Shader>(dir / "blur.vs", dir / "rgba_to_y.fs", std::filesystem::path());
    uvProgram = std::make_unique<Shader>(dir / "blur.vs", dir / "rgba_to_uv.fs", std::filesystem::path());
    if (!yProgram->isLoaded() || !uvProgram->isLoaded()) {
        spdlog::error("OffscreenRenderer::readNv12: shader compile failed (y={} uv={} dir={}); falling back to "
                      "sws_scale",
            yProgram->isLoaded(), uvProgram->isLoaded(), shaderDir);
        yProgram.reset();
        uvProgram.reset();
        nv12Failed = true;
        return -1;
    }
    for (const Shader* s : { yProgram.get(), uvProgram.get() }) {
        s->use();
        s->setInt("tex_rgba", 0);
    }
    glUseProgram(0);

    static const float kQuad[] = { -1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1 };
    static const std::uint32_t kIndices[] = { 0, 1, 2, 2, 3, 0 };
    GLuint vao = 0, vbo = 0, ebo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glBindVertexArray(0);
    quadVao = vao;
    quadVbo = vbo;
    quadEbo = ebo;

    if (!buildNv12Fbo(yFbo, yTexture, width, height, GL_R8, GL_RED)) {
        spdlog::error("OffscreenRenderer::readNv12: Y FBO incomplete");
        nv12Failed = true;
        return -1;
    }
    if (!buildNv12Fbo(uvFbo, uvTexture, width / 2, height / 2, GL_RG8, GL_RG)) {
        spdlog::error("OffscreenRenderer::readNv12: UV FBO incomplete");
        nv12Failed = true;
        return -1;
    }
    const char* sync = std::getenv("KX_EXPORT_PBO_SYNC");
    if (sync && sync[0] == '1') {
        spdlog::info("OffscreenRenderer::readNv12: PBO disabled by KX_EXPORT_PBO_SYNC; both planes use sync readback");
    } else {
        if (!yRing.init(width * height))
            spdlog::warn("OffscreenRenderer::readNv12: yPboRing init failed; Y plane will use sync glReadPixels");
        if (!uvRing.init((width / 2) * (height / 2) * 2))
            spdlog::warn("OffscreenRenderer::readNv12: uvPboRing init failed; UV plane will use sync glReadPixels");
    }
    nv12RowBuffer.assign(static_cast<std::size_t>(width), 0);
    nv12Ready = true;
    spdlog::info("OffscreenRenderer::readNv12: state initialised (Y={}x{} R8 + UV={}x{} RG8, BT.709 limited)", width,
        height, width / 2, height / 2);
    return 0;
}

void OffscreenRenderer::Impl::releaseNv12(bool deleteGl)
{
    if (deleteGl) {
        yRing.shutdown();
        uvRing.shutdown();
        for (std::uint32_t* f : { &yFbo, &uvFbo })
            if (*f != 0) {
                const GLuint n = *f;
                glDeleteFramebuffers(1, &n);
            }
        for (std::uint32_t* t : { &yTexture, &uvTexture })
            if (*t != 0) {
                const GLuint n = *t;
                glDeleteTextures(1, &n);
            }
        if (quadVao != 0) {
            const GLuint n = quadVao;
            glDeleteVertexArrays(1, &n);
        }
        for (std::uint32_t* b : { &quadVbo, &quadEbo })
            if (*b != 0) {
                const GLuint n = *b;
                glDeleteBuffers(1, &n);
            }
        yProgram.reset();
        uvProgram.reset();
    } else {
        // No context to delete with: the programs are forgotten, not deleted.
        static_cast<void>(yProgram.release());
        static_cast<void>(uvProgram.release());
    }
    yFbo = yTexture = uvFbo = uvTexture = quadVao = quadVbo = quadEbo = 0;
    nv12RingDisabled = nv12Failed = nv12Ready = false;
    std::vector<std::uint8_t>().swap(nv12RowBuffer);
}

int OffscreenRenderer::readNv12(std::vector<std::uint8_t>* out)
{
    if (!m_impl || !m_impl->initialized || !out)
        return -1;
    Impl& d = *m_impl;
    if (!d.makeCurrent())
        return -2;
    if (d.ensureNv12State() != 0) {
        d.doneCurrent();
        return -3;
    }
    const int W = d.width;
    const int H = d.height;
    const std::size_t bytes = static_cast<std::size_t>(W) * (H + H / 2);
    if (out->size() != bytes)
        out->resize(bytes);

    GLint viewport[4] {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    glBindFramebuffer(GL_FRAMEBUFFER, d.yFbo);
    glViewport(0, 0, W, H);
    glDisable(GL_BLEND);
    d.yProgram->use();
    d.yProgram->setVec2("u_texScale", 1.0f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.canvasTexture);
    glBindVertexArray(d.quadVao);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);

    glBindFramebuffer(GL_FRAMEBUFFER, d.uvFbo);
    glViewport(0, 0, W / 2, H / 2);
    d.uvProgram->use();
    d.uvProgram->setVec2("u_texScale", 1.0f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.canvasTexture);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glUseProgram(0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (blend)
        glEnable(GL_BLEND);

    readPlaneIntoBuffer(d.yFbo, d.yRing, d.nv12RingDisabled, out->data(), d.nv12RowBuffer, W, H, GL_RED, 1);
    readPlaneIntoBuffer(d.uvFbo, d.uvRing, d.nv12RingDisabled, out->data() + static_cast<std::size_t>(W) * H,
        d.nv12RowBuffer, W / 2, H / 2, GL_RG, 2);
    d.doneCurrent();
    return 0;
}

} // namespace kx
