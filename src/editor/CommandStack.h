#pragma once

#include "editor/MacroCommand.h"
#include "editor/UndoCommand.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// The undo history of the open project. Executes every command it is handed, keeps it for
// undo, folds it into the previous step when the two merge, or collects it into the open
// macro. Emits no notification: the owner reads canUndo/canRedo and the texts after each call.
// GUI thread only; no locks.
class CommandStack {
public:
    using FollowUpProvider = std::function<std::unique_ptr<UndoCommand>()>;
    using PlayheadProvider = std::function<int64_t()>;

    // A depth of 0 is taken as 1.
    explicit CommandStack(std::size_t maxDepth);
    ~CommandStack();

    CommandStack(const CommandStack&) = delete;
    CommandStack& operator=(const CommandStack&) = delete;

    void push(std::unique_ptr<UndoCommand> command);
    void pushNoMerge(std::unique_ptr<UndoCommand> command);
    // Executes `command` and folds it into the top entry. Hands it back unexecuted when a macro
    // is open or there is nothing to fold into, so the caller can push it normally.
    [[nodiscard]] std::unique_ptr<UndoCommand> absorbIntoTop(std::unique_ptr<UndoCommand> command);

    bool beginMacro(const std::string& description);
    bool beginMacroPreservingRedo(const std::string& description);
    void endMacro();
    void cancelMacro();
    void markMacroMergeable();

    void undo();
    void redo();
    void clear();

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    std::size_t undoCount() const { return undoStack_.size(); }
    std::size_t redoCount() const { return redoStack_.size(); }
    std::size_t maxDepth() const { return maxDepth_; }
    const UndoCommand* topCommand() const;
    std::string undoText() const;
    std::string redoText() const;
    int64_t lastUndoPlayheadUs() const { return lastUndoPlayheadUs_; }
    bool hasOpenMacro() const { return activeMacro_ != nullptr; }

    // Names some callers use for the accessors above.
    std::string undoDescription() const { return undoText(); }
    std::string redoDescription() const { return redoText(); }
    int64_t lastUndoPositionUs() const { return lastUndoPlayheadUs(); }

    // Installed by the owner after construction.
    FollowUpProvider followUpProvider;
    PlayheadProvider playheadProvider;

private:
    void stamp(UndoCommand& command) const;
    void clearRedo();
    void appendToUndo(std::unique_ptr<UndoCommand> command);
    void trimToDepth();
    void runFollowUp();
    void foldIntoTop(std::unique_ptr<UndoCommand> command);

    std::size_t maxDepth_;
    std::vector<std::unique_ptr<UndoCommand>> undoStack_;
    std::vector<std::unique_ptr<UndoCommand>> redoStack_;
    std::unique_ptr<MacroCommand> activeMacro_;
    bool preserveRedo_ = false;
    bool inFollowUp_ = false;
    int64_t lastUndoPlayheadUs_ = -1;
};

} // namespace kx
