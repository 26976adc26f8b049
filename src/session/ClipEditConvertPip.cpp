// Lifting a main-track slice onto an overlay track with its picture kept in place; the main track
// keeps a placeholder or closes the hole by the main-track mode.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/page/GapSlices.h"
#include "project/page/GapTidy.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "session/PinManager.h"
#include "session/PipPlacement.h"
#include "session/SessionTracks.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace kx {
namespace {

bool isVisualMain(const VideoSlice& s)
{
    const std::int32_t t = s.mediaInfo.type;
    return t == media_type::Video || t == media_type::Photo || t == media_type::Blank;
}

// What the commands of one conversion share.
struct PipShared {
    std::string trackUuid;
    bool newTrack = false;
    std::int32_t lane = 0;
    std::vector<VideoTrack> overlayTracks;
    std::vector<AudioTrack> audioTracks;
    std::vector<SubtitleTrack> subtitleTracks;
    bool taken = false;
};

void shiftLinkedAfter(PageState& page, std::int64_t fromUs, std::int64_t deltaUs)
{
    for (std::size_t i = 1; i < page.videoTracks.size(); ++i)
        for (VideoSlice& s : page.videoTracks[i].items)
            if (isVisualMain(s) && s.startTimeUs >= fromUs)
                s.startTimeUs += deltaUs;
    for (AudioTrack& t : page.audioTracks)
        for (MusicItem& m : t.items)
            if (m.startTimeUs >= fromUs)
                m.startTimeUs += deltaUs;
    for (SubtitleTrack& t : page.subtitleTracks)
        for (SubtitleItem& item : t.items)
            if (item.startTimeUs >= fromUs) {
                item.startTimeUs += deltaUs;
                item.endTimeUs += deltaUs;
            }
}

} // namespace

ClipEditController::PipConversionSource ClipEditController::validatePipConversionSource(const std::string& uuid) const
{
    PipConversionSource out;
    const PageState& page = m_session->project()->currentState();
    const std::optional<std::string> track = m_session->findTrackOfSlice(uuid);
    if (!track || page.videoTracks.empty() || *track != page.videoTracks.front().uuid) {
        spdlog::info("convertSliceToPip: '{}' not on main track", uuid);
        return out;
    }
    const VideoSlice* slice = m_session->findSlice(uuid);
    const int row = page.sliceRowInTrack(*track, uuid);
    if (!slice || row < 0 || slice->mediaInfo.imagePath.empty())
        return out;
    if (slice->lockedInEditor || videoSliceOrTrackLocked(uuid, false)) {
        spdlog::info("convertSliceToPip: '{}' is locked", uuid);
        return out;
    }
    const std::int32_t type = slice->mediaInfo.type;
    if (type != media_type::Video && type != media_type::Photo) {
        spdlog::info("convertSliceToPip: '{}' type={} not video/photo", uuid, type);
        return out;
    }
    const SliceTransform& t = slice->transform;
    spdlog::info("convertSliceToPip: entry uuid={} type={} scaleMode={} src={}x{} T(scale={:.3f} pos=({:.3f},{:.3f}) "
                 "rot={:.1f})",
        uuid, type == media_type::Photo ? "photo" : "video", slice->scaleMode, slice->mediaInfo.imageWidth,
        slice->mediaInfo.imageHeight, t.scale, t.posXNorm, t.posYNorm, t.rotationDeg);
    out.slice = *slice;
    out.mainTrackUuid = *track;
    out.row = row;
    out.valid = true;
    return out;
}

ClipEditController::PipDropRange ClipEditController::resolvePipDropRange(
    const std::string& uuid, const VideoSlice& slice) const
{
    PipDropRange r;
    const Project* project = m_session->project();
    const PageState& page = project->currentState();
    const std::int64_t s = slice.startTimeUs;
    const std::int64_t d = slice.displayDurationUs;
    std::int64_t next = -1;
    if (const VideoTrack* main = page.mainTrack())
        for (const VideoSlice& o : main->items)
            if (o.uuid != uuid && isVisualMain(o) && o.startTimeUs >= s && (next < 0 || o.startTimeUs < next))
                next = o.startTimeUs;
    r.sourceWasLast = next < 0;
    if (r.sourceWasLast || project->mainTrackPolicy() != MainTrackPolicy::Quick) {
        r.insertBlank = true;
        r.rippleUs = d;
    } else {
        r.insertBlank = false;
        r.rippleUs = std::max<std::int64_t>(0, next - s);
        const std::int64_t preMainEnd = page.mainTrackEndUs();
        if (preMainEnd - r.rippleUs <= 0) {
            spdlog::warn("convertSliceToPip: '{}' float would leave empty main (preMainEnd={}us, ripple={}us); "
                         "rejecting",
                uuid, preMainEnd, r.rippleUs);
            return r;
        }
    }
    r.linkOn = m_session->linkLayersEnabled();
    r.rangeStartUs = r.pipStartUs = s;
    r.rangeDurationUs = r.pipDurationUs = d;
    r.rangeEndUs = s + d;
    r.valid = true;
    return r;
}

bool ClipEditController::convertSliceToPip(const QString& sliceUuidQ)
{
    if (!m_session->hasProject())
        return false;
    return convertSliceToPipImpl(sliceUuidQ.toStdString(), false, {});
}

bool ClipEditController::convertSliceToPipImpl(
    const std::string& uuid, bool keepUuid, const std::function<bool()>& afterConvert)
{
    if (!m_session->hasProject())
        return false;
    if (uuid.empty()) {
        spdlog::info("convertSliceToPip: empty uuid");
        return false;
    }
    const PipConversionSource source = validatePipConversionSource(uuid);
    if (!source.valid)
        return false;
    const PipDropRange range = resolvePipDropRange(uuid, source.slice);
    if (!range.valid)
        return false;

    Project* project = m_session->project();
    PageState& page = project->currentState();
    auto shared = std::make_shared<PipShared>();
    if (page.videoTracks.size() >= 2)
        shared->trackUuid = page.videoTracks[1].uuid;
    else
        shared->newTrack = true;

    const VideoSlice& src = source.slice;
    VideoSlice copy = src;
    const bool incomplete = src.mediaInfo.type == media_type::Video
        && (src.mediaInfo.durationUs <= 0 || src.mediaInfo.imageWidth <= 0 || src.mediaInfo.imageHeight <= 0);
    if (!keepUuid && !incomplete)
        copy.uuid = newSliceUuid();
    copy.startTimeUs = range.pipStartUs;
    copy.lanePinned = true;
    copy.transition = TransitionModel {};
    computePipPreserveTransform(page.renderRatioWidth, page.renderRatioHeight, src, copy);

    const std::string blankPath = project->blankImagePath;
    VideoSlice placeholder;
    if (range.insertBlank) {
        placeholder = range.sourceWasLast ? makeBlankSlice(range.rangeStartUs, range.rangeDurationUs, blankPath)
                                          : makeGapSlice(range.rangeStartUs, range.rangeDurationUs, blankPath);
        placeholder.beginUs = 0;
        placeholder.endUs = range.rangeDurationUs;
        placeholder.displayDurationUs = placeholder.durationUsWithSpeed = range.rangeDurationUs;
        placeholder.mediaInfo.durationUs = range.rangeDurationUs;
        placeholder.mediaInfo.type = media_type::Blank;
        placeholder.mediaInfo.imagePath = blankPath;
        placeholder.scaleMode = scale_mode::Fill;
        placeholder.isGap = !range.sourceWasLast;
        if (blankPath.empty())
            spdlog::warn("convertSliceToPip: clear.png unresolved; Blank placeholder will render as empty");
    }

    CommandStack* stack = m_session->commandStack();
    const bool ownMacro = !m_session->isInMacro() && !stack->hasOpenMacro();
    if (ownMacro)
        m_session->beginMacro(QStringLiteral("Convert to PiP"));

    const std::string mainUuid = source.mainTrackUuid;
    const QString pageId = m_session->currentPageId();
    EditorSession* session = m_session;
    auto notifyDurations = [session] {
        emit session->projectDurationMsChanged();
        emit session->durationMsChanged();
    };

    if (range.insertBlank) {
        auto exec = [session, placeholder, mainUuid, notifyDurations]() -> bool {
            if (!session->hasProject())
                return false;
            session->importController()->insertVideoSliceAndNotify(placeholder, mainUuid, true);
            session->project()->recalculateDuration();
            session->rebuildCompositionSnapshot();
            notifyDurations();
            return session->findSlice(placeholder.uuid) != nullptr;
        };
        auto undo = [session, placeholder, mainUuid, pageId, notifyDurations] {
            if (!session->hasProject())
                return;
            const int row = session->project()->currentState().sliceRowInTrack(mainUuid, placeholder.uuid);
            session->project()->removeVideoSlice(placeholder.uuid);
            session->project()->recalculateDuration();
            session->rebuildUuidIndex();
            session->rebuildCompositionSnapshot();
            if (row >= 0)
                emit session->clipRemoved(pageId, row, QString::fromStdString(mainUuid));
            notifyDurations();
        };
        stack->push(std::make_unique<LambdaCommand>("Convert to PiP: insert Blank placeholder", exec, undo));
    }

    const bool photo = src.mediaInfo.type == media_type::Photo;
    auto afterStructure = [session, pageId, mainUuid, notifyDurations](int row) {
        session->project()->recalculateDuration();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        emit session->clipChanged(pageId, row, -1, QString::fromStdString(mainUuid));
        session->notifyAllClipsChanged(pageId);
        emit session->audioTracksChanged();
        emit session->subtitleTracksChanged();
        notifyDurations();
        emit session->playheadMsChanged();
    };
    auto deleteRedo = [session, src, range, shared, photo, mainUuid, pageId, row = source.row, afterStructure]() {
        if (!session->hasProject())
            return false;
        Project* p = session->project();
        PageState& pg = p->currentState();
        if (!range.insertBlank) {
            shared->overlayTracks.assign(
                pg.videoTracks.begin() + std::min<std::size_t>(1, pg.videoTracks.size()), pg.videoTracks.end());
            shared->audioTracks = pg.audioTracks;
            shared->subtitleTracks = pg.subtitleTracks;
            shared->taken = true;
        }
        if (!(photo ? p->removePhotoSlice(src.uuid) : p->removeVideoSlice(src.uuid)))
            return false;
        if (!range.insertBlank) {
            pg.shiftTrackSlicesFrom(mainUuid, range.rangeStartUs, -range.rippleUs);
            if (range.linkOn) {
                shiftLinkedAfter(pg, range.rangeEndUs, -range.rippleUs);
                PinManager::rebuildAllPins(pg);
            }
        }
        const QString q = QString::fromStdString(src.uuid);
        if (session->selectedClipId() == q)
            session->setSelectedClipId({});
        if (session->trimClipId() == q)
            session->setTrimClipId({});
        emit session->clipRemoved(pageId, row, QString::fromStdString(mainUuid));
        afterStructure(row);
        return true;
    };
    auto deleteUndo = [session, src, range, shared, mainUuid, pageId, row = source.row, afterStructure]() {
        if (!session->hasProject())
            return false;
        Project* p = session->project();
        PageState& pg = p->currentState();
        if (!range.insertBlank) {
            if (shared->taken) {
                pg.videoTracks.resize(std::min<std::size_t>(1, pg.videoTracks.size()));
                pg.videoTracks.insert(pg.videoTracks.end(), shared->overlayTracks.begin(), shared->overlayTracks.end());
                pg.audioTracks = shared->audioTracks;
                pg.subtitleTracks = shared->subtitleTracks;
            }
            pg.shiftTrackSlicesFrom(mainUuid, range.rangeStartUs, range.rippleUs);
        }
        if (!p->restoreVideoSliceAt(mainUuid, src, row))
            return false;
        session->upsertUuidLocation(
            src.uuid, EditorSession::ItemLocation::Slice, mainUuid, static_cast<std::size_t>(row));
        if (range.linkOn)
            PinManager::rebuildAllPins(pg);
        emit session->clipInserted(pageId, row, QString::fromStdString(mainUuid));
        afterStructure(row);
        return true;
    };
    stack->push(std::make_unique<DeleteClipCommand>(src.uuid, deleteRedo, deleteUndo));

    auto dupRedo = [this, session, copy, range, shared, mainUuid]() -> bool {
        if (!session->hasProject())
            return false;
        Project* p = session->project();
        if (shared->newTrack && shared->trackUuid.empty()) {
            shared->trackUuid = addVideoTrack().toStdString();
            if (shared->trackUuid.empty())
                return false;
        }
        VideoSlice placed = copy;
        std::int32_t lane = 0;
        for (const VideoTrack& t : p->currentState().videoTracks)
            if (t.uuid == shared->trackUuid)
                lane = t.findFreeLane(range.pipStartUs, range.rangeEndUs);
        placed.laneIndex = lane;
        shared->lane = lane;
        session->importController()->insertVideoSliceAndNotify(placed, shared->trackUuid, false);
        PinManager::rebuildAllPins(p->currentState());
        if (!session->findSlice(placed.uuid))
            return false;
        QString next;
        std::int64_t best = 0;
        if (const VideoTrack* main = p->currentState().mainTrack())
            for (const VideoSlice& s : main->items)
                if (s.startTimeUs >= range.pipStartUs && (next.isEmpty() || s.startTimeUs < best)) {
                    best = s.startTimeUs;
                    next = QString::fromStdString(s.uuid);
                }
        session->setSelectedClipIdFromUserClick(next.isEmpty() ? QString::fromStdString(placed.uuid) : next);
        (void)mainUuid;
        return true;
    };
    auto dupUndo = [session, copy, shared, pageId, notifyDurations]() -> bool {
        if (!session->hasProject() || shared->trackUuid.empty())
            return false;
        Project* p = session->project();
        const int row = p->currentState().sliceRowInTrack(shared->trackUuid, copy.uuid);
        if (row < 0)
            return false;
        p->removeVideoSlice(copy.uuid);
        p->recalculateDuration();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        if (session->selectedClipId().toStdString() == copy.uuid)
            session->setSelectedClipId({});
        emit session->clipRemoved(pageId, row, QString::fromStdString(shared->trackUuid));
        if (shared->newTrack && p->removeVideoTrack(shared->trackUuid)) {
            emit session->videoTracksChanged();
            shared->trackUuid.clear();
        }
        notifyDurations();
        return true;
    };
    stack->push(std::make_unique<DuplicateClipCommand>(copy.uuid, dupRedo, dupUndo));

    SessionTracks* tracks = SessionTracks::of(m_session);
    if (range.insertBlank && placeholder.isGap && tracks)
        stack->push(tracks->makeSecondaryFixCommand("Convert to PiP: tidy Gaps", [](PageState& pg) {
            if (VideoTrack* main = pg.mainTrack())
                std::stable_sort(main->items.begin(), main->items.end(),
                    [](const VideoSlice& a, const VideoSlice& b) { return a.startTimeUs < b.startTimeUs; });
            tidyMainTrackGaps(pg);
        }));

    const bool moved = m_session->findSlice(copy.uuid) && m_session->sliceOnPipTrack(QString::fromStdString(copy.uuid));
    bool ok = moved && (!afterConvert || afterConvert());

    if (ok && tracks) {
        const PageState& pg = project->currentState();
        const VideoSlice* placed = nullptr;
        for (std::size_t i = 1; i < pg.videoTracks.size() && !placed; ++i)
            for (const VideoSlice& s : pg.videoTracks[i].items)
                if (s.uuid == copy.uuid)
                    placed = &s;
        if (placed) {
            const std::int64_t copyEnd = placed->startTimeUs + placed->displayDurationUs;
            if (copyEnd - pg.mainTrackEndUs() > 49999)
                stack->push(tracks->makeSecondaryFixCommand("Convert to PiP: fill main track end",
                    [copyEnd, blankPath](PageState& page2) { page2.fillMainTrackEndWithBlank(copyEnd, blankPath); }));
        }
    }

    if (ownMacro) {
        if (ok)
            m_session->endMacro();
        else
            m_session->cancelMacro();
    }
    if (ok && ownMacro && range.insertBlank) {
        m_session->rebuildUuidIndex();
        if (const VideoTrack* main = project->currentState().mainTrack())
            for (const VideoSlice& s : main->items)
                if (s.mediaInfo.type == media_type::Blank && s.startTimeUs <= range.rangeStartUs
                    && range.rangeStartUs < s.startTimeUs + s.displayDurationUs) {
                    m_session->setSelectedClipId({});
                    m_session->setSelectedClipIdFromUserClick(QString::fromStdString(s.uuid));
                    break;
                }
    }
    m_session->emitUndoStateChanged();
    if (!ok)
        return false;
    spdlog::info("convertSliceToPip: '{}' -> PiP track '{}' chosenLane={} (newTrack={}, sourceWasLast={}, "
                 "blankInserted={}, linkOn={}, clamped={}, trimmed={})",
        uuid, shared->trackUuid, shared->lane, shared->newTrack, range.sourceWasLast, range.insertBlank, range.linkOn,
        range.pipStartUs != range.rangeStartUs, range.trimmed);
    return true;
}

} // namespace kx
