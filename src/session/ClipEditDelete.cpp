// Deleting items with undo, and the selection that follows a delete.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "session/BodyFxEvictions.h"
#include "session/EditorSession.h"
#include "session/NextSelection.h"
#include "session/PlaybackController.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace kx {
namespace {

std::string s8(const std::string& s)
{
    return s.substr(0, 8);
}

template <typename Tracks> bool locate(const Tracks& tracks, const std::string& uuid, std::string& trackUuid, int& row)
{
    for (const auto& track : tracks)
        for (std::size_t i = 0; i < track.items.size(); ++i)
            if (track.items[i].uuid == uuid) {
                trackUuid = track.uuid;
                row = static_cast<int>(i);
                return true;
            }
    return false;
}

} // namespace

bool ClipEditController::clampPlayheadToEnd()
{
    const std::int64_t endUs = std::max<std::int64_t>(0, m_session->durationMs() * 1000);
    if (endUs < m_session->playheadUs()) {
        m_session->setPlayheadUs(endUs);
        return true;
    }
    return false;
}

void ClipEditController::removeClip(const QString& clipId)
{
    if (!m_session->hasProject()) {
        spdlog::error("removeClip: no project");
        return;
    }
    if (clipId.isEmpty())
        return;
    const std::string uuid = clipId.toStdString();
    const auto& tracks = m_session->project()->currentState().videoTracks;
    if (!tracks.empty()) {
        // Gaps never count: a Gap beside the last real slice can still go.
        int real = 0;
        bool isLast = false;
        for (const VideoSlice& s : tracks.front().items) {
            if (s.isGap)
                continue;
            ++real;
            isLast = s.uuid == uuid;
        }
        if (real == 1 && isLast) {
            spdlog::warn("removeClip: refusing to delete '{}' -- last slice on main track", uuid);
            return;
        }
    }
    spdlog::trace("[{}] enter clipId={} linkLayers={} activeMacro={}", "removeClip", uuid,
        m_session->linkLayersEnabled(), m_session->commandStack()->hasOpenMacro());
    if (!cuttingWindows && tryRunProMainDelete(clipId))
        return;
    if (m_session->linkLayersEnabled() && tryRunLinkedMainDeleteMacro(clipId))
        return;
    removeClipUnlinked(clipId, false);
}

bool ClipEditController::dispatchOrResolveDeleteTrack(const QString& clipId, std::string& trackUuid, bool& isPip)
{
    if (!m_session->hasProject()) {
        spdlog::error("removeClip: no project");
        return true;
    }
    const std::string uuid = clipId.toStdString();
    if (isClipLocked(clipId)) {
        spdlog::warn("removeClip: clip '{}' is locked", uuid);
        return true;
    }
    spdlog::info("[PIP-DELETE] removeClip entry uuid={}...", s8(uuid));
    if (m_session->findMusicItem(uuid)) {
        spdlog::info("[PIP-DELETE] removeClip dispatch->music uuid={}...", s8(uuid));
        removeMusicClip(uuid);
        return true;
    }
    if (m_session->findSubtitleItem(uuid)) {
        spdlog::info("[PIP-DELETE] removeClip dispatch->subtitle uuid={}...", s8(uuid));
        removeSubtitleClip(uuid);
        return true;
    }
    const auto track = m_session->findTrackOfSlice(uuid);
    if (!track) {
        spdlog::error("removeClip: uuid not found: {}", uuid);
        return true;
    }
    const auto& tracks = m_session->project()->currentState().videoTracks;
    trackUuid = *track;
    isPip = !tracks.empty() && tracks.front().uuid != *track;
    spdlog::info("[PIP-DELETE] removeClip resolved uuid={}... track={}... isPip={}", s8(uuid), s8(*track), isPip);
    return false;
}

void ClipEditController::removeClipUnlinked(const QString& clipId, bool linked)
{
    std::string trackUuid;
    bool isPip = false;
    if (dispatchOrResolveDeleteTrack(clipId, trackUuid, isPip))
        return;
    // Our own copy: the uuid string must not live in the page the delete changes.
    const std::string uuid = clipId.toStdString();
    if (isPip)
        removeOverlaySlice(uuid, trackUuid);
    else
        removeMainSlice(uuid, trackUuid, linked);
}

void ClipEditController::removeOverlaySlice(const std::string& uuid, const std::string& trackUuid)
{
    PageState& page = m_session->project()->currentState();
    std::string foundTrack;
    int row = -1;
    if (!locate(page.videoTracks, uuid, foundTrack, row) || foundTrack != trackUuid)
        return;
    VideoSlice copy;
    for (const VideoTrack& t : page.videoTracks)
        if (t.uuid == trackUuid)
            copy = t.items[static_cast<std::size_t>(row)];
    const bool isPhoto = copy.mediaInfo.type == media_type::Photo;
    const QString pageId = m_session->currentPageId();
    const QString trackQ = QString::fromStdString(trackUuid);
    const bool wasSelected = m_session->selectedClipId() == QString::fromStdString(uuid);
    const std::int64_t playhead = m_session->playheadUs();
    std::vector<std::pair<std::string, std::int32_t>> pinnedLanes;
    for (const VideoTrack& t : page.videoTracks)
        if (t.uuid == trackUuid)
            for (const VideoSlice& s : t.items)
                if (s.uuid != uuid && s.lanePinned)
                    pinnedLanes.emplace_back(s.uuid, s.laneIndex);

    std::string next;
    std::optional<std::pair<std::int64_t, std::int64_t>> nextRange;
    if (wasSelected) {
        next
            = chooseNextSelectionOnTrack(page.videoTracks, trackUuid, uuid, copy.laneIndex, copy.startTimeUs, playhead);
        for (const VideoTrack& t : page.videoTracks)
            if (t.uuid == trackUuid)
                for (const VideoSlice& s : t.items)
                    if (!next.empty() && s.uuid == next)
                        nextRange = std::make_pair(s.startTimeUs, s.startTimeUs + s.displayDurationUs);
        spdlog::info("[DEL-SEL] removeClip pre-pick uuid={}... deletedLane={} playheadUs={} next={}", s8(uuid),
            copy.laneIndex, playhead, next.empty() ? std::string("<none>") : s8(next));
    }
    auto clamped = std::make_shared<bool>(false);

    auto deleteFn = [this, uuid, isPhoto, copy, pageId, trackQ, row, clamped]() {
        if (!m_session->hasProject())
            return false;
        Project* project = m_session->project();
        spdlog::info("[PIP-DELETE] deleteFn before remove uuid={}... isPhoto={} isPip=true", s8(uuid), isPhoto);
        if (!(isPhoto ? project->removePhotoSlice(uuid) : project->removeVideoSlice(uuid)))
            return false;
        releaseAtlasIfUnreferenced(copy.mediaInfo.imagePath);
        spdlog::info("[PIP-DELETE] deleteFn after remove uuid={}...", s8(uuid));
        if (m_session->selectedClipId() == QString::fromStdString(uuid)) {
            spdlog::info("[PIP-DELETE] deleteFn clear stale selectedClipId uuid={}...", s8(uuid));
            m_session->setSelectedClipId(QString());
        }
        spdlog::info("[PIP-DELETE] deleteFn skip ripple (PiP) uuid={}...", s8(uuid));
        project->recalculateDuration();
        m_session->rebuildCompositionSnapshot();
        if (copy.aiEffectInfo)
            requestBodyFxEvictionsForSlice(copy);
        m_session->rebuildUuidIndex();
        *clamped = clampPlayheadToEnd();
        m_session->rebindSelectionUuid(QString::fromStdString(uuid), QString());
        spdlog::info("removeClip: uuid={} row={} startUs={} durationUs={} isPip=true", uuid, row, copy.startTimeUs,
            copy.displayDurationUs);
        emit m_session->clipRemoved(pageId, row, trackQ);
        emitDurationChanged();
        emit m_session->playheadMsChanged();
        spdlog::info("[PIP-DELETE] deleteFn done uuid={}...", s8(uuid));
        return true;
    };
    auto restoreFn = [this, uuid, copy, pageId, trackQ, trackUuid, row, pinnedLanes, clamped, playhead]() {
        if (!m_session->hasProject())
            return false;
        Project* project = m_session->project();
        if (!project->restoreVideoSliceAt(trackUuid, copy, row)) {
            spdlog::error("removeClip undo: restoreVideoSliceAt failed at row {} on track '{}'", row, trackUuid);
            return false;
        }
        for (VideoTrack& t : project->currentState().videoTracks)
            if (t.uuid == trackUuid)
                for (VideoSlice& s : t.items)
                    for (const auto& [id, lane] : pinnedLanes)
                        if (s.uuid == id)
                            s.laneIndex = lane;
        m_session->upsertUuidLocation(
            uuid, EditorSession::ItemLocation::Slice, trackUuid, static_cast<std::size_t>(row));
        project->recalculateDuration();
        m_session->rebuildCompositionSnapshot();
        m_session->rebuildUuidIndex();
        if (*clamped)
            m_session->setPlayheadUs(playhead);
        spdlog::info("removeClip undo: restored uuid={} at row={}", uuid, row);
        emit m_session->clipInserted(pageId, row, trackQ);
        emitDurationChanged();
        emit m_session->playheadMsChanged();
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<DeleteClipCommand>(uuid, std::move(deleteFn), std::move(restoreFn)));
    if (wasSelected) {
        spdlog::info("[DEL-SEL] removeClip apply next selection uuid={}", next.empty() ? std::string("<empty>") : next);
        m_session->setSelectedClipId(QString::fromStdString(next));
        if (!next.empty() && nextRange) {
            m_session->setTrimClipId(QString::fromStdString(next));
            if (playhead < nextRange->first || playhead >= nextRange->second)
                m_session->playbackController()->seekMs(nextRange->first / 1000);
        }
    }
    m_session->emitUndoStateChanged();
}

void ClipEditController::removeMusicClip(const std::string& uuid)
{
    if (!m_session->hasProject()) {
        spdlog::error("removeMusicClip: no project");
        return;
    }
    const PageState& page = m_session->project()->currentState();
    std::string trackUuid;
    int row = -1;
    if (!locate(page.audioTracks, uuid, trackUuid, row)) {
        spdlog::error("removeMusicClip: uuid not found: {}", uuid);
        return;
    }
    MusicItem copy;
    for (const AudioTrack& t : page.audioTracks)
        if (t.uuid == trackUuid)
            copy = t.items[static_cast<std::size_t>(row)];
    const QString pageId = m_session->currentPageId();
    const QString trackQ = QString::fromStdString(trackUuid);
    const bool wasSelected = m_session->selectedClipId() == QString::fromStdString(uuid);
    const std::int64_t playhead = m_session->playheadUs();
    std::string next;
    if (wasSelected) {
        next
            = chooseNextSelectionOnTrack(page.audioTracks, trackUuid, uuid, copy.laneIndex, copy.startTimeUs, playhead);
        spdlog::info("[DEL-SEL] removeMusicClip pre-pick uuid={} deletedLane={} next={}", uuid, copy.laneIndex,
            next.empty() ? std::string("<none>") : next);
    }
    auto clamped = std::make_shared<bool>(false);
    auto deleteFn = [this, uuid, pageId, trackQ, row, clamped]() {
        if (!m_session->hasProject())
            return false;
        if (!m_session->project()->removeMusicItem(uuid))
            return false;
        // The items after the removed row moved up one: their index entries are stale.
        m_session->rebuildUuidIndex();
        m_session->rebuildCompositionSnapshot();
        m_session->rebindSelectionUuid(QString::fromStdString(uuid), QString());
        *clamped = clampPlayheadToEnd();
        spdlog::info("removeMusicClip: uuid={} row={}", uuid, row);
        emit m_session->musicRemoved(pageId, row, trackQ);
        emitDurationChanged();
        return true;
    };
    auto restoreFn = [this, uuid, copy, pageId, trackQ, trackUuid, row, clamped, playhead]() {
        if (!m_session->hasProject())
            return false;
        if (!m_session->project()->restoreMusicItemAt(trackUuid, copy, row)) {
            spdlog::error("removeMusicClip undo: restoreMusicItemAt failed at row {} on track '{}'", row, trackUuid);
            return false;
        }
        m_session->upsertUuidLocation(
            uuid, EditorSession::ItemLocation::Music, trackUuid, static_cast<std::size_t>(row));
        // The items after the restored row moved down one: their index entries are stale too.
        m_session->rebuildUuidIndex();
        m_session->rebuildCompositionSnapshot();
        if (*clamped)
            m_session->setPlayheadUs(playhead);
        spdlog::info("removeMusicClip undo: restored uuid={} at row={}", uuid, row);
        emit m_session->musicInserted(pageId, row, trackQ);
        emitDurationChanged();
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<DeleteClipCommand>(uuid, std::move(deleteFn), std::move(restoreFn)));
    if (wasSelected) {
        spdlog::info(
            "[DEL-SEL] removeMusicClip apply next selection uuid={}", next.empty() ? std::string("<empty>") : next);
        m_session->setSelectedClipId(QString::fromStdString(next));
    }
    m_session->emitUndoStateChanged();
}

void ClipEditController::removeSubtitleClip(const std::string& uuid)
{
    if (!m_session->hasProject()) {
        spdlog::error("removeSubtitleClip: no project");
        return;
    }
    const PageState& page = m_session->project()->currentState();
    std::string trackUuid;
    int row = -1;
    if (!locate(page.subtitleTracks, uuid, trackUuid, row)) {
        spdlog::error("removeSubtitleClip: uuid not found: {}", uuid);
        return;
    }
    SubtitleItem copy;
    for (const SubtitleTrack& t : page.subtitleTracks)
        if (t.uuid == trackUuid)
            copy = t.items[static_cast<std::size_t>(row)];
    const QString pageId = m_session->currentPageId();
    const QString trackQ = QString::fromStdString(trackUuid);
    const bool wasSelected = m_session->selectedClipId() == QString::fromStdString(uuid);
    const std::int64_t playhead = m_session->playheadUs();
    std::string next;
    std::optional<std::pair<std::int64_t, std::int64_t>> nextRange;
    if (wasSelected) {
        next = chooseNextSelectionOnTrack(
            page.subtitleTracks, trackUuid, uuid, copy.laneIndex, copy.startTimeUs, playhead);
        for (const SubtitleTrack& t : page.subtitleTracks)
            if (t.uuid == trackUuid)
                for (const SubtitleItem& s : t.items)
                    if (!next.empty() && s.uuid == next)
                        nextRange = std::make_pair(s.startTimeUs, s.endTimeUs);
        spdlog::info("[DEL-SEL] removeSubtitleClip pre-pick uuid={} deletedLane={} next={}", uuid, copy.laneIndex,
            next.empty() ? std::string("<none>") : next);
    }
    auto clamped = std::make_shared<bool>(false);
    auto deleteFn = [this, uuid, pageId, trackQ, row, clamped]() {
        if (!m_session->hasProject())
            return false;
        if (!m_session->project()->removeSubtitleItem(uuid))
            return false;
        m_session->rebuildCompositionSnapshot();
        m_session->rebuildUuidIndex();
        m_session->rebindSelectionUuid(QString::fromStdString(uuid), QString());
        *clamped = clampPlayheadToEnd();
        spdlog::info("removeSubtitleClip: uuid={} row={}", uuid, row);
        emit m_session->subtitleRemoved(pageId, row, trackQ);
        emit m_session->subtitlesChanged();
        emitDurationChanged();
        return true;
    };
    auto restoreFn = [this, uuid, copy, pageId, trackQ, trackUuid, row, clamped, playhead]() {
        if (!m_session->hasProject())
            return false;
        if (!m_session->project()->restoreSubtitleItemAt(trackUuid, copy, row)) {
            spdlog::error(
                "removeSubtitleClip undo: restoreSubtitleItemAt failed at row {} on track '{}'", row, trackUuid);
            return false;
        }
        m_session->upsertUuidLocation(
            uuid, EditorSession::ItemLocation::Subtitle, trackUuid, static_cast<std::size_t>(row));
        // The items after the restored row moved down one: their index entries are stale too.
        m_session->rebuildUuidIndex();
        m_session->rebuildCompositionSnapshot();
        if (*clamped)
            m_session->setPlayheadUs(playhead);
        spdlog::info("removeSubtitleClip undo: restored uuid={} at row={}", uuid, row);
        emit m_session->subtitleInserted(pageId, row, trackQ);
        emit m_session->subtitlesChanged();
        emitDurationChanged();
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<DeleteClipCommand>(uuid, std::move(deleteFn), std::move(restoreFn)));
    if (wasSelected) {
        spdlog::info(
            "[DEL-SEL] removeSubtitleClip apply next selection uuid={}", next.empty() ? std::string("<empty>") : next);
        m_session->setSelectedClipId(QString::fromStdString(next));
        if (!next.empty() && nextRange) {
            m_session->setTrimClipId(QString::fromStdString(next));
            if (playhead < nextRange->first || playhead >= nextRange->second)
                m_session->playbackController()->seekMs(nextRange->first / 1000);
        }
    }
    m_session->emitUndoStateChanged();
}

} // namespace kx
