// Undo macros, guarded undo and redo, and the history-related properties of the session.

#include "session/EditorSession.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EffectsController.h"
#include "session/PlaybackController.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

void EditorSession::beginMacro(const QString& description)
{
    if (m_macroOpen) {
        spdlog::error("beginMacro called while already in macro: {}", description.toStdString());
        return;
    }
    if (m_commandStack->beginMacro(description.toStdString()))
        m_macroOpen = true;
    else
        spdlog::error("beginMacro rejected by stack (macro already active): {}", description.toStdString());
}

void EditorSession::beginMacroPreservingRedo(const QString& description)
{
    if (m_macroOpen) {
        spdlog::error("beginMacroPreservingRedo called while already in macro: {}", description.toStdString());
        return;
    }
    if (m_commandStack->beginMacroPreservingRedo(description.toStdString()))
        m_macroOpen = true;
    else
        spdlog::error(
            "beginMacroPreservingRedo rejected by stack (macro already active): {}", description.toStdString());
}

void EditorSession::endMacro()
{
    if (!m_macroOpen) {
        spdlog::error("endMacro called without beginMacro");
        return;
    }
    if (m_effects)
        m_effects->flushPendingCaptionBroadcasts();
    m_commandStack->endMacro();
    m_macroOpen = false;
    emit undoStateChanged();
}

void EditorSession::cancelMacro()
{
    if (!m_macroOpen) {
        spdlog::error("cancelMacro called without beginMacro");
        return;
    }
    if (m_effects)
        m_effects->discardPendingCaptionBroadcasts();
    m_commandStack->cancelMacro();
    m_macroOpen = false;
    emit undoStateChanged();
}

void EditorSession::emitUndoStateChanged()
{
    if (!m_macroOpen)
        emit undoStateChanged();
}

void EditorSession::markOpenMacroMergeable()
{
    if (m_macroOpen && m_commandStack->hasOpenMacro())
        m_commandStack->markMacroMergeable();
}

std::string EditorSession::undoDescription() const
{
    return m_commandStack->undoText();
}

std::string EditorSession::redoDescription() const
{
    return m_commandStack->redoText();
}

bool EditorSession::canUndo() const
{
    return m_commandStack->canUndo();
}

bool EditorSession::canRedo() const
{
    return m_commandStack->canRedo();
}

bool EditorSession::canPasteClip() const
{
    return m_clipEdit && m_clipEdit->clipboardHasItem();
}

bool EditorSession::canJumpToNextEdit() const
{
    if (!hasProject())
        return false;
    const auto& slices = mainTrackSlices();
    if (slices.empty())
        return false;
    const std::int64_t lastStart = (slices.back().startTimeUs + 999) / 1000 * 1000;
    return playheadUs() / 1000 * 1000 < lastStart;
}

bool EditorSession::canJumpToPrevEdit() const
{
    if (!hasProject())
        return false;
    const auto& slices = mainTrackSlices();
    if (slices.empty())
        return false;
    const VideoSlice& first = slices.front();
    const std::int64_t firstEnd = (first.startTimeUs + first.displayDurationUs + 999) / 1000 * 1000;
    return playheadUs() / 1000 * 1000 >= firstEnd;
}

bool EditorSession::playheadBeyondMainEnd() const
{
    return hasProject() && playheadUs() > page()->mainTrackEndUs();
}

void EditorSession::repairTimingAfterHistoryStep(bool playheadWasBeyondMainEnd)
{
    if (!hasProject())
        return;
    m_project->recalculateDuration();
    emit projectDurationMsChanged();
    emit durationMsChanged();
    if (!playheadWasBeyondMainEnd) {
        const std::int64_t e = page()->mainTrackEndUs();
        if (e > 0 && e < playheadUs())
            setPlayheadUs(e);
    }
    for (const SubtitleTrack& t : page()->subtitleTracks)
        emit subtitleTrackBatchChanged(QString::fromStdString(t.uuid));
}

void EditorSession::undo()
{
    spdlog::trace("[{}] enter canUndo={} desc='{}'", "undo", m_commandStack->canUndo(), m_commandStack->undoText());
    if (m_commandStack->hasOpenMacro()) {
        // Reverting history under an open macro would interleave the two; the stack refuses it
        // and the session leaves the timing and the playhead alone too.
        spdlog::warn("undo refused: a macro is open");
        return;
    }
    const bool beyond = playheadBeyondMainEnd();
    m_commandStack->undo();
    spdlog::trace("[{}] after stack->undo canUndo={}", "undo", m_commandStack->canUndo());
    emit undoStateChanged();
    repairTimingAfterHistoryStep(beyond);
    const std::int64_t at = m_commandStack->lastUndoPlayheadUs();
    if (at >= 0 && !isPlaying() && hasProject() && m_playback)
        m_playback->seekMs(at / 1000);
}

void EditorSession::redo()
{
    if (m_commandStack->hasOpenMacro()) {
        spdlog::warn("redo refused: a macro is open");
        return;
    }
    const bool beyond = playheadBeyondMainEnd();
    m_commandStack->redo();
    emit undoStateChanged();
    repairTimingAfterHistoryStep(beyond);
}

void EditorSession::registerInsertedClipUndo(const VideoSlice& slice, const std::string& trackUuid, int row,
    bool intoOpenMacro, std::int64_t bumpFromUs, std::int64_t bumpDeltaUs, std::int64_t bumpWindowUs)
{
    if (!hasProject() || row < 0)
        return;
    const std::string uuid = slice.uuid;
    const bool isMain = !page()->videoTracks.empty() && trackUuid == page()->videoTracks.front().uuid;
    const bool bumping = !isMain && !page()->videoTracks.empty() && bumpFromUs > 0 && bumpDeltaUs > 0;

    // An overlay insert with a cap moved only the slices within the cap after the insertion time;
    // those are moved back (and again on redo), the later ones stay where they are.
    auto shiftBumped = [this, trackUuid, bumpFromUs, bumpWindowUs](std::int64_t fromUs, std::int64_t deltaUs) {
        if (bumpWindowUs <= 0) {
            page()->shiftTrackSlicesFrom(trackUuid, fromUs, deltaUs);
            return;
        }
        const std::int64_t windowEnd = fromUs + bumpWindowUs + std::max<std::int64_t>(0, -deltaUs);
        for (VideoTrack& t : page()->videoTracks)
            if (t.uuid == trackUuid)
                for (VideoSlice& s : t.items) {
                    const std::int32_t type = s.mediaInfo.type;
                    const bool timed
                        = type == media_type::Video || type == media_type::Photo || type == media_type::Blank;
                    if (timed && s.startTimeUs >= fromUs && s.startTimeUs < windowEnd)
                        s.startTimeUs += deltaUs;
                }
        (void)bumpFromUs;
    };
    auto removeFn = [this, uuid, trackUuid, isMain, bumping, bumpFromUs, bumpDeltaUs, shiftBumped]() -> bool {
        if (!hasProject())
            return false;
        const VideoSlice* s = m_project->findVideoSlice(uuid);
        if (!s) {
            spdlog::warn("registerInsertedClipUndo: slice {} already absent", uuid);
            return false;
        }
        const std::int64_t start = s->startTimeUs;
        const std::int64_t length = s->displayDurationUs;
        const std::string mediaPath = s->mediaInfo.imagePath;
        if (!m_project->removeVideoSlice(uuid))
            return false;
        if (m_clipEdit)
            m_clipEdit->releaseAtlasIfUnreferenced(mediaPath);
        if (m_selectedClipId.toStdString() == uuid)
            selectClip({}, true);
        if (isMain) {
            page()->rippleFrom(start + length, -length, linkLayersEnabled());
        } else if (bumping) {
            shiftBumped(bumpFromUs, -bumpDeltaUs);
        }
        m_project->recalculateDuration();
        m_project->markModified();
        return true;
    };
    auto restoreFn = [this, slice, trackUuid, row, isMain, bumping, bumpFromUs, bumpDeltaUs, shiftBumped]() -> bool {
        if (!hasProject())
            return false;
        if (isMain)
            page()->rippleFrom(slice.startTimeUs, slice.displayDurationUs, linkLayersEnabled());
        else if (bumping)
            shiftBumped(bumpFromUs, bumpDeltaUs);
        if (!m_project->restoreVideoSliceAt(trackUuid, slice, row))
            return false;
        upsertUuidLocation(slice.uuid, ItemLocation::Slice, trackUuid, static_cast<std::size_t>(row));
        return true;
    };
    // Execute does nothing: the clip is already in place; redo restores it.
    auto command = std::make_unique<AddClipCommand>(uuid, restoreFn, removeFn);
    if (!m_commandStack->hasOpenMacro() || intoOpenMacro) {
        m_commandStack->push(std::move(command));
    } else {
        spdlog::warn("registerInsertedClipUndo: active macro open; recording import as top-level undo (uuid={})", uuid);
        m_commandStack->pushNoMerge(std::move(command));
    }
    emitUndoStateChanged();
}

} // namespace kx
