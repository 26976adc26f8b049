// Splitting: one item becomes two adjacent pieces with fresh uuids, recorded as one command whose
// undo brings the item back, uuid included.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "project/storage/Uuid.h"
#include "session/ClipSplitPieces.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace kx {
namespace {

template <typename Track> int rowIn(const Track& track, const std::string& uuid)
{
    for (std::size_t i = 0; i < track.items.size(); ++i)
        if (track.items[i].uuid == uuid)
            return static_cast<int>(i);
    return -1;
}

template <typename Tracks> const auto* trackHolding(const Tracks& tracks, const std::string& uuid)
{
    for (const auto& track : tracks)
        if (rowIn(track, uuid) >= 0)
            return &track;
    return static_cast<const typename Tracks::value_type*>(nullptr);
}

std::string first8(const std::string& s)
{
    return s.substr(0, 8);
}

} // namespace

void ClipEditController::pinSelection(const std::string& itemUuid, const std::string& leftUuid)
{
    m_session->rebindSelectionUuid(QString::fromStdString(itemUuid), QString::fromStdString(leftUuid));
    m_session->setSelectedClipId(QString::fromStdString(leftUuid));
}

void ClipEditController::emitDurationChanged()
{
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
}

bool ClipEditController::splitAtPlayhead()
{
    if (!m_session->hasProject()) {
        spdlog::warn("splitAtPlayhead: no project");
        return false;
    }
    const QString selected = m_session->selectedClipId();
    if (!selected.isEmpty() && isClipLocked(selected)) {
        spdlog::warn("splitAtPlayhead: clip '{}' is locked", selected.toStdString());
        return false;
    }
    const std::int64_t t = m_session->playheadUs();
    spdlog::info("EditorSession::splitAtPlayhead: selectedUuid={} playheadMs={}", selected.toStdString(),
        m_session->playheadMs());

    if (selected.isEmpty()) {
        const auto& tracks = m_session->project()->currentState().videoTracks;
        const VideoSlice* target = nullptr;
        for (std::size_t ti = 0; ti < tracks.size() && !target; ++ti) {
            for (const VideoSlice& s : tracks[ti].items) {
                if (ti > 0 && s.mediaInfo.type == media_type::Photo)
                    continue;
                if (s.startTimeUs < t && t < s.startTimeUs + s.displayDurationUs) {
                    target = &s;
                    break;
                }
            }
        }
        if (!target) {
            spdlog::info("splitAtPlayhead: no video slice covers playhead {}us", t);
            return false;
        }
        if (target->lockedInEditor) {
            spdlog::warn("splitAtPlayhead: target '{}' is locked", target->uuid);
            return false;
        }
        // Analytics of the split go to the dropping sink: nothing is recorded.
        return splitSingleSliceAt(target->uuid, t);
    }

    const std::string uuid = selected.toStdString();
    if (const MusicItem* m = m_session->findMusicItem(uuid)) {
        const std::int64_t end = m->startTimeUs + m->sliceDurationUs;
        if (!(m->startTimeUs < t && t < end)) {
            spdlog::info(
                "splitAtPlayhead: playhead {}us outside music item '{}' [{}us, {}us)", t, uuid, m->startTimeUs, end);
            return false;
        }
        return splitMusicItemAt(uuid, t);
    }
    if (const SubtitleItem* s = m_session->findSubtitleItem(uuid)) {
        if (!(s->startTimeUs < t && t < s->endTimeUs)) {
            spdlog::info("splitAtPlayhead: playhead {}us outside subtitle '{}' [{}us, {}us)", t, uuid, s->startTimeUs,
                s->endTimeUs);
            return false;
        }
        return splitSubtitleItemAt(uuid, t);
    }
    if (const VideoSlice* v = m_session->findSlice(uuid)) {
        const std::int64_t end = v->startTimeUs + v->displayDurationUs;
        if (!(v->startTimeUs < t && t < end)) {
            spdlog::info("splitAtPlayhead: playhead {}us outside selected slice '{}' [{}us, {}us)", t, uuid,
                v->startTimeUs, end);
            return false;
        }
        return splitSingleSliceAt(uuid, t);
    }
    spdlog::warn("splitAtPlayhead: selected uuid '{}' not found", uuid);
    return false;
}

bool ClipEditController::splitSingleSliceAt(const std::string& uuidArg, std::int64_t t)
{
    // The caller's string may live inside the page this edit changes: keep our own copy.
    const std::string uuid = uuidArg;
    if (!m_session->hasProject())
        return false;
    const VideoSlice* found = m_session->findSlice(uuid);
    if (!found) {
        spdlog::warn("splitSingleSlice: uuid '{}' not found", uuid);
        return false;
    }
    if (found->isGap) {
        spdlog::info("splitSingleSlice: '{}' is a main-track Gap; split is not allowed", uuid);
        return false;
    }
    const std::int64_t end = found->startTimeUs + found->displayDurationUs;
    if (!(found->startTimeUs < t && t < end)) {
        spdlog::info("splitSingleSlice: playhead {}us outside slice [{}us, {}us)", t, found->startTimeUs, end);
        return false;
    }
    const VideoSlice whole = *found;
    auto pieces = splitSlicePieces(whole, t, generateUuidV4(), generateUuidV4());

    const PageState& page = m_session->project()->currentState();
    const auto trackUuidOpt = m_session->findTrackOfSlice(uuid);
    const std::string trackUuid = trackUuidOpt.value_or(std::string());
    const bool onMain = !page.videoTracks.empty() && trackUuid == page.videoTracks.front().uuid;
    if (onMain && !page.videoTracks.front().items.empty() && page.videoTracks.front().items.front().uuid == uuid
        && !page.headTransition.isNone() && page.headTransition.intervalUs > 0)
        pieces.right.transition = page.headTransition;

    const QString pageId = m_session->currentPageId();
    const QString trackQ = QString::fromStdString(trackUuid);
    const VideoSlice left = pieces.left;
    const VideoSlice right = pieces.right;

    auto splitFn = [this, pageId, trackQ, trackUuid, uuid, left, right, onMain]() {
        if (!m_session->hasProject())
            return false;
        Project* project = m_session->project();
        // Anchored items follow the main track: their pins must describe the page before the cut.
        const bool linked = onMain && m_session->linkLayersEnabled();
        if (linked)
            PinManager::rebuildAllPins(project->currentState());
        spdlog::info("splitSingleSlice splitFn: splitting uuid={} -> left={}(dur={}) right={}(start={} dur={})",
            first8(uuid), first8(left.uuid), left.displayDurationUs, first8(right.uuid), right.startTimeUs,
            right.displayDurationUs);
        const int row = m_session->rowForClip(uuid);
        if (!project->splitSlice(uuid, left, right)) {
            spdlog::error("splitSingleSlice: project->splitSlice failed for '{}'", uuid);
            return false;
        }
        if (row >= 0) {
            m_session->upsertUuidLocation(
                left.uuid, EditorSession::ItemLocation::Slice, trackUuid, static_cast<std::size_t>(row));
            m_session->upsertUuidLocation(
                right.uuid, EditorSession::ItemLocation::Slice, trackUuid, static_cast<std::size_t>(row + 1));
        }
        if (linked) {
            PinManager::onMainSplit(project->currentState(), row, left.displayDurationUs);
            m_session->notifyAllClipsChanged(pageId);
        }
        m_session->rebuildCompositionSnapshot();
        pinSelection(uuid, left.uuid);
        const int r = m_session->rowForClip(left.uuid);
        emit m_session->clipRemoved(pageId, r, trackQ);
        emit m_session->clipInserted(pageId, r, trackQ);
        emit m_session->clipInserted(pageId, r + 1, trackQ);
        emitDurationChanged();
        return true;
    };
    auto unsplitFn = [this, pageId, trackQ, uuid, whole, onMain, leftUuid = left.uuid, rightUuid = right.uuid]() {
        if (!m_session->hasProject())
            return false;
        spdlog::info("splitSingleSlice unsplitFn: merging left={} right={} -> original={}(start={} dur={})",
            first8(leftUuid), first8(rightUuid), first8(uuid), whole.startTimeUs, whole.displayDurationUs);
        if (!m_session->project()->unsplitSlice(leftUuid, rightUuid, whole)) {
            spdlog::error("splitSingleSlice: project->unsplitSlice failed for ('{}', '{}')", leftUuid, rightUuid);
            return false;
        }
        if (onMain && m_session->linkLayersEnabled()) {
            PinManager::rebuildAllPins(m_session->project()->currentState());
            m_session->notifyAllClipsChanged(pageId);
        }
        m_session->rebuildCompositionSnapshot();
        m_session->rebuildUuidIndex();
        const int r = m_session->rowForClip(uuid);
        emit m_session->clipRemoved(pageId, r + 1, trackQ);
        emit m_session->clipChanged(pageId, r, -1, trackQ);
        emitDurationChanged();
        m_session->rebindSelectionUuid(QString::fromStdString(leftUuid), QString::fromStdString(uuid));
        m_session->rebindSelectionUuid(QString::fromStdString(rightUuid), QString::fromStdString(uuid));
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SplitClipCommand>(uuid, left.uuid, right.uuid, std::move(splitFn), std::move(unsplitFn)));
    m_session->emitUndoStateChanged();
    spdlog::info(
        "splitSingleSlice: split uuid='{}' at {}us into left='{}' + right='{}'", uuid, t, left.uuid, right.uuid);
    return true;
}

bool ClipEditController::splitSliceAndVerify(const std::string& uuidArg, std::int64_t t)
{
    // The caller's string may live inside the page this edit changes: keep our own copy.
    const std::string uuid = uuidArg;
    if (splitSingleSliceAt(uuid, t) && !m_session->findSlice(uuid))
        return true;
    spdlog::error("cutSliceWindows: split of '{}' at {}us failed", uuid, t);
    return false;
}

bool ClipEditController::splitMusicItemAt(
    const std::string& uuidArg, std::int64_t t, std::string* leftOut, std::string* rightOut)
{
    // The caller's string may live inside the page this edit changes: keep our own copy.
    const std::string uuid = uuidArg;
    if (!m_session->hasProject())
        return false;
    const MusicItem* found = m_session->findMusicItem(uuid);
    if (!found) {
        spdlog::warn("splitSingleMusicItem: uuid '{}' not found", uuid);
        return false;
    }
    const std::int64_t end = found->startTimeUs + found->sliceDurationUs;
    if (!(found->startTimeUs < t && t < end)) {
        spdlog::info("splitSingleMusicItem: playhead {}us outside item [{}us, {}us)", t, found->startTimeUs, end);
        return false;
    }
    const MusicItem whole = *found;
    const auto pieces = splitMusicPieces(whole, t, generateUuidV4(), generateUuidV4());
    const auto* track = trackHolding(m_session->project()->currentState().audioTracks, uuid);
    const std::string trackUuid = track ? track->uuid : std::string();
    const QString pageId = m_session->currentPageId();
    const QString trackQ = QString::fromStdString(trackUuid);
    const MusicItem left = pieces.left;
    const MusicItem right = pieces.right;

    auto splitFn = [this, pageId, trackQ, trackUuid, uuid, left, right]() {
        if (!m_session->hasProject())
            return false;
        const int row = m_session->rowForMusicItem(uuid);
        if (!m_session->project()->splitMusicItem(uuid, left, right)) {
            spdlog::error("splitSingleMusicItem: project->splitMusicItem failed for '{}'", uuid);
            return false;
        }
        if (row >= 0) {
            m_session->upsertUuidLocation(
                left.uuid, EditorSession::ItemLocation::Music, trackUuid, static_cast<std::size_t>(row));
            m_session->upsertUuidLocation(
                right.uuid, EditorSession::ItemLocation::Music, trackUuid, static_cast<std::size_t>(row + 1));
        }
        m_session->rebuildCompositionSnapshot();
        pinSelection(uuid, left.uuid);
        const int r = m_session->rowForMusicItem(left.uuid);
        emit m_session->musicRemoved(pageId, r, trackQ);
        emit m_session->musicInserted(pageId, r, trackQ);
        emit m_session->musicInserted(pageId, r + 1, trackQ);
        emit m_session->musicItemSplit(
            QString::fromStdString(uuid), QString::fromStdString(left.uuid), QString::fromStdString(right.uuid));
        emitDurationChanged();
        return true;
    };
    auto unsplitFn = [this, pageId, trackQ, uuid, whole, leftUuid = left.uuid, rightUuid = right.uuid]() {
        if (!m_session->hasProject())
            return false;
        if (!m_session->project()->unsplitMusicItem(leftUuid, rightUuid, whole)) {
            spdlog::error(
                "splitSingleMusicItem: project->unsplitMusicItem failed for ('{}', '{}')", leftUuid, rightUuid);
            return false;
        }
        m_session->rebuildUuidIndex();
        m_session->rebuildCompositionSnapshot();
        const QString selected = m_session->selectedClipId();
        if (selected == QString::fromStdString(leftUuid) || selected == QString::fromStdString(rightUuid))
            m_session->setSelectedClipId(QString::fromStdString(uuid));
        const int r = m_session->rowForMusicItem(uuid);
        emit m_session->musicRemoved(pageId, r + 1, trackQ);
        emit m_session->musicChanged(pageId, r, trackQ);
        emit m_session->musicItemUnsplit(
            QString::fromStdString(leftUuid), QString::fromStdString(rightUuid), QString::fromStdString(uuid));
        emitDurationChanged();
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SplitClipCommand>(uuid, left.uuid, right.uuid, std::move(splitFn), std::move(unsplitFn)));
    m_session->emitUndoStateChanged();
    if (!m_session->findMusicItem(left.uuid) || !m_session->findMusicItem(right.uuid)) {
        spdlog::error("splitSingleMusicItem: split of '{}' at {}us did not land", uuid, t);
        return false;
    }
    if (leftOut)
        *leftOut = left.uuid;
    if (rightOut)
        *rightOut = right.uuid;
    spdlog::info(
        "splitSingleMusicItem: split uuid='{}' at {}us into left='{}' + right='{}'", uuid, t, left.uuid, right.uuid);
    return true;
}

bool ClipEditController::splitSubtitleItemAt(const std::string& uuidArg, std::int64_t t,
    std::optional<std::string> leftText, std::optional<std::string> rightText)
{
    // The caller's string may live inside the page this edit changes: keep our own copy.
    const std::string uuid = uuidArg;
    if (!m_session->hasProject())
        return false;
    const SubtitleItem* found = m_session->findSubtitleItem(uuid);
    if (!found) {
        spdlog::warn("splitSubtitleItemAt: uuid '{}' not found", uuid);
        return false;
    }
    if (!(found->startTimeUs < t && t < found->endTimeUs)) {
        spdlog::info(
            "splitSubtitleItemAt: split point {}us outside item [{}us, {}us)", t, found->startTimeUs, found->endTimeUs);
        return false;
    }
    const SubtitleItem whole = *found;
    const auto pieces = splitSubtitlePieces(
        whole, t, generateUuidV4(), generateUuidV4(), generateUuidV4(), std::move(leftText), std::move(rightText));
    const auto* track = trackHolding(m_session->project()->currentState().subtitleTracks, uuid);
    const std::string trackUuid = track ? track->uuid : std::string();
    const QString pageId = m_session->currentPageId();
    const QString trackQ = QString::fromStdString(trackUuid);
    const SubtitleItem left = pieces.left;
    const SubtitleItem right = pieces.right;

    auto rowOf = [this, trackUuid](const std::string& id) {
        const auto* t
            = m_session->hasProject() ? trackHolding(m_session->project()->currentState().subtitleTracks, id) : nullptr;
        return t ? rowIn(*t, id) : -1;
    };
    auto splitFn = [this, pageId, trackQ, trackUuid, uuid, left, right, rowOf]() {
        if (!m_session->hasProject())
            return false;
        const int row = rowOf(uuid);
        if (!m_session->project()->splitSubtitleItem(uuid, left, right)) {
            spdlog::error("splitSubtitleItemAt: project->splitSubtitleItem failed for '{}'", uuid);
            return false;
        }
        if (row >= 0) {
            m_session->upsertUuidLocation(
                left.uuid, EditorSession::ItemLocation::Subtitle, trackUuid, static_cast<std::size_t>(row));
            m_session->upsertUuidLocation(
                right.uuid, EditorSession::ItemLocation::Subtitle, trackUuid, static_cast<std::size_t>(row + 1));
        }
        m_session->rebuildCompositionSnapshot();
        pinSelection(uuid, left.uuid);
        const int r = rowOf(left.uuid);
        emit m_session->subtitleRemoved(pageId, r, trackQ);
        emit m_session->subtitleInserted(pageId, r, trackQ);
        emit m_session->subtitleInserted(pageId, r + 1, trackQ);
        emit m_session->subtitlesChanged();
        emitDurationChanged();
        return true;
    };
    auto unsplitFn = [this, pageId, trackQ, uuid, whole, leftUuid = left.uuid, rightUuid = right.uuid, rowOf]() {
        if (!m_session->hasProject())
            return false;
        if (!m_session->project()->unsplitSubtitleItem(leftUuid, rightUuid, whole)) {
            spdlog::error(
                "splitSubtitleItemAt: project->unsplitSubtitleItem failed for ('{}', '{}')", leftUuid, rightUuid);
            return false;
        }
        m_session->rebuildUuidIndex();
        m_session->rebuildCompositionSnapshot();
        const int r = rowOf(uuid);
        emit m_session->subtitleRemoved(pageId, r + 1, trackQ);
        emit m_session->subtitleChanged(pageId, r, trackQ);
        emit m_session->subtitlesChanged();
        emitDurationChanged();
        const QString selected = m_session->selectedClipId();
        if (selected == QString::fromStdString(leftUuid) || selected == QString::fromStdString(rightUuid))
            m_session->setSelectedClipId(QString::fromStdString(uuid));
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SplitClipCommand>(uuid, left.uuid, right.uuid, std::move(splitFn), std::move(unsplitFn)));
    m_session->emitUndoStateChanged();
    lastSplitLeftUuid = left.uuid;
    lastSplitRightUuid = right.uuid;
    spdlog::info(
        "splitSubtitleItemAt: split uuid='{}' at {}us into left='{}' + right='{}'", uuid, t, left.uuid, right.uuid);
    return true;
}

} // namespace kx
