#include "ui/preview/renderer/VideoFrameRequests.h"

#include "render/compositor/TransitionShaderRegistry.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace kx {

namespace {

constexpr std::int64_t kNextMainClipWindowUs = 1'000'000;
constexpr std::int32_t kNoTransition = 1000;

bool isVideoWithPath(const CompositionLayer& l)
{
    return l.kind == layer_kind::Video && !l.sourcePath.empty();
}

bool isPrerolledWindow(const TransitionWindow& w)
{
    return w.placement == transition_placement::Between && w.type != kNoTransition
        && isTransitionShaderRegistered(w.type);
}

void capRequestSize(VideoFrameRequest& r, const CompositionLayer& l, std::int32_t canvasHeight)
{
    const DecodeSize size = capOverlayDecodeSize(canvasHeight, l.transform.scale, l.sourceWidth, l.sourceHeight);
    r.targetWidth = size.width;
    r.targetHeight = size.height;
}

std::int32_t laneOf(const DecodeLaneMap& laneMap, const std::string& uuid)
{
    const auto it = laneMap.find(uuid);
    return it == laneMap.end() ? 0 : it->second.lane;
}

VideoFrameRequest transitionRequest(
    std::uint64_t slot, const CompositionLayer& l, std::int64_t timeUs, std::int64_t lower, std::int64_t upper)
{
    VideoFrameRequest r;
    r.slotIdx = slot;
    r.path = l.sourcePath;
    const std::int64_t t = l.endUs > l.startUs ? std::min(timeUs, l.endUs - 1) : timeUs;
    r.sourceUs = std::min(upper, std::max(lower, l.sourceTimeUs(t)));
    r.priority = 0;
    // The provider knows two intents; a transition side is kept filled like a playing slot.
    r.intent = static_cast<std::int32_t>(PreviewIntent::Play);
    return r;
}

} // namespace

bool snapshotHasBase(const CompositionSnapshot& snapshot)
{
    for (const CompositionLayer& l : snapshot.layers) {
        if (l.kind == layer_kind::Photo && l.isMainTrackPhoto)
            return true;
        if (isVideoWithPath(l) && l.zOrder == 0)
            return true;
    }
    return false;
}

std::string assignVideoSlots(
    const CompositionSnapshot& snapshot, bool hasBase, VideoSlotMap& slotMap, DecodeLaneMap& laneMap)
{
    std::string mainPath;
    std::vector<std::pair<std::string, std::string>> listed;
    std::unordered_set<std::string> seen;
    for (const CompositionLayer& l : snapshot.layers) {
        if (!isVideoWithPath(l))
            continue;
        if (l.zOrder == 0) {
            mainPath = l.sourcePath;
            continue;
        }
        listed.emplace_back(l.uuid, l.sourcePath);
        seen.insert(l.uuid);
    }
    for (const CompositionLayer& l : snapshot.prerollLayers) {
        if (l.sourcePath.empty() || seen.contains(l.uuid))
            continue;
        listed.emplace_back(l.uuid, l.sourcePath);
        seen.insert(l.uuid);
    }
    assignOverlaySlots(slotMap, listed, hasBase);
    assignDecodeLanes(laneMap, listed, mainPath, kPreviewHighestDecodeLane);
    return mainPath;
}

const TransitionWindow* prerolledTransition(const CompositionSnapshot& snapshot)
{
    if (snapshot.transition.active)
        return isPrerolledWindow(snapshot.transition) ? &snapshot.transition : nullptr;
    return isPrerolledWindow(snapshot.upcomingTransition) ? &snapshot.upcomingTransition : nullptr;
}

std::optional<NextMainClip> nextMainClipAfter(const std::vector<VideoSlice>& mainSlices, std::int64_t timeUs)
{
    const VideoSlice* best = nullptr;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const VideoSlice& s : mainSlices) {
        if (s.mediaInfo.type != media_type::Video || s.mediaInfo.imagePath.empty())
            continue;
        const std::int64_t d = s.startTimeUs - timeUs;
        if (d < 0 || d > kNextMainClipWindowUs || d >= bestDistance)
            continue;
        best = &s;
        bestDistance = d;
    }
    if (!best)
        return std::nullopt;
    std::int64_t sourceUs = best->beginUs;
    if (best->isReverse)
        sourceUs = best->beginUs < best->endUs ? best->endUs - 1 : best->mediaInfo.durationUs - 1;
    return NextMainClip { best->mediaInfo.imagePath, std::max<std::int64_t>(0, sourceUs) };
}

FrameRequestBatch buildVideoFrameRequests(
    const CompositionSnapshot& snapshot, VideoSlotMap& slotMap, DecodeLaneMap& laneMap, const FrameRequestContext& ctx)
{
    FrameRequestBatch batch;
    batch.scrub = !ctx.playIntent;
    const std::int64_t timeUs = snapshot.timeUs;
    bool photoBase = false;
    for (const CompositionLayer& l : snapshot.layers)
        photoBase = photoBase || (l.kind == layer_kind::Photo && l.isMainTrackPhoto);
    batch.mainPath = assignVideoSlots(snapshot, snapshotHasBase(snapshot), slotMap, laneMap);

    const auto play = static_cast<std::int32_t>(ctx.playIntent ? PreviewIntent::Play : PreviewIntent::Scrub);
    for (const CompositionLayer& l : snapshot.layers) {
        if (!isVideoWithPath(l))
            continue;
        VideoFrameRequest r;
        r.path = l.sourcePath;
        r.sourceUs = l.sourceTimeUs(timeUs);
        r.intent = l.isReverse ? static_cast<std::int32_t>(PreviewIntent::Scrub) : play;
        if (l.zOrder == 0) {
            r.slotIdx = 0;
            r.priority = 0;
        } else {
            const auto it = slotMap.find(l.uuid);
            if (it == slotMap.end())
                continue; // no slot: nothing to fill
            r.slotIdx = static_cast<std::uint64_t>(it->second);
            r.priority = 1;
            r.readerInstance = laneOf(laneMap, l.uuid);
            r.laneKey = l.uuid;
            capRequestSize(r, l, ctx.canvasHeight);
        }
        if (l.isReverse)
            spdlog::debug("PreviewRenderer::postVideoFrameRequests: reverse layer slot={} playheadUs={} "
                          "reversedSrcUs={} path={}",
                r.slotIdx, timeUs, r.sourceUs, l.sourcePath);
        batch.requests.push_back(std::move(r));
    }

    if (ctx.playIntent) {
        for (const CompositionLayer& l : snapshot.prerollLayers) {
            const auto it = slotMap.find(l.uuid);
            if (l.sourcePath.empty() || it == slotMap.end())
                continue;
            VideoFrameRequest r;
            r.slotIdx = static_cast<std::uint64_t>(it->second);
            r.path = l.sourcePath;
            r.sourceUs = l.sourceTimeUs(l.startUs);
            r.priority = 2;
            r.intent = static_cast<std::int32_t>(PreviewIntent::Play);
            r.prefetch = true;
            r.readerInstance = laneOf(laneMap, l.uuid);
            r.laneKey = l.uuid;
            capRequestSize(r, l, ctx.canvasHeight);
            batch.requests.push_back(std::move(r));
        }
    }

    if (photoBase && ctx.nextMainClip) {
        VideoFrameRequest r;
        r.slotIdx = 0;
        r.path = ctx.nextMainClip->path;
        r.sourceUs = ctx.nextMainClip->sourceUs;
        r.priority = 0;
        r.intent = static_cast<std::int32_t>(PreviewIntent::Play);
        batch.requests.push_back(std::move(r));
    }

    if (const TransitionWindow* w = prerolledTransition(snapshot)) {
        if (isVideoWithPath(w->incoming))
            batch.requests.push_back(transitionRequest(kTransitionIncomingSlot, w->incoming, timeUs,
                w->incoming.prerollFloorUs(-1), std::numeric_limits<std::int64_t>::max()));
        if (isVideoWithPath(w->outgoing)) {
            const CompositionLayer& o = w->outgoing;
            const bool bounded = o.sourceInUs < o.sourceOutUs;
            batch.requests.push_back(transitionRequest(kTransitionOutgoingSlot, o, timeUs,
                bounded ? o.sourceInUs : std::numeric_limits<std::int64_t>::min(),
                bounded ? o.sourceOutUs - 1 : std::numeric_limits<std::int64_t>::max()));
        }
    }
    return batch;
}

} // namespace kx
