#pragma once

#include "editor/UndoCommand.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace kx {

// An ordered group of commands that behaves as one undo step. Children are appended already
// executed (the stack's open macro) or appended unexecuted and run as a whole when the macro
// is pushed. A failing child rolls the already-applied prefix back.
class MacroCommand : public UndoCommand {
public:
    static constexpr int32_t kMergeableTypeId = 1900;

    explicit MacroCommand(std::string description);
    ~MacroCommand() override;

    bool execute() override;
    bool undo() override;
    bool redo() override;
    bool mergeWith(const UndoCommand& newer) override;
    bool canMergeWith(const UndoCommand& newer) const override;
    int32_t typeId() const override;

    // Adds `child` as the last child, folding it into the current last child when both share a
    // non-negative typeId and the last child accepts the merge. Never executes anything.
    void append(std::unique_ptr<UndoCommand> child);

    bool isEmpty() const { return children_.empty(); }
    std::size_t childCount() const { return children_.size(); }
    const UndoCommand* child(std::size_t index) const { return children_.at(index).get(); }

    bool isMergeable() const { return mergeable_; }
    void setMergeable(bool mergeable) { mergeable_ = mergeable; }

private:
    enum class Walk { Execute, Redo };
    bool applyAll(Walk walk);
    void rollbackAppliedPrefix(std::size_t count);

    std::vector<std::unique_ptr<UndoCommand>> children_;
    bool mergeable_ = false;
};

} // namespace kx
