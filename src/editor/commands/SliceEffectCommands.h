#pragma once

#include "editor/commands/ValueCommand.h"
#include "project/model/Effects.h"
#include "project/model/Filter.h"
#include "project/model/VideoSlice.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

// Effect edits of one video slice: fx, AI effect, motion animation, zoom and filter. All are
// always recorded; each class has its own rule for which later edit folds in.

// One fx of the slice as (enabled, parameters). Edits of the same fx (`uniqueKey`) merge, and so
// do consecutive removals (enabled false); switching to another fx starts a new step.
class SetSliceFxCommand final : public ItemValueCommand<SetSliceFxCommand, bool, FxParameters> {
public:
    static constexpr int32_t kTypeId = 1018;
    static constexpr bool kMerges = true;

    SetSliceFxCommand(std::string targetUuid, bool oldEnabled, FxParameters oldParameters, bool newEnabled,
        FxParameters newParameters, ApplyFn applyFn)
        : ValueCommandBase("Set Slice FX", std::move(targetUuid), Values { oldEnabled, std::move(oldParameters) },
            Values { newEnabled, std::move(newParameters) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }

    bool acceptsMerge(const SetSliceFxCommand& newer) const
    {
        const auto& [enabled, parameters] = newValues();
        const auto& [newerEnabled, newerParameters] = newer.newValues();
        if (enabled != newerEnabled) {
            return false;
        }
        return !enabled || parameters.uniqueKey == newerParameters.uniqueKey;
    }
};

// The AI effect (empty: none). Only parameter changes of one present effect merge: adding or
// removing an effect is always its own step.
class SetSliceAiEffectCommand final : public ItemValueCommand<SetSliceAiEffectCommand, std::optional<AiEffectInfo>> {
public:
    static constexpr int32_t kTypeId = 1064;
    static constexpr bool kMerges = true;

    SetSliceAiEffectCommand(std::string targetUuid, std::optional<AiEffectInfo> oldEffect,
        std::optional<AiEffectInfo> newEffect, ApplyFn applyFn)
        : ValueCommandBase("Set Slice AI Effect", std::move(targetUuid), Values { std::move(oldEffect) },
            Values { std::move(newEffect) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }

    bool acceptsMerge(const SetSliceAiEffectCommand& newer) const
    {
        const auto& before = std::get<0>(oldValues());
        const auto& after = std::get<0>(newValues());
        const auto& newerAfter = std::get<0>(newer.newValues());
        return before && after && newerAfter && before->effectID == after->effectID
            && after->effectID == newerAfter->effectID;
    }
};

// One motion animation slot (0 in, 1 out, 2 overall) of the slice. The apply function receives
// the whole parameters; edits merge while they stay on the same slot and animation type.
class SetSliceAnimationCommand final : public ItemValueCommand<SetSliceAnimationCommand, AnimatorParameters> {
public:
    static constexpr int32_t kTypeId = 1060;
    static constexpr bool kMerges = true;

    SetSliceAnimationCommand(std::string targetUuid, int32_t slot, AnimatorParameters oldParameters,
        AnimatorParameters newParameters, ApplyFn applyFn)
        : ValueCommandBase("Set Motion Animation", std::move(targetUuid), Values { std::move(oldParameters) },
            Values { std::move(newParameters) }, std::move(applyFn))
        , slot_(slot)
    {
    }
    int32_t typeId() const override { return kTypeId; }
    int32_t slot() const { return slot_; }

    bool acceptsMerge(const SetSliceAnimationCommand& newer) const
    {
        if (slot_ != newer.slot_ || slot_ < 0 || slot_ > 2) {
            return false;
        }
        return std::get<0>(newValues()).item(slot_).type == std::get<0>(newer.newValues()).item(slot_).type;
    }

private:
    int32_t slot_;
};

// Zoom motion type and intensity. Intensity edits merge while the zoom type stays the same.
class SetSliceZoomCommand final : public ItemValueCommand<SetSliceZoomCommand, ZoomType, float> {
public:
    static constexpr int32_t kTypeId = 1063;
    static constexpr bool kMerges = true;

    SetSliceZoomCommand(std::string targetUuid, ZoomType oldType, float oldIntensity, ZoomType newType,
        float newIntensity, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Zoom", std::move(targetUuid), Values { oldType, oldIntensity },
            Values { newType, newIntensity }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }

    bool acceptsMerge(const SetSliceZoomCommand& newer) const
    {
        return std::get<0>(newValues()) == std::get<0>(newer.newValues());
    }
};

// The filter of the slice. An intensity drag (typeId 1026) and a choice of filter (1025) are
// different merge classes; within one, edits merge while both were created mergeable.
class SetSliceFilterCommand final : public ItemValueCommand<SetSliceFilterCommand, FilterState> {
public:
    static constexpr int32_t kIntensityTypeId = 1026;
    static constexpr int32_t kFilterTypeId = 1025;
    static constexpr bool kMerges = true;

    SetSliceFilterCommand(std::string targetUuid, FilterState oldState, FilterState newState, ApplyFn applyFn,
        bool intensity, bool mergeable)
        : ValueCommandBase(intensity ? "Set Filter Intensity" : "Set Slice Filter", std::move(targetUuid),
            Values { std::move(oldState) }, Values { std::move(newState) }, std::move(applyFn))
        , intensity_(intensity)
        , mergeable_(mergeable)
    {
    }
    int32_t typeId() const override { return intensity_ ? kIntensityTypeId : kFilterTypeId; }
    bool isIntensity() const { return intensity_; }
    bool isMergeable() const { return mergeable_; }

    bool acceptsMerge(const SetSliceFilterCommand& newer) const { return mergeable_ && newer.mergeable_; }

private:
    bool intensity_;
    bool mergeable_;
};

} // namespace kx
