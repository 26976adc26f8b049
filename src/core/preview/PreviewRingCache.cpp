#include "core/preview/GreenFrame.h"
#include "core/preview/PreviewFrameProvider.h"
#include "core/preview/PreviewFrameProviderImpl.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

std::int64_t absDiff(std::int64_t a, std::int64_t b)
{
    return a > b ? a - b : b - a;
}

} // namespace

bool PreviewFrameProvider::Impl::isGreenFrameRejectedOnPush(
    const VideoFrameYuv420& frame, std::uint64_t slotIdx, std::int64_t sourceUs, const std::string& path)
{
    if (!isGreenFrame(frame))
        return false;
    SPDLOG_WARN("PreviewFrameProvider: green-frame artifact on pushPipelineFrame slotIdx={} sourceUs={} path={}; "
                "rejecting",
        slotIdx, sourceUs, path);
    return true;
}

bool PreviewFrameProvider::peekRingFrameFor(std::uint64_t slotIdx, std::int64_t wantUs, VideoFrameYuv420* out,
    std::string* outPath, std::int64_t* outPtsUs, const std::string& expectedPath)
{
    if (!out)
        return false;
    Impl& d = *impl_;
    const bool interactiveNow = d.interactive.load();
    RingEntry chosen;
    bool result = false;
    bool advanced = false;
    PreviewSlot* slot = d.slotAt(slotIdx);
    if (!slot) {
        if (d.peekMissGate.allow(d.nowMs()))
            SPDLOG_DEBUG("PreviewFrameProvider: peek MISS slotIdx={} reason=no-slot", slotIdx);
    } else {
        std::lock_guard lock(slot->mutex);
        const RingEntry* best = nullptr;
        for (const RingEntry& e : slot->ring) {
            if (e.ptsUs <= wantUs && (!best || e.ptsUs > best->ptsUs))
                best = &e;
        }
        bool fromRecent = false;
        if (!best && !expectedPath.empty()) {
            RingEntry found;
            if (lookupRecentFrame(slot, expectedPath, wantUs, &found, interactiveNow) && found.frame) {
                chosen = std::move(found);
                fromRecent = true;
                result = true;
                if (d.peekHitGate.allow(d.nowMs())) {
                    SPDLOG_DEBUG("PreviewFrameProvider: peek HIT(cache) slotIdx={} wantUs={} chosenUs={}", slotIdx,
                        wantUs, chosen.ptsUs);
                }
            }
        }
        if (!fromRecent && !slot->ring.empty()) {
            const bool fallback = best == nullptr;
            chosen = fallback ? slot->ring.front() : *best;
            if (chosen.frame) {
                result = true;
                if (!fallback && chosen.ptsUs > slot->displayedUs) {
                    slot->displayedUs = chosen.ptsUs;
                    advanced = true;
                }
                if (d.peekHitGate.allow(d.nowMs())) {
                    SPDLOG_DEBUG("PreviewFrameProvider: peek HIT slotIdx={} wantUs={} chosenUs={} fallback={} ring={}",
                        slotIdx, wantUs, chosen.ptsUs, fallback, slot->ring.size());
                }
            }
        } else if (!fromRecent && d.peekMissGate.allow(d.nowMs())) {
            SPDLOG_DEBUG("PreviewFrameProvider: peek MISS slotIdx={} reason=ring-empty wantUs={}", slotIdx, wantUs);
        }
    }
    if (advanced)
        slot->cv.notify_one(); // the worker may decode further ahead now

    // While scrubbing the main track, the scrub frame cache may hold a frame closer to the time.
    if (slotIdx == 0 && !expectedPath.empty() && interactiveNow) {
        if (auto hit = d.scrubCache.lookup(expectedPath, wantUs, Impl::kScrubCacheToleranceUs)) {
            const bool keepRing
                = result && chosen.path == expectedPath && absDiff(chosen.ptsUs, wantUs) <= absDiff(hit->ptsUs, wantUs);
            if (!keepRing) {
                chosen.frame = hit->frame;
                chosen.path = expectedPath;
                chosen.ptsUs = hit->ptsUs;
                d.scrubCachePeeks.fetch_add(1);
                result = true;
            }
        }
    }
    if (result && chosen.frame) {
        *out = *chosen.frame;
        if (outPath)
            *outPath = chosen.path;
        if (outPtsUs)
            *outPtsUs = chosen.ptsUs;
    }
    return result;
}

bool PreviewFrameProvider::peekLatestFrame(
    std::uint64_t slotIdx, VideoFrameYuv420* out, std::string* outPath, std::int64_t* outPtsUs)
{
    return peekRingFrameFor(slotIdx, INT64_MAX, out, outPath, outPtsUs, std::string());
}

bool PreviewFrameProvider::pushPipelineFrame(std::uint64_t slotIdx, const std::string& path, std::int64_t sourceUs,
    std::shared_ptr<const VideoFrameYuv420> frame, bool cacheOnly)
{
    Impl& d = *impl_;
    if (d.stop.load())
        return false;
    if (!frame || !isValidFrame(*frame))
        return false;
    if (Impl::isGreenFrameRejectedOnPush(*frame, slotIdx, sourceUs, path))
        return false;
    d.ensureSlots(static_cast<std::size_t>(slotIdx) + 1);
    PreviewSlot* slot = d.slotAt(slotIdx);
    if (!slot)
        return false;
    RingEntry entry { std::move(frame), path, sourceUs, false };
    const std::int64_t now = d.nowMs();
    {
        std::lock_guard lock(slot->mutex);
        rememberRecentFrame(*slot, entry);
        if (!cacheOnly) {
            slot->lastPushedUs = sourceUs;
            slot->lastPushedPath = path;
            slot->appendToRing(std::move(entry));
            slot->lastFrameMs = now;
            slot->lastFramePath = path;
        }
    }
    if (!cacheOnly)
        d.notifyFrameDelivered(slotIdx, path, sourceUs);
    return true;
}

int PreviewFrameProvider::flushRingCacheForPath(const std::string& path)
{
    if (path.empty())
        return 0;
    Impl& d = *impl_;
    d.scrubCache.erasePath(path);
    int count = 0;
    {
        std::lock_guard lock(d.slotsMutex);
        for (PreviewSlot& slot : d.slotStore) {
            std::lock_guard slotLock(slot.mutex);
            const std::size_t ringBefore = slot.ring.size();
            std::erase_if(slot.ring, [&](const RingEntry& e) { return e.path == path; });
            const std::size_t recentBefore = slot.recentFrames.size();
            std::erase_if(slot.recentFrames, [&](const auto& kv) { return kv.first.path == path; });
            if (slot.ring.size() == ringBefore && slot.recentFrames.size() == recentBefore)
                continue;
            std::erase_if(slot.recentOrder, [&](const RecentFrameKey& k) { return k.path == path; });
            ++slot.generation;
            slot.displayedUs = INT64_MIN;
            if (slot.lastPushedPath == path) {
                slot.lastPushedUs = INT64_MIN;
                slot.lastPushedPath.clear();
            }
            slot.lastScrubPath.clear();
            slot.lastScrubRequestUs = INT64_MIN;
            slot.clearFailureRecord();
            slot.cv.notify_all();
            ++count;
        }
    }
    if (count > 0) {
        SPDLOG_INFO(
            "PreviewFrameProvider: flushRingCacheForPath('{}') cleared {} slot(s)", stripBaseDirPrefix(path), count);
    }
    return count;
}

void PreviewFrameProvider::flushRingCacheForSlot(std::uint64_t slotIdx)
{
    Impl& d = *impl_;
    PreviewSlot* slot = d.slotAt(slotIdx);
    if (!slot)
        return;
    if (slotIdx == 0)
        d.scrubCache.clear();
    std::lock_guard lock(slot->mutex);
    slot->recentFrames.clear();
    slot->recentOrder.clear();
    ++slot->generation;
    slot->ring.clear();
    slot->displayedUs = INT64_MIN;
    slot->lastPushedUs = INT64_MIN;
    slot->lastPushedPath.clear();
    SPDLOG_INFO("PreviewFrameProvider: flushRingCacheForSlot slotIdx={} (FX type changed -- old cached + ring frames "
                "discarded)",
        slotIdx);
}

} // namespace kx
