// Reusing sidecars from an earlier run: a sidecar is accepted only while it can still serve the
// current source (rotation, coverage of the duration, keyframe anchor gaps).
#include "core/atlas/AtlasGaps.h"
#include "core/atlas/AtlasRegistryCore.h"

#include <spdlog/spdlog.h>

namespace kx {

bool ThumbnailAtlasRegistry::isStaleSidecar(const ThumbnailAtlas& atlas, std::int64_t durationUs, const QString& hash)
{
    const std::string h = hash.toStdString();
    const std::uint32_t flags = atlas.flagsV2();
    const bool sparse = (flags & kAtlasFlagSparse) != 0;
    const bool coarse = (flags & kAtlasFlagCoarse) != 0;
    const bool decodedPts = (flags & kAtlasFlagDecodedPts) != 0;
    if (sparse && !decodedPts) {
        SPDLOG_WARN(
            "ThumbnailAtlasRegistry: tryLoadFromDisk: sparse sidecar for hash={} predates decoded-PTS anchors -- "
            "rejecting, will rebuild",
            h);
        return true;
    }
    const std::int64_t anchorUs = atlas.anchorUs();
    if (durationUs <= 0 || anchorUs <= 0) {
        return false;
    }
    const std::int64_t count = atlas.count();
    if (!sparse) {
        if ((count + 1) * anchorUs >= durationUs) {
            return false;
        }
        SPDLOG_WARN("ThumbnailAtlasRegistry: tryLoadFromDisk: sidecar coverage {}us (count={} anchorUs={}) < source "
                    "duration {}us for hash={} -- rejecting as stale, will rebuild",
            count * anchorUs, count, anchorUs, durationUs, h);
        return true;
    }
    if (coarse || atlasAnchorGapsWithinLimit(atlas.anchors(), durationUs)) {
        return false;
    }
    SPDLOG_WARN("ThumbnailAtlasRegistry: tryLoadFromDisk: sparse sidecar for hash={} has anchor gaps above {}us "
                "(anchors={} durationUs={}) -- rejecting, will rebuild",
        h, atlasGapLimitUs(durationUs), atlas.anchors().size(), durationUs);
    return true;
}

bool ThumbnailAtlasRegistry::tryLoadFromDisk(
    const QString& hash, const std::filesystem::path& atlasDir, std::int64_t durationUs, std::int32_t rotation90Step)
{
    if (hash.isEmpty()) {
        return false;
    }
    const std::string h = hash.toStdString();
    const std::filesystem::path sidecar = sidecarPathFor(atlasDir, hash);
    std::error_code ec;
    if (!std::filesystem::exists(sidecar, ec)) {
        SPDLOG_INFO("ThumbnailAtlasRegistry: tryLoadFromDisk: sidecar missing hash={}", h);
        return false;
    }
    std::unique_ptr<ThumbnailAtlas> loaded = ThumbnailAtlas::loadFromFile(sidecar);
    if (!loaded || !loaded->isValid()) {
        SPDLOG_WARN("ThumbnailAtlasRegistry: tryLoadFromDisk: load failed for hash={} (sidecar removed if header was "
                    "malformed)",
            h);
        return false;
    }
    if (isStaleSidecar(*loaded, durationUs, hash)) {
        return false;
    }
    const int expected = normaliseRotationStep(rotation90Step);
    if (loaded->rotationStep() != expected) {
        SPDLOG_WARN("ThumbnailAtlasRegistry: tryLoadFromDisk: sidecar rotation step {} != expected {} for hash={} -- "
                    "rejecting as stale, will rebuild",
            loaded->rotationStep(), expected, h);
        return false;
    }
    QImage hero;
    if (loaded->count() >= 1 && loaded->thumbWidth() != 0 && loaded->thumbHeight() != 0 && !loaded->image().isNull()) {
        hero = loaded->image().copy(
            0, 0, static_cast<int>(loaded->thumbWidth()), static_cast<int>(loaded->thumbHeight()));
    }
    const bool heroCut = !hero.isNull();
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        const State previous = m_core->states.value(hash, Missing);
        m_core->atlases.insert(hash, std::shared_ptr<ThumbnailAtlas>(std::move(loaded)));
        m_core->states.insert(hash, Ready);
        if (heroCut && !m_core->heroes.contains(hash)) {
            m_core->heroes.insert(hash, hero);
        }
        SPDLOG_INFO("ThumbnailAtlasRegistry: tryLoadFromDisk: found sidecar hash={} -> Ready (was {}) heroSeeded={}", h,
            stateName(previous), heroCut);
    }
    m_core->emitSignal([&](ThumbnailAtlasRegistry* r) {
        emit r->atlasStateChanged(hash, Ready);
        emit r->atlasReady(hash);
        if (heroCut) {
            emit r->firstFrameReady(hash, hero);
        }
    });
    return true;
}

} // namespace kx
