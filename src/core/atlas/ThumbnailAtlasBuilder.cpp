#include "core/atlas/ThumbnailAtlasBuilder.h"

#include "core/atlas/AtlasAnchors.h"
#include "core/atlas/AtlasFrameBound.h"
#include "core/atlas/AtlasSlotDecoding.h"
#include "core/atlas/AtlasSlotPacking.h"
#include "core/media/MediaSourceReader.h"

#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace kx {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t elapsedMs(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const char* modeName(bool sparse)
{
    return sparse ? "sparse" : "dense";
}

} // namespace

ThumbnailAtlasBuilder::BuildResult ThumbnailAtlasBuilder::build(const std::string& assetPath, const std::string& hash,
    const std::atomic<bool>* cancel, const HeroFrameCallback& onHeroFrame, std::int64_t durationHintUs,
    const ProgressiveAtlasCallback& onProgressiveAtlas, const SlotReadyCallback& onSlotReady) const
{
    const Clock::time_point start = Clock::now();
    if (assetPath.empty()) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: empty assetPath (hash={})", hash);
        return {};
    }
    if (thumbWidth <= 0 || thumbHeight <= 0 || anchorUs <= 0) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: invalid options (thumb={}x{} anchorUs={})", thumbWidth, thumbHeight,
            anchorUs);
        return {};
    }

    auto probe = std::make_unique<MediaSourceReader>();
    probe->setForceSoftwareDecode(true);
    // The probe decodes the dense runs itself: frame threads as many as the decoder likes (the
    // threads inherit the builder's low priority). Sparse builds decode their keyframes with
    // more readers of one thread each, or with this reader skipping every non-key frame.
    probe->setVideoDecodeThreadLimit(0);
    const int rc = probe->open(assetPath);
    if (rc != 0 || !probe->isOpen() || !probe->info().hasVideo) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: open failed rc={} for '{}' (hash={})", rc, assetPath, hash);
        return {};
    }
    const MediaSourceReader::Info info = probe->info();
    const std::int64_t durationUs = std::max(info.durationUs, durationHintUs);
    if (!info.hasVideo || durationUs <= 0) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: no video / unknown duration for '{}' (hasVideo={} durationUs={} "
                     "hash={})",
            assetPath, info.hasVideo, durationUs, hash);
        return {};
    }

    // Anchors and the times requested for them.
    bool sparse = mode == Sparse;
    bool fallback = false;
    std::int64_t effectiveAnchorUs = anchorUs;
    std::vector<std::int64_t> anchors;
    std::vector<std::int64_t> requestTimes;
    if (sparse) {
        atlas::GapPolicy policy = atlas::decideGapPolicy(*probe, info, durationUs, assetPath);
        if (policy.useDense) {
            sparse = false;
            fallback = true;
        } else {
            anchors = std::move(policy.anchors);
            requestTimes = std::move(policy.seekTargets);
            effectiveAnchorUs = policy.effectiveAnchorUs;
        }
    }
    if (!sparse) {
        // No more slots than the file has frames (timestamps far apart claim a huge duration).
        const atlas::DenseAnchorBound bound = atlas::denseAnchorBoundForFrames(assetPath, durationUs, anchorUs);
        effectiveAnchorUs = bound.stepUs;
        anchors = atlas::selectDenseAnchors(durationUs, effectiveAnchorUs, assetPath);
        if (bound.maxSlots > 0 && anchors.size() > static_cast<std::size_t>(bound.maxSlots))
            anchors.resize(static_cast<std::size_t>(bound.maxSlots));
        if (anchors.empty()) {
            return {};
        }
        requestTimes = anchors;
    }

    const auto count = static_cast<std::uint32_t>(anchors.size());
    const auto side
        = count == 0 ? 1u : static_cast<std::uint32_t>(std::max(1.0, std::ceil(std::sqrt(static_cast<double>(count)))));

    const std::int64_t first = anchors.empty() ? 0 : anchors.front();
    const std::int64_t last = anchors.empty() ? 0 : anchors.back();
    if (2 * last < durationUs) {
        SPDLOG_WARN("ThumbnailAtlasBuilder: anchor span [{}..{}]us covers only {} percent of durationUs={} for '{}' "
                    "(count={} effectiveAnchorUs={} mode={}) -- strip tail will clamp to the last slot",
            first, last, last * 100 / durationUs, durationUs, assetPath, count, effectiveAnchorUs, modeName(sparse));
    } else {
        SPDLOG_DEBUG("ThumbnailAtlasBuilder: anchor span [{}..{}]us of durationUs={} count={} effectiveAnchorUs={}",
            first, last, durationUs, count, effectiveAnchorUs);
    }
    SPDLOG_INFO("ThumbnailAtlasBuilder: build start path='{}' hash='{}' mode={}{} count={} effectiveAnchorUs={} "
                "thumb={}x{} grid={}x{}",
        assetPath, hash, modeName(sparse), fallback ? "(fallback)" : "", count, effectiveAnchorUs, thumbWidth,
        thumbHeight, side, side);

    const std::uint32_t rotationBits = atlasRotationBits(rotation90Step);
    const std::uint32_t flags = rotationBits | (sparse ? (kAtlasFlagSparse | kAtlasFlagDecodedPts) : 0u);
    const auto tw = static_cast<std::uint32_t>(thumbWidth);
    const auto th = static_cast<std::uint32_t>(thumbHeight);

    atlas::SlotRoutine routine;
    if (onProgressiveAtlas) {
        std::unique_ptr<ThumbnailAtlas> progressive = ThumbnailAtlas::allocateProgressive(
            tw, th, side, side, count, anchors, effectiveAnchorUs, flags, kAtlasOpaqueBlack);
        if (progressive) {
            routine.progressive = std::shared_ptr<ThumbnailAtlas>(std::move(progressive));
            onProgressiveAtlas(routine.progressive);
        } else {
            SPDLOG_WARN(
                "ThumbnailAtlasBuilder::build: allocateProgressive failed for '{}' -- progressive fill disabled "
                "for this build, final atlas unaffected",
                assetPath);
        }
    }

    // The final pixel buffer, opaque black; decoders write cells straight into it.
    std::vector<std::uint8_t> pixels;
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(th) * tw * side * side * 4u;
    try {
        pixels.resize(pixelBytes);
    } catch (const std::bad_alloc&) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: fromInMemory rejected output (thumb={}x{} grid={}x{} count={}) for "
                     "'{}'",
            tw, th, side, side, count, assetPath);
        return {};
    }
    for (std::uint64_t i = 3; i < pixelBytes; i += 4) {
        pixels[i] = 0xff;
    }

    routine.target = atlas::PackTarget { pixels.data(), side, tw, th, rotation90Step };
    routine.path = assetPath;
    routine.cancel = cancel;
    routine.onHeroFrame = onHeroFrame;
    routine.onSlotReady = onSlotReady;
    routine.filled.assign(count, 0);

    const std::vector<atlas::Request> requests = atlas::makeThumbnailRequests(requestTimes, sparse);
    const auto onResponse = [&routine](const atlas::Response& r, std::uint64_t slot) { routine(r, slot); };
    std::vector<atlas::Response> responses;
    std::uint64_t chunk = readerChunk > 0 ? static_cast<std::uint64_t>(readerChunk) : atlas::kDefaultReaderChunk;
    if (sparse && readerChunk <= 0) {
        // Keyframes lie scattered, each request seeks: share them among all the readers wanted
        // rather than leaving a short list to one reader.
        const std::int32_t wanted
            = atlas::plannedReaderCount(parallelReaders, info.width, info.height, requests.size(), 1);
        chunk = std::clamp<std::uint64_t>((requests.size() + wanted - 1) / std::max(wanted, 1), 1, chunk);
    }
    const std::int32_t readers
        = sparse ? atlas::plannedReaderCount(parallelReaders, info.width, info.height, requests.size(), chunk) : 1;
    {
        atlas::ReaderGrant grant(readers);
        if (grant.count() >= 2) {
            probe->close();
            atlas::ParallelDecode plan;
            plan.assetPath = assetPath;
            plan.readers = grant.count();
            plan.chunk = chunk;
            plan.cancel = cancel;
            plan.abort = &routine.abort;
            plan.onResponse = onResponse;
            auto decoded = atlas::decodeInParallel(plan, requests);
            if (!decoded) {
                SPDLOG_ERROR("ThumbnailAtlasBuilder::build: no parallel reader could open '{}'", assetPath);
                return {};
            }
            responses = std::move(*decoded);
        } else {
            responses = probe->readVideoFramesAt(requests, onResponse, cancel, true);
        }
    }
    probe.reset();

    if (routine.abort.load()) {
        return {};
    }
    if (cancel && cancel->load()) {
        SPDLOG_INFO("ThumbnailAtlasBuilder::build: cancel observed for '{}' (hash={}) -- aborting before pack",
            assetPath, hash);
        return {};
    }
    const atlas::PackSummary summary = atlas::packRemainingSlots(responses, routine.filled, routine.target, assetPath);
    if (summary.aborted) {
        return {};
    }
    if (summary.padded > 0) {
        SPDLOG_WARN("ThumbnailAtlasBuilder: padded {} of {} slots with black for '{}' (decode misses) -- atlas is "
                    "degraded but usable",
            summary.padded, count, assetPath);
    }

    bool coarse = false;
    if (sparse) {
        atlas::applyDecodedAnchors(anchors, responses, assetPath);
        coarse = atlas::decodedAnchorsTooCoarse(anchors, durationUs, assetPath);
    }
    const std::uint32_t finalFlags = coarse
        ? ((sparse ? (kAtlasFlagSparse | kAtlasFlagCoarse | kAtlasFlagDecodedPts) : kAtlasFlagCoarse) | rotationBits)
        : flags;

    std::unique_ptr<ThumbnailAtlas> atlas = ThumbnailAtlas::fromInMemory(
        tw, th, side, side, count, std::move(anchors), std::move(pixels), effectiveAnchorUs, finalFlags);
    if (!atlas) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: fromInMemory rejected output (thumb={}x{} grid={}x{} count={}) for "
                     "'{}'",
            tw, th, side, side, count, assetPath);
        return {};
    }
    SPDLOG_INFO("ThumbnailAtlasBuilder: build done path='{}' hash='{}' mode={} count={} ok={} padded={} anchor_us={} "
                "bytes={} wallMs={}",
        assetPath, hash, modeName(sparse), count, summary.ok, summary.padded, effectiveAnchorUs, atlas->pixelBytes(),
        elapsedMs(start));
    if (routine.progressive) {
        routine.progressive->setComplete(true);
    }
    BuildResult result;
    result.atlas = std::move(atlas);
    result.paddedSlots = summary.padded;
    result.mode = sparse ? Sparse : Dense;
    return result;
}

ThumbnailAtlasBuilder::BuildResult ThumbnailAtlasBuilder::buildAndWrite(const std::string& assetPath,
    const std::string& hash, const std::filesystem::path& sidecarPath, const std::atomic<bool>* cancel,
    const HeroFrameCallback& onHeroFrame, std::int64_t durationHintUs,
    const ProgressiveAtlasCallback& onProgressiveAtlas, const SlotReadyCallback& onSlotReady) const
{
    BuildResult result = build(assetPath, hash, cancel, onHeroFrame, durationHintUs, onProgressiveAtlas, onSlotReady);
    if (!result.atlas) {
        return result;
    }
    if (cancel && cancel->load()) {
        SPDLOG_INFO(
            "ThumbnailAtlasBuilder::buildAndWrite: cancel observed for '{}' (hash={}) -- skipping sidecar write",
            assetPath, hash);
        result.atlas.reset();
        result.paddedSlots = 0;
        return result;
    }
    if (!writeSidecar(*result.atlas, sidecarPath)) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::buildAndWrite: sidecar write failed for '{}'", pathToUtf8(sidecarPath));
        result.atlas.reset();
        result.paddedSlots = 0;
        return result;
    }
    return result;
}

} // namespace kx
