// GPU textures of an atlas: one per window for the whole image, or one per band of grid rows for
// big progressive atlases. Every texture is deleted on the render thread of the window it was made
// for (or at once when that window is gone), never on the thread that drops the atlas.
#include "core/atlas/ThumbnailAtlas.h"

#include <QPointer>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGTexture>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kx {

namespace {

struct TextureEntry {
    QSGTexture* texture = nullptr; // owned
    QPointer<QQuickWindow> window;
};

// Deletes one texture when its window's render thread runs it after rendering.
class TextureDeleteRunnable : public QRunnable {
public:
    explicit TextureDeleteRunnable(QSGTexture* texture)
        : m_texture(texture)
    {
    }
    ~TextureDeleteRunnable() override
    {
        // A window torn down before it rendered again drops its pending jobs without running them.
        delete m_texture;
    }
    void run() override
    {
        delete m_texture;
        m_texture = nullptr;
    }

private:
    QSGTexture* m_texture;
};

std::uintptr_t windowId(const QQuickWindow* window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

} // namespace

struct ThumbnailAtlas::TextureCache {
    std::mutex mutex;
    std::unordered_map<QQuickWindow*, TextureEntry> perWindow;
    std::vector<TextureEntry> retired;
    std::unordered_map<QQuickWindow*, std::vector<TextureEntry>> bands;
};

void ThumbnailAtlas::TextureCacheDeleter::operator()(TextureCache* cache) const
{
    delete cache;
}

ThumbnailAtlas::TextureCache& ThumbnailAtlas::textureCache()
{
    std::lock_guard<std::mutex> lock(m_textureCacheCreateMutex);
    if (!m_textures) {
        m_textures.reset(new TextureCache);
    }
    return *m_textures;
}

void ThumbnailAtlas::releaseTextures()
{
    std::unique_ptr<TextureCache, TextureCacheDeleter> cache;
    {
        std::lock_guard<std::mutex> lock(m_textureCacheCreateMutex);
        cache = std::move(m_textures);
    }
    if (!cache) {
        return;
    }
    std::vector<TextureEntry> gathered;
    {
        std::lock_guard<std::mutex> lock(cache->mutex);
        gathered = std::move(cache->retired);
        for (auto& [window, entry] : cache->perWindow) {
            gathered.push_back(entry);
        }
        for (auto& [window, list] : cache->bands) {
            gathered.insert(gathered.end(), list.begin(), list.end());
        }
        cache->retired.clear();
        cache->perWindow.clear();
        cache->bands.clear();
    }
    for (TextureEntry& entry : gathered) {
        if (!entry.texture) {
            continue;
        }
        if (!entry.window) {
            delete entry.texture;
        } else {
            entry.window->scheduleRenderJob(
                new TextureDeleteRunnable(entry.texture), QQuickWindow::AfterRenderingStage);
        }
    }
}

QSGTexture* ThumbnailAtlas::textureFor(QQuickWindow* window)
{
    if (!window) {
        SPDLOG_WARN("ThumbnailAtlas::textureFor: null window");
        return nullptr;
    }
    if (!m_valid || m_image.isNull()) {
        SPDLOG_WARN(
            "ThumbnailAtlas::textureFor: atlas not valid (m_valid={}, image.isNull={})", m_valid, m_image.isNull());
        return nullptr;
    }
    if (m_image.width() > kMaxTextureSide || m_image.height() > kMaxTextureSide) {
        SPDLOG_ERROR(
            "ThumbnailAtlas::textureFor: atlas image size {}x{} exceeds max texture dimension {}; falling back "
            "to solid-color render",
            m_image.width(), m_image.height(), kMaxTextureSide);
        return nullptr;
    }
    TextureCache& cache = textureCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto it = cache.perWindow.find(window); it != cache.perWindow.end() && it->second.texture) {
        return it->second.texture;
    }
    QSGTexture* texture = window->createTextureFromImage(m_image);
    if (!texture) {
        SPDLOG_ERROR("ThumbnailAtlas::textureFor: createTextureFromImage returned null for {}x{} image (window=0x{:x})",
            m_image.width(), m_image.height(), windowId(window));
        return nullptr;
    }
    cache.perWindow[window] = TextureEntry { texture, QPointer<QQuickWindow>(window) };
    SPDLOG_DEBUG("ThumbnailAtlas::textureFor: uploaded {}x{} BGRA atlas to GPU (window=0x{:x}, cache size now {})",
        m_image.width(), m_image.height(), windowId(window), cache.perWindow.size());
    return texture;
}

QSGTexture* ThumbnailAtlas::textureForProgressive(QQuickWindow* window)
{
    if (!window) {
        SPDLOG_WARN("ThumbnailAtlas::textureForProgressive: null window");
        return nullptr;
    }
    if (!m_isMutable) {
        SPDLOG_WARN("ThumbnailAtlas::textureForProgressive: atlas is not mutable; callers must use textureFor() "
                    "instead");
        return nullptr;
    }
    if (!m_valid || m_image.isNull()) {
        SPDLOG_WARN("ThumbnailAtlas::textureForProgressive: atlas not valid");
        return nullptr;
    }
    std::size_t dirty = 0;
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        dirty = m_dirtySlots.size();
    }
    TextureCache& cache = textureCache();
    std::lock_guard<std::mutex> cacheLock(cache.mutex);
    QSGTexture* current = nullptr;
    if (auto it = cache.perWindow.find(window); it != cache.perWindow.end()) {
        current = it->second.texture;
    }
    // Upload the whole image at most about `per` times over a build: fewer times for bigger images.
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(m_image.sizeInBytes());
    const std::uint64_t per
        = std::clamp<std::uint64_t>(kUploadBudgetBytes / std::max<std::uint64_t>(imageBytes, 1), 2, 64);
    const std::uint64_t threshold = std::max<std::uint64_t>(1, (m_count + per - 1) / per);
    if (dirty < threshold) {
        return current;
    }
    QImage snapshot;
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        m_dirtySlots.clear();
        snapshot = m_image.copy();
    }
    QSGTexture* texture = window->createTextureFromImage(snapshot);
    if (!texture) {
        SPDLOG_ERROR("ThumbnailAtlas::textureForProgressive: createTextureFromImage returned null for {}x{} image "
                     "(window=0x{:x})",
            snapshot.width(), snapshot.height(), windowId(window));
        return current;
    }
    if (auto it = cache.perWindow.find(window); it != cache.perWindow.end()) {
        // A frame being drawn may still sample the old texture: keep it until the atlas goes.
        cache.retired.push_back(it->second);
    }
    cache.perWindow[window] = TextureEntry { texture, QPointer<QQuickWindow>(window) };
    SPDLOG_DEBUG("ThumbnailAtlas::textureForProgressive: (re-)uploaded {}x{} BGRA atlas to GPU (window=0x{:x})",
        snapshot.width(), snapshot.height(), windowId(window));
    return texture;
}

int ThumbnailAtlas::uploadReadyBands(QQuickWindow* window, int maxBands)
{
    if (!window || !m_isMutable || m_bandRows == 0 || !m_valid || m_image.isNull()) {
        return 0;
    }
    TextureCache& cache = textureCache();
    std::lock_guard<std::mutex> cacheLock(cache.mutex);
    std::vector<TextureEntry>& list = cache.bands[window];
    std::size_t bands = 0;
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        bands = m_bandRemaining.size();
    }
    if (list.size() < bands) {
        list.resize(bands);
    }
    int uploaded = 0;
    for (std::size_t b = 0; b < list.size() && uploaded < maxBands; ++b) {
        if (list[b].texture) {
            continue;
        }
        QImage region;
        {
            std::lock_guard<std::mutex> lock(m_slotMutex);
            if (b >= m_bandRemaining.size() || m_bandRemaining[b] != 0) {
                continue;
            }
            const int y = static_cast<int>(b * m_bandRows * m_thumbHeight);
            const int height = static_cast<int>(bandRowCount(static_cast<std::uint32_t>(b)) * m_thumbHeight);
            region = m_image.copy(0, y, static_cast<int>(m_gridCols * m_thumbWidth), height);
        }
        QSGTexture* texture = window->createTextureFromImage(region);
        if (!texture) {
            SPDLOG_ERROR("ThumbnailAtlas::uploadReadyBands: createTextureFromImage returned null for band {}", b);
            continue;
        }
        list[b] = TextureEntry { texture, QPointer<QQuickWindow>(window) };
        ++uploaded;
    }
    if (uploaded > 0) {
        m_bandsUploaded += uploaded;
    }
    return uploaded;
}

QSGTexture* ThumbnailAtlas::bandTexture(QQuickWindow* window, int band) const
{
    std::lock_guard<std::mutex> createLock(m_textureCacheCreateMutex);
    if (!m_textures || band < 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_textures->mutex);
    const auto it = m_textures->bands.find(window);
    if (it == m_textures->bands.end() || static_cast<std::size_t>(band) >= it->second.size()) {
        return nullptr;
    }
    return it->second[static_cast<std::size_t>(band)].texture;
}

} // namespace kx
