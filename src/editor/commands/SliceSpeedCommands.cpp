#include "editor/commands/SliceSpeedCommands.h"

#include <typeinfo>
#include <utility>

namespace kx {

SetSliceSpeedCommand::SetSliceSpeedCommand(std::string targetUuid, double oldSpeed, double newSpeed,
    SliceSpeedApplyFn speedApplyFn, int32_t oldCurveType, std::vector<SpeedPoint> oldSpeedPoints,
    SliceCurveApplyFn curveApplyFn)
    : UndoCommand("Set Slice Speed")
    , targetUuid_(std::move(targetUuid))
    , oldSpeed_(oldSpeed)
    , newSpeed_(newSpeed)
    , speedApplyFn_(std::move(speedApplyFn))
    , oldCurveType_(oldCurveType)
    , oldSpeedPoints_(std::move(oldSpeedPoints))
    , curveApplyFn_(std::move(curveApplyFn))
{
}

bool SetSliceSpeedCommand::execute()
{
    if (speedApplyFn_) {
        speedApplyFn_(targetUuid_, newSpeed_);
    }
    return true;
}

bool SetSliceSpeedCommand::undo()
{
    if (!oldSpeedPoints_.empty() && curveApplyFn_) {
        return curveApplyFn_(targetUuid_, oldCurveType_, oldSpeedPoints_);
    }
    if (speedApplyFn_) {
        return speedApplyFn_(targetUuid_, oldSpeed_);
    }
    return false;
}

bool SetSliceSpeedCommand::mergeWith(const UndoCommand& newer)
{
    if (typeid(newer) != typeid(*this) || newer.typeId() != typeId()) {
        return false;
    }
    const auto& other = static_cast<const SetSliceSpeedCommand&>(newer);
    if (other.targetUuid_ != targetUuid_) {
        return false;
    }
    // The curve extras describe the state before this command and stay.
    newSpeed_ = other.newSpeed_;
    return true;
}

SetSliceCurveSpeedCommand::SetSliceCurveSpeedCommand(std::string targetUuid, int32_t oldCurveType,
    std::vector<SpeedPoint> oldSpeedPoints, SliceFlatSpeedState flatState, int32_t newCurveType,
    std::vector<SpeedPoint> newSpeedPoints, SliceCurveApplyFn curveApplyFn, SliceFlatSpeedRestoreFn flatRestoreFn,
    SliceSpeedApplyFn speedApplyFn, bool mergeable, uint64_t mergeKey)
    : UndoCommand("Set Slice Curve Speed")
    , targetUuid_(std::move(targetUuid))
    , oldCurveType_(oldCurveType)
    , oldSpeedPoints_(std::move(oldSpeedPoints))
    , flatState_(std::move(flatState))
    , newCurveType_(newCurveType)
    , newSpeedPoints_(std::move(newSpeedPoints))
    , curveApplyFn_(std::move(curveApplyFn))
    , flatRestoreFn_(std::move(flatRestoreFn))
    , speedApplyFn_(std::move(speedApplyFn))
    , mergeable_(mergeable)
    , mergeKey_(mergeKey)
{
}

bool SetSliceCurveSpeedCommand::execute()
{
    if (!curveApplyFn_) {
        return true;
    }
    return curveApplyFn_(targetUuid_, newCurveType_, newSpeedPoints_);
}

bool SetSliceCurveSpeedCommand::undo()
{
    if (oldSpeedPoints_.empty()) {
        // The slice had no curve: speed, reverse, mute, volume and reverse media come back at once.
        return flatRestoreFn_ ? flatRestoreFn_(targetUuid_, flatState_) : false;
    }
    if (!curveApplyFn_) {
        return false;
    }
    const bool ok = curveApplyFn_(targetUuid_, oldCurveType_, oldSpeedPoints_);
    if (ok && speedApplyFn_) {
        speedApplyFn_(targetUuid_, flatState_.mSpeed);
    }
    return ok;
}

bool SetSliceCurveSpeedCommand::mergeWith(const UndoCommand& newer)
{
    if (typeid(newer) != typeid(*this) || newer.typeId() != typeId()) {
        return false;
    }
    const auto& other = static_cast<const SetSliceCurveSpeedCommand&>(newer);
    if (other.targetUuid_ != targetUuid_ || !mergeable_ || !other.mergeable_) {
        return false;
    }
    if (mergeKey_ != 0 && mergeKey_ != other.mergeKey_) {
        return false;
    }
    newCurveType_ = other.newCurveType_;
    newSpeedPoints_ = other.newSpeedPoints_;
    return true;
}

} // namespace kx
