// Where a dragged non-main item lands, and the commit of that move with its lane bumps.
#include "session/TimelineDragController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TrimSliceCommand.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/detail/CascadeBump.h"

#include <algorithm>
#include <limits>

namespace kx {
namespace {

struct Range {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::int64_t mid() const { return begin + (end - begin) / 2; }
};

bool overlapsAny(const std::vector<Range>& ranges, std::int64_t b, std::int64_t e)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return r.begin < e && r.end > b; });
}

} // namespace

std::optional<TimelineDragController::NonMainMovePlacement> TimelineDragController::resolveNonMainMovePlacement(
    MoveKind kind, const std::string& uuid, std::int64_t origBeginUs, std::int64_t origDurationUs, std::int64_t deltaUs,
    std::int32_t origLane, std::int32_t targetLaneIndex, bool gapFit, const std::vector<LaneItem>& items)
{
    (void)kind;
    NonMainMovePlacement out;
    out.items = items;
    if (!items.empty()) {
        const LaneLayout layout = computeLaneLayout(items);
        out.lanes.assign(layout.lanes.begin(), layout.lanes.end());
        out.laneCount = layout.laneCount;
        out.laneDepths.assign(layout.laneDepths.begin(), layout.laneDepths.end());
    }
    const std::int32_t maxLane = items.size() >= 2 ? out.laneCount : std::max(0, out.laneCount - 1);
    out.finalLane = targetLaneIndex >= 0 ? std::clamp(targetLaneIndex, 0, maxLane) : origLane;

    std::vector<Range> ranges;
    for (std::size_t i = 0; i < items.size() && i < out.lanes.size(); ++i) {
        if (out.lanes[i] == out.finalLane && items[i].uuid != uuid)
            ranges.push_back({ items[i].startUs, items[i].endUs });
    }
    const std::int64_t S = origBeginUs + deltaUs;
    const std::int64_t D = origDurationUs;
    std::int64_t start = S;
    std::int64_t duration = D;
    if (gapFit) {
        if (D <= 0 || ranges.empty()) {
            start = std::max<std::int64_t>(S, 0);
        } else {
            std::vector<Range> sorted = ranges;
            std::sort(sorted.begin(), sorted.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
            const std::int64_t G = S + D / 2;
            constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();
            std::int64_t gapStart = 0;
            std::int64_t gapEnd = kOpen;
            if (G <= sorted.front().mid()) {
                gapStart = 0;
                gapEnd = sorted.front().begin;
            } else if (G > sorted.back().mid()) {
                gapStart = sorted.back().end;
                gapEnd = kOpen;
            } else {
                for (std::size_t i = 1; i < sorted.size(); ++i) {
                    if (sorted[i].mid() >= G) {
                        gapStart = sorted[i - 1].end;
                        gapEnd = sorted[i].begin;
                        break;
                    }
                }
            }
            const std::int64_t gapLen = gapEnd == kOpen ? kOpen : gapEnd - gapStart;
            if (gapLen >= D) {
                const std::int64_t latest = gapEnd == kOpen ? S : std::min(S, gapEnd - D);
                start = std::max<std::int64_t>(0, std::max(gapStart, latest));
            } else if (gapLen >= kMinGapFitUs) {
                start = std::max<std::int64_t>(gapStart, 0);
                duration = gapLen;
            } else {
                if (out.finalLane != origLane)
                    return std::nullopt;
                const auto hit = std::find_if(
                    ranges.begin(), ranges.end(), [&](const Range& r) { return r.begin < S + D && r.end > S; });
                if (hit == ranges.end()) {
                    start = std::max<std::int64_t>(S, 0);
                } else {
                    const std::int64_t candidate = G >= hit->mid() ? hit->end : hit->begin - D;
                    start = (candidate < 0 || overlapsAny(ranges, candidate, candidate + D)) ? origBeginUs : candidate;
                }
            }
        }
    }
    if (start == origBeginUs && out.finalLane == origLane && duration == D)
        return std::nullopt;
    out.beginUs = start;
    out.durationUs = duration;
    return out;
}

std::int64_t TimelineDragController::timelineEndExcluding(const PageState& page, const std::string& uuid)
{
    std::int64_t end = 0;
    const auto skip = [&](const std::string& id) { return !uuid.empty() && id == uuid; };
    for (const VideoTrack& t : page.videoTracks)
        for (const VideoSlice& s : t.items)
            if (!skip(s.uuid))
                end = std::max(end, s.startTimeUs + s.displayDurationUs);
    for (const AudioTrack& t : page.audioTracks)
        for (const MusicItem& m : t.items)
            if (!skip(m.uuid))
                end = std::max(end, m.startTimeUs + m.sliceDurationUs);
    for (const SubtitleTrack& t : page.subtitleTracks)
        for (const SubtitleItem& s : t.items)
            if (!skip(s.uuid))
                end = std::max(end, s.endTimeUs);
    return end;
}

void TimelineDragController::commitNonMainSliceMove(MoveKind kind, const std::string& uuid, const QString& pageId,
    const QString& trackUuidText, std::int64_t origStartUs, std::int64_t origDurationUs, std::int64_t origMusicBeginUs,
    std::int32_t origLane, bool origLanePinned, bool gapFit, const NonMainMovePlacement& placement)
{
    const std::vector<detail::CascadeBump> bumps = detail::computeCascadeBumps(placement.items, placement.lanes, uuid,
        placement.finalLane, placement.beginUs, placement.beginUs + placement.durationUs, !gapFit);
    CommandStack* stack = m_session->commandStack();
    const bool macro = !bumps.empty() && stack->beginMacro("Insert slice with cascade");

    // Undo puts back the stored lane numbers (an unpinned item's stored lane may differ from the
    // lane the layout shows), so that undo restores the page exactly.
    const auto storedLane = [&placement](const std::string& id, std::int32_t fallback) {
        for (const LaneItem& it : placement.items)
            if (it.uuid == id)
                return it.laneIndex;
        return fallback;
    };
    for (const detail::CascadeBump& bump : bumps) {
        const std::string id = bump.uuid;
        const bool pinnedBefore = bump.lanePinned;
        const std::int32_t laneBefore = storedLane(id, bump.fromLane);
        stack->push(std::make_unique<TrimSliceCommand>(id, 0, bump.fromLane, 0, 0, bump.toLane, 0,
            [this, kind, id, pinnedBefore, laneBefore, pageId, trackUuidText](
                std::int64_t, std::int64_t lane, std::int64_t, bool applying) {
                if (!m_session->hasProject())
                    return false;
                Project& p = *m_session->project();
                const auto l = applying ? static_cast<std::int32_t>(lane) : laneBefore;
                const bool pin = applying ? true : pinnedBefore;
                if (kind == Music) {
                    p.setMusicItemLane(id, l);
                    p.setMusicItemLanePinned(id, pin);
                } else if (kind == Subtitle) {
                    p.setSubtitleItemLane(id, l);
                    p.setSubtitleItemLanePinned(id, pin);
                } else {
                    p.setVideoSliceLane(id, l);
                    p.setVideoSliceLanePinned(id, pin);
                }
                m_session->rebuildCompositionSnapshot();
                emitLaneChange(kind, pageId, trackUuidText);
                return true;
            }));
    }

    const std::int64_t newBegin = placement.beginUs;
    const std::int64_t newDuration = placement.durationUs;
    const std::int32_t newLane = placement.finalLane;
    const std::int32_t laneBefore = storedLane(uuid, origLane);
    if (kind == Music) {
        stack->push(std::make_unique<TrimSliceCommand>(uuid, origStartUs, origLane, origDurationUs, newBegin, newLane,
            newDuration,
            [this, uuid, origMusicBeginUs, origLanePinned, laneBefore, pageId, trackUuidText](
                std::int64_t start, std::int64_t lane, std::int64_t duration, bool applying) {
                if (!m_session->hasProject())
                    return false;
                Project& p = *m_session->project();
                if (!p.trimMusicItem(uuid, start, origMusicBeginUs, duration))
                    return false;
                p.setMusicItemLane(uuid, applying ? static_cast<std::int32_t>(lane) : laneBefore);
                p.setMusicItemLanePinned(uuid, applying ? true : origLanePinned);
                m_session->rebuildCompositionSnapshot();
                emit m_session->musicChanged(pageId, -1, trackUuidText);
                emit m_session->projectDurationMsChanged();
                return true;
            }));
    } else if (kind == Subtitle) {
        stack->push(std::make_unique<TrimSliceCommand>(uuid, origStartUs, origStartUs + origDurationUs, origLane,
            newBegin, newBegin + newDuration, newLane,
            [this, uuid, origLanePinned, laneBefore, pageId, trackUuidText](
                std::int64_t start, std::int64_t end, std::int64_t lane, bool applying) {
                if (!m_session->hasProject())
                    return false;
                Project& p = *m_session->project();
                if (!p.trimSubtitleItem(uuid, start, end))
                    return false;
                p.setSubtitleItemLane(uuid, applying ? static_cast<std::int32_t>(lane) : laneBefore);
                p.setSubtitleItemLanePinned(uuid, applying ? true : origLanePinned);
                m_session->rebuildCompositionSnapshot();
                emit m_session->subtitleChanged(pageId, -1, trackUuidText);
                emit m_session->subtitlesChanged();
                emit m_session->projectDurationMsChanged();
                return true;
            }));
    } else {
        stack->push(std::make_unique<TrimSliceCommand>(uuid, origStartUs, origLane, origDurationUs, newBegin, newLane,
            newDuration,
            [this, uuid, origLanePinned, laneBefore, pageId, trackUuidText](
                std::int64_t start, std::int64_t lane, std::int64_t duration, bool applying) {
                if (!m_session->hasProject())
                    return false;
                Project& p = *m_session->project();
                if (!p.setSliceStartTime(uuid, start))
                    return false;
                p.setSliceDisplayDuration(uuid, duration);
                p.setVideoSliceLane(uuid, applying ? static_cast<std::int32_t>(lane) : laneBefore);
                p.setVideoSliceLanePinned(uuid, applying ? true : origLanePinned);
                m_session->rebuildCompositionSnapshot();
                emit m_session->clipChanged(pageId, -1, -1, trackUuidText);
                emit m_session->projectDurationMsChanged();
                return true;
            }));
    }
    if (macro)
        stack->endMacro();
    m_session->emitUndoStateChanged();
    m_move.reset();
    clearAbsorbGuide();
    if (kind != Video)
        m_session->setTrimClipId(QString::fromStdString(uuid));
    emit m_session->moveSliceStateChanged();
}

} // namespace kx
