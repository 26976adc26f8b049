// Deleting main-track slices: the plain delete that closes the track up, the Pro delete that leaves
// a Gap, and the linked delete whose anchored overlays, music and captions follow the section.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/page/GapHelpers.h"
#include "project/page/GapSlices.h"
#include "project/page/GapTidy.h"
#include "project/project/Project.h"
#include "session/BodyFxEvictions.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"
#include "session/SessionTracks.h"

#include <QTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace kx {
namespace {

std::string s8(const std::string& s)
{
    return s.substr(0, 8);
}

// The tracks that follow the main track, as they were before a main-track delete.
struct SecondaryClampSnapshot {
    std::vector<VideoTrack> overlays;
    std::vector<AudioTrack> audio;
    std::vector<SubtitleTrack> subtitles;
    bool clamped = false; // the delete left fewer secondary items than there were

    void take(const PageState& page)
    {
        overlays.assign(page.videoTracks.begin() + (page.videoTracks.empty() ? 0 : 1), page.videoTracks.end());
        audio = page.audioTracks;
        subtitles = page.subtitleTracks;
    }
    void restoreInto(PageState& page) const
    {
        page.videoTracks.resize(page.videoTracks.empty() ? 0 : 1);
        page.videoTracks.insert(page.videoTracks.end(), overlays.begin(), overlays.end());
        page.audioTracks = audio;
        page.subtitleTracks = subtitles;
    }
    std::size_t itemCount() const
    {
        std::size_t n = 0;
        for (const auto& t : overlays)
            n += t.items.size();
        for (const auto& t : audio)
            n += t.items.size();
        for (const auto& t : subtitles)
            n += t.items.size();
        return n;
    }
};

std::size_t secondaryItemCount(const PageState& page)
{
    std::size_t n = 0;
    for (std::size_t t = 1; t < page.videoTracks.size(); ++t)
        n += page.videoTracks[t].items.size();
    for (const auto& t : page.audioTracks)
        n += t.items.size();
    for (const auto& t : page.subtitleTracks)
        n += t.items.size();
    return n;
}

int mainIndexOf(const PageState& page, const std::string& uuid)
{
    const VideoTrack* main = page.mainTrack();
    if (!main)
        return -1;
    for (std::size_t i = 0; i < main->items.size(); ++i)
        if (main->items[i].uuid == uuid)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- Plain delete of a main-track slice ----

void ClipEditController::removeMainSlice(const std::string& uuid, const std::string& trackUuid, bool linked)
{
    const PageState& page = m_session->project()->currentState();
    const VideoTrack* track = nullptr;
    for (const VideoTrack& t : page.videoTracks)
        if (t.uuid == trackUuid)
            track = &t;
    if (!track)
        return;
    int row = -1;
    for (std::size_t i = 0; i < track->items.size(); ++i)
        if (track->items[i].uuid == uuid)
            row = static_cast<int>(i);
    if (row < 0)
        return;

    const VideoSlice copy = track->items[static_cast<std::size_t>(row)];
    const bool isPhoto = copy.mediaInfo.type == media_type::Photo;
    const std::int64_t startUs = copy.startTimeUs;
    const std::int64_t durationUs = copy.displayDurationUs;
    const std::int64_t endUs = startUs + durationUs;
    const QString pageId = m_session->currentPageId();
    const QString trackQ = QString::fromStdString(trackUuid);
    const bool wasSelected = m_session->selectedClipId() == QString::fromStdString(uuid);
    const std::int64_t playhead = m_session->playheadUs();
    auto secondary = std::make_shared<SecondaryClampSnapshot>();
    auto clamped = std::make_shared<bool>(false);

    auto deleteFn = [this, uuid, isPhoto, copy, pageId, trackQ, trackUuid, row, startUs, durationUs, endUs, linked,
                        secondary, clamped]() {
        if (!m_session->hasProject())
            return false;
        Project* project = m_session->project();
        spdlog::info("[PIP-DELETE] deleteFn before remove uuid={}... isPhoto={} isPip={}", s8(uuid), isPhoto, false);
        // The timeline does not animate the close-up.
        m_session->setSuppressClipMoveAnim(true);
        QTimer::singleShot(0, m_session, [session = m_session]() { session->setSuppressClipMoveAnim(false); });
        if (!linked)
            secondary->take(project->currentState());
        if (!(isPhoto ? project->removePhotoSlice(uuid) : project->removeVideoSlice(uuid)))
            return false;
        releaseAtlasIfUnreferenced(copy.mediaInfo.imagePath);
        spdlog::info("[PIP-DELETE] deleteFn after remove uuid={}...", s8(uuid));
        if (m_session->selectedClipId() == QString::fromStdString(uuid)) {
            spdlog::info("[PIP-DELETE] deleteFn clear stale selectedClipId uuid={}...", s8(uuid));
            m_session->setSelectedClipId(QString());
        }
        m_session->shiftTrackSlicesFrom(trackUuid, startUs, -durationUs);
        if (!linked && m_session->linkLayersEnabled())
            m_session->shiftLinkedLayersFrom(endUs, -durationUs);
        project->recalculateDuration();
        m_session->rebuildCompositionSnapshot();
        if (copy.aiEffectInfo)
            requestBodyFxEvictionsForSlice(copy);
        m_session->rebuildUuidIndex();

        const std::int64_t p = m_session->playheadUs();
        std::int64_t moved = p;
        if (p >= startUs && p < endUs)
            moved = startUs;
        else if (p >= endUs)
            moved = p - durationUs;
        m_session->setPlayheadUs(std::max<std::int64_t>(0, moved));
        *clamped = clampPlayheadToEnd();
        m_session->rebindSelectionUuid(QString::fromStdString(uuid), QString());
        spdlog::info(
            "removeClip: uuid={} row={} startUs={} durationUs={} isPip={}", uuid, row, startUs, durationUs, false);
        spdlog::info("[PIP-DELETE] deleteFn before emit clipRemoved uuid={}...", s8(uuid));
        emit m_session->clipRemoved(pageId, row, trackQ);
        emitDurationChanged();
        m_session->notifyAllClipsChanged(pageId);
        if (!linked) {
            secondary->clamped = secondaryItemCount(project->currentState()) < secondary->itemCount();
            if (secondary->clamped) {
                emit m_session->videoTracksChanged();
                emit m_session->audioTracksChanged();
                emit m_session->subtitleTracksChanged();
            }
        }
        spdlog::info("[PIP-DELETE] deleteFn before emit playheadMsChanged uuid={}...", s8(uuid));
        emit m_session->playheadMsChanged();
        m_session->syncCanvasToFirstMainClip();
        spdlog::info("[PIP-DELETE] deleteFn done uuid={}...", s8(uuid));
        return true;
    };
    auto restoreFn = [this, uuid, copy, pageId, trackQ, trackUuid, row, startUs, durationUs, linked, secondary, clamped,
                         playhead]() {
        if (!m_session->hasProject())
            return false;
        Project* project = m_session->project();
        m_session->shiftTrackSlicesFrom(trackUuid, startUs, durationUs);
        if (!project->restoreVideoSliceAt(trackUuid, copy, row)) {
            spdlog::error("removeClip undo: restoreVideoSliceAt failed at row {} on track '{}'", row, trackUuid);
            m_session->shiftTrackSlicesFrom(trackUuid, startUs, -durationUs);
            return false;
        }
        m_session->upsertUuidLocation(
            uuid, EditorSession::ItemLocation::Slice, trackUuid, static_cast<std::size_t>(row));
        if (!linked)
            secondary->restoreInto(project->currentState());
        project->recalculateDuration();
        m_session->rebuildCompositionSnapshot();
        m_session->rebuildUuidIndex();
        m_session->syncCanvasToFirstMainClip();
        if (m_session->playheadUs() >= startUs)
            m_session->setPlayheadUs(m_session->playheadUs() + durationUs);
        if (*clamped)
            m_session->setPlayheadUs(playhead);
        spdlog::info("removeClip undo: restored uuid={} at row={}", uuid, row);
        emit m_session->clipInserted(pageId, row, trackQ);
        emitDurationChanged();
        m_session->notifyAllClipsChanged(pageId);
        if (!linked && secondary->clamped) {
            emit m_session->videoTracksChanged();
            emit m_session->audioTracksChanged();
            emit m_session->subtitleTracksChanged();
        }
        emit m_session->playheadMsChanged();
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<DeleteClipCommand>(uuid, std::move(deleteFn), std::move(restoreFn)));
    if (wasSelected) {
        std::string next;
        if (const VideoTrack* main = m_session->project()->currentState().mainTrack(); main && !main->items.empty())
            next = main->items[std::min<std::size_t>(main->items.size() - 1, static_cast<std::size_t>(row))].uuid;
        spdlog::info("[DEL-SEL] main delete row={} next={} playheadUs={}", row,
            next.empty() ? std::string("<none>") : s8(next), playhead);
        m_session->setSelectedClipId(QString::fromStdString(next));
    }
    m_session->emitUndoStateChanged();
}

// ---- Pro delete ----

bool ClipEditController::tryRunProMainDelete(const QString& clipId)
{
    if (!m_session->hasProject() || isClipLocked(clipId))
        return false;
    Project* project = m_session->project();
    const std::string uuid = clipId.toStdString();
    const int index = mainIndexOf(project->currentState(), uuid);
    if (index < 0)
        return false;
    const VideoSlice& slice = project->currentState().videoTracks.front().items[static_cast<std::size_t>(index)];
    const bool isGap = slice.isGap;
    // A Gap goes this way in every mode; a clip only in the Pro modes.
    if (!isGap && project->mainTrackPolicy() == MainTrackPolicy::Quick)
        return false;
    SessionTracks* tracks = SessionTracks::of(m_session);
    if (!tracks)
        return false;
    const VideoSlice copy = slice;
    const std::string blankPath = project->blankImagePath;
    const bool linked = m_session->linkLayersEnabled();

    bool opened = false;
    if (!isGap && linked) {
        if (!m_session->isInMacro()) {
            m_session->beginMacro(QStringLiteral("Delete clip (Pro, linked)"));
            opened = m_session->isInMacro();
        }
        deleteLinkedItemsOfMainSlice(index);
    }
    std::function<void(PageState&)> fix;
    if (isGap) {
        fix = [uuid, linked](PageState& page) {
            // The linked ripple follows the pins: re-anchor them to the page as it is now.
            if (linked)
                PinManager::rebuildAllPins(page);
            removeGapSlice(page, uuid, linked);
            tidyMainTrackGaps(page);
        };
    } else {
        // The Gap's uuid is chosen once, so that a redo rebuilds the very same page.
        fix = [uuid, blankPath, gapUuid = newSliceUuid()](PageState& page) {
            const int at = mainIndexOf(page, uuid);
            if (at >= 0 && turnSliceIntoGap(page, uuid, blankPath) == 1)
                page.videoTracks.front().items[static_cast<std::size_t>(at)].uuid = gapUuid;
            tidyMainTrackGaps(page);
        };
    }
    m_session->commandStack()->push(
        tracks->makeSecondaryFixCommand(isGap ? "Delete gap" : "Delete clip (Pro)", std::move(fix)));
    if (opened)
        m_session->endMacro();
    m_session->emitUndoStateChanged();
    if (m_session->selectedClipId() == clipId)
        m_session->setSelectedClipId(QString());
    if (!isGap) {
        releaseAtlasIfUnreferenced(copy.mediaInfo.imagePath);
        if (copy.aiEffectInfo)
            requestBodyFxEvictionsForSlice(copy);
    }
    spdlog::info("removeClip: Pro main-track delete uuid={} isGap={}", uuid, isGap);
    return true;
}

void ClipEditController::deleteLinkedItemsOfMainSlice(std::int32_t sectionIndex)
{
    if (!m_session->hasProject())
        return;
    PageState& page = m_session->project()->currentState();
    PinManager::rebuildAllPins(page);
    const LinkedItemsSnapshot snapshot = snapshotLinkedItems(page, sectionIndex);
    // The items that start on the section, then the captions that start there and end later: the
    // section becomes a Gap, so nothing after it moves.
    std::vector<LinkedItemsSnapshot::Removed> doomed = snapshot.removed;
    for (const auto& tail : snapshot.tails)
        doomed.push_back({ tail.uuid, tail.kind });
    for (const auto& item : doomed) {
        if (item.kind == linked_kind::Audio)
            removeMusicClip(item.uuid);
        else if (item.kind == linked_kind::Text)
            removeSubtitleClip(item.uuid);
        else
            removeClipUnlinked(QString::fromStdString(item.uuid), false);
    }
    spdlog::info("removeClip: Pro linked delete section={} removed={}", sectionIndex, doomed.size());
}

// ---- Linked delete ----

bool ClipEditController::tryRunLinkedMainDeleteMacro(const QString& clipId)
{
    if (!m_session->hasProject() || isClipLocked(clipId))
        return false;
    const std::string uuid = clipId.toStdString();
    if (m_session->findMusicItem(uuid) || m_session->findSubtitleItem(uuid))
        return false;
    Project* project = m_session->project();
    PageState& page = project->currentState();
    const VideoTrack* main = page.mainTrack();
    const auto trackOf = m_session->findTrackOfSlice(uuid);
    if (!main || main->items.empty() || !trackOf || *trackOf != main->uuid)
        return false;
    const int index = mainIndexOf(page, uuid);
    if (index < 0)
        return false;
    const std::int64_t lengthUs = main->items[static_cast<std::size_t>(index)].displayDurationUs;

    PinManager::rebuildAllPins(page);
    const LinkedItemsSnapshot snapshot = snapshotLinkedItems(page, index);
    if (snapshot.empty())
        return false;

    const QString pageId = m_session->currentPageId();
    const std::int64_t playhead = m_session->playheadUs();
    bool opened = false;
    if (!m_session->isInMacro()) {
        m_session->beginMacro(QStringLiteral("Delete (linked)"));
        opened = m_session->isInMacro();
    }
    CommandStack* stack = m_session->commandStack();

    // Undone last of all: the playhead returns to where it was.
    stack->push(std::make_unique<LambdaCommand>(
        "Link: preserve playhead", [] { return true; },
        [this, playhead] {
            if (!m_session->hasProject())
                return;
            m_session->setPlayheadUs(playhead);
            emit m_session->playheadMsChanged();
        }));

    // Undone after everything later in the macro: the secondary tracks end exactly as they were.
    auto secondaries = std::make_shared<SecondaryClampSnapshot>();
    stack->push(std::make_unique<LambdaCommand>(
        "Link: snapshot secondaries",
        [this, secondaries] {
            if (!m_session->hasProject())
                return false;
            secondaries->take(m_session->project()->currentState());
            return true;
        },
        [this, secondaries, pageId] {
            if (!m_session->hasProject())
                return;
            Project* p = m_session->project();
            secondaries->restoreInto(p->currentState());
            p->recalculateDuration();
            p->markModified();
            m_session->rebuildCompositionSnapshot();
            m_session->rebuildUuidIndex();
            m_session->notifyAllClipsChanged(pageId);
            emit m_session->audioTracksChanged();
            emit m_session->subtitleTracksChanged();
            emit m_session->videoTracksChanged();
            emitDurationChanged();
        }));

    if (aiCutInProgress) {
        relocateCascadeToSectionStart(snapshot, index, pageId);
    } else {
        for (const auto& item : snapshot.removed) {
            if (item.kind == linked_kind::Audio)
                removeMusicClip(item.uuid);
            else if (item.kind == linked_kind::Text)
                removeSubtitleClip(item.uuid);
            else
                removeClipUnlinked(QString::fromStdString(item.uuid), false);
        }
    }

    if (!snapshot.shifted.empty() || !snapshot.spanning.empty() || !snapshot.tails.empty()) {
        const auto apply = [this, snapshot, pageId](std::int64_t shiftUs) {
            Project* p = m_session->project();
            applyLinkedItemsSnapshot(p->currentState(), snapshot, shiftUs);
            p->recalculateDuration();
            p->markModified();
            m_session->rebuildCompositionSnapshot();
            m_session->notifyAllClipsChanged(pageId);
            emitDurationChanged();
        };
        stack->push(std::make_unique<LambdaCommand>(
            "Link: shift survivors + shrink straddlers",
            [this, apply, lengthUs] {
                if (!m_session->hasProject())
                    return false;
                apply(-lengthUs);
                return true;
            },
            [this, apply] {
                if (m_session->hasProject())
                    apply(0);
            }));
    }

    // The main track closes up; the anchored items were handled above.
    removeClipUnlinked(clipId, true);

    if (opened)
        m_session->endMacro();
    m_session->emitUndoStateChanged();
    spdlog::info("EditorSession::tryRunLinkedMainDeleteMacro: section={} cascade={} survivors={} straddlers={} "
                 "straddleStarts={}",
        index, snapshot.removed.size(), snapshot.shifted.size(), snapshot.spanning.size(), snapshot.tails.size());
    return true;
}

void ClipEditController::relocateCascadeToSectionStart(
    const LinkedItemsSnapshot& snapshot, std::int32_t sectionIndex, const QString& pageId)
{
    if (snapshot.removed.empty() || !m_session->hasProject())
        return;
    const PageState& page = m_session->project()->currentState();
    const VideoTrack* main = page.mainTrack();
    if (!main || sectionIndex < 0 || static_cast<std::size_t>(sectionIndex) >= main->items.size())
        return;
    const std::int64_t sectionStart = main->items[static_cast<std::size_t>(sectionIndex)].startTimeUs;
    m_session->rebuildUuidIndex();

    struct Entry {
        std::string uuid;
        std::int32_t kind = 0;
        std::int64_t startUs = 0;
    };
    std::vector<Entry> entries;
    for (const auto& item : snapshot.removed) {
        if (item.kind == linked_kind::Audio) {
            if (const MusicItem* m = m_session->findMusicItem(item.uuid))
                entries.push_back({ item.uuid, item.kind, m->startTimeUs });
        } else if (item.kind == linked_kind::Text) {
            for (const SubtitleTrack& track : page.subtitleTracks)
                for (const SubtitleItem& t : track.items)
                    if (t.uuid == item.uuid)
                        entries.push_back({ item.uuid, item.kind, t.startTimeUs });
        } else if (const VideoSlice* s = m_session->findSlice(item.uuid)) {
            entries.push_back({ item.uuid, item.kind, s->startTimeUs });
        }
    }

    const auto move = [this, entries, sectionStart, pageId](bool forward) {
        if (!m_session->hasProject())
            return false;
        Project* p = m_session->project();
        PageState& pg = p->currentState();
        for (const Entry& e : entries) {
            const std::int64_t target = forward ? sectionStart : e.startUs;
            if (e.kind == linked_kind::Audio) {
                for (AudioTrack& track : pg.audioTracks)
                    for (MusicItem& m : track.items)
                        if (m.uuid == e.uuid)
                            m.startTimeUs = target;
            } else if (e.kind == linked_kind::Text) {
                for (SubtitleTrack& track : pg.subtitleTracks)
                    for (SubtitleItem& t : track.items)
                        if (t.uuid == e.uuid) {
                            t.endTimeUs += target - t.startTimeUs;
                            t.startTimeUs = target;
                        }
            } else {
                for (std::size_t ti = 1; ti < pg.videoTracks.size(); ++ti)
                    for (VideoSlice& s : pg.videoTracks[ti].items)
                        if (s.uuid == e.uuid)
                            s.startTimeUs = target;
            }
        }
        p->markModified();
        m_session->rebuildCompositionSnapshot();
        m_session->notifyAllClipsChanged(pageId);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<LambdaCommand>(
        "Link: keep overlays on the deleted piece", [move] { return move(true); }, [move] { move(false); }));
    spdlog::info("relocateCascadeToSectionStart: kept {} overlay(s) at {}us", entries.size(), sectionStart);
}

// ---- Direct removal of a music item ----

void ClipEditController::removeMusicItem(const QString& id)
{
    if (!m_session->hasProject() || id.isEmpty())
        return;
    const std::string uuid = id.toStdString();
    const int row = m_session->rowForMusicItem(uuid);
    if (row < 0)
        return;
    Project* project = m_session->project();
    project->removeMusicItem(uuid);
    m_session->rebuildUuidIndex();
    const auto& audio = project->currentState().audioTracks;
    emit m_session->musicRemoved(
        m_session->currentPageId(), row, audio.empty() ? QString() : QString::fromStdString(audio.front().uuid));
    emit m_session->projectDurationMsChanged();
}

} // namespace kx
