// Reading a sidecar: the file is memory-mapped read-only and checked field by field; the pixel
// block becomes the atlas image in place, only the anchors are copied. A file that fails a check
// is deleted so that the registry builds it again; a file that merely cannot be opened is kept.
#include "core/atlas/AtlasByteOrder.h"
#include "core/atlas/ThumbnailAtlas.h"

#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

using atlasio::loadU32;
using atlasio::loadU64;

struct SidecarHeader {
    std::uint8_t bytes[kAtlasHeaderBytes] {};
    std::uint32_t version() const { return loadU32(bytes + 8); }
    std::uint32_t thumbWidth() const { return loadU32(bytes + 12); }
    std::uint32_t thumbHeight() const { return loadU32(bytes + 16); }
    std::uint32_t gridCols() const { return loadU32(bytes + 20); }
    std::uint32_t gridRows() const { return loadU32(bytes + 24); }
    std::uint32_t count() const { return loadU32(bytes + 28); }
    std::uint64_t layout() const { return loadU64(bytes + 32); }
};

bool validateMagicAndVersion(const SidecarHeader& h, const std::string& path)
{
    static const std::uint8_t kMagic[7] = { 'K', 'X', 'A', 'T', 0, 0, 0 };
    if (std::memcmp(h.bytes, kMagic, sizeof kMagic) != 0) {
        SPDLOG_ERROR("ThumbnailAtlas: bad magic in sidecar '{}'", path);
        return false;
    }
    if (h.version() != h.bytes[7]) {
        SPDLOG_ERROR("ThumbnailAtlas: header version {} disagrees with magic version byte {} in sidecar '{}'",
            h.version(), h.bytes[7], path);
        return false;
    }
    if (h.version() != kAtlasVersion) {
        SPDLOG_ERROR(
            "ThumbnailAtlas: unsupported version {} in sidecar '{}' (expected {})", h.version(), path, kAtlasVersion);
        return false;
    }
    return true;
}

bool validateHeaderDims(const SidecarHeader& h, const std::string& path)
{
    if (h.thumbWidth() == 0 || h.thumbHeight() == 0 || h.gridCols() == 0 || h.gridRows() == 0) {
        SPDLOG_ERROR("ThumbnailAtlas: zero-dim header in '{}' (thumb={}x{} grid={}x{})", path, h.thumbWidth(),
            h.thumbHeight(), h.gridCols(), h.gridRows());
        return false;
    }
    // The cell count is compared in 64 bits: a 32-bit product could wrap and let any count through.
    if (static_cast<std::uint64_t>(h.count()) > static_cast<std::uint64_t>(h.gridCols()) * h.gridRows()) {
        SPDLOG_ERROR(
            "ThumbnailAtlas: count {} exceeds grid {}*{} in '{}'", h.count(), h.gridCols(), h.gridRows(), path);
        return false;
    }
    // The image library addresses rows and row bytes with int, and the pixel block must be
    // representable: refuse any header whose image could not be described before mapping it.
    const std::uint64_t width = static_cast<std::uint64_t>(h.thumbWidth()) * h.gridCols();
    const std::uint64_t height = static_cast<std::uint64_t>(h.thumbHeight()) * h.gridRows();
    std::uint64_t bytes = 0;
    if (width * 4u > 0x7fffffffu || height > 0x7fffffffu || __builtin_mul_overflow(width * 4u, height, &bytes)
        || bytes > (std::uint64_t(1) << 62)) {
        SPDLOG_ERROR("ThumbnailAtlas: image dimensions out of range in '{}' (thumb={}x{} grid={}x{})", path,
            h.thumbWidth(), h.thumbHeight(), h.gridCols(), h.gridRows());
        return false;
    }
    return true;
}

bool readAndValidateTail(const std::uint8_t* file, std::uint64_t fileSize, const std::string& path,
    std::int64_t& anchorUs, std::uint32_t& flagsV2)
{
    if (fileSize < kAtlasAnchorsOffset) {
        SPDLOG_ERROR("ThumbnailAtlas: failed to read tail from '{}'", path);
        return false;
    }
    const std::uint32_t anchor = loadU32(file + kAtlasHeaderBytes);
    const std::uint32_t flags = loadU32(file + kAtlasHeaderBytes + 4);
    if (anchor < kAtlasMinAnchorUs || anchor > kAtlasMaxAnchorUs) {
        SPDLOG_ERROR("ThumbnailAtlas: anchorUs {} out of bounds [{}, {}] in sidecar '{}'", anchor, kAtlasMinAnchorUs,
            kAtlasMaxAnchorUs, path);
        return false;
    }
    anchorUs = anchor;
    flagsV2 = flags;
    return true;
}

void removeBrokenSidecar(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!ec) {
        SPDLOG_INFO("ThumbnailAtlas: removed broken sidecar '{}'", pathToUtf8(path));
    } else {
        SPDLOG_WARN("ThumbnailAtlas: failed to remove broken sidecar '{}': {}", pathToUtf8(path), ec.message());
    }
}

} // namespace

MappedSidecar::~MappedSidecar()
{
    if (view) {
        ::munmap(view, static_cast<std::size_t>(fileSize));
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

std::unique_ptr<ThumbnailAtlas> ThumbnailAtlas::loadFromFile(const std::filesystem::path& path)
{
    const std::string utf8 = pathToUtf8(path);
    auto mapped = std::make_unique<MappedSidecar>();
    mapped->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mapped->fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            SPDLOG_DEBUG("ThumbnailAtlas: sidecar not present '{}'", utf8);
        } else {
            SPDLOG_ERROR("ThumbnailAtlas: CreateFileW failed for '{}' err={}", utf8, err);
        }
        return {};
    }
    struct stat st { };
    if (::fstat(mapped->fd, &st) != 0 || st.st_size <= 0 || !S_ISREG(st.st_mode)) {
        SPDLOG_ERROR("ThumbnailAtlas: GetFileSizeEx failed for '{}'", utf8);
        return {};
    }
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (fileSize < kAtlasHeaderBytes) {
        SPDLOG_ERROR("ThumbnailAtlas: sidecar truncated '{}' size={} (< {} header)", utf8, fileSize, kAtlasHeaderBytes);
        mapped.reset();
        removeBrokenSidecar(path);
        return {};
    }
    void* view = ::mmap(nullptr, static_cast<std::size_t>(fileSize), PROT_READ, MAP_SHARED, mapped->fd, 0);
    if (view == MAP_FAILED) {
        SPDLOG_ERROR("ThumbnailAtlas: MapViewOfFile failed for '{}' err={}", utf8, errno);
        return {};
    }
    mapped->view = view;
    mapped->fileSize = static_cast<std::int64_t>(fileSize);
    const auto* file = static_cast<const std::uint8_t*>(view);

    SidecarHeader header;
    std::memcpy(header.bytes, file, kAtlasHeaderBytes);
    std::int64_t anchorUs = kAtlasDefaultAnchorUs;
    std::uint32_t flagsV2 = 0;
    bool ok = validateMagicAndVersion(header, utf8) && validateHeaderDims(header, utf8)
        && readAndValidateTail(file, fileSize, utf8, anchorUs, flagsV2);
    std::uint64_t pixelBytes = 0;
    std::uint64_t pixelOffset = 0;
    if (ok) {
        // Dimensions were range-checked above, so none of these products can overflow.
        pixelOffset = kAtlasAnchorsOffset + 8u * static_cast<std::uint64_t>(header.count());
        pixelBytes = static_cast<std::uint64_t>(header.thumbWidth()) * header.thumbHeight() * header.gridCols()
            * header.gridRows() * 4u;
        const std::uint64_t expected = pixelOffset + pixelBytes;
        if (fileSize < expected) {
            SPDLOG_ERROR("ThumbnailAtlas: sidecar truncated '{}' size={} expected>={}", utf8, fileSize, expected);
            ok = false;
        }
    }
    if (!ok) {
        mapped.reset();
        removeBrokenSidecar(path);
        return {};
    }

    auto atlas = std::make_unique<ThumbnailAtlas>();
    atlas->m_anchors.resize(header.count());
    for (std::uint32_t i = 0; i < header.count(); ++i) {
        atlas->m_anchors[i] = static_cast<std::int64_t>(loadU64(file + kAtlasAnchorsOffset + 8u * i));
    }
    atlas->m_thumbWidth = header.thumbWidth();
    atlas->m_thumbHeight = header.thumbHeight();
    atlas->m_gridCols = header.gridCols();
    atlas->m_gridRows = header.gridRows();
    atlas->m_count = header.count();
    atlas->m_layout = static_cast<std::uint32_t>(header.layout());
    atlas->m_version = header.version();
    atlas->m_flagsV2 = flagsV2;
    atlas->m_anchorUs = anchorUs;
    atlas->adoptPixels(file + pixelOffset, static_cast<std::int64_t>(pixelBytes));
    atlas->m_valid = true;
    atlas->m_mapping = std::move(mapped);
    SPDLOG_DEBUG("ThumbnailAtlas: loaded '{}' v{} thumb={}x{} grid={}x{} count={} anchorUs={} bytes={}", utf8,
        atlas->m_version, atlas->m_thumbWidth, atlas->m_thumbHeight, atlas->m_gridCols, atlas->m_gridRows,
        atlas->m_count, atlas->m_anchorUs, fileSize);
    return atlas;
}

} // namespace kx
