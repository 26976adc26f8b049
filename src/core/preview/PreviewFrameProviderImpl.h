#pragma once
// Private state of kx::PreviewFrameProvider, shared by its source files (request path, ring
// cache, decode passes).
#include "core/playback/PipelineWorkers.h"
#include "core/preview/PipLaneRouter.h"
#include "core/preview/PreviewFrameProvider.h"
#include "core/preview/PreviewSlot.h"
#include "core/preview/PreviewSlotRules.h"
#include "core/preview/ScrubFrameCache.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kx {

// Lets one log record through per second: an atomic holding the last time it let one through,
// advanced by compare-and-exchange so exactly one thread logs in a window.
class LogGate {
public:
    bool allow(std::int64_t nowMs)
    {
        std::int64_t last = lastMs_.load(std::memory_order_relaxed);
        if (nowMs - last < 1000)
            return false;
        return lastMs_.compare_exchange_strong(last, nowMs, std::memory_order_relaxed);
    }

private:
    std::atomic<std::int64_t> lastMs_ { INT64_MIN / 4 };
};

struct PreviewFrameProvider::Impl {
    static constexpr int kMaxPipWorkers = 6;
    static constexpr int kInteractiveBound = 960;
    static constexpr std::int64_t kStaleRingIdleMs = 30000;
    static constexpr std::int64_t kScrubCacheToleranceUs = 600000;
    static constexpr std::int64_t kLaneKeyIdleMs = 2000;
    static constexpr int kShutdownWaitMs = 5000;

    struct PipJob {
        std::int32_t priority = 1;
        std::uint64_t slotIdx = 0;
    };

    Impl(IMediaSourceCache* primary, IMediaSourceCache* secondary, std::int32_t budgetMin, std::int32_t budgetMax,
        std::int32_t fps, ClockMs clockFn);

    IMediaSourceCache* const primaryCache;
    IMediaSourceCache* const secondaryCache;
    const ClockMs clock;
    PipLaneRouter router;

    LogGate requestGate;
    LogGate passGate;
    LogGate resultGate;
    LogGate peekHitGate;
    LogGate peekMissGate;
    LogGate overshootGate;
    LogGate staleGate;

    mutable std::mutex slotsMutex;
    std::deque<PreviewSlot> slotStore;

    std::mutex pipQueueMutex;
    std::condition_variable pipQueueCv;
    std::deque<PipJob> pipQueue; // ordered by priority, arrival order within one priority

    std::atomic<bool> pausedRingDepth { false };
    std::atomic<bool> interactive { false };
    std::atomic<std::int64_t> interactiveEndedMs { INT64_MIN };

    std::mutex slot0CallbackMutex;
    Callback onSlot0Frame;
    std::atomic<bool> slotInvalidationRequested { false };
    std::atomic<bool> refreshPending { false };
    std::atomic<bool> slotTimeInvalidationRequested { false };
    std::mutex firstFrameMutex;
    std::string firstFramePath;
    Callback onFirstFrameForPath;
    std::mutex frameNearMutex;
    std::string frameNearPath;
    std::int64_t frameNearUs = 0;
    std::int64_t frameNearToleranceUs = 0;
    Callback onFrameNear;

    std::atomic<std::int64_t> ringCacheHits { 0 };
    std::atomic<std::int64_t> ringCacheMisses { 0 };
    std::atomic<std::int64_t> displayRejects { 0 };
    ScrubFrameCache scrubCache;
    std::atomic<std::int64_t> scrubCachePeeks { 0 };
    std::atomic<std::int64_t> generationBumps { 0 };
    std::atomic<std::int64_t> staleDecodeDrops { 0 };

    std::mutex repaintMutex;
    Callback repaintCallback;
    std::atomic<std::int64_t> lastRepaintMs { INT64_MIN / 4 };

    // The statistics window of one interactive session ([ScrubStats]).
    std::mutex scrubStatsMutex;
    std::int64_t scrubStartMs = 0;
    std::int64_t decodesAtStart = 0;
    std::int64_t hitsAtStart = 0;
    std::int64_t missesAtStart = 0;
    std::int64_t rejectsAtStart = 0;
    std::int64_t bumpsAtStart = 0;
    std::int64_t staleAtStart = 0;
    std::int64_t peeksAtStart = 0;

    std::atomic<bool> stop { false };
    std::mutex lifecycleMutex;
    bool shutDown = false;
    // The slot-0 worker and the overlay workers; starting, joining and detaching under
    // `pipWorkersMutex`.
    mutable std::mutex pipWorkersMutex;
    playback::PipelineWorkers workers;
    int pipWorkerCount = 0;
    bool abandoned = false; // a worker did not stop in time: this state is left to it
    std::atomic<std::int64_t> decodes { 0 };
    std::atomic<std::int64_t> passesCompleted { 0 };

    std::mutex laneKeyMutex;
    std::unordered_map<std::string, std::int64_t> laneKeyLastSeenMs;

    // Slot 0 while playing: how often a pass continues from its cursor (reported once a second).
    std::atomic<std::int64_t> diagPasses { 0 };
    std::atomic<std::int64_t> diagPassthrough { 0 };
    std::atomic<std::int64_t> diagNoCursor { 0 };
    std::atomic<std::int64_t> diagLastReportMs { INT64_MIN };

    std::int64_t nowMs() const { return clock(); }

    // Slots.
    void ensureSlots(std::size_t n);
    PreviewSlot* slotAt(std::uint64_t slotIdx) const;
    std::vector<PreviewSlot*> slotList() const;

    // Workers and the overlay job queue.
    void startSlot0Worker();
    void growPipWorkers(int target, int pipWanted, bool logGrowth);
    void enqueuePipJob(std::int32_t priority, std::uint64_t slotIdx);
    void requeuePipSlot(std::uint64_t slotIdx, std::int32_t priority) { enqueuePipJob(priority, slotIdx); }
    void slot0WorkerLoop();
    void pipWorkerLoop();

    // Request path.
    void noteLaneKeysSeen(std::span<const VideoFrameRequest> requests, std::int64_t now);
    void notifyFrameDelivered(std::uint64_t slotIdx, const std::string& path, std::int64_t ptsUs);

    // Ring cache.
    static bool isGreenFrameRejectedOnPush(
        const VideoFrameYuv420& frame, std::uint64_t slotIdx, std::int64_t sourceUs, const std::string& path);

    // Decode passes.
    void runDecodePassGuarded(PreviewSlot* slot, std::uint64_t slotIdx);
    void runDecodePassForSlot(PreviewSlot* slot, std::uint64_t slotIdx);
    void noteLaneReader(PreviewSlot& slot, const std::string& laneKey, IMediaSourceCache* cache);
    static void noteScrubDecodeMs(PreviewSlot& slot, double ms);
    void requestRepaint();
    bool onProgressiveFrame(
        PreviewSlot& slot, const VideoFrameRequest& request, const std::shared_ptr<const VideoFrameYuv420>& frame);
    void noteSlot0PlayPass(std::int64_t decodeAtUs, const VideoFrameRequest& req, std::int64_t cursorUs,
        std::int64_t strideUs, std::int64_t now);
};

} // namespace kx
