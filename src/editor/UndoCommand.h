#pragma once

#include <cstdint>
#include <string>

namespace kx {

// One undoable edit of the open project. Concrete commands hold identifiers, old and new
// values and the closures their creator supplies; the command decides when each closure runs
// and how it folds into the command recorded just before it.
//
// Merge protocol: `typeId` names a merge class (several command classes share a value). The
// stack and macros only offer a newer command to `mergeWith` when both ids are equal and not
// negative; every override must additionally insist on the exact same concrete class.
class UndoCommand {
public:
    explicit UndoCommand(std::string description);
    virtual ~UndoCommand();

    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;

    // Applies the change; false means the edit did not happen and nothing is recorded.
    virtual bool execute() = 0;
    // Reverts the change. The stack and macros never consult the result.
    virtual bool undo() = 0;
    // Applies the change again after an undo; runs `execute` unless a command knows better.
    virtual bool redo();
    // Absorbs `newer` (already executed) into this command, or leaves both unchanged.
    virtual bool mergeWith(const UndoCommand& newer);
    // Answers whether `mergeWith(newer)` would absorb it, without changing anything.
    virtual bool canMergeWith(const UndoCommand& newer) const;
    // Merge class of the command; -1 never merges.
    virtual int32_t typeId() const;

    const std::string& description() const { return description_; }

    // Playhead time (microseconds) at which the stack recorded the command; -1 until stamped.
    int64_t playheadUs() const { return playheadUs_; }
    void setPlayheadUs(int64_t us) { playheadUs_ = us; }

private:
    std::string description_;
    int64_t playheadUs_ = -1;
};

} // namespace kx
