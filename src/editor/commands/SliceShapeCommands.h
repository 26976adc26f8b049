#pragma once

#include "editor/commands/ValueCommand.h"
#include "project/model/MagnifierMosaic.h"
#include "project/model/Mask.h"

#include <cstdint>
#include <string>

namespace kx {

// Element colour, mask, magnifier and mosaic edits of one video slice.

// The SVG colour map as the slice stores it. Every change is its own step.
class SetSliceSvgColorMapCommand final : public ItemValueCommand<SetSliceSvgColorMapCommand, std::string> {
public:
    static constexpr int32_t kTypeId = 1052;

    SetSliceSvgColorMapCommand(std::string targetUuid, std::string oldMap, std::string newMap, ApplyFn applyFn)
        : ValueCommandBase("Change Element Color", std::move(targetUuid), Values { std::move(oldMap) },
            Values { std::move(newMap) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Shape edits carry an edit-session token from their creator; edits merge only under equal
// tokens (0 included), so one drag stays one step and the next gesture starts a new one.
template <typename Derived, typename Value> class KeyedShapeCommand : public ItemValueCommand<Derived, Value> {
    using Base = ItemValueCommand<Derived, Value>;

public:
    static constexpr bool kMerges = true;

    uint64_t mergeKey() const { return mergeKey_; }
    bool acceptsMerge(const Derived& newer) const { return mergeKey_ == newer.mergeKey(); }

protected:
    KeyedShapeCommand(std::string description, std::string targetUuid, Value oldValue, Value newValue,
        typename Base::ApplyFn applyFn, uint64_t mergeKey)
        : Base(std::move(description), std::move(targetUuid), typename Base::Values { std::move(oldValue) },
            typename Base::Values { std::move(newValue) }, std::move(applyFn))
        , mergeKey_(mergeKey)
    {
    }

private:
    uint64_t mergeKey_;
};

class SetSliceMaskCommand final : public KeyedShapeCommand<SetSliceMaskCommand, MaskModel> {
public:
    static constexpr int32_t kTypeId = 1050;

    SetSliceMaskCommand(
        std::string targetUuid, MaskModel oldMask, MaskModel newMask, ApplyFn applyFn, uint64_t mergeKey)
        : KeyedShapeCommand("Set Slice Mask", std::move(targetUuid), std::move(oldMask), std::move(newMask),
            std::move(applyFn), mergeKey)
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

class SetSliceMagnifierCommand final : public KeyedShapeCommand<SetSliceMagnifierCommand, MagnifierModel> {
public:
    static constexpr int32_t kTypeId = 1053;

    SetSliceMagnifierCommand(std::string targetUuid, MagnifierModel oldMagnifier, MagnifierModel newMagnifier,
        ApplyFn applyFn, uint64_t mergeKey)
        : KeyedShapeCommand("Set Slice Magnifier", std::move(targetUuid), std::move(oldMagnifier),
            std::move(newMagnifier), std::move(applyFn), mergeKey)
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

class SetSliceMosaicCommand final : public KeyedShapeCommand<SetSliceMosaicCommand, MosaicModel> {
public:
    static constexpr int32_t kTypeId = 1051;

    SetSliceMosaicCommand(
        std::string targetUuid, MosaicModel oldMosaic, MosaicModel newMosaic, ApplyFn applyFn, uint64_t mergeKey)
        : KeyedShapeCommand("Set Slice Mosaic", std::move(targetUuid), std::move(oldMosaic), std::move(newMosaic),
            std::move(applyFn), mergeKey)
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
