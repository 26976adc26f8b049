// Linked layers of main-track trims: the items that follow the trim, the list of pinned items the
// trim would delete, and the deletes themselves.
#include "session/TimelineDragController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

void TimelineDragController::collectLinkedShifts(
    const std::string& trackUuid, std::int64_t thresholdUs, std::vector<LinkedShift>& out) const
{
    if (!m_session->hasProject())
        return;
    const PageState& page = m_session->project()->currentState();
    if (!page.hasMainTrack() || (!trackUuid.empty() && trackUuid != page.videoTracks[0].uuid))
        return;
    const bool linked = m_session->linkLayersEnabled();
    for (std::size_t i = 1; i < page.videoTracks.size(); ++i) {
        if (page.videoTracks[i].uuid == trackUuid)
            continue;
        for (const VideoSlice& s : page.videoTracks[i].items)
            if (linked || s.startTimeUs <= thresholdUs)
                out.push_back({ s.uuid, 0, s.startTimeUs, s.beginUs, s.endUs, s.displayDurationUs, 0, 0, 0 });
    }
    for (const AudioTrack& t : page.audioTracks)
        for (const MusicItem& m : t.items)
            if (linked || m.startTimeUs <= thresholdUs)
                out.push_back({ m.uuid, 1, m.startTimeUs, 0, 0, 0, m.beginUs, m.sliceDurationUs, 0 });
    if (linked)
        for (const SubtitleTrack& t : page.subtitleTracks)
            for (const SubtitleItem& it : t.items)
                out.push_back({ it.uuid, 2, it.startTimeUs, 0, 0, 0, 0, 0, it.endTimeUs });
}

void TimelineDragController::applyLinkedShifts(const std::vector<LinkedShift>& shifts, std::int64_t deltaUs)
{
    if (!m_session->hasProject())
        return;
    Project& p = *m_session->project();
    for (const LinkedShift& s : shifts) {
        const std::int64_t start = std::max<std::int64_t>(0, s.origStartUs + deltaUs);
        switch (s.kind) {
        case 1:
            p.trimMusicItem(s.uuid, start, s.musicBeginUs, s.musicSliceDurationUs);
            break;
        case 2:
            p.trimSubtitleItem(s.uuid, start, s.subtitleEndUs + start - s.origStartUs);
            break;
        default:
            p.trimVideoSlice(s.uuid, s.beginUs, s.endUs, s.displayDurationUs, start, false);
            break;
        }
    }
}

void TimelineDragController::notifyLinkedKindsChanged(const std::vector<LinkedShift>& shifts, const QString& pageId)
{
    if (shifts.empty() || !m_session->hasProject())
        return;
    const PageState& page = m_session->project()->currentState();
    const auto any = [&](int kind) {
        return std::any_of(shifts.begin(), shifts.end(), [kind](const LinkedShift& s) { return s.kind == kind; });
    };
    if (any(1))
        for (const AudioTrack& t : page.audioTracks)
            emit m_session->musicChanged(pageId, -1, QString::fromStdString(t.uuid));
    if (any(2)) {
        for (const SubtitleTrack& t : page.subtitleTracks)
            emit m_session->subtitleChanged(pageId, -1, QString::fromStdString(t.uuid));
        emit m_session->subtitlesChanged();
    }
}

void TimelineDragController::updateLiveTrimDoomedIds(
    const std::vector<std::string>& overlays, const std::vector<std::string>& subtitles)
{
    QStringList ids;
    for (const std::string& id : overlays)
        ids.push_back(QString::fromStdString(id));
    for (const std::string& id : subtitles)
        ids.push_back(QString::fromStdString(id));
    if (ids == m_liveTrimDoomedIds)
        return;
    m_liveTrimDoomedIds = ids;
    emit liveTrimDoomedIdsChanged();
}

void TimelineDragController::pushCascadeDeleteVideoSlice(const std::string& uuid, const QString& pageId)
{
    if (!m_session->hasProject())
        return;
    const PageState& page = m_session->project()->currentState();
    std::string trackUuid;
    int row = -1;
    const VideoSlice* found = nullptr;
    for (const VideoTrack& t : page.videoTracks) {
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            if (t.items[i].uuid == uuid) {
                trackUuid = t.uuid;
                row = static_cast<int>(i);
                found = &t.items[i];
                break;
            }
        }
        if (found)
            break;
    }
    if (trackUuid.empty() || row < 0 || !found) {
        spdlog::warn("pushCascadeDeleteVideoSlice: skipped uuid={} track='{}' row={} found={}", uuid, trackUuid, row,
            found != nullptr);
        return;
    }
    const VideoSlice copy = *found;
    const QString trackText = QString::fromStdString(trackUuid);
    m_session->commandStack()->push(std::make_unique<DeleteClipCommand>(
        uuid,
        [this, uuid, trackUuid, trackText, pageId] {
            if (!m_session->hasProject())
                return false;
            Project& p = *m_session->project();
            int current = -1;
            for (const VideoTrack& t : p.currentState().videoTracks)
                if (t.uuid == trackUuid)
                    for (std::size_t i = 0; i < t.items.size(); ++i)
                        if (t.items[i].uuid == uuid)
                            current = static_cast<int>(i);
            if (!p.removeVideoSlice(uuid))
                return false;
            m_session->rebuildUuidIndex();
            m_session->rebuildCompositionSnapshot();
            if (current >= 0)
                emit m_session->clipRemoved(pageId, current, trackText);
            emit m_session->projectDurationMsChanged();
            return true;
        },
        [this, copy, trackUuid, trackText, row, pageId] {
            if (!m_session->hasProject())
                return false;
            if (!m_session->project()->restoreVideoSliceAt(trackUuid, copy, row)) {
                spdlog::error("pushCascadeDeleteVideoSlice undo: restoreVideoSliceAt failed uuid={} track={} row={}",
                    copy.uuid, trackUuid, row);
                return false;
            }
            m_session->rebuildUuidIndex();
            m_session->rebuildCompositionSnapshot();
            emit m_session->clipInserted(pageId, row, trackText);
            emit m_session->projectDurationMsChanged();
            return true;
        }));
}

void TimelineDragController::pushCascadeDeleteSubtitleItem(const std::string& uuid, const QString& pageId)
{
    if (!m_session->hasProject())
        return;
    const PageState& page = m_session->project()->currentState();
    std::string trackUuid;
    int row = -1;
    const SubtitleItem* found = nullptr;
    for (const SubtitleTrack& t : page.subtitleTracks) {
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            if (t.items[i].uuid == uuid) {
                trackUuid = t.uuid;
                row = static_cast<int>(i);
                found = &t.items[i];
                break;
            }
        }
        if (found)
            break;
    }
    if (trackUuid.empty() || row < 0 || !found) {
        spdlog::warn("pushCascadeDeleteSubtitleItem: skipped uuid={} track='{}' row={} found={}", uuid, trackUuid, row,
            found != nullptr);
        return;
    }
    const SubtitleItem copy = *found;
    const QString trackText = QString::fromStdString(trackUuid);
    m_session->commandStack()->push(std::make_unique<DeleteClipCommand>(
        uuid,
        [this, uuid, trackText, row, pageId] {
            if (!m_session->hasProject() || !m_session->project()->removeSubtitleItem(uuid))
                return false;
            m_session->rebuildUuidIndex();
            m_session->rebuildCompositionSnapshot();
            emit m_session->subtitleRemoved(pageId, row, trackText);
            emit m_session->subtitlesChanged();
            emit m_session->projectDurationMsChanged();
            return true;
        },
        [this, copy, trackUuid, trackText, row, pageId] {
            if (!m_session->hasProject())
                return false;
            if (!m_session->project()->restoreSubtitleItemAt(trackUuid, copy, row)) {
                spdlog::error(
                    "pushCascadeDeleteSubtitleItem undo: restoreSubtitleItemAt failed uuid={} track={} row={}",
                    copy.uuid, trackUuid, row);
                return false;
            }
            m_session->rebuildUuidIndex();
            m_session->rebuildCompositionSnapshot();
            emit m_session->subtitleInserted(pageId, row, trackText);
            emit m_session->subtitlesChanged();
            emit m_session->projectDurationMsChanged();
            return true;
        }));
}

} // namespace kx
