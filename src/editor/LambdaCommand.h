#pragma once

#include "editor/UndoCommand.h"

#include <functional>

namespace kx {

// A command made of two closures: `execFn` applies the change (and is run again on redo),
// `undoFn` reverts it. Never merges.
class LambdaCommand : public UndoCommand {
public:
    using ExecFn = std::function<bool()>;
    using UndoFn = std::function<void()>;

    static constexpr int32_t kTypeId = 1010;

    LambdaCommand(std::string description, ExecFn execFn, UndoFn undoFn);
    ~LambdaCommand() override;

    bool execute() override;
    bool undo() override;
    int32_t typeId() const override;

private:
    ExecFn execFn_;
    UndoFn undoFn_;
};

} // namespace kx
