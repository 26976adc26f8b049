#include "core/media/IMediaSourceCache.h"
#include "core/preview/GreenFrame.h"
#include "core/preview/PreviewFrameProviderImpl.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace kx {

namespace {

constexpr std::int32_t kPlayIntent = static_cast<std::int32_t>(PreviewIntent::Play);
constexpr std::int32_t kScrubIntent = static_cast<std::int32_t>(PreviewIntent::Scrub);
constexpr auto kWorkerWait = std::chrono::milliseconds(50);
constexpr std::int64_t kPipelineFeedWindowMs = 150;
constexpr std::int64_t kRetryAfterFailureMs = 300;
constexpr std::int64_t kScrubOvershootUs = 200000;
constexpr std::int64_t kPlayBudgetUs = 50000;

} // namespace

void PreviewFrameProvider::Impl::slot0WorkerLoop()
{
    PreviewSlot* slot = nullptr;
    while (!stop.load()) {
        if (!slot) {
            {
                std::lock_guard lock(slotsMutex);
                if (!slotStore.empty())
                    slot = &slotStore.front();
            }
            if (!slot) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
        }
        std::unique_lock lock(slot->mutex);
        const auto deadline = std::chrono::steady_clock::now() + kWorkerWait;
        slot->cv.wait_until(
            lock, deadline, [&] { return stop.load() || (slot->hasWork && nowMs() >= slot->nextDueMs); });
        if (stop.load())
            break;
        const std::int64_t now = nowMs();
        if (!slot->hasWork || now < slot->nextDueMs)
            continue;
        if (slot->pending && slot->pending->intent == kScrubIntent && interactive.load())
            slot->nextDueMs = now + slot->scrubIntervalMs;
        lock.unlock();
        runDecodePassGuarded(slot, 0);
    }
}

void PreviewFrameProvider::Impl::pipWorkerLoop()
{
    while (!stop.load()) {
        PipJob job;
        {
            std::unique_lock lock(pipQueueMutex);
            pipQueueCv.wait_until(
                lock, std::chrono::steady_clock::now() + kWorkerWait, [&] { return stop.load() || !pipQueue.empty(); });
            if (stop.load())
                break;
            if (pipQueue.empty())
                continue;
            job = pipQueue.front();
            pipQueue.pop_front();
        }
        PreviewSlot* slot = slotAt(job.slotIdx);
        if (!slot || slot->isMain)
            continue;
        bool idle = false;
        if (!slot->busy.compare_exchange_strong(idle, true))
            continue; // another worker is on it; it re-queues the slot when a request is left
        runDecodePassGuarded(slot, job.slotIdx);
        slot->busy.store(false);
        std::int32_t priority = 0;
        bool requeue = false;
        {
            std::lock_guard lock(slot->mutex);
            if (slot->hasWork && slot->pending) {
                priority = slot->pending->priority;
                requeue = true;
            }
        }
        if (requeue)
            requeuePipSlot(job.slotIdx, priority);
    }
}

void PreviewFrameProvider::Impl::runDecodePassGuarded(PreviewSlot* slot, std::uint64_t slotIdx)
{
    try {
        runDecodePassForSlot(slot, slotIdx);
    } catch (const std::exception& e) {
        SPDLOG_ERROR("PreviewFrameProvider: decode pass aborted by exception slotIdx={}: {}", slotIdx, e.what());
    } catch (...) {
        SPDLOG_ERROR("PreviewFrameProvider: decode pass aborted by unknown exception slotIdx={}", slotIdx);
    }
    passesCompleted.fetch_add(1);
}

void PreviewFrameProvider::Impl::noteSlot0PlayPass(std::int64_t decodeAtUs, const VideoFrameRequest& req,
    std::int64_t cursorUs, std::int64_t strideUs, std::int64_t now)
{
    diagPasses.fetch_add(1);
    if (decodeAtUs == req.sourceUs)
        diagPassthrough.fetch_add(1);
    if (cursorUs == INT64_MIN)
        diagNoCursor.fetch_add(1);
    std::int64_t last = diagLastReportMs.load();
    if (last == INT64_MIN) {
        diagLastReportMs.compare_exchange_strong(last, now);
        return;
    }
    if (now - last < 1000 || !diagLastReportMs.compare_exchange_strong(last, now))
        return;
    SPDLOG_INFO("[19342-DIAG] worker 1s: passes={} passthrough={} noCursor={} | now decodeAtUs={} reqUs={} cursorUs={} "
                "strideUs={}",
        diagPasses.exchange(0), diagPassthrough.exchange(0), diagNoCursor.exchange(0), decodeAtUs, req.sourceUs,
        cursorUs, strideUs);
}

void PreviewFrameProvider::Impl::runDecodePassForSlot(PreviewSlot* slot, std::uint64_t slotIdx)
{
    if (!slot)
        return;
    bool prefetch = false;
    {
        std::lock_guard lock(slot->mutex);
        if (!slot->pending) {
            slot->hasWork = false;
            return;
        }
        prefetch = slot->pending->prefetch;
    }
    const bool isMain = slot->isMain;
    IMediaSourceCache* cache = router.chooseCache(slotIdx, isMain, prefetch, nowMs());
    if (!cache) {
        std::lock_guard lock(slot->mutex);
        slot->hasWork = false;
        slot->pending.reset();
        return;
    }
    const bool onSecondary = secondaryCache && cache == secondaryCache;

    VideoFrameRequest req;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(slot->mutex);
        if (!slot->pending) {
            slot->hasWork = false;
            return;
        }
        req = *slot->pending;
        generation = slot->generation;
        if (req.intent == kPlayIntent)
            slot->pending.reset();
        slot->hasWork = false;
    }
    const bool isPlay = req.intent == kPlayIntent;
    {
        std::lock_guard lock(slot->mutex);
        if (slot->failedRequestUs == req.sourceUs && slot->failedPath == req.path) {
            if (nowMs() < slot->retryAfterMs)
                return;
        } else {
            slot->clearFailureRecord();
        }
    }
    if (passGate.allow(nowMs())) {
        SPDLOG_DEBUG("PreviewFrameProvider: pass slotIdx={} intent={} sourceUs={} path={}", slotIdx,
            previewIntentName(req.intent), req.sourceUs, stripBaseDirPrefix(req.path));
    }
    const std::int32_t framesWanted = (prefetch || !isPlay) ? 1 : PreviewSlot::kPlayRingDepth;
    const bool interactiveAtStart = interactive.load();

    if (isPlay) {
        std::lock_guard lock(slot->mutex);
        slot->ringCapacity = framesWanted;
        if (!slot->ring.empty() && slot->lastFramePath == req.path
            && nowMs() - slot->lastFrameMs < kPipelineFeedWindowMs)
            return; // a playback pipeline feeds this slot
    } else {
        RingEntry hit;
        bool found = false;
        {
            std::lock_guard lock(slot->mutex);
            const bool sameRequest = req.sourceUs == slot->lastScrubRequestUs && req.path == slot->lastScrubPath;
            slot->lastScrubRequestUs = req.sourceUs;
            slot->lastScrubPath = req.path;
            if (scrubRingAnswers(*slot, req, sameRequest, interactiveAtStart))
                return;
            found = lookupRecentFrame(slot, req.path, req.sourceUs, &hit, interactiveAtStart);
            if (found) {
                slot->ringCapacity = 1;
                slot->lastPushedUs = hit.ptsUs;
                slot->lastPushedPath = hit.path;
                slot->appendToRing(hit);
            }
        }
        if (found) {
            const std::int64_t hits = ringCacheHits.fetch_add(1) + 1;
            decodes.fetch_add(1);
            if (interactiveAtStart)
                noteScrubDecodeMs(*slot, 1.0);
            requestRepaint();
            if (hits % 30 == 1) {
                SPDLOG_INFO(
                    "PreviewFrameProvider: ring CACHE HIT slotIdx={} wantUs={} cachedPtsUs={} hits={} misses={}",
                    slotIdx, req.sourceUs, hit.ptsUs, hits, ringCacheMisses.load());
            }
            return;
        }
        const std::int64_t misses = ringCacheMisses.fetch_add(1) + 1;
        if (misses % 30 == 1) {
            SPDLOG_INFO("PreviewFrameProvider: ring CACHE MISS slotIdx={} wantUs={} hits={} misses={}", slotIdx,
                req.sourceUs, ringCacheHits.load(), misses);
        }
    }

    // Where to decode: a playing slot continues right after the last frame it delivered.
    std::int64_t decodeAtUs = req.sourceUs;
    std::int64_t stride = 1;
    bool samePath = false;
    std::int64_t cursorUs = INT64_MIN;
    {
        std::lock_guard lock(slot->mutex);
        if (req.path != slot->lastPushedPath)
            slot->displayedUs = INT64_MIN;
        stride = std::max<std::int64_t>(slot->strideUs, 1);
        samePath = req.path == slot->lastPushedPath;
        cursorUs = slot->lastPushedUs;
    }
    if (isPlay)
        decodeAtUs = playDecodeStartUs(req.sourceUs, cursorUs, stride, samePath);
    if (slotIdx == 0 && isPlay)
        noteSlot0PlayPass(decodeAtUs, req, cursorUs, stride, nowMs());
    if (stop.load())
        return;

    int decodeCount = 0;
    while (true) {
        {
            std::unique_lock lock(slot->mutex);
            slot->ringCapacity = framesWanted;
            if (isPlay) {
                while (static_cast<std::int32_t>(slot->ring.size()) >= framesWanted) {
                    if (slot->displayedUs != INT64_MIN && slot->ring.front().ptsUs <= slot->displayedUs) {
                        slot->ring.pop_front(); // the renderer is past it
                        continue;
                    }
                    if (stop.load() || slot->hasWork)
                        return;
                    slot->cv.wait_for(lock, kWorkerWait);
                }
                if (slot->generation != generation)
                    return;
            } else {
                if (slot->pending) {
                    if (slot->pending->intent != kScrubIntent || slot->pending->path != req.path)
                        return;
                    req = *slot->pending;
                    decodeAtUs = req.sourceUs;
                    slot->pending.reset();
                    slot->hasWork = false;
                }
            }
        }

        const bool interactiveScrub = !isPlay && interactive.load();
        int maxW = 0;
        int maxH = 0;
        if (interactiveScrub) {
            maxW = kInteractiveBound;
            maxH = kInteractiveBound;
        } else if (isPlay && !isMain) {
            maxW = req.targetWidth > 0 ? req.targetWidth : 1920;
            maxH = req.targetHeight > 0 ? req.targetHeight : 1080;
        }
        const std::int64_t budgetUs = isPlay ? kPlayBudgetUs : 0;
        VideoFrameYuv420 frame;
        const bool progressive = interactiveScrub && isMain;
        const auto t0 = std::chrono::steady_clock::now();
        int rc = 0;
        if (progressive) {
            const VideoFrameRequest running = req;
            rc = cache->readVideoFrameAt(req.path, decodeAtUs, frame, maxW, maxH,
                IMediaSourceCache::ProgressCallback([this, slot, running](std::shared_ptr<const VideoFrameYuv420> f) {
                    return onProgressiveFrame(*slot, running, f);
                }));
        } else if (!req.laneKey.empty() && !isMain) {
            rc = cache->readVideoFrameForLane(req.laneKey, req.path, decodeAtUs, frame, maxW, maxH, budgetUs);
            if (rc == 0 && !req.prefetch)
                noteLaneReader(*slot, req.laneKey, cache);
        } else if (req.resolvedReaderInstance > 0) {
            rc = cache->readVideoFrameAtInstance(
                req.path, decodeAtUs, frame, req.resolvedReaderInstance, maxW, maxH, budgetUs);
        } else {
            rc = cache->readVideoFrameAt(req.path, decodeAtUs, frame, maxW, maxH, budgetUs);
        }
        const double elapsedMsF
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const std::int64_t now = nowMs();

        const bool valid = frame.width > 0 && frame.height > 0 && !frame.y.empty();
        if (rc != 0 || !valid) {
            if (resultGate.allow(now)) {
                if (rc == AVERROR_EOF) {
                    SPDLOG_DEBUG("PreviewFrameProvider: end of stream slotIdx={} reqUs={}", slotIdx, decodeAtUs);
                } else {
                    SPDLOG_WARN("PreviewFrameProvider: decode FAIL slotIdx={} rc={} valid={} reqUs={}", slotIdx, rc,
                        valid, decodeAtUs);
                }
            }
            std::lock_guard lock(slot->mutex);
            if (rc == AVERROR_EOF) {
                slot->lastEndOfStreamMs = now;
                slot->lastEndOfStreamPath = req.path;
            }
            slot->retryAfterMs = now + kRetryAfterFailureMs;
            slot->failedPath = req.path;
            slot->failedRequestUs = req.sourceUs;
            return;
        }
        std::size_t ringSize = 0;
        {
            std::lock_guard lock(slot->mutex);
            slot->clearFailureRecord();
            ringSize = slot->ring.size();
        }
        const double elapsedMs = std::floor(elapsedMsF);
        if (interactiveScrub)
            noteScrubDecodeMs(*slot, elapsedMsF);
        const bool steady = isPlay && !req.prefetch && (samePath || decodeCount > 0);
        ++decodeCount;
        if (onSecondary && !req.prefetch) {
            if (steady)
                router.recordLaneDecodeSample(slotIdx, elapsedMs, true, now);
            router.feedSecondaryDecodeSample(elapsedMs, router.hadRecentOverflow(now), steady, now);
        } else if (!onSecondary && secondaryCache && slotIdx != 0 && steady) {
            router.recordLaneDecodeSample(slotIdx, elapsedMs, false, now);
        }
        if (resultGate.allow(now)) {
            SPDLOG_INFO(
                "PreviewFrameProvider: decode OK slotIdx={} reqUs={} ptsUs={} took={}ms ringSize~{} strideUs={}",
                slotIdx, decodeAtUs, frame.ptsUs, static_cast<std::int64_t>(elapsedMs), ringSize + 1, stride);
        }
        RingEntry entry;
        entry.path = req.path;
        entry.ptsUs = frame.ptsUs;
        entry.interactiveSized = interactiveScrub;
        if (isGreenFrame(frame)) {
            SPDLOG_WARN("PreviewFrameProvider: green-frame artifact slotIdx={} ptsUs={} path={}; dropping", slotIdx,
                entry.ptsUs, req.path);
            return;
        }
        // A frame of a pass the slot has moved past is stale, whatever else is wrong with it; a scrub
        // frame far past its target is a decoder residual. Neither enters the ring.
        std::uint64_t currentGeneration = 0;
        {
            std::lock_guard lock(slot->mutex);
            currentGeneration = slot->generation;
        }
        if (currentGeneration != generation) {
            staleDecodeDrops.fetch_add(1);
            if (staleGate.allow(now)) {
                SPDLOG_TRACE("PreviewFrameProvider: discard stale decode slotIdx={} reqUs={} ptsUs={} gen={} "
                             "currentGen={}",
                    slotIdx, decodeAtUs, entry.ptsUs, generation, currentGeneration);
            }
            return;
        }
        if (!isPlay && frame.ptsUs - decodeAtUs > kScrubOvershootUs) {
            if (overshootGate.allow(now)) {
                SPDLOG_WARN("PreviewFrameProvider: decode overshoot slotIdx={} decodeAtUs={} ptsUs={} overshootMs={} "
                            "\xe2\x86\x92 discarded (QSV residual)",
                    slotIdx, decodeAtUs, frame.ptsUs, (frame.ptsUs - decodeAtUs) / 1000);
            }
            return;
        }
        auto shared = std::make_shared<const VideoFrameYuv420>(std::move(frame));
        entry.frame = shared;
        {
            std::lock_guard lock(slot->mutex);
            if (slot->generation != generation) {
                // Invalidated between the check above and publishing.
                staleDecodeDrops.fetch_add(1);
                return;
            }
            slot->ringCapacity = framesWanted;
            slot->lastPushedUs = entry.ptsUs;
            slot->lastPushedPath = entry.path;
            rememberRecentFrame(*slot, entry);
            if (progressive)
                scrubCache.insert(entry.path, shared);
            slot->appendToRing(entry);
        }
        decodes.fetch_add(1);
        notifyFrameDelivered(slotIdx, entry.path, entry.ptsUs);
        requestRepaint();
        if (!isPlay)
            return;
        {
            std::lock_guard lock(slot->mutex);
            if (slot->hasWork && slot->pending) {
                if (!absorbsPlayRequest(req, *slot->pending, decodeAtUs, stride))
                    return; // the worker runs a new pass for it
                slot->pending.reset();
                slot->hasWork = false;
            }
        }
        decodeAtUs = entry.ptsUs + stride;
        if (stop.load())
            return;
    }
}

void PreviewFrameProvider::Impl::noteLaneReader(PreviewSlot& slot, const std::string& laneKey, IMediaSourceCache* cache)
{
    std::string oldKey;
    {
        std::lock_guard lock(slot.mutex);
        if (slot.laneKey == laneKey && slot.laneCache == cache)
            return;
        oldKey = slot.laneKey;
        slot.laneKey = laneKey;
        slot.laneCache = cache;
    }
    for (IMediaSourceCache* c : { primaryCache, secondaryCache }) {
        if (!c)
            continue;
        if (c != cache)
            c->releaseLane(laneKey); // the lane moved to the other GPU
        if (!oldKey.empty() && oldKey != laneKey)
            c->releaseLane(oldKey);
    }
}

void PreviewFrameProvider::Impl::noteScrubDecodeMs(PreviewSlot& slot, double ms)
{
    std::lock_guard lock(slot.mutex);
    if (slot.decodeEwmaMs <= 0.0) {
        slot.decodeEwmaMs = ms;
    } else {
        slot.decodeEwmaMs += 0.3 * (ms - slot.decodeEwmaMs);
    }
    slot.scrubIntervalMs = std::clamp<std::int64_t>(std::llround(slot.decodeEwmaMs), 16, 50);
}

void PreviewFrameProvider::Impl::requestRepaint()
{
    if (!interactive.load())
        return;
    const std::int64_t now = nowMs();
    std::int64_t last = lastRepaintMs.load();
    if (now - last < 16 || !lastRepaintMs.compare_exchange_strong(last, now))
        return;
    Callback cb;
    {
        std::lock_guard lock(repaintMutex);
        cb = repaintCallback;
    }
    if (cb)
        cb();
}

bool PreviewFrameProvider::Impl::onProgressiveFrame(
    PreviewSlot& slot, const VideoFrameRequest& request, const std::shared_ptr<const VideoFrameYuv420>& frame)
{
    if (frame)
        scrubCache.insert(request.path, frame);
    requestRepaint();
    std::lock_guard lock(slot.mutex);
    if (!slot.pending)
        return true;
    const VideoFrameRequest& p = *slot.pending;
    if (p.intent == kScrubIntent && p.path == request.path)
        return p.sourceUs >= request.sourceUs || (frame && frame->ptsUs < p.sourceUs);
    return false; // the user moved elsewhere
}

} // namespace kx
