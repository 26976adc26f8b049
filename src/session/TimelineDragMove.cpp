// The move gesture: begin, live update with snapping, end, and the main-track reorder commit.
#include "session/TimelineDragController.h"

#include "analytics/AnalyticsEvents.h"
#include "core/audio/beats/BeatStore.h"
#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/model/MediaInfo.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"
#include "session/PlaybackController.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

std::string head(const std::string& s, std::size_t n)
{
    return s.substr(0, n);
}

template <typename Track> int rowOf(const Track& track, const std::string& uuid)
{
    for (std::size_t i = 0; i < track.items.size(); ++i)
        if (track.items[i].uuid == uuid)
            return static_cast<int>(i);
    return -1;
}

// Truncated microseconds of a pixel offset at a zoom; the offset is already clamped.
std::int64_t pxToUs(double px, double pxPerMs)
{
    if (!(pxPerMs > 0.0))
        return 0;
    return static_cast<std::int64_t>(std::trunc(px / pxPerMs * 1000.0));
}

} // namespace

void TimelineDragController::cancelMoveSlice()
{
    cancelMoveRecord();
    clearAbsorbGuide();
}

void TimelineDragController::beginMoveSlice(const QString& clipId, std::int32_t subLaneHint)
{
    if (!m_session->hasProject()) {
        cancelMoveSlice();
        return;
    }
    if (m_move) {
        // A second begin replaces the open gesture; the project was never written live.
        spdlog::warn("beginMoveSlice: a move of {} was still open; it is dropped", head(m_move->id, 8));
    }
    const std::string id = clipId.toStdString();
    ClipEditController* edit = m_session->clipEditController();
    if (edit && edit->isClipLocked(clipId)) {
        spdlog::warn("beginMoveSlice: clip '{}' is locked", id);
        cancelMoveSlice();
        return;
    }
    const VideoSlice* slice = m_session->findSlice(id);
    if (edit && edit->isBlankSlice(clipId) && (!slice || !slice->isGap)) {
        cancelMoveSlice();
        return;
    }

    const PageState& page = m_session->project()->currentState();
    MoveDragState rec;
    rec.id = id;
    bool trackLocked = false;
    if (const MusicItem* m = m_session->findMusicItem(id)) {
        rec.kind = Music;
        rec.startUs = m->startTimeUs;
        rec.durationUs = m->sliceDurationUs;
        rec.musicBeginUs = m->beginUs;
        rec.lane = m->laneIndex;
        rec.lanePinned = m->lanePinned;
        for (const AudioTrack& t : page.audioTracks) {
            const int row = rowOf(t, id);
            if (row >= 0) {
                rec.trackUuid = t.uuid;
                rec.sourceRow = row;
                trackLocked = t.locked;
                break;
            }
        }
    } else if (const SubtitleItem* s = m_session->findSubtitleItem(id)) {
        rec.kind = Subtitle;
        rec.startUs = s->startTimeUs;
        rec.durationUs = s->endTimeUs - s->startTimeUs;
        rec.lane = s->laneIndex;
        rec.lanePinned = s->lanePinned;
        for (const SubtitleTrack& t : page.subtitleTracks) {
            const int row = rowOf(t, id);
            if (row >= 0) {
                rec.trackUuid = t.uuid;
                rec.sourceRow = row;
                trackLocked = t.locked;
                break;
            }
        }
    } else {
        if (!slice) {
            spdlog::warn("beginMoveSlice: clip {} not found", id);
            cancelMoveSlice();
            return;
        }
        rec.startUs = slice->startTimeUs;
        rec.durationUs = slice->displayDurationUs;
        rec.lane = slice->laneIndex;
        rec.lanePinned = slice->lanePinned;
        for (std::size_t ti = 0; ti < page.videoTracks.size(); ++ti) {
            const int row = rowOf(page.videoTracks[ti], id);
            if (row >= 0) {
                rec.trackUuid = page.videoTracks[ti].uuid;
                rec.sourceRow = row;
                rec.kind = ti == 0 ? Video : Photo;
                trackLocked = page.videoTracks[ti].locked;
                break;
            }
        }
        if (slice->mediaType() == media_type::Photo) {
            spdlog::info("[PHOTO-OP] beginMoveSlice uuid={}... track={}... mainLane={} moveKind={}", head(id, 8),
                head(rec.trackUuid, 8), rec.kind == Video, rec.kind == Video ? "Video" : "Photo");
        }
    }
    if (rec.sourceRow < 0) {
        spdlog::warn("beginMoveSlice: row for {} not found", id);
        m_move.reset();
        emit m_session->moveSliceStateChanged();
        clearAbsorbGuide();
        return;
    }
    if (trackLocked) {
        spdlog::warn("beginMoveSlice: clip '{}' is locked", id);
        cancelMoveSlice();
        return;
    }
    if (subLaneHint >= 0 && subLaneHint <= kMaxSubLaneHint)
        rec.lane = subLaneHint;
    else if (subLaneHint > kMaxSubLaneHint)
        spdlog::warn("beginMoveSlice: implausible subLaneHint {} ignored for {}", subLaneHint, id);

    if (rec.kind != Video) {
        BeatMap beats;
        if (BeatStore* store = m_session->beatStore())
            beats = store->timelineBeatMarks(page);
        rec.snapCandidatesUs = collectMoveSnapCandidates(page, id, &beats);
    }
    const QString trimClip = m_session->trimClipId();
    rec.wasTrimClip = !trimClip.isEmpty() && trimClip == clipId;
    const MoveKind kind = rec.kind;
    const bool wasTrimClip = rec.wasTrimClip;
    m_move = std::move(rec);
    if (!trimClip.isEmpty() && !(kind == Video && wasTrimClip))
        m_session->setTrimClipId(QString());
    spdlog::trace("beginMoveSlice id={} kind={} sourceRow={} track={}", head(id, 8), static_cast<int>(kind),
        m_move->sourceRow, head(m_move->trackUuid, 8));
    emit m_session->moveSliceStateChanged();
}

void TimelineDragController::updateMoveSlice(double dxPx, double dyPx, double pxPerMs)
{
    if (!m_move)
        return;
    if (!std::isfinite(dxPx) || !std::isfinite(dyPx) || !std::isfinite(pxPerMs)) {
        spdlog::warn(
            "updateMoveSlice: offset or zoom not finite (dx={} dy={} pxPerMs={}); ignored", dxPx, dyPx, pxPerMs);
        return;
    }
    if (pxPerMs > 0.0) {
        // Keep the offset within a day either way so that every later conversion stays in range.
        const double limitPx = kMaxOffsetMs * pxPerMs;
        if (std::fabs(dxPx) > limitPx) {
            spdlog::warn("updateMoveSlice: offset {} px beyond {} ms; clamped", dxPx, kMaxOffsetMs);
            dxPx = std::clamp(dxPx, -limitPx, limitPx);
        }
    }
    MoveDragState& mv = *m_move;
    double newDxPx = dxPx;
    std::int64_t guide = kNoSnapUs;
    if (mv.kind != Video && pxPerMs > 0.0 && !mv.snapCandidatesUs.empty()) {
        const std::int64_t threshold = snapThresholdUs(kMoveSnapRadiusPx, pxPerMs);
        const bool movingRight = dxPx > mv.rawDxPx;
        const MoveSnapResult r = snapMoveEdges(
            mv.startUs, mv.durationUs, pxToUs(dxPx, pxPerMs), movingRight, -1, mv.snapCandidatesUs, threshold);
        if (r.snapped) {
            newDxPx = static_cast<double>(r.dxUs) / 1000.0 * pxPerMs;
            guide = r.guideUs;
        }
    }
    mv.dxPx = newDxPx;
    mv.rawDxPx = dxPx;
    mv.dyPx = dyPx;
    mv.pxPerMs = pxPerMs;
    if (guide != m_absorbGuideUs) {
        m_absorbGuideUs = guide;
        emit m_session->absorbGuideChanged();
    }
    emit m_session->moveSliceStateChanged();
}

void TimelineDragController::endMoveWithoutCommit(bool restoreTrimClip)
{
    const bool restore = restoreTrimClip && m_move && m_move->wasTrimClip && m_move->kind != Video;
    const QString id = m_move ? QString::fromStdString(m_move->id) : QString();
    m_move.reset();
    clearAbsorbGuide();
    if (restore)
        m_session->setTrimClipId(id);
    emit m_session->moveSliceStateChanged();
}

void TimelineDragController::endMoveSlice(bool commit, int targetRowHint, int targetLaneIndex, const QString& dropMode)
{
    const bool gapFit = dropMode == QLatin1String("gapFit");
    spdlog::trace("endMoveSlice entry: commit={} hint={} targetLane={} mode={} origLane={} kind={} hasSession={}",
        commit, targetRowHint, targetLaneIndex, dropMode.toStdString(), m_move ? m_move->lane : -1,
        m_move ? static_cast<int>(m_move->kind) : -1, m_move.has_value());
    if (!m_move) {
        emit m_session->moveSliceStateChanged();
        return;
    }
    if (!commit || !m_session->hasProject() || !(m_move->pxPerMs > 0.0)) {
        spdlog::trace("endMoveSlice early return: commit={} hasProject={} pxPerMs={}", commit, m_session->hasProject(),
            m_move->pxPerMs);
        endMoveWithoutCommit(true);
        return;
    }
    const MoveDragState mv = *m_move;
    if (mv.kind == Subtitle && targetLaneIndex >= 0 && std::fabs(mv.dyPx) < kSubtitleLaneChangeMinDyPx) {
        spdlog::trace("endMoveSlice: subtitle lane-change suppressed — dy too small (targetLane={} origLane={} "
                      "dxPx={:.1f} dyPx={:.1f})",
            targetLaneIndex, mv.lane, mv.dxPx, mv.dyPx);
        targetLaneIndex = -1;
    }
    if (const VideoSlice* s = m_session->findSlice(mv.id); s && s->mediaType() == media_type::Photo) {
        spdlog::info("[PHOTO-OP] endMoveSlice uuid={}... track={}... moveKindEnum={}", head(mv.id, 8),
            head(mv.trackUuid, 8), static_cast<int>(mv.kind));
    }
    const std::int64_t deltaUs = pxToUs(mv.dxPx, mv.pxPerMs);
    Project& project = *m_session->project();
    const QString pageId = QString::fromStdString(project.currentPageId());
    const QString trackText = QString::fromStdString(mv.trackUuid);
    if (mv.kind == Video) {
        commitVideoSliceMove(
            mv.id, mv.trackUuid, mv.sourceRow, mv.startUs, mv.durationUs, deltaUs, targetRowHint, pageId, trackText);
        analytics::logClipMove();
        return;
    }
    bool found = false;
    const std::vector<LaneItem> items = collectLaneItems(project.currentState(), mv.kind, mv.trackUuid, &found);
    if (!found) {
        spdlog::warn("endMoveSlice: track {} disappeared mid-drag", mv.trackUuid);
        m_move.reset();
        emit m_session->moveSliceStateChanged();
        return;
    }
    const bool stillThere
        = std::any_of(items.begin(), items.end(), [&](const LaneItem& it) { return it.uuid == mv.id; });
    if (!stillThere) {
        // The item was deleted (or left its track) while it was dragged: nothing to place.
        spdlog::warn("endMoveSlice: item {} disappeared mid-drag", mv.id);
        endMoveWithoutCommit(false);
        return;
    }
    const auto placement = resolveNonMainMovePlacement(
        mv.kind, mv.id, mv.startUs, mv.durationUs, deltaUs, mv.lane, targetLaneIndex, gapFit, items);
    if (!placement) {
        m_move.reset();
        emit m_session->moveSliceStateChanged();
        return;
    }
    const std::int64_t newEnd
        = std::max(timelineEndExcluding(project.currentState(), mv.id), placement->beginUs + placement->durationUs);
    if (newEnd < m_session->playheadUs()) {
        if (PlaybackController* pb = m_session->playbackController())
            pb->seekMs(newEnd / 1000);
    }
    commitNonMainSliceMove(mv.kind, mv.id, pageId, trackText, mv.startUs, mv.durationUs, mv.musicBeginUs, mv.lane,
        mv.lanePinned, gapFit, *placement);
    analytics::logClipMove();
}

void TimelineDragController::commitVideoSliceMove(const std::string& uuid, const std::string& trackUuid,
    std::int32_t sourceRow, std::int64_t startUs, std::int64_t durationUs, std::int64_t deltaUs,
    std::int32_t targetRowHint, const QString& pageId, const QString& trackUuidText)
{
    const PageState& page = m_session->project()->currentState();
    const auto trackIt = std::find_if(
        page.videoTracks.begin(), page.videoTracks.end(), [&](const VideoTrack& t) { return t.uuid == trackUuid; });
    if (trackIt == page.videoTracks.end()) {
        spdlog::warn("endMoveSlice: track {} disappeared mid-drag", trackUuid);
        m_move.reset();
        emit m_session->moveSliceStateChanged();
        return;
    }
    const VideoTrack& track = *trackIt;
    const int n = static_cast<int>(track.items.size());
    int target = 0;
    if (targetRowHint >= 0) {
        target = std::max(0, std::min(targetRowHint, n - 1));
    } else {
        const std::int64_t mid = startUs + durationUs / 2 + deltaUs;
        for (int i = 0; i < n; ++i) {
            if (i == sourceRow)
                continue;
            const VideoSlice& s = track.items[static_cast<std::size_t>(i)];
            if (s.startTimeUs + s.displayDurationUs / 2 < mid)
                ++target;
        }
        target = std::max(0, std::min(target, n - 1));
    }
    CommandStack* stack = m_session->commandStack();
    const bool isMain = track.uuid == page.videoTracks.front().uuid;
    if (targetRowHint >= 0 && isMain) {
        std::vector<int> visualRows(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            visualRows[static_cast<std::size_t>(i)] = i;
        std::stable_sort(visualRows.begin(), visualRows.end(), [&](int a, int b) {
            return track.items[static_cast<std::size_t>(a)].startTimeUs
                < track.items[static_cast<std::size_t>(b)].startTimeUs;
        });
        const auto pIt = std::find(visualRows.begin(), visualRows.end(), sourceRow);
        if (pIt == visualRows.end()) {
            spdlog::warn("endMoveSlice: source row {} not in current visual rows", sourceRow);
            m_move.reset();
            emit m_session->moveSliceStateChanged();
            return;
        }
        const int p = static_cast<int>(pIt - visualRows.begin());
        std::vector<int> newOrder = visualRows;
        newOrder.erase(newOrder.begin() + p);
        newOrder.insert(newOrder.begin() + target, sourceRow);
        bool identity = true;
        for (int i = 0; i < n; ++i)
            identity = identity && newOrder[static_cast<std::size_t>(i)] == i;
        if (target == p && identity) {
            m_move.reset();
            emit m_session->moveSliceStateChanged();
            return;
        }
        std::vector<int> undoOrder;
        undoOrder.reserve(visualRows.size());
        for (int row : visualRows)
            undoOrder.push_back(static_cast<int>(std::find(newOrder.begin(), newOrder.end(), row) - newOrder.begin()));
        auto snapshot = std::make_shared<MainTransitionSnapshot>(snapshotMainTransitions(page));
        stack->push(std::make_unique<MoveSliceCommand>(
            trackUuid, uuid, p, target,
            [this, trackUuid, newOrder, pageId, trackUuidText] {
                return reorderStep(trackUuid, newOrder, true, nullptr, pageId, trackUuidText);
            },
            [this, trackUuid, undoOrder, snapshot, pageId, trackUuidText] {
                return reorderStep(trackUuid, undoOrder, false, snapshot.get(), pageId, trackUuidText);
            }));
        m_session->emitUndoStateChanged();
        if (const VideoSlice* moved = m_session->findSlice(uuid)) {
            if (PlaybackController* pb = m_session->playbackController())
                pb->seekMs(moved->startTimeUs / 1000);
        }
        m_move.reset();
        emit m_session->moveSliceStateChanged();
        return;
    }
    if (target == sourceRow) {
        m_move.reset();
        emit m_session->moveSliceStateChanged();
        return;
    }
    stack->push(std::make_unique<MoveSliceCommand>(
        trackUuid, uuid, sourceRow, target,
        [this, trackUuid, sourceRow, target, pageId, trackUuidText] {
            return rowMoveStep(trackUuid, sourceRow, target, pageId, trackUuidText);
        },
        [this, trackUuid, sourceRow, target, pageId, trackUuidText] {
            return rowMoveStep(trackUuid, target, sourceRow, pageId, trackUuidText);
        }));
    m_session->emitUndoStateChanged();
    m_move.reset();
    emit m_session->moveSliceStateChanged();
}

bool TimelineDragController::reorderStep(const std::string& trackUuid, const std::vector<int>& rows,
    bool resetFirstTransition, const MainTransitionSnapshot* restore, const QString& pageId,
    const QString& trackUuidText)
{
    if (!m_session->hasProject())
        return false;
    Project& project = *m_session->project();
    PageState& page = project.currentState();
    const bool linked = m_session->linkLayersEnabled();
    if (linked)
        PinManager::rebuildAllPins(page);
    if (!project.reorderVideoTrackByRows(trackUuid, rows))
        return false;
    m_session->rebuildUuidIndex(); // the rows moved
    if (resetFirstTransition)
        page.resetFirstMainSliceTransition();
    if (restore)
        restoreMainTransitions(page, *restore);
    if (linked) {
        std::vector<std::int32_t> order(rows.begin(), rows.end());
        PinManager::onMainReorder(page, order);
        notifyNonMainTracksChanged(pageId);
    }
    m_session->rebuildCompositionSnapshot();
    emit m_session->clipChanged(pageId, -1, -1, trackUuidText);
    emit m_session->projectDurationMsChanged();
    m_session->syncCanvasToFirstMainClip();
    return true;
}

bool TimelineDragController::rowMoveStep(
    const std::string& trackUuid, int from, int to, const QString& pageId, const QString& trackUuidText)
{
    if (!m_session->hasProject())
        return false;
    Project& project = *m_session->project();
    PageState& page = project.currentState();
    const bool linked = m_session->linkLayersEnabled();
    if (linked)
        PinManager::rebuildAllPins(page);
    if (!project.moveVideoSlice(trackUuid, from, to))
        return false;
    m_session->rebuildUuidIndex(); // the rows moved
    if (linked) {
        PinManager::rebuildAllPins(page);
        notifyNonMainTracksChanged(pageId);
    }
    m_session->rebuildCompositionSnapshot();
    emit m_session->clipChanged(pageId, -1, -1, trackUuidText);
    emit m_session->projectDurationMsChanged();
    m_session->syncCanvasToFirstMainClip();
    return true;
}

} // namespace kx
