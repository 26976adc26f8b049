#pragma once

#include "editor/commands/ValueCommand.h"
#include "project/model/Transition.h"

#include <cstdint>
#include <string>

namespace kx {

// Transition edits: the page's head and tail transitions and the transition of one slice. All
// are always recorded, and repeated edits of the same transition fold into one step.

// The page's head or tail transition as (type, intervalUs). Page-wide, so there is no target:
// any later command of the same class merges.
template <typename Derived>
class PageTransitionCommand : public ValueCommandBase<Derived, ExecuteReport::AlwaysTrue, false, int32_t, int64_t> {
    using Base = ValueCommandBase<Derived, ExecuteReport::AlwaysTrue, false, int32_t, int64_t>;

public:
    static constexpr bool kMerges = true;

protected:
    PageTransitionCommand(std::string description, int32_t oldType, int64_t oldIntervalUs, int32_t newType,
        int64_t newIntervalUs, typename Base::ApplyFn applyFn)
        : Base(std::move(description), std::string(), typename Base::Values { oldType, oldIntervalUs },
            typename Base::Values { newType, newIntervalUs }, std::move(applyFn))
    {
    }
};

class SetHeadTransitionCommand final : public PageTransitionCommand<SetHeadTransitionCommand> {
public:
    static constexpr int32_t kTypeId = 1016;

    SetHeadTransitionCommand(
        int32_t oldType, int64_t oldIntervalUs, int32_t newType, int64_t newIntervalUs, ApplyFn applyFn)
        : PageTransitionCommand(
            "Set Head Transition", oldType, oldIntervalUs, newType, newIntervalUs, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

class SetTailTransitionCommand final : public PageTransitionCommand<SetTailTransitionCommand> {
public:
    static constexpr int32_t kTypeId = 1017;

    SetTailTransitionCommand(
        int32_t oldType, int64_t oldIntervalUs, int32_t newType, int64_t newIntervalUs, ApplyFn applyFn)
        : PageTransitionCommand(
            "Set Tail Transition", oldType, oldIntervalUs, newType, newIntervalUs, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// The transition of one slice. The apply function receives (type, intervalUs, startOffsetUs,
// loopLength, intensity, scriptUUID); the constructor takes the script ids after the function.
class SetSliceTransitionCommand final : public ItemValueCommand<SetSliceTransitionCommand, TransitionType, int64_t,
                                            int64_t, int64_t, float, std::string> {
public:
    static constexpr int32_t kTypeId = 1015;
    static constexpr bool kMerges = true;

    SetSliceTransitionCommand(std::string targetUuid, TransitionType oldType, int64_t oldIntervalUs,
        int64_t oldStartOffsetUs, int64_t oldLoopLength, float oldIntensity, TransitionType newType,
        int64_t newIntervalUs, int64_t newStartOffsetUs, int64_t newLoopLength, float newIntensity, ApplyFn applyFn,
        std::string oldScriptUuid, std::string newScriptUuid)
        : ValueCommandBase("Set Slice Transition", std::move(targetUuid),
            Values { oldType, oldIntervalUs, oldStartOffsetUs, oldLoopLength, oldIntensity, std::move(oldScriptUuid) },
            Values { newType, newIntervalUs, newStartOffsetUs, newLoopLength, newIntensity, std::move(newScriptUuid) },
            std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
