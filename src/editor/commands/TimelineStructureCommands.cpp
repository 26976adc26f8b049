#include "editor/commands/TimelineStructureCommands.h"

#include <utility>

namespace kx {

ClosurePairCommand::ClosurePairCommand(std::string description, Step doFn, Step undoFn)
    : UndoCommand(std::move(description))
    , doFn_(std::move(doFn))
    , undoFn_(std::move(undoFn))
{
}

bool ClosurePairCommand::execute()
{
    applied_ = doFn_ ? doFn_() : false;
    return applied_;
}

bool ClosurePairCommand::undo()
{
    if (!applied_ || !undoFn_) {
        return false;
    }
    return undoFn_();
}

SingleTargetClosureCommand::SingleTargetClosureCommand(
    std::string description, std::string targetUuid, Step doFn, Step undoFn)
    : ClosurePairCommand(std::move(description), std::move(doFn), std::move(undoFn))
    , targetUuid_(std::move(targetUuid))
{
}

DuplicateClipCommand::DuplicateClipCommand(std::string targetUuid, Step doFn, Step undoFn)
    : SingleTargetClosureCommand("Duplicate Clip", std::move(targetUuid), std::move(doFn), std::move(undoFn))
{
}

AddSubtitleCommand::AddSubtitleCommand(std::string targetUuid, Step doFn, Step undoFn)
    : SingleTargetClosureCommand("Add Subtitle Item", std::move(targetUuid), std::move(doFn), std::move(undoFn))
{
}

CreateSubtitleTrackCommand::CreateSubtitleTrackCommand(std::string targetUuid, Step doFn, Step undoFn)
    : SingleTargetClosureCommand("Create Subtitle Track", std::move(targetUuid), std::move(doFn), std::move(undoFn))
{
}

DeleteClipCommand::DeleteClipCommand(std::string targetUuid, Step doFn, Step undoFn)
    : SingleTargetClosureCommand("Delete Clip", std::move(targetUuid), std::move(doFn), std::move(undoFn))
{
}

AddMusicItemCommand::AddMusicItemCommand(std::string targetUuid, Step doFn, Step undoFn)
    : SingleTargetClosureCommand("Add Music Item", std::move(targetUuid), std::move(doFn), std::move(undoFn))
{
}

ReplaceSliceCommand::ReplaceSliceCommand(std::string targetUuid, Step doFn, Step undoFn)
    : SingleTargetClosureCommand("Replace Clip", std::move(targetUuid), std::move(doFn), std::move(undoFn))
{
}

MoveSliceCommand::MoveSliceCommand(
    std::string trackUuid, std::string sliceUuid, int32_t fromRow, int32_t toRow, Step doFn, Step undoFn)
    : ClosurePairCommand("Reorder Clip", std::move(doFn), std::move(undoFn))
    , trackUuid_(std::move(trackUuid))
    , sliceUuid_(std::move(sliceUuid))
    , fromRow_(fromRow)
    , toRow_(toRow)
{
}

SplitClipCommand::SplitClipCommand(
    std::string sourceUuid, std::string leftUuid, std::string rightUuid, Step doFn, Step undoFn)
    : ClosurePairCommand("Split Clip", std::move(doFn), std::move(undoFn))
    , sourceUuid_(std::move(sourceUuid))
    , leftUuid_(std::move(leftUuid))
    , rightUuid_(std::move(rightUuid))
{
}

AddClipCommand::AddClipCommand(std::string targetUuid, Step doFn, Step undoFn)
    : UndoCommand("Add Clip")
    , targetUuid_(std::move(targetUuid))
    , doFn_(std::move(doFn))
    , undoFn_(std::move(undoFn))
{
}

bool AddClipCommand::execute()
{
    return true;
}

bool AddClipCommand::undo()
{
    return undoFn_ ? undoFn_() : false;
}

bool AddClipCommand::redo()
{
    return doFn_ ? doFn_() : false;
}

} // namespace kx
