#include "core/preview/PreviewSlotRules.h"

#include <algorithm>
#include <optional>

namespace kx {

namespace {

constexpr std::int32_t kPlayIntent = static_cast<std::int32_t>(PreviewIntent::Play);
constexpr std::int32_t kScrubIntent = static_cast<std::int32_t>(PreviewIntent::Scrub);
constexpr std::int64_t kBackJumpUs = 100000;
constexpr std::int64_t kMaxStrideUs = 400000;
constexpr std::int64_t kKeepAfterUs = 200000;
constexpr std::int64_t kKeepBeforeUs = 50000;
constexpr std::int64_t kScrubReuseUs = 50000;

void touchRecentKey(PreviewSlot& slot, const RecentFrameKey& key)
{
    auto it = std::find(slot.recentOrder.begin(), slot.recentOrder.end(), key);
    if (it != slot.recentOrder.end())
        slot.recentOrder.erase(it);
    slot.recentOrder.push_back(key);
}

void invalidate(PreviewSlot& slot, const VideoFrameRequest& r, bool pathChanged, bool playStart)
{
    ++slot.generation;
    slot.displayedUs = INT64_MIN;
    slot.lastPushedUs = INT64_MIN;
    slot.lastPushedPath.clear();
    slot.upcomingPtsUs.clear();
    slot.upcomingPath.clear();
    slot.strideUs = 0;
    if (pathChanged) {
        slot.ring.clear();
        return;
    }
    std::optional<RingEntry> newest;
    if (!slot.ring.empty())
        newest = slot.ring.back();
    std::erase_if(slot.ring, [&](const RingEntry& e) {
        return e.ptsUs > r.sourceUs + kKeepAfterUs || e.ptsUs < r.sourceUs - kKeepBeforeUs;
    });
    // Starting playback from a scrubbed position: keep something to show until the first frame.
    if (playStart && slot.ring.empty() && newest && newest->frame && isValidFrame(*newest->frame)
        && newest->ptsUs <= r.sourceUs + kKeepAfterUs) {
        slot.ring.push_back(*newest);
    }
}

} // namespace

void rememberRecentFrame(PreviewSlot& slot, const RingEntry& entry)
{
    RecentFrameKey key { entry.path, recentFrameBucket(entry.ptsUs) };
    slot.recentFrames[key] = entry;
    touchRecentKey(slot, key);
    while (slot.recentOrder.size() > PreviewSlot::kRecentFrames) {
        slot.recentFrames.erase(slot.recentOrder.front());
        slot.recentOrder.pop_front();
    }
}

bool lookupRecentFrame(
    PreviewSlot* slot, const std::string& path, std::int64_t wantUs, RingEntry* out, bool allowInteractiveSized)
{
    if (!slot || !out)
        return false;
    const RecentFrameKey key { path, recentFrameBucket(wantUs) };
    auto it = slot->recentFrames.find(key);
    if (it == slot->recentFrames.end())
        return false;
    if (it->second.interactiveSized && !allowInteractiveSized)
        return false;
    *out = it->second;
    touchRecentKey(*slot, key);
    return true;
}

bool applyRequestInvalidation(PreviewSlot& slot, const VideoFrameRequest& r, bool interactive)
{
    const std::int32_t prev = slot.lastIntent;
    const bool pathChanged = !slot.lastPushedPath.empty() && slot.lastPushedPath != r.path;
    const bool backJump = slot.displayedUs != INT64_MIN && r.sourceUs + kBackJumpUs < slot.displayedUs;
    const bool playStart = prev == kScrubIntent && r.intent == kPlayIntent;
    if (prev == kPlayIntent && r.intent == kPlayIntent) {
        const bool jumpedBack = slot.lastRequestUs != INT64_MIN && slot.lastRequestPath == r.path
            && r.sourceUs + kBackJumpUs < slot.lastRequestUs;
        if (!pathChanged && !jumpedBack)
            return false;
        invalidate(slot, r, pathChanged, false);
        return true;
    }
    if (!playStart && !backJump && !pathChanged)
        return false;
    if (prev == kScrubIntent && r.intent == kScrubIntent && !pathChanged && interactive) {
        slot.displayedUs = INT64_MIN; // a backward scrub keeps its frames
        return false;
    }
    invalidate(slot, r, pathChanged, playStart);
    return true;
}

void trackRequestStride(PreviewSlot& slot, const VideoFrameRequest& r)
{
    if (r.intent == kPlayIntent) {
        if (slot.lastRequestUs != INT64_MIN && slot.lastRequestPath == r.path) {
            const std::int64_t delta = r.sourceUs - slot.lastRequestUs;
            if (delta > 0)
                slot.strideUs = std::min(delta, kMaxStrideUs);
        }
        slot.lastRequestUs = r.sourceUs;
        slot.lastRequestPath = r.path;
    } else {
        slot.lastRequestUs = INT64_MIN;
        slot.lastRequestPath.clear();
        slot.strideUs = 0;
    }
}

void chooseReaderInstance(PreviewSlot& slot, const VideoFrameRequest& r, bool shared)
{
    if (r.readerInstance >= 0) {
        slot.readerInstance = r.readerInstance;
        slot.readerInstancePath = r.readerInstance > 0 ? r.path : std::string();
        return;
    }
    if (slot.readerInstance > 0 && slot.readerInstancePath == r.path)
        return;
    if (shared) {
        slot.readerInstance = static_cast<std::int32_t>(1 + ((r.slotIdx - 1) % 2));
        slot.readerInstancePath = r.path;
    } else {
        slot.readerInstance = 0;
        slot.readerInstancePath.clear();
    }
}

std::int64_t playDecodeStartUs(std::int64_t sourceUs, std::int64_t cursorUs, std::int64_t stride, bool samePath)
{
    if (!samePath || cursorUs == INT64_MIN)
        return sourceUs;
    const std::int64_t gap = sourceUs - cursorUs;
    if (-12 * std::max<std::int64_t>(stride, 100000) < gap && gap < std::max<std::int64_t>(2 * stride, 200000))
        return std::max(cursorUs + stride, sourceUs);
    return sourceUs;
}

bool scrubRingAnswers(const PreviewSlot& slot, const VideoFrameRequest& r, bool sameRequest, bool interactive)
{
    for (const RingEntry& e : slot.ring) {
        if (e.path != r.path || (e.interactiveSized && !interactive))
            continue;
        const std::int64_t d = e.ptsUs - r.sourceUs;
        if ((d <= 0 || sameRequest) && d < kScrubReuseUs && -d < kScrubReuseUs)
            return true;
    }
    return false;
}

bool absorbsPlayRequest(
    const VideoFrameRequest& running, const VideoFrameRequest& pending, std::int64_t decodeAtUs, std::int64_t stride)
{
    const std::int64_t ahead = pending.sourceUs - decodeAtUs;
    return pending.path == running.path && pending.intent == kPlayIntent && pending.prefetch == running.prefetch
        && ahead >= 0 && ahead <= std::max<std::int64_t>(2 * stride, 200000);
}

} // namespace kx
