#pragma once

#include "editor/UndoCommand.h"
#include "project/model/Speed.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

using SliceSpeedApplyFn = std::function<bool(const std::string&, double)>;
using SliceCurveApplyFn = std::function<bool(const std::string&, int32_t, const std::vector<SpeedPoint>&)>;
using SliceFlatSpeedRestoreFn = std::function<bool(const std::string&, const SliceFlatSpeedState&)>;

// A constant speed for one slice. When the slice had a speed curve before, undo brings the curve
// back (type and points) rather than only the old speed value. Repeated speed edits of the same
// slice fold into one step.
class SetSliceSpeedCommand final : public UndoCommand {
public:
    static constexpr int32_t kTypeId = 1003;

    SetSliceSpeedCommand(std::string targetUuid, double oldSpeed, double newSpeed, SliceSpeedApplyFn speedApplyFn,
        int32_t oldCurveType, std::vector<SpeedPoint> oldSpeedPoints, SliceCurveApplyFn curveApplyFn);

    bool execute() override;
    bool undo() override;
    bool mergeWith(const UndoCommand& newer) override;
    int32_t typeId() const override { return kTypeId; }

    const std::string& targetUuid() const { return targetUuid_; }
    double oldSpeed() const { return oldSpeed_; }
    double newSpeed() const { return newSpeed_; }

private:
    std::string targetUuid_;
    double oldSpeed_;
    double newSpeed_;
    SliceSpeedApplyFn speedApplyFn_;
    int32_t oldCurveType_;
    std::vector<SpeedPoint> oldSpeedPoints_;
    SliceCurveApplyFn curveApplyFn_;
};

// A speed curve for one slice. The flat state is the slice's constant-speed state from before any
// curve; undoing a first curve hands it back whole. The curve function's result decides whether
// the step is recorded (an empty function counts as success). Drags of curve points under one
// edit token fold into one step.
class SetSliceCurveSpeedCommand final : public UndoCommand {
public:
    static constexpr int32_t kTypeId = 1061;

    SetSliceCurveSpeedCommand(std::string targetUuid, int32_t oldCurveType, std::vector<SpeedPoint> oldSpeedPoints,
        SliceFlatSpeedState flatState, int32_t newCurveType, std::vector<SpeedPoint> newSpeedPoints,
        SliceCurveApplyFn curveApplyFn, SliceFlatSpeedRestoreFn flatRestoreFn, SliceSpeedApplyFn speedApplyFn,
        bool mergeable, uint64_t mergeKey);

    bool execute() override;
    bool undo() override;
    bool mergeWith(const UndoCommand& newer) override;
    int32_t typeId() const override { return kTypeId; }

    const std::string& targetUuid() const { return targetUuid_; }
    int32_t newCurveType() const { return newCurveType_; }
    const std::vector<SpeedPoint>& newSpeedPoints() const { return newSpeedPoints_; }
    bool isMergeable() const { return mergeable_; }
    uint64_t mergeKey() const { return mergeKey_; }

private:
    std::string targetUuid_;
    int32_t oldCurveType_;
    std::vector<SpeedPoint> oldSpeedPoints_;
    SliceFlatSpeedState flatState_;
    int32_t newCurveType_;
    std::vector<SpeedPoint> newSpeedPoints_;
    SliceCurveApplyFn curveApplyFn_;
    SliceFlatSpeedRestoreFn flatRestoreFn_;
    SliceSpeedApplyFn speedApplyFn_;
    bool mergeable_;
    uint64_t mergeKey_;
};

} // namespace kx
