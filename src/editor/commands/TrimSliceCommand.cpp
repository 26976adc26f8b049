#include "editor/commands/TrimSliceCommand.h"

#include <utility>

namespace kx {

TrimSliceCommand::TrimSliceCommand(std::string targetUuid, int64_t oldValue1, int64_t oldValue2, int64_t oldValue3,
    int64_t newValue1, int64_t newValue2, int64_t newValue3, ApplyFn applyFn)
    : UndoCommand("Trim Clip")
    , targetUuid_(std::move(targetUuid))
    , old_ { oldValue1, oldValue2, oldValue3 }
    , new_ { newValue1, newValue2, newValue3 }
    , applyFn_(std::move(applyFn))
{
}

bool TrimSliceCommand::execute()
{
    applied_ = applyFn_ ? applyFn_(new_[0], new_[1], new_[2], true) : false;
    return applied_;
}

bool TrimSliceCommand::undo()
{
    if (!applied_ || !applyFn_) {
        return false;
    }
    return applyFn_(old_[0], old_[1], old_[2], false);
}

} // namespace kx
