#pragma once

#include "editor/UndoCommand.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

// Structure edits of the timeline whose work lives in a pair of closures built by the creator
// (usually capturing full copies of the slices or items involved). `execute` runs the do closure
// and remembers whether it succeeded; `undo` runs the undo closure only after a successful
// execute, so a step whose last execute failed is never reverted. None of them merges.
class ClosurePairCommand : public UndoCommand {
public:
    using Step = std::function<bool()>;

    bool execute() override;
    bool undo() override;

    // Result of the last execute (false before the first).
    bool isApplied() const { return applied_; }

protected:
    ClosurePairCommand(std::string description, Step doFn, Step undoFn);

private:
    Step doFn_;
    Step undoFn_;
    bool applied_ = false;
};

// A closure-pair command that names one affected item (the creator's id of it).
class SingleTargetClosureCommand : public ClosurePairCommand {
public:
    const std::string& targetUuid() const { return targetUuid_; }

protected:
    SingleTargetClosureCommand(std::string description, std::string targetUuid, Step doFn, Step undoFn);

private:
    std::string targetUuid_;
};

class DuplicateClipCommand final : public SingleTargetClosureCommand {
public:
    static constexpr int32_t kTypeId = 1006;
    DuplicateClipCommand(std::string targetUuid, Step doFn, Step undoFn);
    int32_t typeId() const override { return kTypeId; }
};

class AddSubtitleCommand final : public SingleTargetClosureCommand {
public:
    static constexpr int32_t kTypeId = 1030;
    AddSubtitleCommand(std::string targetUuid, Step doFn, Step undoFn);
    int32_t typeId() const override { return kTypeId; }
};

class CreateSubtitleTrackCommand final : public SingleTargetClosureCommand {
public:
    static constexpr int32_t kTypeId = 1031;
    CreateSubtitleTrackCommand(std::string targetUuid, Step doFn, Step undoFn);
    int32_t typeId() const override { return kTypeId; }
};

class DeleteClipCommand final : public SingleTargetClosureCommand {
public:
    static constexpr int32_t kTypeId = 1002;
    DeleteClipCommand(std::string targetUuid, Step doFn, Step undoFn);
    int32_t typeId() const override { return kTypeId; }
};

class AddMusicItemCommand final : public SingleTargetClosureCommand {
public:
    static constexpr int32_t kTypeId = 1010;
    AddMusicItemCommand(std::string targetUuid, Step doFn, Step undoFn);
    int32_t typeId() const override { return kTypeId; }
};

class ReplaceSliceCommand final : public SingleTargetClosureCommand {
public:
    static constexpr int32_t kTypeId = 1033;
    ReplaceSliceCommand(std::string targetUuid, Step doFn, Step undoFn);
    int32_t typeId() const override { return kTypeId; }
};

// Moves a slice to another row of its track.
class MoveSliceCommand final : public ClosurePairCommand {
public:
    static constexpr int32_t kTypeId = 1004;
    MoveSliceCommand(
        std::string trackUuid, std::string sliceUuid, int32_t fromRow, int32_t toRow, Step doFn, Step undoFn);
    int32_t typeId() const override { return kTypeId; }

    const std::string& trackUuid() const { return trackUuid_; }
    const std::string& sliceUuid() const { return sliceUuid_; }
    int32_t fromRow() const { return fromRow_; }
    int32_t toRow() const { return toRow_; }

private:
    std::string trackUuid_;
    std::string sliceUuid_;
    int32_t fromRow_;
    int32_t toRow_;
};

// Splits a slice or item into two pieces.
class SplitClipCommand final : public ClosurePairCommand {
public:
    static constexpr int32_t kTypeId = 1001;
    SplitClipCommand(std::string sourceUuid, std::string leftUuid, std::string rightUuid, Step doFn, Step undoFn);
    int32_t typeId() const override { return kTypeId; }

    const std::string& sourceUuid() const { return sourceUuid_; }
    const std::string& leftUuid() const { return leftUuid_; }
    const std::string& rightUuid() const { return rightUuid_; }

private:
    std::string sourceUuid_;
    std::string leftUuid_;
    std::string rightUuid_;
};

// Records an insertion that the creator has already performed before pushing: `execute` runs
// nothing and succeeds, `undo` removes the clip, `redo` adds it again.
class AddClipCommand final : public UndoCommand {
public:
    using Step = std::function<bool()>;

    AddClipCommand(std::string targetUuid, Step doFn, Step undoFn);

    bool execute() override;
    bool undo() override;
    bool redo() override;

    const std::string& targetUuid() const { return targetUuid_; }

private:
    std::string targetUuid_;
    Step doFn_;
    Step undoFn_;
};

} // namespace kx
