// Duplicating one item in one undo step, and the insert commands that duplicate and paste share.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "project/storage/ProjectFolders.h"
#include "project/storage/Uuid.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "session/detail/ImportHelpers.h"
#include "utils/Paths.h"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace kx {
namespace {

std::string tag8(const std::string& s)
{
    return s.substr(0, 8);
}

template <typename Track> int rowOf(const Track& track, const std::string& uuid)
{
    for (std::size_t i = 0; i < track.items.size(); ++i)
        if (track.items[i].uuid == uuid)
            return static_cast<int>(i);
    return -1;
}

template <typename Tracks> auto* trackByUuid(Tracks& tracks, const std::string& uuid)
{
    for (auto& t : tracks)
        if (t.uuid == uuid)
            return &t;
    return static_cast<typename Tracks::value_type*>(nullptr);
}

bool isPhoto(const VideoSlice& s)
{
    return s.mediaInfo.type == media_type::Photo;
}

bool removeSliceOf(Project& project, const std::string& uuid, bool photo)
{
    return photo ? project.removePhotoSlice(uuid) : project.removeVideoSlice(uuid);
}

} // namespace

void ClipEditController::givePhotoCopyOwnPreview(VideoSlice& copy) const
{
    if (!isPhoto(copy) || copy.mediaInfo.imagePreviewPath.empty())
        return;
    try {
        const auto dir = projectThumbDir(m_session->project()->directory());
        copy.mediaInfo.imagePreviewPath = pathToUtf8(dir / utf8ToPath(copy.uuid + ".png"));
    } catch (const std::exception& e) {
        // Without a Thumb folder the copy shares the source's preview until one is made.
        spdlog::warn("duplicateClip: thumb folder unavailable: {}", e.what());
    }
}

void ClipEditController::duplicateClip(const QString& clipId)
{
    if (!m_session->hasProject()) {
        spdlog::error("duplicateClip: no project");
        return;
    }
    if (clipId.isEmpty()) {
        spdlog::debug("duplicateClip: empty clip id");
        return;
    }
    const std::string uuid = clipId.toStdString();
    if (isClipLocked(clipId)) {
        spdlog::warn("duplicateClip: clip '{}' is locked", uuid);
        return;
    }
    for (const VideoTrack& t : m_session->project()->currentState().videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.uuid == uuid && s.mediaInfo.type == media_type::Blank) {
                spdlog::warn("duplicateClip: refusing to duplicate '{}' -- Blank placeholder", uuid);
                return;
            }
    spdlog::info("duplicateClip: requested for source uuid={}", uuid);
    if (m_session->findMusicItem(uuid))
        duplicateMusicClip(uuid);
    else if (m_session->findSubtitleItem(uuid))
        duplicateSubtitleClip(uuid);
    else
        duplicateVideoSlice(uuid);
}

void ClipEditController::duplicateMusicClip(const std::string& uuid)
{
    const PageState& page = m_session->project()->currentState();
    const MusicItem* source = nullptr;
    std::string trackUuid;
    for (const AudioTrack& t : page.audioTracks) {
        const int row = rowOf(t, uuid);
        if (row >= 0) {
            source = &t.items[static_cast<std::size_t>(row)];
            trackUuid = t.uuid;
            break;
        }
    }
    if (!source) {
        spdlog::error("duplicateClip: music uuid not found: {}", uuid);
        return;
    }
    if (trackUuid.empty())
        return;
    const int freeLane = session_detail::findFreeLaneAbove(page.audioTracks, trackUuid, uuid, source->laneIndex,
        source->startTimeUs, source->startTimeUs + source->sliceDurationUs);
    MusicItem copy = *source;
    copy.uuid = session_detail::newLowerUuid();
    copy.laneIndex = freeLane;
    copy.lanePinned = true;
    spdlog::info("[DUP-NONMAIN] music src={} track={}... srcLane={} freeLane={} startUs={} durUs={}", uuid,
        tag8(trackUuid), source->laneIndex, freeLane, source->startTimeUs, source->sliceDurationUs);
    pushMusicInsert(trackUuid, copy);
}

void ClipEditController::duplicateSubtitleClip(const std::string& uuid)
{
    const PageState& page = m_session->project()->currentState();
    const SubtitleItem* source = nullptr;
    std::string trackUuid;
    for (const SubtitleTrack& t : page.subtitleTracks) {
        const int row = rowOf(t, uuid);
        if (row >= 0) {
            source = &t.items[static_cast<std::size_t>(row)];
            trackUuid = t.uuid;
            break;
        }
    }
    if (!source) {
        spdlog::error("duplicateClip: subtitle location missing");
        return;
    }
    const int freeLane = session_detail::findFreeLaneAbove(
        page.subtitleTracks, trackUuid, uuid, source->laneIndex, source->startTimeUs, source->endTimeUs);
    SubtitleItem copy = *source;
    copy.uuid = session_detail::newLowerUuid();
    copy.laneIndex = freeLane;
    copy.lanePinned = true;
    spdlog::info("[DUP-NONMAIN] subtitle src={} track={}... srcLane={} freeLane={} startUs={} endUs={}", uuid,
        tag8(trackUuid), source->laneIndex, freeLane, source->startTimeUs, source->endTimeUs);
    pushSubtitleInsert(trackUuid, copy);
}

void ClipEditController::duplicateVideoSlice(const std::string& uuid)
{
    const auto holder = m_session->findTrackOfSlice(uuid);
    if (!holder) {
        spdlog::error("duplicateClip: uuid not found: {}", uuid);
        return;
    }
    const std::string trackUuid = *holder;
    const PageState& page = m_session->project()->currentState();
    const VideoTrack* track = nullptr;
    for (const VideoTrack& t : page.videoTracks)
        if (t.uuid == trackUuid)
            track = &t;
    const int row = track ? rowOf(*track, uuid) : -1;
    if (row < 0) {
        spdlog::error("duplicateClip: video slice not on expected track");
        return;
    }
    const VideoSlice& source = track->items[static_cast<std::size_t>(row)];
    const bool isMain = &page.videoTracks.front() == track;
    VideoSlice copy = source;
    copy.uuid = session_detail::newLowerUuid();
    if (isMain) {
        givePhotoCopyOwnPreview(copy);
        pushMainSliceInsert(
            trackUuid, copy, source.startTimeUs + source.displayDurationUs, "duplicateClip (video)", false);
        return;
    }
    const int freeLane = session_detail::findFreeLaneAbove(page.videoTracks, trackUuid, uuid, source.laneIndex,
        source.startTimeUs, source.startTimeUs + source.displayDurationUs);
    copy.laneIndex = freeLane;
    copy.lanePinned = true;
    givePhotoCopyOwnPreview(copy);
    spdlog::info("[DUP-NONMAIN] video src={} track={}... srcLane={} freeLane={} startUs={} durUs={} isPhoto={}", uuid,
        tag8(trackUuid), source.laneIndex, freeLane, source.startTimeUs, source.displayDurationUs, isPhoto(source));
    pushOverlaySliceInsert(trackUuid, copy, false);
}

void ClipEditController::pushMainSliceInsert(
    const std::string& trackUuid, const VideoSlice& copy, std::int64_t insertAt, const char* logTag, bool ensureAtlas)
{
    QPointer<EditorSession> guard(m_session);
    const QString pageId = m_session->currentPageId();
    const std::string copyUuid = copy.uuid;
    const bool photo = isPhoto(copy);
    const std::int64_t length = copy.displayDurationUs;
    const std::int64_t copyEnd = insertAt + length;
    const std::string tag = logTag;

    auto redo = [guard, trackUuid, copy, insertAt, photo, tag, ensureAtlas]() {
        if (!guard || !guard->hasProject())
            return false;
        ImportController* importer = guard->importController();
        if (!importer)
            return false;
        VideoSlice placed = copy;
        importer->placeSliceAt(placed, insertAt, trackUuid);
        importer->insertVideoSliceAndNotify(placed, trackUuid, false);
        (void)ensureAtlas; // the filmstrip atlas is built on demand by the timeline's registry
        if (photo)
            importer->regeneratePhotoThumbnailFit(QString::fromStdString(placed.uuid));
        guard->selectClipAndSeek(QString::fromStdString(placed.uuid), insertAt / 1000);
        spdlog::debug("{}: dup={} track={} photo={}", tag, placed.uuid, trackUuid, photo);
        return true;
    };
    auto undo = [guard, pageId, trackUuid, copyUuid, photo, insertAt, length, copyEnd]() {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        VideoTrack* track = trackByUuid(project.currentState().videoTracks, trackUuid);
        const int row = track ? rowOf(*track, copyUuid) : -1;
        if (row < 0 || !removeSliceOf(project, copyUuid, photo))
            return false;
        guard->shiftTrackSlicesFrom(trackUuid, copyEnd, -length);
        if (guard->linkLayersEnabled()) {
            guard->shiftLinkedLayersFrom(insertAt, -length);
            guard->notifyAllClipsChanged(pageId);
        }
        project.recalculateDuration();
        guard->rebuildUuidIndex();
        guard->rebuildCompositionSnapshot();
        const std::int64_t ph = guard->playheadUs();
        std::int64_t moved = ph;
        if (ph >= insertAt && ph < copyEnd)
            moved = insertAt;
        else if (ph >= copyEnd)
            moved = ph - length;
        guard->setPlayheadUs(std::max<std::int64_t>(0, moved));
        guard->rebindSelectionUuid(QString::fromStdString(copyUuid), QString());
        emit guard->clipRemoved(pageId, row, QString::fromStdString(trackUuid));
        emit guard->projectDurationMsChanged();
        emit guard->durationMsChanged();
        emit guard->playheadMsChanged();
        return true;
    };
    m_session->commandStack()->push(std::make_unique<DuplicateClipCommand>(copyUuid, redo, undo));
    emit m_session->undoStateChanged();
}

void ClipEditController::pushOverlaySliceInsert(const std::string& trackUuid, const VideoSlice& copy, bool ensureAtlas)
{
    QPointer<EditorSession> guard(m_session);
    const QString pageId = m_session->currentPageId();
    const std::string copyUuid = copy.uuid;
    const bool photo = isPhoto(copy);

    auto redo = [guard, trackUuid, copy, photo, ensureAtlas]() {
        if (!guard || !guard->hasProject())
            return false;
        ImportController* importer = guard->importController();
        if (!importer)
            return false;
        importer->insertVideoSliceAndNotify(copy, trackUuid, false);
        (void)ensureAtlas;
        if (photo)
            importer->regeneratePhotoThumbnailFit(QString::fromStdString(copy.uuid));
        const QString id = QString::fromStdString(copy.uuid);
        guard->setSelectedClipIdFromUserClick(id);
        guard->setTrimClipId(id);
        spdlog::debug("duplicateClip (video, non-main): dup={} track={} lane={} photo={}", copy.uuid, trackUuid,
            copy.laneIndex, photo);
        return true;
    };
    auto undo = [guard, pageId, trackUuid, copyUuid, photo]() {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        VideoTrack* track = trackByUuid(project.currentState().videoTracks, trackUuid);
        const int row = track ? rowOf(*track, copyUuid) : -1;
        if (row < 0 || !removeSliceOf(project, copyUuid, photo))
            return false;
        project.recalculateDuration();
        guard->rebuildUuidIndex();
        guard->rebuildCompositionSnapshot();
        guard->rebindSelectionUuid(QString::fromStdString(copyUuid), QString());
        emit guard->clipRemoved(pageId, row, QString::fromStdString(trackUuid));
        emit guard->projectDurationMsChanged();
        emit guard->durationMsChanged();
        return true;
    };
    m_session->commandStack()->push(std::make_unique<DuplicateClipCommand>(copyUuid, redo, undo));
    emit m_session->undoStateChanged();
}

void ClipEditController::pushMusicInsert(const std::string& trackUuid, const MusicItem& item)
{
    QPointer<EditorSession> guard(m_session);
    const QString pageId = m_session->currentPageId();
    const std::string uuid = item.uuid;
    auto redo = [guard, pageId, trackUuid, item]() {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        if (!project.addMusicItemToTrack(trackUuid, item)) {
            spdlog::error("duplicateClip: addMusicItemToTrack failed for '{}'", trackUuid);
            return false;
        }
        const AudioTrack* track = trackByUuid(project.currentState().audioTracks, trackUuid);
        const int row = track ? rowOf(*track, item.uuid) : -1;
        if (row >= 0)
            guard->upsertUuidLocation(
                item.uuid, EditorSession::ItemLocation::Music, trackUuid, static_cast<std::size_t>(row));
        guard->rebuildCompositionSnapshot();
        emit guard->musicInserted(pageId, row, QString::fromStdString(trackUuid));
        emit guard->projectDurationMsChanged();
        emit guard->durationMsChanged();
        const QString id = QString::fromStdString(item.uuid);
        guard->setSelectedClipIdFromUserClick(id);
        guard->setTrimClipId(id);
        spdlog::debug("duplicateClip (music): dup={} row={}", item.uuid, row);
        return true;
    };
    auto undo = [guard, pageId, trackUuid, uuid]() {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        const AudioTrack* track = trackByUuid(project.currentState().audioTracks, trackUuid);
        const int row = track ? rowOf(*track, uuid) : -1;
        if (row < 0 || !project.removeMusicItem(uuid))
            return false;
        guard->rebuildUuidIndex();
        guard->rebuildCompositionSnapshot();
        guard->rebindSelectionUuid(QString::fromStdString(uuid), QString());
        emit guard->musicRemoved(pageId, row, QString::fromStdString(trackUuid));
        emit guard->projectDurationMsChanged();
        emit guard->durationMsChanged();
        return true;
    };
    m_session->commandStack()->push(std::make_unique<DuplicateClipCommand>(uuid, redo, undo));
    emit m_session->undoStateChanged();
}

void ClipEditController::pushSubtitleInsert(const std::string& trackUuid, const SubtitleItem& item)
{
    QPointer<EditorSession> guard(m_session);
    const QString pageId = m_session->currentPageId();
    const std::string uuid = item.uuid;
    auto redo = [guard, pageId, trackUuid, item]() {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        if (!project.addSubtitleItemToTrack(trackUuid, item)) {
            spdlog::error("duplicateClip: addSubtitleItemToTrack failed");
            return false;
        }
        const SubtitleTrack* track = trackByUuid(project.currentState().subtitleTracks, trackUuid);
        const int row = track ? rowOf(*track, item.uuid) : -1;
        // The add may reorder the track: index every caption again.
        guard->rebuildUuidIndex();
        guard->rebuildCompositionSnapshot();
        emit guard->subtitleInserted(pageId, row, QString::fromStdString(trackUuid));
        emit guard->subtitlesChanged();
        emit guard->projectDurationMsChanged();
        emit guard->durationMsChanged();
        const QString id = QString::fromStdString(item.uuid);
        guard->setSelectedClipIdFromUserClick(id);
        guard->setTrimClipId(id);
        spdlog::debug("duplicateClip (subtitle): dup={} row={}", item.uuid, row);
        return true;
    };
    auto undo = [guard, pageId, trackUuid, uuid]() {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        const SubtitleTrack* track = trackByUuid(project.currentState().subtitleTracks, trackUuid);
        const int row = track ? rowOf(*track, uuid) : -1;
        if (row < 0 || !project.removeSubtitleItem(uuid))
            return false;
        guard->rebuildUuidIndex();
        guard->rebuildCompositionSnapshot();
        guard->rebindSelectionUuid(QString::fromStdString(uuid), QString());
        emit guard->subtitleRemoved(pageId, row, QString::fromStdString(trackUuid));
        emit guard->subtitlesChanged();
        emit guard->projectDurationMsChanged();
        emit guard->durationMsChanged();
        return true;
    };
    m_session->commandStack()->push(std::make_unique<DuplicateClipCommand>(uuid, redo, undo));
    emit m_session->undoStateChanged();
}

} // namespace kx
