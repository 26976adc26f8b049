#include "editor/UndoCommand.h"

#include <utility>

namespace kx {

UndoCommand::UndoCommand(std::string description)
    : description_(std::move(description))
{
}

UndoCommand::~UndoCommand() = default;

bool UndoCommand::redo()
{
    return execute();
}

bool UndoCommand::mergeWith(const UndoCommand&)
{
    return false;
}

bool UndoCommand::canMergeWith(const UndoCommand&) const
{
    return false;
}

int32_t UndoCommand::typeId() const
{
    return -1;
}

} // namespace kx
