#pragma once

#include "editor/commands/ValueCommand.h"

#include <cstdint>
#include <string>

namespace kx {

// Locks or unlocks one clip. Always recorded; never merges.
class SetClipLockCommand final : public ItemValueCommand<SetClipLockCommand, bool> {
public:
    static constexpr int32_t kTypeId = 1032;

    SetClipLockCommand(std::string targetUuid, bool oldLocked, bool newLocked, ApplyFn applyFn)
        : ValueCommandBase(
            "Set Clip Lock", std::move(targetUuid), Values { oldLocked }, Values { newLocked }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Changes the page's canvas size and frame kind together. Always recorded; never merges.
// The apply function receives (width, height, frameType).
class SetCanvasSizeCommand final
    : public ValueCommandBase<SetCanvasSizeCommand, ExecuteReport::AlwaysTrue, false, int32_t, int32_t, int32_t> {
public:
    static constexpr int32_t kTypeId = 1004;

    SetCanvasSizeCommand(int32_t oldWidth, int32_t oldHeight, int32_t oldFrameType, int32_t newWidth, int32_t newHeight,
        int32_t newFrameType, ApplyFn applyFn)
        : ValueCommandBase("Set Canvas Size", std::string(), Values { oldWidth, oldHeight, oldFrameType },
            Values { newWidth, newHeight, newFrameType }, std::move(applyFn))
    {
    }
    // Argument order of the editor session's canvas setter: sizes first, then the apply
    // function, then the frame kinds.
    SetCanvasSizeCommand(int32_t oldWidth, int32_t oldHeight, int32_t newWidth, int32_t newHeight, ApplyFn applyFn,
        int32_t oldFrameType, int32_t newFrameType)
        : SetCanvasSizeCommand(oldWidth, oldHeight, oldFrameType, newWidth, newHeight, newFrameType, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
