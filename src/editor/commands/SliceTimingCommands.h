#pragma once

#include "editor/commands/ValueCommand.h"

#include <cstdint>
#include <string>

namespace kx {

// Which boolean-like setting of a slice a flag command changes.
enum class SliceFlagKind : int32_t {
    Flip = 0, // isFlip
    Mirror = 1, // isMirror
    ScaleMode = 2, // scaleMode
    Reverse = 3, // isReverse
};

// One boolean-like setting of a slice. The apply function receives (uuid, kind, value) and its
// result decides whether the step is recorded (an empty function counts as success). Never merges.
class SetSliceFlagCommand final
    : public ValueCommandBase<SetSliceFlagCommand, ExecuteReport::ApplyResult, true, SliceFlagKind, int32_t> {
public:
    using Kind = SliceFlagKind;
    static constexpr int32_t kTypeId = 1003;

    SetSliceFlagCommand(std::string targetUuid, Kind kind, int32_t oldValue, int32_t newValue, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Flag", std::move(targetUuid), Values { kind, oldValue },
            Values { kind, newValue }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
    Kind kind() const { return std::get<0>(oldValues()); }
};

// Trim and placement of a slice: beginUs, endUs, displayDurationUs, startTimeUs. Repeated trims of
// the same slice fold into one step.
class SetSliceTrimCommand final : public ItemValueCommand<SetSliceTrimCommand, int64_t, int64_t, int64_t, int64_t> {
public:
    static constexpr int32_t kTypeId = 1011;
    static constexpr bool kMerges = true;

    SetSliceTrimCommand(std::string targetUuid, int64_t oldBeginUs, int64_t oldEndUs, int64_t oldDisplayDurationUs,
        int64_t oldStartTimeUs, int64_t newBeginUs, int64_t newEndUs, int64_t newDisplayDurationUs,
        int64_t newStartTimeUs, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Trim", std::move(targetUuid),
            Values { oldBeginUs, oldEndUs, oldDisplayDurationUs, oldStartTimeUs },
            Values { newBeginUs, newEndUs, newDisplayDurationUs, newStartTimeUs }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
