// Uploaded textures of preview texts: at most 16 slots reused frame after frame by raster key, so
// an unchanged text is not uploaded again. With every slot taken this frame a text gets no
// texture and the compositor uploads its pixels itself.
#include <glad/gl.h>

#include "ui/preview/renderer/PreviewRenderer.h"
#include "ui/preview/renderer/RasterTextureUpload.h"

#include <spdlog/spdlog.h>

namespace kx {

void PreviewRenderer::beginTextTextureFrame()
{
    for (TextTextureSlot& slot : m_textTextureSlots)
        slot.usedThisFrame = false;
}

std::uint32_t PreviewRenderer::acquireTextTexture(std::uint64_t key, const std::uint8_t* pixels, int width, int height)
{
    if (!m_backendReady || !pixels || width <= 0 || height <= 0)
        return 0;
    for (TextTextureSlot& slot : m_textTextureSlots)
        if (slot.texture != 0 && slot.valid && slot.key == key && slot.width == width && slot.height == height) {
            slot.usedThisFrame = true;
            return slot.texture;
        }
    TextTextureSlot* free = nullptr;
    for (TextTextureSlot& slot : m_textTextureSlots)
        if (!slot.usedThisFrame) {
            free = &slot;
            break;
        }
    if (!free) {
        if (m_textTextureSlots.size() >= kTextTextureSlots)
            return 0;
        free = &m_textTextureSlots.emplace_back();
    }
    if (free->texture == 0) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        free->texture = texture;
    }
    free->valid = false;
    free->usedThisFrame = true;
    if (free->texture == 0 || !uploadMipmappedRgbaTexture(free->texture, pixels, width, height)) {
        spdlog::warn("[RENDER-TEXT] text texture upload failed {}x{}", width, height);
        return 0;
    }
    free->key = key;
    free->width = width;
    free->height = height;
    free->valid = true;
    return free->texture;
}

void PreviewRenderer::releaseTextTextures()
{
    for (TextTextureSlot& slot : m_textTextureSlots)
        if (slot.texture != 0) {
            const GLuint texture = slot.texture;
            glDeleteTextures(1, &texture);
        }
    m_textTextureSlots.clear();
}

} // namespace kx
