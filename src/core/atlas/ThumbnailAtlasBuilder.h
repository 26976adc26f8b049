#pragma once
// Turns one video source into a thumbnail atlas: picks the slot times (dense: every anchorUs;
// sparse: one per keyframe when the keyframe index is usable and trustworthy), decodes and packs
// one frame per slot, and returns the finished atlas; buildAndWrite also stores it as a sidecar.
//
// Early news reaches the caller through callbacks: the first decoded cell (hero frame), a
// progressive atlas filled while decoding goes on, and each finished slot. The hero and slot
// callbacks run on decoding threads, possibly several at once; the progressive one runs once on the
// building thread before decoding starts. One builder object serves one build at a time.
#include "core/atlas/ThumbnailAtlas.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kx {

class ThumbnailAtlasBuilder {
public:
    enum Mode : std::int32_t {
        Dense = 0,
        Sparse = 1,
    };

    struct BuildResult {
        std::unique_ptr<ThumbnailAtlas> atlas; // empty on any failure
        std::int32_t paddedSlots = 0; // slots painted black because their frame could not be decoded
        std::int32_t mode = Dense; // the mode actually used; Dense whenever there is no atlas
    };

    using HeroFrameCallback = std::function<void(const QImage&)>;
    using ProgressiveAtlasCallback = std::function<void(std::shared_ptr<ThumbnailAtlas>)>;
    using SlotReadyCallback = std::function<void(std::uint32_t, const QImage&)>;

    std::int32_t thumbWidth = 80;
    std::int32_t thumbHeight = 80;
    std::int64_t anchorUs = 1000000; // dense slot spacing
    std::int32_t mode = Sparse;
    std::int32_t rotation90Step = 0; // clockwise quarter turns applied to every cell
    std::int32_t parallelReaders = 0; // sparse decoding readers; 0 or less: automatic
    std::int32_t readerChunk = 0; // requests per reader chunk; 0 or less: 68

    BuildResult build(const std::string& assetPath, const std::string& hash, const std::atomic<bool>* cancel,
        const HeroFrameCallback& onHeroFrame, std::int64_t durationHintUs,
        const ProgressiveAtlasCallback& onProgressiveAtlas, const SlotReadyCallback& onSlotReady) const;

    // build, then writeSidecar; the result carries no atlas when the sidecar was not written.
    BuildResult buildAndWrite(const std::string& assetPath, const std::string& hash,
        const std::filesystem::path& sidecarPath, const std::atomic<bool>* cancel, const HeroFrameCallback& onHeroFrame,
        std::int64_t durationHintUs, const ProgressiveAtlasCallback& onProgressiveAtlas,
        const SlotReadyCallback& onSlotReady) const;

    // Writes the atlas as a sidecar file through "<path>.tmp" and a rename; true when it is in place.
    static bool writeSidecar(const ThumbnailAtlas& atlas, const std::filesystem::path& path);
};

} // namespace kx
