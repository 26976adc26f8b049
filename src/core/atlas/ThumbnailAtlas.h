#pragma once
// The filmstrip of one video source: `count` equal cells packed row by row into one premultiplied
// ARGB32 image, with the media time (anchor) each cell shows.
//
// Three kinds, fixed at creation:
//   mapped       loadFromFile: the image is a read-only view of a memory-mapped sidecar file;
//   in memory    fromInMemory: the atlas owns its pixel buffer; never changes;
//   progressive  allocateProgressive: owned buffer filled slot by slot while a build decodes.
// The atlas also uploads itself as Qt Quick textures, one per window (or one per band of rows for
// big progressive atlases), and deletes every texture it made on the render thread of its window.
#include "core/atlas/AtlasFormat.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class QQuickWindow;
class QSGTexture;

namespace kx {

// The open, mapped sidecar of a mapped atlas. Destroying it unmaps the view and closes the file.
struct MappedSidecar {
    int fd = -1;
    void* view = nullptr;
    std::int64_t fileSize = 0;

    MappedSidecar() = default;
    ~MappedSidecar();
    MappedSidecar(const MappedSidecar&) = delete;
    MappedSidecar& operator=(const MappedSidecar&) = delete;
};

class ThumbnailAtlas {
public:
    // Largest side of an uploadable image, whole-image upload budget, and the band split threshold.
    static constexpr int kMaxTextureSide = 16384;
    static constexpr std::uint64_t kUploadBudgetBytes = 268435456; // 256 MiB
    static constexpr std::uint64_t kBandSplitBytes = 16777216; // above 16 MiB: bands
    static constexpr std::uint64_t kBandTargetBytes = 8388608; // about 8 MiB per band

    ThumbnailAtlas();
    ~ThumbnailAtlas();
    ThumbnailAtlas(const ThumbnailAtlas&) = delete;
    ThumbnailAtlas& operator=(const ThumbnailAtlas&) = delete;

    // Takes over the anchors and the pixel buffer (exactly thumbWidth x thumbHeight x gridCols x
    // gridRows x 4 bytes). Empty owner, with an error logged, on refused arguments.
    static std::unique_ptr<ThumbnailAtlas> fromInMemory(std::uint32_t thumbWidth, std::uint32_t thumbHeight,
        std::uint32_t gridCols, std::uint32_t gridRows, std::uint32_t count, std::vector<std::int64_t> anchors,
        std::vector<std::uint8_t> pixels, std::int64_t atlasAnchorUs, std::uint32_t flagsV2);

    // A mutable atlas whose every pixel is `fillArgb` (ARGB32 word), filled later by markSlotDirty.
    static std::unique_ptr<ThumbnailAtlas> allocateProgressive(std::uint32_t thumbWidth, std::uint32_t thumbHeight,
        std::uint32_t gridCols, std::uint32_t gridRows, std::uint32_t count, std::vector<std::int64_t> anchors,
        std::int64_t anchorUs, std::uint32_t flagsV2, std::uint32_t fillArgb);

    // Maps a sidecar file read-only and validates it; a malformed file is deleted. Empty on failure.
    static std::unique_ptr<ThumbnailAtlas> loadFromFile(const std::filesystem::path& path);

    // Progressive atlases, from any decode thread: copy an image of exactly the cell size into a
    // slot; record that a slot's decode was given up (so its band can still complete).
    void markSlotDirty(std::uint32_t slot, const QImage& image);
    void markSlotSkipped(std::uint32_t slot);

    // Render thread of `window`. The texture of an immutable atlas (cached per window).
    QSGTexture* textureFor(QQuickWindow* window);
    // The texture of a progressive atlas without bands, re-uploaded once enough slots changed.
    QSGTexture* textureForProgressive(QQuickWindow* window);
    // Uploads up to maxBands bands that became ready for `window`; returns how many.
    int uploadReadyBands(QQuickWindow* window, int maxBands);
    QSGTexture* bandTexture(QQuickWindow* window, int band) const;
    // Grid rows that band b holds, and the number of bands (0 without bands).
    std::uint32_t bandRowCount(std::uint32_t band) const;
    std::uint32_t bandCount() const;
    bool isBandReady(std::uint32_t band) const;

    // Releases textures, image, pixels and the mapped file, in that order; the atlas is invalid after.
    void reset();

    bool isValid() const { return m_valid; }
    std::uint32_t thumbWidth() const { return m_thumbWidth; }
    std::uint32_t thumbHeight() const { return m_thumbHeight; }
    std::uint32_t gridCols() const { return m_gridCols; }
    std::uint32_t gridRows() const { return m_gridRows; }
    std::uint32_t count() const { return m_count; }
    std::uint32_t layout() const { return m_layout; }
    std::uint32_t version() const { return m_version; }
    std::uint32_t flagsV2() const { return m_flagsV2; }
    std::int64_t anchorUs() const { return m_anchorUs; }
    const std::vector<std::int64_t>& anchors() const { return m_anchors; }
    const std::uint8_t* pixels() const { return m_pixels; }
    std::int64_t pixelBytes() const { return m_pixelBytes; }
    // A view of the pixels (no copy). For a progressive atlas, copy cells under no assumption of
    // stability: decode threads write into the same buffer; use the texture operations instead.
    const QImage& image() const { return m_image; }
    bool isMapped() const { return m_mapping != nullptr; }
    bool isMutable() const { return m_isMutable; }
    bool isComplete() const { return m_complete.load(); }
    void setComplete(bool complete) { m_complete.store(complete); }
    std::uint32_t bandRows() const { return m_bandRows; }
    std::int64_t bandsUploaded() const { return m_bandsUploaded.load(); }
    // Quarter turns every cell was rotated by (flag bits 1 and 2).
    int rotationStep() const { return atlasRotationStepOf(m_flagsV2); }
    // Slots written since the last whole-image upload (progressive atlases without bands).
    std::size_t dirtySlotCount() const;

    struct TextureCache;
    struct TextureCacheDeleter {
        void operator()(TextureCache* cache) const;
    };

private:
    void adoptPixels(const std::uint8_t* pixels, std::int64_t pixelBytes);
    void settleSlot_locked(std::uint32_t slot);
    TextureCache& textureCache();
    void releaseTextures();

    bool m_valid = false;
    std::uint32_t m_thumbWidth = 0;
    std::uint32_t m_thumbHeight = 0;
    std::uint32_t m_gridCols = 0;
    std::uint32_t m_gridRows = 0;
    std::uint32_t m_count = 0;
    std::uint32_t m_layout = 1;
    std::uint32_t m_version = kAtlasVersion;
    std::uint32_t m_flagsV2 = 0;
    std::int64_t m_anchorUs = kAtlasDefaultAnchorUs;
    std::vector<std::int64_t> m_anchors;
    std::vector<std::uint8_t> m_ownedPixels;
    const std::uint8_t* m_pixels = nullptr;
    std::int64_t m_pixelBytes = 0;
    QImage m_image;
    std::unique_ptr<MappedSidecar> m_mapping;
    std::unique_ptr<TextureCache, TextureCacheDeleter> m_textures;
    mutable std::mutex m_textureCacheCreateMutex; // guards creating and destroying m_textures
    bool m_isMutable = false;
    std::atomic<bool> m_complete { false };

    mutable std::mutex m_slotMutex;
    std::unordered_set<std::uint32_t> m_dirtySlots;
    std::uint32_t m_bandRows = 0;
    std::vector<std::int32_t> m_bandRemaining;
    std::vector<std::uint8_t> m_slotSettled;
    std::atomic<std::int64_t> m_bandsUploaded { 0 };
};

} // namespace kx
