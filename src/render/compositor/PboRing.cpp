#include "render/compositor/PboRing.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

namespace kx {

PboRing::PboRing()
    : m_state(std::make_unique<State>())
{
}

PboRing::~PboRing()
{
    if (m_state && m_state->buffers[0] != 0)
        spdlog::warn(
            "PboRing destroyed without explicit shutdown(); leaking {} PBOs (likely a teardown ordering bug)", kSlots);
}

bool PboRing::isReady() const
{
    return m_state && m_state->sizeBytes > 0 && m_state->buffers[0] != 0;
}

bool PboRing::hasPending() const
{
    return isReady() && m_state->filled > 0;
}

std::uint32_t PboRing::lastError() const
{
    return m_state ? m_state->lastError : 0;
}

bool PboRing::init(std::int32_t sizeBytes)
{
    if (!m_state)
        m_state = std::make_unique<State>();
    if (isReady()) {
        spdlog::warn("PboRing::init called twice; shutting down first");
        shutdown();
    }
    if (sizeBytes <= 0) {
        spdlog::error("PboRing::init: bad sizeBytes={}", sizeBytes);
        return false;
    }
    GLuint names[kSlots] {};
    glGenBuffers(kSlots, names);
    for (int i = 0; i < kSlots; ++i)
        m_state->buffers[i] = names[i];
    for (int i = 0; i < kSlots; ++i) {
        if (m_state->buffers[i] == 0) {
            spdlog::error("PboRing::init: glGenBuffers returned 0 for slot {}", i);
            shutdown();
            return false;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, m_state->buffers[i]);
        glBufferData(GL_PIXEL_PACK_BUFFER, sizeBytes, nullptr, GL_STREAM_READ);
        if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
            spdlog::error("PboRing::init: glBufferData failed at slot {} (size={}, err=0x{:x})", i, sizeBytes, err);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            shutdown();
            return false;
        }
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    m_state->sizeBytes = sizeBytes;
    m_state->writeIndex = m_state->readIndex = m_state->filled = 0;
    return true;
}

bool PboRing::issue(std::uint32_t format, std::uint32_t type, int width, int height, int packAlignment)
{
    if (!isReady() || width <= 0 || height <= 0)
        return false;
    GLint savedAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &savedAlignment);
    if (savedAlignment <= 0)
        savedAlignment = 4;
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_state->buffers[m_state->writeIndex]);
    glReadPixels(0, 0, width, height, format, type, nullptr);
    m_state->lastError = glGetError();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, savedAlignment);
    if (m_state->lastError == GL_NO_ERROR) {
        m_state->readIndex = m_state->writeIndex;
        m_state->writeIndex = (m_state->writeIndex + 1) % kSlots;
        m_state->filled = std::min(m_state->filled + 1, kSlots);
        return true;
    }
    spdlog::error("PboRing::issue: glReadPixels GL error 0x{:x}", m_state->lastError);
    return false;
}

bool PboRing::consume(std::uint8_t* destination, int width, int height, int bytesPerPixel, bool reverseRows)
{
    if (!isReady() || m_state->filled <= 0 || !destination || width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_state->buffers[m_state->readIndex]);
    const std::size_t row = static_cast<std::size_t>(width) * bytesPerPixel;
    const std::size_t total = row * static_cast<std::size_t>(height);
    const std::size_t n = std::min(static_cast<std::size_t>(m_state->sizeBytes), total);
    const auto* mapped = static_cast<const std::uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(n), GL_MAP_READ_BIT));
    if (!mapped) {
        spdlog::error("PboRing::consume: glMapBufferRange failed (err=0x{:x})", glGetError());
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return false;
    }
    if (reverseRows && n == total) {
        for (int i = 0; i < height; ++i)
            std::memcpy(destination + row * static_cast<std::size_t>(i),
                mapped + row * static_cast<std::size_t>(height - 1 - i), row);
    } else {
        std::memcpy(destination, mapped, n);
    }
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

void PboRing::shutdown()
{
    if (!m_state)
        return;
    for (std::uint32_t& b : m_state->buffers)
        if (b != 0) {
            const GLuint name = b;
            glDeleteBuffers(1, &name);
            b = 0;
        }
    m_state->sizeBytes = 0;
    m_state->writeIndex = m_state->readIndex = m_state->filled = 0;
}

} // namespace kx
