#include "core/atlas/ThumbnailAtlas.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kx {

ThumbnailAtlas::ThumbnailAtlas() = default;

ThumbnailAtlas::~ThumbnailAtlas()
{
    reset();
}

void ThumbnailAtlas::adoptPixels(const std::uint8_t* pixels, std::int64_t pixelBytes)
{
    m_pixels = pixels;
    m_pixelBytes = pixelBytes;
    const int width = static_cast<int>(m_thumbWidth * m_gridCols);
    const int height = static_cast<int>(m_thumbHeight * m_gridRows);
    // The const-data constructor makes a view: QImage never writes into or frees these bytes.
    m_image = QImage(pixels, width, height, static_cast<qsizetype>(width) * 4, QImage::Format_ARGB32_Premultiplied);
}

std::unique_ptr<ThumbnailAtlas> ThumbnailAtlas::fromInMemory(std::uint32_t thumbWidth, std::uint32_t thumbHeight,
    std::uint32_t gridCols, std::uint32_t gridRows, std::uint32_t count, std::vector<std::int64_t> anchors,
    std::vector<std::uint8_t> pixels, std::int64_t atlasAnchorUs, std::uint32_t flagsV2)
{
    const std::uint64_t expected = static_cast<std::uint64_t>(thumbWidth) * thumbHeight * gridCols * gridRows * 4u;
    const std::uint64_t cells = static_cast<std::uint64_t>(gridCols) * gridRows;
    // The image library addresses rows with int: keep both sides and a row's bytes in range.
    const std::uint64_t imageWidth = static_cast<std::uint64_t>(thumbWidth) * gridCols;
    const std::uint64_t imageHeight = static_cast<std::uint64_t>(thumbHeight) * gridRows;
    const bool fitsImage = imageWidth * 4u <= 0x7fffffffu && imageHeight <= 0x7fffffffu;
    if (thumbWidth == 0 || thumbHeight == 0 || gridCols == 0 || gridRows == 0 || count > cells
        || anchors.size() != count || pixels.size() != expected || !fitsImage) {
        SPDLOG_ERROR("ThumbnailAtlas::fromInMemory: invalid args (thumb={}x{} grid={}x{} count={} anchors={} pixels={} "
                     "expected={})",
            thumbWidth, thumbHeight, gridCols, gridRows, count, anchors.size(), pixels.size(), expected);
        return {};
    }
    if (atlasAnchorUs < kAtlasMinAnchorUs || atlasAnchorUs > kAtlasMaxAnchorUs) {
        SPDLOG_ERROR("ThumbnailAtlas::fromInMemory: atlasAnchorUs {} out of bounds [{}, {}]", atlasAnchorUs,
            kAtlasMinAnchorUs, kAtlasMaxAnchorUs);
        return {};
    }
    auto atlas = std::make_unique<ThumbnailAtlas>();
    atlas->m_thumbWidth = thumbWidth;
    atlas->m_thumbHeight = thumbHeight;
    atlas->m_gridCols = gridCols;
    atlas->m_gridRows = gridRows;
    atlas->m_count = count;
    atlas->m_flagsV2 = flagsV2;
    atlas->m_anchorUs = atlasAnchorUs;
    atlas->m_layout = 1;
    atlas->m_version = kAtlasVersion;
    atlas->m_anchors = std::move(anchors);
    atlas->m_ownedPixels = std::move(pixels);
    atlas->adoptPixels(atlas->m_ownedPixels.data(), static_cast<std::int64_t>(atlas->m_ownedPixels.size()));
    atlas->m_valid = true;
    return atlas;
}

std::unique_ptr<ThumbnailAtlas> ThumbnailAtlas::allocateProgressive(std::uint32_t thumbWidth, std::uint32_t thumbHeight,
    std::uint32_t gridCols, std::uint32_t gridRows, std::uint32_t count, std::vector<std::int64_t> anchors,
    std::int64_t anchorUs, std::uint32_t flagsV2, std::uint32_t fillArgb)
{
    const std::uint64_t bytes = static_cast<std::uint64_t>(thumbWidth) * thumbHeight * gridCols * gridRows * 4u;
    std::vector<std::uint8_t> pixels;
    if (thumbWidth != 0 && thumbHeight != 0 && gridCols != 0 && gridRows != 0 && bytes <= 0x7fffffffffffull) {
        try {
            pixels.resize(bytes);
        } catch (const std::bad_alloc&) {
            SPDLOG_ERROR("ThumbnailAtlas::allocateProgressive: cannot allocate {} bytes", bytes);
            return {};
        }
        // Words in memory order B, G, R, A: write the ARGB word little-endian.
        std::uint8_t px[4] = { static_cast<std::uint8_t>(fillArgb), static_cast<std::uint8_t>(fillArgb >> 8),
            static_cast<std::uint8_t>(fillArgb >> 16), static_cast<std::uint8_t>(fillArgb >> 24) };
        for (std::uint64_t i = 0; i < bytes; i += 4) {
            std::memcpy(pixels.data() + i, px, 4);
        }
    }
    auto atlas = fromInMemory(
        thumbWidth, thumbHeight, gridCols, gridRows, count, std::move(anchors), std::move(pixels), anchorUs, flagsV2);
    if (!atlas) {
        return {};
    }
    atlas->m_isMutable = true;
    atlas->m_complete = false;
    if (bytes > kBandSplitBytes && gridCols != 0) {
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(thumbHeight) * thumbWidth * gridCols * 4u;
        atlas->m_bandRows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, kBandTargetBytes / rowBytes));
        const std::uint32_t usedRows = (count + gridCols - 1) / gridCols;
        const std::uint32_t bands = (usedRows + atlas->m_bandRows - 1) / atlas->m_bandRows;
        atlas->m_bandRemaining.assign(bands, 0);
        for (std::uint32_t slot = 0; slot < count; ++slot) {
            ++atlas->m_bandRemaining[(slot / gridCols) / atlas->m_bandRows];
        }
        atlas->m_slotSettled.assign(count, 0);
    }
    return atlas;
}

void ThumbnailAtlas::settleSlot_locked(std::uint32_t slot)
{
    if (slot >= m_slotSettled.size() || m_slotSettled[slot] != 0) {
        return;
    }
    m_slotSettled[slot] = 1;
    const std::uint32_t band = (slot / m_gridCols) / m_bandRows;
    if (band < m_bandRemaining.size()) {
        --m_bandRemaining[band];
    }
}

void ThumbnailAtlas::markSlotDirty(std::uint32_t slot, const QImage& image)
{
    if (!m_isMutable) {
        SPDLOG_WARN("ThumbnailAtlas::markSlotDirty: atlas is not mutable (immutable mmap/fromInMemory atlas); ignoring "
                    "slot={}",
            slot);
        return;
    }
    if (slot >= m_count) {
        SPDLOG_WARN("ThumbnailAtlas::markSlotDirty: slot {} out of range (count={})", slot, m_count);
        return;
    }
    if (image.width() != static_cast<int>(m_thumbWidth) || image.height() != static_cast<int>(m_thumbHeight)) {
        SPDLOG_WARN("ThumbnailAtlas::markSlotDirty: slot {} image size {}x{} != expected {}x{}; ignoring", slot,
            image.width(), image.height(), m_thumbWidth, m_thumbHeight);
        return;
    }
    const QImage src = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.isNull()) {
        return;
    }
    const std::size_t atlasStride = static_cast<std::size_t>(m_gridCols) * m_thumbWidth * 4u;
    const std::size_t col = slot % m_gridCols;
    const std::size_t row = slot / m_gridCols;
    const std::size_t rowBytes = std::min<std::size_t>(
        static_cast<std::size_t>(m_thumbWidth) * 4u, static_cast<std::size_t>(src.bytesPerLine()));
    std::uint8_t* cell = m_ownedPixels.data() + row * m_thumbHeight * atlasStride + col * m_thumbWidth * 4u;

    std::lock_guard<std::mutex> lock(m_slotMutex);
    for (std::uint32_t y = 0; y < m_thumbHeight; ++y) {
        std::memcpy(cell + y * atlasStride, src.constScanLine(static_cast<int>(y)), rowBytes);
    }
    if (m_bandRows != 0) {
        settleSlot_locked(slot);
    } else {
        m_dirtySlots.insert(slot);
    }
}

void ThumbnailAtlas::markSlotSkipped(std::uint32_t slot)
{
    if (!m_isMutable || slot >= m_count) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_slotMutex);
    if (m_bandRows != 0) {
        settleSlot_locked(slot);
    }
}

std::uint32_t ThumbnailAtlas::bandCount() const
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    return static_cast<std::uint32_t>(m_bandRemaining.size());
}

bool ThumbnailAtlas::isBandReady(std::uint32_t band) const
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    return band < m_bandRemaining.size() && m_bandRemaining[band] == 0;
}

std::uint32_t ThumbnailAtlas::bandRowCount(std::uint32_t band) const
{
    if (m_bandRows == 0 || m_gridCols == 0) {
        return 0;
    }
    const std::int64_t usedRows = (static_cast<std::int64_t>(m_count) + m_gridCols - 1) / m_gridCols;
    const std::int64_t left = usedRows - static_cast<std::int64_t>(band) * m_bandRows;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, m_bandRows));
}

std::size_t ThumbnailAtlas::dirtySlotCount() const
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    return m_dirtySlots.size();
}

void ThumbnailAtlas::reset()
{
    // Textures first, then the image, then the mapped file: no upload may read released memory.
    releaseTextures();
    m_image = QImage();
    m_pixels = nullptr;
    m_pixelBytes = 0;
    m_ownedPixels.clear();
    m_ownedPixels.shrink_to_fit();
    m_anchors.clear();
    m_mapping.reset();
    m_valid = false;
    m_version = kAtlasVersion;
    m_flagsV2 = 0;
    m_anchorUs = kAtlasDefaultAnchorUs;
    m_isMutable = false;
    m_complete = false;
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        m_dirtySlots.clear();
        m_bandRemaining.clear();
        m_slotSettled.clear();
    }
    m_bandRows = 0;
    m_bandsUploaded = 0;
}

} // namespace kx
