#pragma once

#include "core/preview/PreviewTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kx {

class IMediaSourceCache;

// Supplies the preview with decoded video frames, one stream of frames per numbered slot (slot 0
// the main track, 1 and up overlay layers). The renderer posts one request per visible layer with
// `requestFrames` and takes frames out of the slots' rings with `peekRingFrameFor`; neither ever
// waits for decoding. Slot 0 has its own worker thread; overlay slots share a pool of 1 to 6
// workers fed through a priority queue, and may decode on a secondary GPU's cache.
//
// Every public operation may be called from any thread.
class PreviewFrameProvider {
public:
    // Milliseconds of a steady clock; the default reads std::chrono::steady_clock.
    using ClockMs = std::function<std::int64_t()>;
    using Callback = std::function<void()>;

    // Counters and sizes for the owner's diagnostics.
    struct Diagnostics {
        std::int64_t decodes = 0;
        std::int64_t passesCompleted = 0;
        std::int64_t ringCacheHits = 0;
        std::int64_t ringCacheMisses = 0;
        std::int64_t displayRejects = 0;
        std::int64_t scrubCachePeeks = 0;
        std::int64_t generationBumps = 0;
        std::int64_t staleDecodeDrops = 0;
        std::uint64_t scrubCacheBytes = 0;
        std::int32_t pipWorkers = 0;
        std::int32_t slotCount = 0;
        std::int32_t secondaryBudget = 0;
        std::vector<std::uint64_t> secondarySlots;
    };

    // A copy of one slot's state.
    struct SlotState {
        std::vector<std::int64_t> ringPtsUs;
        std::vector<std::string> ringPaths;
        std::int32_t ringCapacity = 0;
        std::int64_t displayedUs = 0;
        std::int64_t lastPushedUs = 0;
        std::string lastPushedPath;
        std::int64_t strideUs = 0;
        std::int32_t readerInstance = 0;
        std::string readerInstancePath;
        std::string laneKey;
        std::uint64_t generation = 0;
        std::size_t recentFrames = 0;
        bool hasPending = false;
        std::int64_t scrubIntervalMs = 0;
    };

    // `primaryCache` must not be null; `secondaryCache` may be. The budgets are the numbers of
    // overlay slots that may decode on the secondary GPU; `fps` sets the frame interval the
    // routing compares decode times with. Starts the slot-0 worker and one overlay worker.
    PreviewFrameProvider(IMediaSourceCache* primaryCache, IMediaSourceCache* secondaryCache,
        std::int32_t secondaryBudgetMin, std::int32_t secondaryBudgetMax, std::int32_t fps, ClockMs clock = {});
    ~PreviewFrameProvider();
    PreviewFrameProvider(const PreviewFrameProvider&) = delete;
    PreviewFrameProvider& operator=(const PreviewFrameProvider&) = delete;

    // Stops and joins every thread; safe to call more than once.
    void shutdown();

    // The render thread's request path.
    void requestFrames(std::span<const VideoFrameRequest> requests);
    void setPaused(bool paused);
    void noteDisplayReject();
    bool takeSlotInvalidation();
    bool takeSlotTimeInvalidation();

    // Interactive (scrub) mode, opened and closed by the proxy controller.
    void setInteractive(bool on);
    bool isInteractive() const;

    void requestSlotInvalidation();
    void requestSlotTimeInvalidation();
    // Sets the refresh-pending flag: the renderer's next request refills the slots from the
    // readers (raises the slot invalidation as well). `takeRefreshPending` reads and clears it.
    void markForRefresh();
    bool takeRefreshPending();
    // One-shot callbacks; each runs on the thread that delivered the frame, never under a lock.
    void setOnSlot0Frame(Callback callback);
    void setOnFirstFrameForPath(const std::string& path, Callback callback);
    void setOnFrameNear(const std::string& path, std::int64_t timeUs, std::int64_t toleranceUs, Callback callback);
    // Called at most once per 16 ms while interactive when a scrub frame arrives.
    void setRepaintCallback(Callback callback);
    void setPrimaryFirstRouting(bool on);
    void publishUpcomingFrameTimes(std::uint64_t slotIdx, const std::string& path, std::vector<std::int64_t> ptsUs);
    std::vector<std::int64_t> upcomingFrameTimes(
        std::uint64_t slotIdx, const std::string& path, std::int64_t maxAgeMs) const;
    bool hasDedicatedInstances() const;
    void pruneDedicatedInstances(const std::vector<std::string>& paths);
    bool hasFramesForLaneKey(const std::string& key) const;

    // Ring cache. `out` receives a deep copy; `outPath` and `outPtsUs` may be null.
    bool peekRingFrameFor(std::uint64_t slotIdx, std::int64_t wantUs, VideoFrameYuv420* out, std::string* outPath,
        std::int64_t* outPtsUs, const std::string& expectedPath);
    bool peekLatestFrame(std::uint64_t slotIdx, VideoFrameYuv420* out, std::string* outPath, std::int64_t* outPtsUs);
    bool pushPipelineFrame(std::uint64_t slotIdx, const std::string& path, std::int64_t sourceUs,
        std::shared_ptr<const VideoFrameYuv420> frame, bool cacheOnly);
    int flushRingCacheForPath(const std::string& path);
    void flushRingCacheForSlot(std::uint64_t slotIdx);

    Diagnostics diagnostics() const;
    std::optional<SlotState> slotState(std::uint64_t slotIdx) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kx
