// Writing a sidecar: header, tail, anchors and pixels through an atomic temporary-file writer.
#include "core/atlas/AtlasByteOrder.h"
#include "core/atlas/AtomicFileWriter.h"
#include "core/atlas/ThumbnailAtlasBuilder.h"

#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <cstring>
#include <vector>

namespace kx {

bool ThumbnailAtlasBuilder::writeSidecar(const ThumbnailAtlas& atlas, const std::filesystem::path& path)
{
    const std::string utf8 = pathToUtf8(path);
    if (!atlas.isValid()) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::writeSidecar: invalid atlas for '{}'", utf8);
        return false;
    }
    if (atlas.anchorUs() < kAtlasMinAnchorUs || atlas.anchorUs() > kAtlasMaxAnchorUs) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::writeSidecar: anchorUs {} out of bounds [{}, {}] for '{}'",
            atlas.anchorUs(), kAtlasMinAnchorUs, kAtlasMaxAnchorUs, utf8);
        return false;
    }
    std::uint8_t head[kAtlasAnchorsOffset] {};
    std::memcpy(head, "KXAT", 4);
    head[7] = static_cast<std::uint8_t>(kAtlasVersion);
    atlasio::storeU32(head + 8, kAtlasVersion);
    atlasio::storeU32(head + 12, atlas.thumbWidth());
    atlasio::storeU32(head + 16, atlas.thumbHeight());
    atlasio::storeU32(head + 20, atlas.gridCols());
    atlasio::storeU32(head + 24, atlas.gridRows());
    atlasio::storeU32(head + 28, atlas.count());
    atlasio::storeU64(head + 32, 1); // layout
    atlasio::storeU32(head + 48, static_cast<std::uint32_t>(atlas.anchorUs()));
    atlasio::storeU32(head + 52, atlas.flagsV2());

    const std::vector<std::int64_t>& anchors = atlas.anchors();
    std::vector<std::uint8_t> anchorBytes(anchors.size() * 8u);
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        atlasio::storeU64(anchorBytes.data() + i * 8u, static_cast<std::uint64_t>(anchors[i]));
    }

    AtomicFileWriter writer(path);
    if (!writer.open() || !writer.write(head, kAtlasHeaderBytes)
        || !writer.write(head + kAtlasHeaderBytes, kAtlasTailBytes)) {
        return false;
    }
    if (!anchorBytes.empty() && !writer.write(anchorBytes.data(), anchorBytes.size())) {
        return false;
    }
    if (atlas.pixelBytes() > 0 && atlas.pixels()
        && !writer.write(atlas.pixels(), static_cast<std::size_t>(atlas.pixelBytes()))) {
        return false;
    }
    if (!writer.commit()) {
        return false;
    }
    SPDLOG_INFO("ThumbnailAtlasBuilder: wrote sidecar '{}' anchorUs={} flagsV2=0x{:x} bytes={} count={}", utf8,
        atlas.anchorUs(), atlas.flagsV2(),
        kAtlasAnchorsOffset + anchorBytes.size() + static_cast<std::uint64_t>(atlas.pixelBytes()), atlas.count());
    return true;
}

} // namespace kx
