// The commits of a trim gesture: one undoable step from the state recorded at the begin to the
// item as the live steps left it, with the effect and cross clamps a video trim implies.
#include "session/TimelineDragController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TrimSliceCommand.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/PinManager.h"
#include "session/PlaybackController.h"
#include "session/detail/TrimIndex.h"

#include <spdlog/spdlog.h>

namespace kx {
namespace {

std::string head(const std::string& s, std::size_t n)
{
    return s.substr(0, n);
}

template <typename Tracks> QString trackHolding(const Tracks& tracks, const std::string& itemUuid)
{
    for (const auto& t : tracks)
        for (const auto& item : t.items)
            if (item.uuid == itemUuid)
                return QString::fromStdString(t.uuid);
    return {};
}

} // namespace

void TimelineDragController::commitVideoTrim(
    const std::string& uuid, const QString& pageId, bool snap, bool wasLeftHandle)
{
    const VideoSlice* s = m_session->findSlice(uuid);
    if (!s) {
        spdlog::warn("endTrim: clip {} not found", uuid);
        return;
    }
    TrimDragState& t = *m_trim;
    const PageState& page = m_session->project()->currentState();
    const QString trackText = trackHolding(page.videoTracks, uuid);
    if (t.kind == TrimPhoto)
        spdlog::info("[PHOTO-OP] endTrim uuid={}... track={}... lane={}", head(uuid, 8),
            trackText.isEmpty() ? std::string("?") : head(trackText.toStdString(), 8), s->laneIndex);
    const std::int64_t newBegin = s->beginUs;
    const std::int64_t newEnd = s->endUs;
    const std::int64_t newDur = s->displayDurationUs;
    const std::int64_t newStart = s->startTimeUs;
    const bool changed
        = newBegin != t.beginUs || newEnd != t.endUs || newDur != t.displayDurationUs || newStart != t.startUs;
    const bool onMain = onMainTrack();
    const qint64 previousPlayheadMs = m_session->playheadUs() / 1000;
    qint64 targetPlayheadMs = previousPlayheadMs;
    bool trimmedActive = false;
    if (onMain) {
        if (snap && changed) {
            targetPlayheadMs = (wasLeftHandle ? newStart : newStart + newDur - 1) / 1000;
            trimmedActive = true;
        } else {
            trimmedActive = previousPlayheadMs * 1000 >= newStart;
        }
    }
    spdlog::info("[Session.endTrim/2] snap-target uuid={}... wasLeft={} snap={} changed={} previousPlayheadMs={} "
                 "sliceStart={} postBegin={} postEnd={} postDur={} srcDurationUs={} targetPlayheadMs={} "
                 "trimmedActive={}",
        head(uuid, 8), wasLeftHandle, snap, changed, previousPlayheadMs, newStart, newBegin, newEnd, newDur,
        s->mediaInfo.durationUs, targetPlayheadMs, trimmedActive);
    if (changed) {
        const bool hasFx = !s->fxParametersArray.empty() || s->hasAiEffect();
        const bool hasKeyframes = !s->keyframeContext.keyframeArray.empty();
        const std::int64_t startDeltaUs = newStart - t.startUs;
        // Keyframes count from the slice's start and stay on their frames: they move by what the
        // head lost or gained. That is the start's move, except on a rippling main track, where a
        // head trim keeps the start and moves the tail instead.
        const std::int64_t headDeltaUs = wasLeftHandle ? t.displayDurationUs - newDur : startDeltaUs;
        const bool keyframeShift = hasKeyframes && headDeltaUs != 0;
        const bool keyframeTail = hasKeyframes && !wasLeftHandle && newDur != t.displayDurationUs;
        EffectsController* fx = m_session->effectsController();
        const QString q = QString::fromStdString(uuid);
        const bool crossClamp = onMain && newDur < t.displayDurationUs && fx && fx->hasCrossAround(q);
        const bool linked = m_session->linkLayersEnabled();
        const bool cascadeDeletes = onMain && linked && startDeltaUs == 0;
        const std::vector<LinkedShift> shifts = std::move(t.linkedShifts);
        t.linkedShifts.clear();
        const std::vector<std::string> previousMain = t.previousMainUuids;
        bool ownMacro = false;
        if ((hasFx || keyframeShift || keyframeTail || crossClamp || cascadeDeletes) && !m_session->isInMacro()) {
            m_session->beginMacro(QStringLiteral("Trim Slice"));
            ownMacro = true;
        }
        const std::int64_t oldStart = t.startUs;
        auto memo = std::make_shared<detail::MainTrackTrimMemo>();
        if (onMain) {
            memo->recordBefore(std::move(t.mainItemsAtBegin));
            memo->recordAfter(page);
        }
        m_session->commandStack()->push(
            std::make_unique<TrimSliceCommand>(uuid, t.beginUs, t.endUs, t.displayDurationUs, newBegin, newEnd, newDur,
                [this, uuid, pageId, trackText, oldStart, newStart, onMain, shifts, startDeltaUs, previousMain, memo](
                    std::int64_t begin, std::int64_t end, std::int64_t duration, bool applying) {
                    if (!m_session->hasProject())
                        return false;
                    Project& p = *m_session->project();
                    std::optional<std::int64_t> start;
                    if (newStart != oldStart)
                        start = applying ? newStart : oldStart;
                    if (!memo->restore(*m_session, p, applying))
                        detail::trimSliceKeepingIndex(
                            *m_session, p, uuid, begin, end, duration, start, onMain && start.has_value());
                    const std::int64_t shift = applying ? startDeltaUs : 0;
                    if (m_session->linkLayersEnabled()) {
                        applyLinkedShifts(shifts, shift);
                        notifyLinkedKindsChanged(shifts, pageId);
                        if (onMain) {
                            if (shift == 0)
                                PinManager::reanchorAfterMainChange(p.currentState(), previousMain);
                            notifyNonMainTracksChanged(pageId);
                        }
                    }
                    p.recalculateDuration();
                    m_session->rebuildCompositionSnapshot();
                    m_session->bumpSliceTopologyRevision();
                    emit m_session->clipChanged(pageId, -1, -1, trackText);
                    emit m_session->projectDurationMsChanged();
                    return true;
                }));
        if (cascadeDeletes) {
            const PinDeleteLists lists
                = PinManager::reanchorAfterMainChange(m_session->project()->currentState(), previousMain);
            for (const std::string& id : lists.overlays)
                pushCascadeDeleteVideoSlice(id, pageId);
            spdlog::trace("[{}] cascade deletes video={} subtitle={}", "commitVideoTrim", lists.overlays.size(),
                lists.subtitles.size());
            for (const std::string& id : lists.subtitles) {
                spdlog::trace("[{}] cascade delete subtitle uuid={}", "commitVideoTrim", id);
                pushCascadeDeleteSubtitleItem(id, pageId);
            }
        }
        if (hasFx && fx)
            fx->clampSliceFxForTrim(q, newBegin - t.beginUs, newDur);
        if (keyframeShift && fx)
            fx->shiftKeyframesForTrim(q, headDeltaUs);
        if (keyframeTail && fx)
            fx->pushAdjustKeyframesForTrim(q, newDur);
        if (crossClamp)
            fx->clampCrossesAround(q);
        if (ownMacro)
            m_session->endMacro();
        m_session->emitUndoStateChanged();
        m_session->ensureCutoutMatteForSlice(q);
    }
    PlaybackController* pb = m_session->playbackController();
    if ((onMain || !changed) && trimmedActive) {
        spdlog::trace("[Session.endTrim/2] seeking to targetPlayheadMs={}", targetPlayheadMs);
        if (pb)
            pb->seekMs(targetPlayheadMs);
    } else if (!onMain && changed) {
        const std::int64_t end = timelineEndExcluding(m_session->project()->currentState(), {});
        if (end >= 1 && end < m_session->playheadUs() && pb)
            pb->seekMs(end / 1000);
    }
}

bool TimelineDragController::commitMusicTrim(const std::string& uuid, const QString& pageId)
{
    const MusicItem* m = m_session->findMusicItem(uuid);
    if (!m) {
        spdlog::warn("endTrim: music item {} not found", uuid);
        return false;
    }
    const TrimDragState& t = *m_trim;
    if (m->startTimeUs == t.musicStartUs && m->beginUs == t.musicBeginUs
        && m->sliceDurationUs == t.musicSliceDurationUs)
        return true;
    const QString trackText = trackHolding(m_session->project()->currentState().audioTracks, uuid);
    m_session->commandStack()->push(std::make_unique<TrimSliceCommand>(uuid, t.musicStartUs, t.musicBeginUs,
        t.musicSliceDurationUs, m->startTimeUs, m->beginUs, m->sliceDurationUs,
        [this, uuid, pageId, trackText](std::int64_t start, std::int64_t begin, std::int64_t duration, bool) {
            if (!m_session->hasProject())
                return false;
            m_session->project()->trimMusicItem(uuid, start, begin, duration);
            m_session->rebuildCompositionSnapshot();
            emit m_session->musicChanged(pageId, -1, trackText);
            emit m_session->projectDurationMsChanged();
            return true;
        }));
    m_session->emitUndoStateChanged();
    return true;
}

bool TimelineDragController::commitSubtitleTrim(const std::string& uuid, const QString& pageId)
{
    const SubtitleItem* s = m_session->findSubtitleItem(uuid);
    if (!s) {
        spdlog::warn("endTrim: subtitle item {} not found", uuid);
        return false;
    }
    const TrimDragState& t = *m_trim;
    if (s->startTimeUs == t.subtitleStartUs && s->endTimeUs == t.subtitleEndUs)
        return true;
    const PageState& page = m_session->project()->currentState();
    const QString trackText = trackHolding(page.subtitleTracks, uuid);
    bool overlap = false;
    for (const SubtitleTrack& track : page.subtitleTracks) {
        if (track.uuid != t.trackUuid)
            continue;
        for (const SubtitleItem& o : track.items)
            overlap = overlap || (o.uuid != uuid && o.startTimeUs < s->endTimeUs && o.endTimeUs > s->startTimeUs);
        break;
    }
    const bool pinnedBefore = t.subtitleLanePinned;
    m_session->commandStack()->push(std::make_unique<TrimSliceCommand>(uuid, t.subtitleStartUs, t.subtitleEndUs,
        t.subtitleLane, s->startTimeUs, s->endTimeUs, overlap ? t.lane : t.subtitleLane,
        [this, uuid, pageId, trackText, overlap, pinnedBefore](
            std::int64_t start, std::int64_t end, std::int64_t lane, bool applying) {
            if (!m_session->hasProject())
                return false;
            Project& p = *m_session->project();
            p.trimSubtitleItem(uuid, start, end);
            p.setSubtitleItemLane(uuid, static_cast<std::int32_t>(lane));
            p.setSubtitleItemLanePinned(uuid, applying && overlap ? true : pinnedBefore);
            m_session->rebuildCompositionSnapshot();
            emit m_session->subtitleChanged(pageId, -1, trackText);
            emit m_session->subtitlesChanged();
            emit m_session->projectDurationMsChanged();
            return true;
        }));
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
