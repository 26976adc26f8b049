// Uploaded textures of preview photos, keyed by the content they hold (the photo variant, its
// size and the photo cache's generation; an animated image's frame index), never by the address
// of a pixel buffer: a freed raster's address is soon reused by another picture. A texture not
// drawn in the last frame is deleted.
#include <glad/gl.h>

#include "ui/preview/renderer/PreviewRenderer.h"
#include "ui/preview/renderer/RasterTextureUpload.h"

#include "render/photo/PhotoCacheKeys.h"
#include "render/photo/PhotoPreviewCache.h"

#include <spdlog/spdlog.h>

#include <string_view>

namespace kx {

namespace {

constexpr int kMaxTextureSide = 16384;
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;

std::uint64_t hashText(std::uint64_t key, std::string_view text)
{
    for (const char c : text) {
        key ^= static_cast<unsigned char>(c);
        key *= 1099511628211ull;
    }
    return key;
}

} // namespace

bool uploadMipmappedRgbaTexture(std::uint32_t texture, const std::uint8_t* pixels, int width, int height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

std::uint64_t PreviewRenderer::photoContentKey(
    const std::string& path, const std::map<std::string, std::string>& colorMap, const RgbaPremulImage& raster) const
{
    std::uint64_t key = hashText(kFnvOffset, "photo|");
    key = hashText(key, makePhotoVariantKey(path, colorMap));
    key = foldContentKey(key, static_cast<std::uint64_t>(raster.width));
    key = foldContentKey(key, static_cast<std::uint64_t>(raster.height));
    key = foldContentKey(key, m_photoPreviewCache ? m_photoPreviewCache->generation() : 0);
    return foldContentKey(key, m_photoSourcesEpoch);
}

std::uint64_t PreviewRenderer::animatedFrameContentKey(
    const std::string& path, int frameIndex, const RgbaPremulImage& raster) const
{
    std::uint64_t key = hashText(kFnvOffset, "animated|");
    key = hashText(key, path);
    key = foldContentKey(key, static_cast<std::uint64_t>(static_cast<std::int64_t>(frameIndex)));
    key = foldContentKey(key, static_cast<std::uint64_t>(raster.width));
    key = foldContentKey(key, static_cast<std::uint64_t>(raster.height));
    return foldContentKey(key, m_photoSourcesEpoch);
}

std::uint32_t PreviewRenderer::rasterTextureFor(std::uint64_t key, const RgbaPremulImage& raster)
{
    if (!m_backendReady || key == 0 || !raster.isValid() || raster.width > kMaxTextureSide
        || raster.height > kMaxTextureSide)
        return 0;
    auto found = m_photoTextures.find(key);
    if (found != m_photoTextures.end() && found->second.width == raster.width
        && found->second.height == raster.height) {
        found->second.lastUsedFrame = m_photoTextureFrame;
        return found->second.texture;
    }
    PhotoTexture& entry = m_photoTextures[key];
    if (entry.texture == 0) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        entry.texture = texture;
    }
    if (entry.texture == 0
        || !uploadMipmappedRgbaTexture(entry.texture, raster.pixels.data(), raster.width, raster.height)) {
        spdlog::warn("[RENDER-PHOTO] photo texture upload failed {}x{}", raster.width, raster.height);
        if (entry.texture != 0) {
            const GLuint texture = entry.texture;
            glDeleteTextures(1, &texture);
        }
        m_photoTextures.erase(key);
        return 0;
    }
    entry.width = raster.width;
    entry.height = raster.height;
    entry.lastUsedFrame = m_photoTextureFrame;
    return entry.texture;
}

void PreviewRenderer::beginPhotoTextureFrame()
{
    ++m_photoTextureFrame;
    std::erase_if(m_photoTextures, [this](const auto& kv) {
        if (kv.second.lastUsedFrame + 1 >= m_photoTextureFrame)
            return false;
        const GLuint texture = kv.second.texture;
        if (texture != 0)
            glDeleteTextures(1, &texture);
        return true;
    });
}

void PreviewRenderer::releasePhotoTextures()
{
    for (const auto& [key, entry] : m_photoTextures)
        if (entry.texture != 0) {
            const GLuint texture = entry.texture;
            glDeleteTextures(1, &texture);
        }
    m_photoTextures.clear();
}

} // namespace kx
