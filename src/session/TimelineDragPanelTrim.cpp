// Trim panel support of the drag controller: the live preview, the audition switch and the
// commit of a main-track panel trim with its linked layers.
#include "session/TimelineDragController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TrimSliceCommand.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"
#include "session/PlaybackController.h"
#include "session/detail/TrimIndex.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

void TimelineDragController::setTrimAuditioning(bool on, qint64 endUs)
{
    spdlog::trace("[{}] on={} endUs={}", "setTrimAuditioning", on, endUs);
    m_session->setTrimAuditionState(on, on ? endUs : -1);
    // Playback holds its clock below the end and drops the next-slice preroll while auditioning.
    if (PlaybackController* playback = m_session->playbackController())
        playback->setTrimAuditioning(on, endUs);
}

bool TimelineDragController::previewSliceTrim(
    const QString& uuid, std::int64_t beginUs, std::int64_t endUs, std::int64_t displayDurationUs)
{
    if (!m_session->hasProject())
        return false;
    const VideoSlice* s = m_session->findSlice(uuid.toStdString());
    if (!s) {
        spdlog::warn("previewSliceTrim: slice {} not found", uuid.toStdString());
        return false;
    }
    if (s->beginUs == beginUs && s->endUs == endUs && s->displayDurationUs == displayDurationUs)
        return false;
    // The start follows the in-point on the main track, as the panel's commit will place it.
    const PageState& page = m_session->project()->currentState();
    const bool onMain = page.hasMainTrack()
        && std::any_of(page.videoTracks[0].items.begin(), page.videoTracks[0].items.end(),
            [&](const VideoSlice& o) { return o.uuid == s->uuid; });
    std::optional<std::int64_t> start;
    if (onMain && beginUs != s->beginUs)
        start = std::max<std::int64_t>(0, s->startTimeUs + (beginUs - s->beginUs));
    return m_session->applySliceTrimPreview(uuid, beginUs, endUs, displayDurationUs, start, onMain, false);
}

void TimelineDragController::pushLinkedPanelTrim(
    const std::string& uuid, const PanelTrimGeometry& oldGeometry, const PanelTrimGeometry& newGeometry)
{
    if (!m_session->hasProject())
        return;
    Project& project = *m_session->project();
    PageState& page = project.currentState();
    std::string trackUuid;
    for (const VideoTrack& t : page.videoTracks)
        for (const VideoSlice& s : t.items)
            if (trackUuid.empty() && s.uuid == uuid)
                trackUuid = t.uuid;
    const QString pageId = QString::fromStdString(project.currentPageId());
    const QString trackText = QString::fromStdString(trackUuid);
    PinManager::rebuildAllPins(page);
    const std::vector<std::string> previousMain = PinManager::mainTrackSliceUuids(page);
    std::vector<LinkedShift> shifts;
    if (!trackUuid.empty())
        collectLinkedShifts(trackUuid, oldGeometry.startUs, shifts);
    const bool cascade = m_session->linkLayersEnabled() && oldGeometry.startUs == newGeometry.startUs;
    const std::int64_t startDelta = newGeometry.startUs - oldGeometry.startUs;
    auto memo = std::make_shared<detail::MainTrackTrimMemo>();
    memo->recordBefore(page);
    m_session->commandStack()->push(std::make_unique<TrimSliceCommand>(uuid, oldGeometry.beginUs, oldGeometry.endUs,
        oldGeometry.displayDurationUs, newGeometry.beginUs, newGeometry.endUs, newGeometry.displayDurationUs,
        [this, uuid, pageId, trackText, oldGeometry, newGeometry, startDelta, previousMain, shifts, memo](
            std::int64_t begin, std::int64_t end, std::int64_t duration, bool applying) {
            if (!m_session->hasProject())
                return false;
            Project& p = *m_session->project();
            std::optional<std::int64_t> start;
            if (newGeometry.startUs != oldGeometry.startUs)
                start = applying ? newGeometry.startUs : oldGeometry.startUs;
            if (!memo->restore(*m_session, p, applying)) {
                detail::trimSliceKeepingIndex(*m_session, p, uuid, begin, end, duration, start, true);
                if (p.mainTrackExtendBlocked())
                    emit m_session->mainTrackExtendBlocked();
                if (applying && !memo->hasAfter())
                    memo->recordAfter(p.currentState());
            }
            const std::int64_t shift = applying ? startDelta : 0;
            if (m_session->linkLayersEnabled()) {
                applyLinkedShifts(shifts, shift);
                notifyLinkedKindsChanged(shifts, pageId);
                if (shift == 0)
                    PinManager::reanchorAfterMainChange(p.currentState(), previousMain);
                notifyNonMainTracksChanged(pageId);
            }
            p.recalculateDuration();
            m_session->rebuildCompositionSnapshot();
            m_session->bumpSliceTopologyRevision();
            emit m_session->clipChanged(pageId, -1, -1, trackText);
            emit m_session->projectDurationMsChanged();
            return true;
        }));
    if (cascade) {
        const PinDeleteLists lists = PinManager::reanchorAfterMainChange(page, previousMain);
        for (const std::string& id : lists.overlays)
            pushCascadeDeleteVideoSlice(id, pageId);
        for (const std::string& id : lists.subtitles)
            pushCascadeDeleteSubtitleItem(id, pageId);
    }
}

} // namespace kx
