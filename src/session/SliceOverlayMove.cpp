// The move of a main-track slice onto an overlay lane (used by speed changes that cannot grow in
// place).

#include "session/SliceOverlayMove.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/model/MediaInfo.h"
#include "project/model/Tracks.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <QUuid>

#include <spdlog/spdlog.h>

#include <memory>

namespace kx {

namespace {

class MoveSliceToOverlayCommand final : public SingleTargetClosureCommand {
public:
    static constexpr int32_t kTypeId = 1090;
    MoveSliceToOverlayCommand(std::string targetUuid, Step doFn, Step undoFn)
        : SingleTargetClosureCommand("Move to Overlay", std::move(targetUuid), std::move(doFn), std::move(undoFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

std::string newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// A gap holding the slice's place on the main track.
VideoSlice gapFor(const VideoSlice& slice)
{
    VideoSlice gap;
    gap.uuid = newUuid();
    gap.isGap = true;
    gap.startTimeUs = slice.startTimeUs;
    gap.displayDurationUs = slice.displayDurationUs;
    gap.durationUsWithSpeed = slice.displayDurationUs;
    gap.beginUs = 0;
    gap.endUs = slice.displayDurationUs;
    gap.mediaInfo.type = media_type::Blank;
    gap.mediaInfo.durationUs = slice.displayDurationUs;
    return gap;
}

void refresh(EditorSession& session)
{
    session.project()->recalculateDuration();
    session.rebuildUuidIndex();
    session.rebuildCompositionSnapshot();
    emit session.videoTracksChanged();
    emit session.durationMsChanged();
    emit session.projectDurationMsChanged();
}

} // namespace

bool convertSliceToPipImpl(
    EditorSession& session, const std::string& uuid, bool keepUuid, const std::function<bool()>& afterConvert)
{
    if (!session.hasProject())
        return false;
    const PageState& page = session.project()->currentState();
    if (page.videoTracks.empty())
        return false;
    const auto& mainItems = page.videoTracks.front().items;
    int row = -1;
    for (std::size_t i = 0; i < mainItems.size(); ++i)
        if (mainItems[i].uuid == uuid)
            row = static_cast<int>(i);
    if (row < 0) {
        spdlog::warn("convertSliceToPip: slice '{}' is not on the main track", uuid);
        return false;
    }
    const VideoSlice original = mainItems[static_cast<std::size_t>(row)];
    const VideoSlice gap = gapFor(original);
    VideoSlice moved = original;
    if (!keepUuid)
        moved.uuid = newUuid();
    moved.laneIndex = 0;
    moved.lanePinned = false;
    auto trackUuid = std::make_shared<std::string>();

    auto doFn = [&session, original, gap, moved, row, trackUuid]() {
        if (!session.hasProject())
            return false;
        Project* project = session.project();
        if (!project->removeVideoSlice(original.uuid))
            return false;
        project->restoreVideoSliceAt("", gap, row);
        *trackUuid = project->addVideoTrack();
        if (trackUuid->empty() || !project->addVideoSliceToTrack(*trackUuid, moved)) {
            if (!trackUuid->empty())
                project->removeVideoTrack(*trackUuid);
            project->removeVideoSlice(gap.uuid);
            project->restoreVideoSliceAt("", original, row);
            refresh(session);
            return false;
        }
        refresh(session);
        return true;
    };
    auto undoFn = [&session, original, gap, moved, row, trackUuid]() {
        if (!session.hasProject())
            return false;
        Project* project = session.project();
        project->removeVideoSlice(moved.uuid);
        if (!trackUuid->empty())
            project->removeVideoTrack(*trackUuid);
        project->removeVideoSlice(gap.uuid);
        const bool restored = project->restoreVideoSliceAt("", original, row);
        refresh(session);
        return restored;
    };

    CommandStack* stack = session.commandStack();
    const bool ownMacro = !session.isInMacro() && !stack->hasOpenMacro();
    if (ownMacro)
        session.beginMacro(QStringLiteral("Convert to PiP"));
    stack->push(std::make_unique<MoveSliceToOverlayCommand>(uuid, std::move(doFn), std::move(undoFn)));
    const bool movedOk = session.sliceOnPipTrack(QString::fromStdString(moved.uuid));
    const bool ok = movedOk && (!afterConvert || afterConvert());
    if (ownMacro) {
        if (ok)
            session.endMacro();
        else
            session.cancelMacro();
    }
    session.emitUndoStateChanged();
    return ok;
}

} // namespace kx
