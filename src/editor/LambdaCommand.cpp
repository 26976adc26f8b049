#include "editor/LambdaCommand.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace kx {

LambdaCommand::LambdaCommand(std::string description, ExecFn execFn, UndoFn undoFn)
    : UndoCommand(std::move(description))
    , execFn_(std::move(execFn))
    , undoFn_(std::move(undoFn))
{
}

LambdaCommand::~LambdaCommand() = default;

bool LambdaCommand::execute()
{
    if (!execFn_) {
        SPDLOG_ERROR("LambdaCommand::execute: null exec lambda for '{}'", description());
        return false;
    }
    return execFn_();
}

bool LambdaCommand::undo()
{
    if (undoFn_) {
        undoFn_();
    }
    return true;
}

int32_t LambdaCommand::typeId() const
{
    return kTypeId;
}

} // namespace kx
