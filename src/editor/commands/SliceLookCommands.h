#pragma once

#include "editor/commands/ValueCommand.h"
#include "project/model/SliceLook.h"
#include "project/model/VideoSlice.h"

#include <cstdint>
#include <string>

namespace kx {

// Appearance edits of one video slice: transform, crop, opacity, blend mode, border, background
// and blur. Each is always recorded; the ones that merge fold a drag of one setting of one slice
// into a single step.

// Position, scale and rotation. The apply function receives (posXNorm, posYNorm, scale,
// rotationDeg, scaleX, scaleY); the constructor takes the position group, the apply function,
// then the axis scales.
class SetTransformCommand final
    : public ItemValueCommand<SetTransformCommand, double, double, double, double, double, double> {
public:
    static constexpr int32_t kTypeId = 1001;
    static constexpr bool kMerges = true;

    SetTransformCommand(std::string targetUuid, double oldPosXNorm, double oldPosYNorm, double oldScale,
        double oldRotationDeg, double newPosXNorm, double newPosYNorm, double newScale, double newRotationDeg,
        ApplyFn applyFn, double oldScaleX, double oldScaleY, double newScaleX, double newScaleY)
        : ValueCommandBase("Set Transform", std::move(targetUuid),
            Values { oldPosXNorm, oldPosYNorm, oldScale, oldRotationDeg, oldScaleX, oldScaleY },
            Values { newPosXNorm, newPosYNorm, newScale, newRotationDeg, newScaleX, newScaleY }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Every crop change is its own step.
class SetSliceCropRectCommand final : public ItemValueCommand<SetSliceCropRectCommand, CropRectF> {
public:
    static constexpr int32_t kTypeId = 1002;

    SetSliceCropRectCommand(std::string targetUuid, CropRectF oldRect, CropRectF newRect, ApplyFn applyFn)
        : ValueCommandBase(
            "Set Slice Crop", std::move(targetUuid), Values { oldRect }, Values { newRect }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Also answers `canMergeWith`, so opacity edits wrapped in mergeable macros collapse pairwise.
class SetSliceOpacityCommand final : public ItemValueCommand<SetSliceOpacityCommand, double> {
public:
    static constexpr int32_t kTypeId = 1004;
    static constexpr bool kMerges = true;
    static constexpr bool kAnswersCanMerge = true;

    SetSliceOpacityCommand(std::string targetUuid, double oldOpacity, double newOpacity, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Opacity", std::move(targetUuid), Values { oldOpacity }, Values { newOpacity },
            std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Every blend mode change is its own step.
class SetSliceBlendModeCommand final : public ItemValueCommand<SetSliceBlendModeCommand, BlendMode> {
public:
    static constexpr int32_t kTypeId = 1053;

    SetSliceBlendModeCommand(std::string targetUuid, BlendMode oldMode, BlendMode newMode, ApplyFn applyFn)
        : ValueCommandBase(
            "Set Slice Blend Mode", std::move(targetUuid), Values { oldMode }, Values { newMode }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Border width and packed AARRGGBB colour.
class SetSliceBorderCommand final : public ItemValueCommand<SetSliceBorderCommand, int32_t, uint32_t> {
public:
    static constexpr int32_t kTypeId = 1006;
    static constexpr bool kMerges = true;

    SetSliceBorderCommand(std::string targetUuid, int32_t oldWidth, uint32_t oldColor, int32_t newWidth,
        uint32_t newColor, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Border", std::move(targetUuid), Values { oldWidth, oldColor },
            Values { newWidth, newColor }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

class SetSliceBackgroundCommand final : public ItemValueCommand<SetSliceBackgroundCommand, BackgroundSnapshot> {
public:
    static constexpr int32_t kTypeId = 1009;
    static constexpr bool kMerges = true;

    SetSliceBackgroundCommand(
        std::string targetUuid, BackgroundSnapshot oldBackground, BackgroundSnapshot newBackground, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Background", std::move(targetUuid), Values { std::move(oldBackground) },
            Values { std::move(newBackground) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

class SetSliceBlurCommand final : public ItemValueCommand<SetSliceBlurCommand, BlurState> {
public:
    static constexpr int32_t kTypeId = 1010;
    static constexpr bool kMerges = true;

    SetSliceBlurCommand(std::string targetUuid, BlurState oldBlur, BlurState newBlur, ApplyFn applyFn)
        : ValueCommandBase(
            "Set Slice Blur", std::move(targetUuid), Values { oldBlur }, Values { newBlur }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
