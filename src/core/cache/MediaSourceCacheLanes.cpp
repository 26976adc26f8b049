#include "core/cache/MediaSourceCacheImpl.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

namespace kx {

int MediaSourceCache::readVideoFrameForLane(const std::string& laneKey, const std::string& path, std::int64_t wantUs,
    VideoFrameYuv420& out, int targetWidth, int targetHeight, std::int64_t budgetUs)
{
    if (laneKey.empty())
        return readVideoFrameAt(path, wantUs, out, targetWidth, targetHeight, budgetUs);
    if (path.empty())
        return -1;
    const std::string resolved = impl_->resolvePath(path);
    Impl::EntryPtr entry;
    std::string lanePath;
    std::vector<Impl::EntryPtr> dropped;
    {
        std::lock_guard lock(impl_->mutex);
        Impl::Lane& lane = impl_->lanes[laneKey];
        if (!lane.entry) {
            lane.path = resolved;
            lane.entry = impl_->makeEntryLocked(StreamKind::Video);
        } else if (lane.path != resolved) {
            bool replaceNow = false;
            {
                std::unique_lock openLock(lane.entry->openMutex, std::try_to_lock);
                replaceNow = openLock.owns_lock() && lane.entry->opened && !Impl::usable(*lane.entry);
            }
            if (replaceNow) {
                // The present reader never opened: nothing is worth keeping while the new one opens.
                dropped.push_back(std::move(lane.entry));
                lane.path = resolved;
                lane.entry = impl_->makeEntryLocked(StreamKind::Video);
                lane.pendingSwap.reset();
            } else {
                impl_->advanceLaneSwapLocked(laneKey, lane, resolved, wantUs, targetWidth, targetHeight, dropped);
            }
        }
        entry = lane.entry;
        lanePath = lane.path;
    }
    dropped.clear();
    Impl::openIfNeeded(*entry, lanePath, StreamKind::Video);
    if (Impl::usable(*entry)) {
        if (!entry->hasVideo)
            return -2;
        return entry->reader->readVideoFrameAt(wantUs, out, targetWidth, targetHeight, budgetUs);
    }
    if (!entry->fallbackWarned.exchange(true)) {
        SPDLOG_WARN("MediaSourceCache: lane reader '{}' for '{}' failed to open; using the shared reader", laneKey,
            stripBaseDirPrefix(lanePath));
    }
    return readVideoFrameAt(path, wantUs, out, targetWidth, targetHeight, budgetUs);
}

void MediaSourceCache::Impl::advanceLaneSwapLocked(const std::string& laneKey, Lane& lane, const std::string& target,
    std::int64_t wantUs, int targetWidth, int targetHeight, std::vector<EntryPtr>& dropped)
{
    if (lane.pendingSwap && lane.pendingSwap->path != target)
        lane.pendingSwap.reset(); // its thread finishes on its own; the result is ignored
    if (lane.pendingSwap) {
        const std::int32_t state = lane.pendingSwap->state.load();
        if (state == Ready) {
            dropped.push_back(std::move(lane.entry));
            lane.entry = lane.pendingSwap->entry;
            lane.path = lane.pendingSwap->path;
            lane.pendingSwap.reset();
            lane.failedPath.clear();
            SPDLOG_INFO("MediaSourceCache: lane '{}' moved to '{}'", laneKey, stripBaseDirPrefix(lane.path));
        } else if (state == Failed) {
            SPDLOG_WARN("MediaSourceCache: lane '{}' could not open '{}'; staying on '{}'", laneKey,
                stripBaseDirPrefix(target), stripBaseDirPrefix(lane.path));
            lane.failedPath = target;
            lane.pendingSwap.reset();
        }
        return;
    }
    if (target == lane.failedPath || activeLaneSwaps.load() >= 2)
        return;
    auto swap = std::make_shared<LaneSwap>();
    swap->path = target;
    swap->entry = makeEntryLocked(StreamKind::Video);
    lane.pendingSwap = swap;
    reapLaneSwapThreadsLocked();
    activeLaneSwaps.fetch_add(1);
    try {
        std::thread thread([this, swap, wantUs, targetWidth, targetHeight]() mutable {
            runLaneSwap(swap, wantUs, targetWidth, targetHeight);
            swap.reset();
        });
        laneSwapThreads.emplace_back(std::move(thread), swap);
    } catch (...) {
        activeLaneSwaps.fetch_sub(1);
        lane.pendingSwap.reset();
        throw;
    }
    SPDLOG_INFO("MediaSourceCache: lane '{}' opening '{}' in the background (was '{}')", laneKey,
        stripBaseDirPrefix(target), stripBaseDirPrefix(lane.path));
}

void MediaSourceCache::Impl::runLaneSwap(
    const std::shared_ptr<LaneSwap>& swap, std::int64_t wantUs, int targetWidth, int targetHeight)
{
    openIfNeeded(*swap->entry, swap->path, StreamKind::Video);
    bool ok = false;
    if (usable(*swap->entry) && swap->entry->hasVideo) {
        VideoFrameYuv420 scratch;
        ok = swap->entry->reader->readVideoFrameAt(wantUs, scratch, targetWidth, targetHeight, 0) == 0;
    }
    swap->state.exchange(ok ? Ready : Failed);
    activeLaneSwaps.fetch_sub(1);
}

void MediaSourceCache::Impl::reapLaneSwapThreadsLocked()
{
    // A finished swap's thread no longer touches the cache (it stored its state last but one), so
    // joining it here cannot wait on the cache mutex.
    for (auto it = laneSwapThreads.begin(); it != laneSwapThreads.end();) {
        if (it->second->state.load() != Opening) {
            if (it->first.joinable())
                it->first.join();
            it = laneSwapThreads.erase(it);
        } else {
            ++it;
        }
    }
}

void MediaSourceCache::releaseLane(const std::string& laneKey)
{
    Impl::EntryPtr entry;
    std::shared_ptr<Impl::LaneSwap> pending;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->lanes.find(laneKey);
        if (it == impl_->lanes.end())
            return;
        entry = std::move(it->second.entry);
        pending = std::move(it->second.pendingSwap);
        impl_->lanes.erase(it);
    }
    // The reader closes here, outside the cache mutex, unless a read still holds it.
}

namespace {

// Readers of every video entry and lane on `resolved`. The entries are collected under the cache
// mutex; their readers are taken afterwards under each entry's own open lock (an open that is
// running finishes first), so the cache mutex is never combined with a waiting lock.
std::vector<std::shared_ptr<MediaSourceReader>> videoReadersOf(
    MediaSourceCache::Impl& impl, const std::string& resolved)
{
    std::vector<MediaSourceCache::Impl::EntryPtr> entries;
    {
        std::lock_guard lock(impl.mutex);
        for (const auto& [key, entry] : impl.entries) {
            if (key.kind == MediaSourceCache::StreamKind::Video && key.path == resolved)
                entries.push_back(entry);
        }
        for (const auto& [laneKey, lane] : impl.lanes) {
            if (lane.path == resolved && lane.entry)
                entries.push_back(lane.entry);
        }
    }
    std::vector<std::shared_ptr<MediaSourceReader>> readers;
    for (const auto& entry : entries) {
        std::lock_guard openLock(entry->openMutex);
        if (entry->reader)
            readers.push_back(entry->reader);
    }
    return readers;
}

} // namespace

void MediaSourceCache::setSeekStrategyForPath(const std::string& path, bool aggressive)
{
    if (path.empty())
        return;
    const std::string resolved = impl_->resolvePath(path);
    const auto readers = videoReadersOf(*impl_, resolved);
    for (const auto& reader : readers) {
        if (aggressive) {
            reader->setSeekStrategy(MediaSourceReader::SeekStrategy::Aggressive);
        } else {
            reader->revertSeekStrategyToAuto();
        }
    }
    if (!readers.empty()) {
        SPDLOG_INFO("MediaSourceCache: setSeekStrategyForPath('{}', {}) readers={}", stripBaseDirPrefix(resolved),
            aggressive ? "Aggressive" : "revert-to-auto", readers.size());
    }
}

void MediaSourceCache::setScrubKeyframeSnapForPath(const std::string& path, bool enabled)
{
    if (path.empty())
        return;
    const std::string resolved = impl_->resolvePath(path);
    const auto readers = videoReadersOf(*impl_, resolved);
    for (const auto& reader : readers)
        reader->setScrubKeyframeSnap(enabled);
    if (!readers.empty()) {
        SPDLOG_TRACE("MediaSourceCache: setScrubKeyframeSnapForPath('{}', {}) readers={}", stripBaseDirPrefix(resolved),
            enabled, readers.size());
    }
}

} // namespace kx
