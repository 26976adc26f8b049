// Dropping an overlay slice into the main track, placed by the main-track mode: quick mode snaps
// to the nearest slice boundary, pro mode fills a Gap.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/page/GapHelpers.h"
#include "project/page/GapSlices.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "session/PinManager.h"
#include "session/PipPlacement.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace kx {
namespace {

std::int64_t endOf(const VideoSlice& s)
{
    return s.startTimeUs + s.displayDurationUs;
}

// The Gap (or, in mode 2, the trailing non-Gap Blank) of the main track that contains t; -1 none.
int gapForMode(const std::vector<VideoSlice>& main, std::int64_t t, std::int32_t mode)
{
    if (mode == toInt(MainTrackPolicy::ProManual))
        return gapOrTrailingBlankAt(main, t);
    if (mode == toInt(MainTrackPolicy::ProAutoRipple))
        return gapIndexAt(main, t);
    return -1;
}

// Consumes the Gap at index g for a clip of lengthUs placed at t: returns the length taken. The
// placement at t that follows moves everything at or after t right by the clip's length again.
std::int64_t consumeGap(
    std::vector<VideoSlice>& items, int g, std::int64_t t, std::int64_t lengthUs, const std::string& blankPath)
{
    const std::string gapUuid = items[static_cast<std::size_t>(g)].uuid;
    const std::int64_t c = items[static_cast<std::size_t>(g)].startTimeUs;
    const std::int64_t e = endOf(items[static_cast<std::size_t>(g)]);
    const std::int64_t consumed = std::min(lengthUs, e - t);
    const std::int64_t rest = e - t - consumed;
    for (VideoSlice& s : items)
        if (s.uuid != gapUuid && s.startTimeUs >= e - kSameTimeToleranceUs)
            s.startTimeUs -= consumed;
    auto gapIt = std::find_if(items.begin(), items.end(), [&](const VideoSlice& s) { return s.uuid == gapUuid; });
    if (c < t) {
        setGapLength(*gapIt, t - c);
        if (rest > 0)
            items.push_back(makeGapSlice(t, rest, blankPath));
    } else if (rest <= 0) {
        items.erase(gapIt);
    } else {
        gapIt->startTimeUs = t;
        setGapLength(*gapIt, rest);
    }
    std::stable_sort(items.begin(), items.end(),
        [](const VideoSlice& a, const VideoSlice& b) { return a.startTimeUs < b.startTimeUs; });
    return consumed;
}

struct OverlaySource {
    const VideoSlice* slice = nullptr;
    std::string trackUuid;
    int row = -1;
};

} // namespace

bool ClipEditController::canConvertToMainClip(const QString& sliceUuidQ) const
{
    if (!m_session->hasProject() || sliceUuidQ.isEmpty())
        return false;
    const std::string uuid = sliceUuidQ.toStdString();
    const PageState& page = m_session->project()->currentState();
    const std::optional<std::string> track = m_session->findTrackOfSlice(uuid);
    if (page.videoTracks.size() < 2 || !track || page.isMainTrackUuid(*track))
        return false;
    const VideoSlice* s = m_session->findSlice(uuid);
    if (!s || s->lockedInEditor || s->mediaInfo.imagePath.empty() || videoSliceOrTrackLocked(uuid, false)
        || page.videoTracks.front().locked)
        return false;
    if (s->mediaInfo.type != media_type::Video && s->mediaInfo.type != media_type::Photo)
        return false;
    const std::int32_t mode = m_session->project()->mainTrackEditMode;
    if (mode == toInt(MainTrackPolicy::ProManual))
        return gapOrTrailingBlankAt(page.videoTracks.front().items, s->startTimeUs) >= 0;
    return true;
}

bool ClipEditController::convertSliceToMain(const QString& sliceUuidQ)
{
    if (!m_session->hasProject())
        return false;
    const std::string uuid = sliceUuidQ.toStdString();
    Project* project = m_session->project();
    PageState& page = project->currentState();
    if (page.videoTracks.empty())
        return false;
    const std::optional<std::string> track = uuid.empty() ? std::nullopt : m_session->findTrackOfSlice(uuid);
    if (uuid.empty() || page.videoTracks.size() < 2 || (track && page.isMainTrackUuid(*track))) {
        spdlog::info("convertSliceToMain: '{}' not on PiP track", uuid);
        return false;
    }
    const VideoSlice* found = m_session->findSlice(uuid);
    const int row = track ? page.sliceRowInTrack(*track, uuid) : -1;
    if (!found || !track || row < 0 || found->mediaInfo.imagePath.empty())
        return false;
    if (found->lockedInEditor || videoSliceOrTrackLocked(uuid, false) || page.videoTracks.front().locked) {
        spdlog::info("convertSliceToMain: '{}' is locked", uuid);
        return false;
    }
    if (found->mediaInfo.type != media_type::Video && found->mediaInfo.type != media_type::Photo) {
        spdlog::info("convertSliceToMain: '{}' type={} not video/photo", uuid, found->mediaInfo.type);
        return false;
    }
    const VideoSlice overlay = *found;
    const std::string overlayTrack = *track;
    const std::string mainUuid = page.videoTracks.front().uuid;
    const std::int32_t mode = project->mainTrackEditMode;
    const std::int64_t s = overlay.startTimeUs;
    const std::int64_t d = overlay.displayDurationUs;
    const auto& main = page.videoTracks.front().items;

    std::int64_t t = 0;
    int gap = gapForMode(main, s, mode);
    bool gapFound = gap >= 0;
    bool appendGap = false;
    if (mode == toInt(MainTrackPolicy::ProManual) && !gapFound) {
        spdlog::info("convertSliceToMain: '{}' refused: Pro with Auto-Ripple off needs a main-track Gap at the PiP "
                     "start",
            uuid);
        return false;
    }
    if (gapFound) {
        t = s;
    } else {
        // Quick placement: the nearer boundary of the main slice under the overlay's start.
        std::vector<const VideoSlice*> sorted;
        for (const VideoSlice& m : main)
            sorted.push_back(&m);
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const VideoSlice* a, const VideoSlice* b) { return a->startTimeUs < b->startTimeUs; });
        t = page.mainTrackEndUs();
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const VideoSlice& m = *sorted[i];
            if (m.displayDurationUs <= 0 || s < m.startTimeUs || s >= endOf(m))
                continue;
            const double r = static_cast<double>(s - m.startTimeUs) / static_cast<double>(m.displayDurationUs);
            if (r <= 0.5)
                t = m.startTimeUs;
            else if (i + 1 < sorted.size())
                t = sorted[i + 1]->startTimeUs;
            break;
        }
        if (mode == toInt(MainTrackPolicy::ProAutoRipple)) {
            const GapInsertion at = mainInsertionGap(main, t, d);
            if (at.index >= 0) {
                gap = at.index;
                gapFound = true;
                t = at.startUs;
            }
            const std::int64_t e = page.mainTrackEndUs();
            if (!gapFound && e > 0 && s > e + kSameTimeToleranceUs) {
                t = s;
                appendGap = true;
            }
        }
    }

    VideoSlice placed = overlay;
    placed.uuid = newSliceUuid();
    placed.laneIndex = 0;
    placed.lanePinned = false;
    placed.isGap = false;
    placed.transition = TransitionModel {};
    placed.pinStartSec = SectionPin::kNone;
    placed.pinStartFt = 0;
    placed.pinEndSec = SectionPin::kNone;
    placed.pinEndFt = 0;
    if (placed.backgroundModel.type == 0 && placed.backgroundModel.color == 0
        && placed.backgroundModel.imagePath.empty())
        placed.backgroundModel.color = static_cast<std::int32_t>(0xff000000u);
    if (placed.scaleMode == scale_mode::Overlay)
        placed.scaleMode = scale_mode::Fit;
    if (overlay.mediaInfo.imageWidth > 0 && overlay.mediaInfo.imageHeight > 0) {
        const double scale
            = mainScaleKeepingOverlaySize(page.renderRatioWidth, page.renderRatioHeight, overlay, placed.scaleMode);
        if (scale > 0.0)
            placed.transform.scale = scale;
    } else {
        const double rotation = placed.transform.rotationDeg;
        placed.scaleMode = scale_mode::Fill;
        placed.transform = SliceTransform {};
        placed.transform.rotationDeg = rotation;
        placed.transform.pipBaseRectVersion = 1;
    }

    if (gapFound && mode == toInt(MainTrackPolicy::ProManual)) {
        const VideoSlice& g = main[static_cast<std::size_t>(gap)];
        const std::int64_t room = endOf(g) - t;
        if (room < d && !isTrailingBlank(main, gap)) {
            if (room < kMinGapUs || !overlay.speedPoints.empty()) {
                spdlog::info("convertSliceToMain: '{}' refused: the Gap tail at {}us cannot hold the clip", uuid, t);
                return false;
            }
            // An open source window (end at or before begin) runs to the media's end.
            const std::int64_t windowEnd = overlay.sourceEndUs();
            placed.endUs = overlay.beginUs
                + static_cast<std::int64_t>(static_cast<double>(room) / static_cast<double>(d)
                    * static_cast<double>(windowEnd - overlay.beginUs));
            placed.displayDurationUs = placed.durationUsWithSpeed = room;
        }
    }

    EditorSession* session = m_session;
    const QString pageId = m_session->currentPageId();
    const bool photo = overlay.mediaInfo.type == media_type::Photo;
    const bool linkOn = m_session->linkLayersEnabled();
    const std::string blankPath = project->blankImagePath;
    auto notifyDurations = [session] {
        emit session->projectDurationMsChanged();
        emit session->durationMsChanged();
    };

    m_session->beginMacro(QStringLiteral("Convert to main track"));
    auto deleteRedo = [session, overlay, overlayTrack, row, photo, pageId, notifyDurations]() -> bool {
        if (!session->hasProject())
            return false;
        Project* p = session->project();
        if (!(photo ? p->removePhotoSlice(overlay.uuid) : p->removeVideoSlice(overlay.uuid)))
            return false;
        p->recalculateDuration();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        if (session->selectedClipId().toStdString() == overlay.uuid)
            session->setSelectedClipId({});
        emit session->clipRemoved(pageId, row, QString::fromStdString(overlayTrack));
        notifyDurations();
        return true;
    };
    auto deleteUndo = [session, overlay, overlayTrack, row, pageId, notifyDurations]() -> bool {
        if (!session->hasProject())
            return false;
        Project* p = session->project();
        if (!p->restoreVideoSliceAt(overlayTrack, overlay, row))
            return false;
        session->upsertUuidLocation(
            overlay.uuid, EditorSession::ItemLocation::Slice, overlayTrack, static_cast<std::size_t>(row));
        p->recalculateDuration();
        session->rebuildCompositionSnapshot();
        emit session->clipInserted(pageId, row, QString::fromStdString(overlayTrack));
        notifyDurations();
        return true;
    };
    m_session->commandStack()->push(std::make_unique<DeleteClipCommand>(overlay.uuid, deleteRedo, deleteUndo));

    // The tracks are captured on every run: undo then gives back exactly the page before the drop,
    // linked layers included (the placement ripples them when linking is on).
    auto snapshot = std::make_shared<TrackSnapshot>();
    auto dupRedo = [session, placed, mode, s, d, t, gapFound, appendGap, linkOn, blankPath, mainUuid, snapshot]() {
        if (!session->hasProject())
            return false;
        Project* p = session->project();
        PageState& pg = p->currentState();
        std::vector<LinkedItemTime> linked;
        if (linkOn) {
            const bool all = mode == toInt(MainTrackPolicy::ProManual);
            linked = PageState::captureLinkedItemsInRange(
                pg, all ? 0 : s, all ? std::numeric_limits<std::int64_t>::max() : s + d);
        }
        *snapshot = TrackSnapshot(pg);
        auto& items = pg.videoTracks.front().items;
        if (gapFound) {
            int g = gapForMode(items, t, mode);
            if (g < 0)
                g = gapIndexAt(items, t);
            if (g < 0)
                g = gapIndexNear(items, t);
            if (g >= 0) {
                const std::int64_t consumed = consumeGap(items, g, t, placed.displayDurationUs, blankPath);
                if (linkOn)
                    session->shiftLinkedLayersFrom(t, -consumed);
            }
        }
        const std::int64_t mainEnd = pg.mainTrackEndUs();
        if (appendGap && mainEnd < t)
            items.push_back(makeGapSlice(mainEnd, t - mainEnd, blankPath));
        VideoSlice slice = placed;
        ImportController* importer = session->importController();
        importer->placeSliceAt(slice, t, mainUuid);
        if (!linked.empty()) {
            PageState::restoreLinkedItemTimes(pg, linked);
            PinManager::rebuildAllPins(pg);
            session->notifyAllClipsChanged(session->currentPageId());
        }
        importer->insertVideoSliceAndNotify(slice, mainUuid, false);
        if (!session->findSlice(slice.uuid))
            return false;
        session->setSelectedClipIdFromUserClick(QString::fromStdString(slice.uuid));
        return true;
    };
    auto dupUndo = [session, placed, snapshot, notifyDurations]() -> bool {
        if (!session->hasProject())
            return false;
        Project* p = session->project();
        snapshot->applyTo(p->currentState());
        p->recalculateDuration();
        p->markModified();
        session->rebuildCompositionSnapshot();
        session->rebuildUuidIndex();
        if (session->selectedClipId().toStdString() == placed.uuid)
            session->setSelectedClipId({});
        session->notifyAllClipsChanged(session->currentPageId());
        emit session->videoTracksChanged();
        emit session->audioTracksChanged();
        emit session->subtitleTracksChanged();
        notifyDurations();
        return true;
    };
    m_session->commandStack()->push(std::make_unique<DuplicateClipCommand>(placed.uuid, dupRedo, dupUndo));
    m_session->endMacro();
    m_session->emitUndoStateChanged();
    if (!m_session->findSlice(placed.uuid))
        return false;
    spdlog::info("convertSliceToMain: '{}' -> main at {}us", uuid, t);
    return true;
}

} // namespace kx
