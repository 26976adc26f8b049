#pragma once

#include "editor/commands/ValueCommand.h"
#include "project/model/Cutout.h"

#include <cstdint>
#include <string>

namespace kx {

// Chroma key and cutout edits of one video slice. The chroma, cutout and cutout-stroke commands
// take their typeId from the creator, one per adjustable property (1027 chroma colour and
// position, 1028 intensity, 1029 spill; 1030 cutout on/off, 1031 feather, 1032 expand; 1054 to
// 1058 stroke type, size, distance, colour, opacity), so only edits of the same property merge,
// and only while both commands were created mergeable.
template <typename Derived, typename State> class KeyingValueCommand : public ItemValueCommand<Derived, State> {
    using Base = ItemValueCommand<Derived, State>;

public:
    static constexpr bool kMerges = true;

    int32_t typeId() const override { return typeId_; }
    bool isMergeable() const { return mergeable_; }

    bool acceptsMerge(const Derived& newer) const { return mergeable_ && newer.isMergeable(); }

protected:
    KeyingValueCommand(std::string description, std::string targetUuid, State oldState, State newState,
        typename Base::ApplyFn applyFn, int32_t typeId, bool mergeable)
        : Base(std::move(description), std::move(targetUuid), typename Base::Values { std::move(oldState) },
            typename Base::Values { std::move(newState) }, std::move(applyFn))
        , typeId_(typeId)
        , mergeable_(mergeable)
    {
    }

private:
    int32_t typeId_;
    bool mergeable_;
};

class SetSliceChromaCommand final : public KeyingValueCommand<SetSliceChromaCommand, ChromaState> {
public:
    SetSliceChromaCommand(std::string targetUuid, ChromaState oldState, ChromaState newState, ApplyFn applyFn,
        int32_t typeId, bool mergeable)
        : KeyingValueCommand(
            "Set Slice Chroma", std::move(targetUuid), oldState, newState, std::move(applyFn), typeId, mergeable)
    {
    }
};

class SetSliceCutoutCommand final : public KeyingValueCommand<SetSliceCutoutCommand, CutoutState> {
public:
    SetSliceCutoutCommand(std::string targetUuid, CutoutState oldState, CutoutState newState, ApplyFn applyFn,
        int32_t typeId, bool mergeable)
        : KeyingValueCommand("Set Slice Cutout", std::move(targetUuid), std::move(oldState), std::move(newState),
            std::move(applyFn), typeId, mergeable)
    {
    }
};

class SetSliceCutoutStrokeCommand final : public KeyingValueCommand<SetSliceCutoutStrokeCommand, CutoutStrokeState> {
public:
    SetSliceCutoutStrokeCommand(std::string targetUuid, CutoutStrokeState oldState, CutoutStrokeState newState,
        ApplyFn applyFn, int32_t typeId, bool mergeable)
        : KeyingValueCommand("Set Slice Cutout Stroke", std::move(targetUuid), std::move(oldState), std::move(newState),
            std::move(applyFn), typeId, mergeable)
    {
    }
};

// The photo cutout (the value its apply function writes into the slice's photo cutout and photo
// cutout stroke). Every change is its own step.
class SetSlicePhotoCutoutCommand final : public ItemValueCommand<SetSlicePhotoCutoutCommand, PhotoCutoutState> {
public:
    static constexpr int32_t kTypeId = 1041;

    SetSlicePhotoCutoutCommand(
        std::string targetUuid, PhotoCutoutState oldState, PhotoCutoutState newState, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Cutout", std::move(targetUuid), Values { std::move(oldState) },
            Values { std::move(newState) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
