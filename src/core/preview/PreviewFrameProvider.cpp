#include "core/preview/PreviewFrameProvider.h"

#include "core/media/IMediaSourceCache.h"
#include "core/preview/PreviewFrameProviderImpl.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <unordered_set>

namespace kx {

namespace {

std::int64_t steadyClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int32_t kPlayIntent = static_cast<std::int32_t>(PreviewIntent::Play);
constexpr std::int64_t kRecentEndOfStreamMs = 1500;

} // namespace

PreviewFrameProvider::Impl::Impl(IMediaSourceCache* primary, IMediaSourceCache* secondary, std::int32_t budgetMin,
    std::int32_t budgetMax, std::int32_t fps, ClockMs clockFn)
    : primaryCache(primary)
    , secondaryCache(secondary)
    , clock(clockFn ? std::move(clockFn) : ClockMs(&steadyClockMs))
    , router(primary, secondary, budgetMin, budgetMax, fps, clock)
{
}

PreviewFrameProvider::PreviewFrameProvider(IMediaSourceCache* primaryCache, IMediaSourceCache* secondaryCache,
    std::int32_t secondaryBudgetMin, std::int32_t secondaryBudgetMax, std::int32_t fps, ClockMs clock)
    : impl_(std::make_unique<Impl>(
        primaryCache, secondaryCache, secondaryBudgetMin, secondaryBudgetMax, fps, std::move(clock)))
{
    try {
        impl_->startSlot0Worker();
        impl_->growPipWorkers(1, 0, false);
    } catch (...) {
        shutdown();
        throw;
    }
}

PreviewFrameProvider::~PreviewFrameProvider()
{
    shutdown();
    if (impl_->abandoned)
        (void)impl_.release(); // a wedged worker may still use it
}

void PreviewFrameProvider::shutdown()
{
    std::lock_guard lifecycle(impl_->lifecycleMutex);
    if (impl_->shutDown)
        return;
    impl_->stop.store(true);
    {
        std::lock_guard lock(impl_->slotsMutex);
        for (PreviewSlot& slot : impl_->slotStore) {
            std::lock_guard slotLock(slot.mutex);
            slot.cv.notify_all();
        }
    }
    {
        std::lock_guard lock(impl_->pipQueueMutex);
        impl_->pipQueueCv.notify_all();
    }
    // Workers leave after their current cache read; one wedged in a driver call is not waited for
    // without end.
    const bool exited = impl_->workers.waitForExit(Impl::kShutdownWaitMs);
    {
        std::lock_guard lock(impl_->pipWorkersMutex);
        if (exited) {
            impl_->workers.joinAll();
        } else {
            SPDLOG_ERROR("PreviewFrameProvider: {} worker thread(s) did not stop within {}ms; detaching",
                impl_->workers.live(), Impl::kShutdownWaitMs);
            impl_->workers.detachAll();
            impl_->abandoned = true;
        }
    }
    impl_->router.joinWarmThread();
    impl_->shutDown = true;
}

void PreviewFrameProvider::Impl::ensureSlots(std::size_t n)
{
    std::lock_guard lock(slotsMutex);
    const bool wasEmpty = slotStore.empty();
    while (slotStore.size() < n) {
        PreviewSlot& slot = slotStore.emplace_back();
        slot.ringCapacity = pausedRingDepth.load() ? 1 : PreviewSlot::kPlayRingDepth;
    }
    if (wasEmpty && !slotStore.empty())
        slotStore.front().isMain = true;
}

PreviewSlot* PreviewFrameProvider::Impl::slotAt(std::uint64_t slotIdx) const
{
    std::lock_guard lock(slotsMutex);
    if (slotIdx >= slotStore.size())
        return nullptr;
    return const_cast<PreviewSlot*>(&slotStore[slotIdx]);
}

std::vector<PreviewSlot*> PreviewFrameProvider::Impl::slotList() const
{
    std::lock_guard lock(slotsMutex);
    std::vector<PreviewSlot*> out;
    out.reserve(slotStore.size());
    for (const PreviewSlot& slot : slotStore)
        out.push_back(const_cast<PreviewSlot*>(&slot));
    return out;
}

void PreviewFrameProvider::Impl::startSlot0Worker()
{
    std::lock_guard lock(pipWorkersMutex);
    workers.start([this]() { slot0WorkerLoop(); });
}

void PreviewFrameProvider::Impl::growPipWorkers(int target, int pipWanted, bool logGrowth)
{
    std::lock_guard lock(pipWorkersMutex);
    // Checked under the lock that shutdown joins under: no worker starts after the join.
    while (pipWorkerCount < target && !stop.load()) {
        workers.start([this]() { pipWorkerLoop(); });
        ++pipWorkerCount;
        if (logGrowth) {
            SPDLOG_INFO("PreviewFrameProvider: grew PiP worker pool to {} (pipWanted={}, max={})", pipWorkerCount,
                pipWanted, kMaxPipWorkers);
        }
    }
}

void PreviewFrameProvider::Impl::enqueuePipJob(std::int32_t priority, std::uint64_t slotIdx)
{
    {
        std::lock_guard lock(pipQueueMutex);
        auto at = std::upper_bound(pipQueue.begin(), pipQueue.end(), priority,
            [](std::int32_t p, const PipJob& job) { return p < job.priority; });
        pipQueue.insert(at, PipJob { priority, slotIdx });
    }
    pipQueueCv.notify_one();
}

void PreviewFrameProvider::requestFrames(std::span<const VideoFrameRequest> requests)
{
    Impl& d = *impl_;
    if (d.stop.load() || requests.empty())
        return;
    const std::int64_t now = d.nowMs();
    if (d.requestGate.allow(now)) {
        const VideoFrameRequest& first = requests.front();
        SPDLOG_DEBUG("PreviewFrameProvider: requestFrames N={} slot0 intent={} sourceUs={} path={}", requests.size(),
            previewIntentName(first.intent), first.sourceUs, stripBaseDirPrefix(first.path));
    }
    std::uint64_t maxSlot = 0;
    int pipWanted = 0;
    std::unordered_set<std::uint64_t> mentioned;
    for (const VideoFrameRequest& r : requests) {
        maxSlot = std::max(maxSlot, r.slotIdx);
        mentioned.insert(r.slotIdx);
        if (r.slotIdx != 0)
            ++pipWanted;
    }
    d.ensureSlots(static_cast<std::size_t>(maxSlot) + 1);
    d.growPipWorkers(std::min(std::max(pipWanted, 1), Impl::kMaxPipWorkers), pipWanted, true);

    // Park the overlay slots this batch leaves out.
    const std::vector<PreviewSlot*> all = d.slotList();
    for (std::size_t j = 1; j < all.size(); ++j) {
        PreviewSlot& slot = *all[j];
        if (slot.isMain || mentioned.count(j))
            continue;
        d.router.releaseSlot(j);
        std::lock_guard lock(slot.mutex);
        ++slot.generation;
        slot.ring.clear();
        slot.lastPushedUs = INT64_MIN;
        slot.displayedUs = INT64_MIN;
        slot.lastPushedPath.clear();
        slot.hasWork = false;
        slot.pending.reset();
        slot.readerInstance = 0;
        slot.readerInstancePath.clear();
    }

    std::vector<PipLaneReport> reports;
    const bool interactiveNow = d.interactive.load();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const VideoFrameRequest& r = requests[i];
        PreviewSlot* slot = d.slotAt(r.slotIdx);
        if (!slot)
            continue;
        bool shared = false;
        if (r.slotIdx != 0) {
            for (std::size_t k = 0; k < requests.size() && !shared; ++k)
                shared = k != i && requests[k].path == r.path;
        }
        {
            std::lock_guard lock(slot->mutex);
            if (applyRequestInvalidation(*slot, r, interactiveNow))
                d.generationBumps.fetch_add(1);
        }
        bool wake = false;
        {
            std::lock_guard lock(slot->mutex);
            trackRequestStride(*slot, r);
            std::int32_t instance = 0;
            if (r.slotIdx != 0) {
                chooseReaderInstance(*slot, r, shared);
                instance = slot->readerInstance;
            }
            if (r.slotIdx != 0 && !r.prefetch) {
                PipLaneReport report;
                report.slotIdx = r.slotIdx;
                report.framesAhead = static_cast<std::int32_t>(std::count_if(slot->ring.begin(), slot->ring.end(),
                    [&](const RingEntry& e) { return e.path == r.path && e.ptsUs >= r.sourceUs; }));
                report.isPlay = r.intent == kPlayIntent;
                report.path = r.path;
                report.readerInstance = instance;
                report.width = r.targetWidth;
                report.height = r.targetHeight;
                report.sourceUs = r.sourceUs;
                report.recentEndOfStream
                    = slot->lastEndOfStreamPath == r.path && now - slot->lastEndOfStreamMs < kRecentEndOfStreamMs;
                report.laneKey = r.laneKey;
                reports.push_back(std::move(report));
            }
            slot->pending = r;
            slot->pending->resolvedReaderInstance = instance;
            slot->hasWork = true;
            slot->lastIntent = r.intent;
            if (r.slotIdx != 0 || r.intent == kPlayIntent || !interactiveNow) {
                slot->nextDueMs = 0;
                wake = true;
            } else {
                wake = now >= slot->nextDueMs;
            }
        }
        if (r.slotIdx == 0) {
            if (wake)
                slot->cv.notify_one();
        } else {
            d.enqueuePipJob(r.priority, r.slotIdx);
        }
    }
    d.router.rebalancePipLanes(reports, now);
    d.noteLaneKeysSeen(requests, now);
}

void PreviewFrameProvider::Impl::noteLaneKeysSeen(std::span<const VideoFrameRequest> requests, std::int64_t now)
{
    std::vector<std::string> released;
    {
        std::lock_guard lock(laneKeyMutex);
        for (const VideoFrameRequest& r : requests) {
            if (!r.laneKey.empty())
                laneKeyLastSeenMs[r.laneKey] = now;
        }
        for (auto it = laneKeyLastSeenMs.begin(); it != laneKeyLastSeenMs.end();) {
            if (now - it->second > kLaneKeyIdleMs) {
                released.push_back(it->first);
                it = laneKeyLastSeenMs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::string& key : released) {
        primaryCache->releaseLane(key);
        if (secondaryCache)
            secondaryCache->releaseLane(key);
    }
}

void PreviewFrameProvider::Impl::notifyFrameDelivered(
    std::uint64_t slotIdx, const std::string& path, std::int64_t ptsUs)
{
    if (slotIdx == 0) {
        Callback cb;
        {
            std::lock_guard lock(slot0CallbackMutex);
            cb = std::move(onSlot0Frame);
            onSlot0Frame = nullptr;
        }
        if (cb)
            cb();
    }
    {
        Callback cb;
        {
            std::lock_guard lock(firstFrameMutex);
            if (onFirstFrameForPath && firstFramePath == path) {
                cb = std::move(onFirstFrameForPath);
                onFirstFrameForPath = nullptr;
                firstFramePath.clear();
            }
        }
        if (cb)
            cb();
    }
    {
        Callback cb;
        {
            std::lock_guard lock(frameNearMutex);
            const std::int64_t distance = ptsUs > frameNearUs ? ptsUs - frameNearUs : frameNearUs - ptsUs;
            if (onFrameNear && frameNearPath == path && distance <= frameNearToleranceUs) {
                cb = std::move(onFrameNear);
                onFrameNear = nullptr;
                frameNearPath.clear();
            }
        }
        if (cb)
            cb();
    }
}

void PreviewFrameProvider::setPaused(bool paused)
{
    impl_->pausedRingDepth.store(paused);
}

void PreviewFrameProvider::noteDisplayReject()
{
    impl_->displayRejects.fetch_add(1);
}

bool PreviewFrameProvider::takeSlotInvalidation()
{
    bool expected = true;
    return impl_->slotInvalidationRequested.compare_exchange_strong(expected, false);
}

bool PreviewFrameProvider::takeSlotTimeInvalidation()
{
    bool expected = true;
    return impl_->slotTimeInvalidationRequested.compare_exchange_strong(expected, false);
}

void PreviewFrameProvider::requestSlotInvalidation()
{
    impl_->slotInvalidationRequested.store(true);
}

void PreviewFrameProvider::requestSlotTimeInvalidation()
{
    impl_->slotTimeInvalidationRequested.store(true);
}

void PreviewFrameProvider::markForRefresh()
{
    impl_->refreshPending.store(true);
    impl_->slotInvalidationRequested.store(true);
}

bool PreviewFrameProvider::takeRefreshPending()
{
    bool expected = true;
    return impl_->refreshPending.compare_exchange_strong(expected, false);
}

bool PreviewFrameProvider::isInteractive() const
{
    return impl_->interactive.load();
}

void PreviewFrameProvider::setInteractive(bool on)
{
    Impl& d = *impl_;
    if (d.interactive.exchange(on) == on)
        return;
    const std::int64_t now = d.nowMs();
    if (!on)
        d.interactiveEndedMs.store(now);
    const std::int64_t endedMs = d.interactiveEndedMs.load();
    if (on && endedMs != INT64_MIN && now - endedMs > Impl::kStaleRingIdleMs) {
        {
            std::lock_guard lock(d.slotsMutex);
            for (PreviewSlot& slot : d.slotStore) {
                std::lock_guard slotLock(slot.mutex);
                slot.ring.clear();
            }
        }
        SPDLOG_INFO("PreviewFrameProvider: setInteractive(true) evicted stale ring (idle={}ms > {}ms threshold)",
            now - endedMs, Impl::kStaleRingIdleMs);
    }
    const int bound = on ? Impl::kInteractiveBound : 0;
    SPDLOG_DEBUG("PreviewFrameProvider: setInteractive({}) target={}x{}", on, bound, bound);
    std::lock_guard stats(d.scrubStatsMutex);
    if (on) {
        d.scrubStartMs = now;
        d.decodesAtStart = d.decodes.load();
        d.hitsAtStart = d.ringCacheHits.load();
        d.missesAtStart = d.ringCacheMisses.load();
        d.rejectsAtStart = d.displayRejects.load();
        d.bumpsAtStart = d.generationBumps.load();
        d.staleAtStart = d.staleDecodeDrops.load();
        d.peeksAtStart = d.scrubCachePeeks.load();
        return;
    }
    const std::int64_t durMs = now - d.scrubStartMs;
    const std::int64_t decodes = d.decodes.load() - d.decodesAtStart;
    const std::int64_t hits = d.ringCacheHits.load() - d.hitsAtStart;
    const std::int64_t misses = d.ringCacheMisses.load() - d.missesAtStart;
    const double perSec = durMs > 0 ? static_cast<double>(decodes) * 1000.0 / static_cast<double>(durMs) : 0.0;
    SPDLOG_INFO("[ScrubStats] durMs={} decodes={} decodesPerSec={:.1f} cacheHit={}/{} displayRejects={} "
                "generationBumps={} staleDecodeDrops={} scrubCachePeeks={} scrubCacheBytes={}",
        durMs, decodes, perSec, hits, hits + misses, d.displayRejects.load() - d.rejectsAtStart,
        d.generationBumps.load() - d.bumpsAtStart, d.staleDecodeDrops.load() - d.staleAtStart,
        d.scrubCachePeeks.load() - d.peeksAtStart, d.scrubCache.bytes());
}

void PreviewFrameProvider::setOnSlot0Frame(Callback callback)
{
    std::lock_guard lock(impl_->slot0CallbackMutex);
    impl_->onSlot0Frame = std::move(callback);
}

void PreviewFrameProvider::setOnFirstFrameForPath(const std::string& path, Callback callback)
{
    std::lock_guard lock(impl_->firstFrameMutex);
    impl_->firstFramePath = path;
    impl_->onFirstFrameForPath = std::move(callback);
}

void PreviewFrameProvider::setOnFrameNear(
    const std::string& path, std::int64_t timeUs, std::int64_t toleranceUs, Callback callback)
{
    std::lock_guard lock(impl_->frameNearMutex);
    impl_->frameNearPath = path;
    impl_->frameNearUs = timeUs;
    impl_->frameNearToleranceUs = toleranceUs;
    impl_->onFrameNear = std::move(callback);
}

void PreviewFrameProvider::setRepaintCallback(Callback callback)
{
    std::lock_guard lock(impl_->repaintMutex);
    impl_->repaintCallback = std::move(callback);
}

void PreviewFrameProvider::setPrimaryFirstRouting(bool on)
{
    impl_->router.setPrimaryFirstRouting(on);
}

void PreviewFrameProvider::publishUpcomingFrameTimes(
    std::uint64_t slotIdx, const std::string& path, std::vector<std::int64_t> ptsUs)
{
    impl_->ensureSlots(static_cast<std::size_t>(slotIdx) + 1);
    PreviewSlot* slot = impl_->slotAt(slotIdx);
    if (!slot)
        return;
    if (ptsUs.size() > 8)
        ptsUs.resize(8);
    const std::int64_t now = impl_->nowMs();
    std::lock_guard lock(slot->mutex);
    slot->upcomingPath = path;
    slot->upcomingPtsUs = std::move(ptsUs);
    slot->upcomingPublishedMs = now;
}

std::vector<std::int64_t> PreviewFrameProvider::upcomingFrameTimes(
    std::uint64_t slotIdx, const std::string& path, std::int64_t maxAgeMs) const
{
    PreviewSlot* slot = impl_->slotAt(slotIdx);
    if (!slot)
        return {};
    const std::int64_t now = impl_->nowMs();
    std::lock_guard lock(slot->mutex);
    if (slot->upcomingPath != path || slot->upcomingPtsUs.empty() || now - slot->upcomingPublishedMs > maxAgeMs)
        return {};
    return slot->upcomingPtsUs;
}

bool PreviewFrameProvider::hasDedicatedInstances() const
{
    for (PreviewSlot* slot : impl_->slotList()) {
        std::lock_guard lock(slot->mutex);
        if (slot->readerInstance > 0)
            return true;
    }
    return false;
}

void PreviewFrameProvider::pruneDedicatedInstances(const std::vector<std::string>& paths)
{
    const std::set<std::string> keep(paths.begin(), paths.end());
    for (PreviewSlot* slot : impl_->slotList()) {
        std::lock_guard lock(slot->mutex);
        if (slot->readerInstance > 0 && !keep.count(slot->readerInstancePath)) {
            slot->readerInstance = 0;
            slot->readerInstancePath.clear();
        }
    }
}

bool PreviewFrameProvider::hasFramesForLaneKey(const std::string& key) const
{
    if (key.empty())
        return false;
    for (PreviewSlot* slot : impl_->slotList()) {
        std::lock_guard lock(slot->mutex);
        if (slot->laneKey == key && !slot->ring.empty())
            return true;
    }
    return false;
}

PreviewFrameProvider::Diagnostics PreviewFrameProvider::diagnostics() const
{
    Diagnostics out;
    out.decodes = impl_->decodes.load();
    out.passesCompleted = impl_->passesCompleted.load();
    out.ringCacheHits = impl_->ringCacheHits.load();
    out.ringCacheMisses = impl_->ringCacheMisses.load();
    out.displayRejects = impl_->displayRejects.load();
    out.scrubCachePeeks = impl_->scrubCachePeeks.load();
    out.generationBumps = impl_->generationBumps.load();
    out.staleDecodeDrops = impl_->staleDecodeDrops.load();
    out.scrubCacheBytes = impl_->scrubCache.bytes();
    {
        std::lock_guard lock(impl_->pipWorkersMutex);
        out.pipWorkers = impl_->pipWorkerCount;
    }
    {
        std::lock_guard lock(impl_->slotsMutex);
        out.slotCount = static_cast<std::int32_t>(impl_->slotStore.size());
    }
    const PipLaneRouter::Snapshot routing = impl_->router.snapshot();
    out.secondaryBudget = routing.budget;
    out.secondarySlots.assign(routing.secondarySlots.begin(), routing.secondarySlots.end());
    return out;
}

std::optional<PreviewFrameProvider::SlotState> PreviewFrameProvider::slotState(std::uint64_t slotIdx) const
{
    PreviewSlot* slot = impl_->slotAt(slotIdx);
    if (!slot)
        return std::nullopt;
    std::lock_guard lock(slot->mutex);
    SlotState s;
    for (const RingEntry& e : slot->ring) {
        s.ringPtsUs.push_back(e.ptsUs);
        s.ringPaths.push_back(e.path);
    }
    s.ringCapacity = slot->ringCapacity;
    s.displayedUs = slot->displayedUs;
    s.lastPushedUs = slot->lastPushedUs;
    s.lastPushedPath = slot->lastPushedPath;
    s.strideUs = slot->strideUs;
    s.readerInstance = slot->readerInstance;
    s.readerInstancePath = slot->readerInstancePath;
    s.laneKey = slot->laneKey;
    s.generation = slot->generation;
    s.recentFrames = slot->recentFrames.size();
    s.hasPending = slot->pending.has_value();
    s.scrubIntervalMs = slot->scrubIntervalMs;
    return s;
}

} // namespace kx
