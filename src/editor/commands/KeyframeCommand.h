#pragma once

#include "editor/commands/ValueCommand.h"
#include "project/model/Keyframe.h"

#include <cstdint>
#include <string>

namespace kx {

// The keyframe context of any item that carries one (slice, music item, text item). The creator
// names the edit ("Set Keyframe Opacity", "Insert Keyframe", ...). The apply function's result
// decides whether the step is recorded, and a command without one is refused. Edits merge only
// when both were created mergeable, they name the same edit, and this command's token is 0 or
// equals the newer command's.
class SetSliceKeyframeCommand final
    : public ValueCommandBase<SetSliceKeyframeCommand, ExecuteReport::ApplyResultOrFalse, true, KeyframeContext> {
public:
    static constexpr int32_t kTypeId = 1034;
    static constexpr bool kMerges = true;

    SetSliceKeyframeCommand(std::string targetUuid, KeyframeContext oldContext, KeyframeContext newContext,
        ApplyFn applyFn, std::string description, bool mergeable, uint64_t mergeKey)
        : ValueCommandBase(std::move(description), std::move(targetUuid), Values { std::move(oldContext) },
            Values { std::move(newContext) }, std::move(applyFn))
        , mergeable_(mergeable)
        , mergeKey_(mergeKey)
    {
    }
    int32_t typeId() const override { return kTypeId; }
    bool isMergeable() const { return mergeable_; }
    uint64_t mergeKey() const { return mergeKey_; }

    bool acceptsMerge(const SetSliceKeyframeCommand& newer) const
    {
        return mergeable_ && newer.mergeable_ && description() == newer.description()
            && (mergeKey_ == 0 || mergeKey_ == newer.mergeKey_);
    }

private:
    bool mergeable_;
    uint64_t mergeKey_;
};

} // namespace kx
