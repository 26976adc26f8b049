#pragma once

#include "editor/commands/ValueCommand.h"

#include <cstdint>
#include <string>

namespace kx {

// Property edits of one audio item (the volume command also serves the speech volume of text
// items). Each is always recorded, and a run of edits of the same item folds into one step.

class SetMusicVolumeCommand final : public ItemValueCommand<SetMusicVolumeCommand, double> {
public:
    static constexpr int32_t kTypeId = 1004;
    static constexpr bool kMerges = true;

    SetMusicVolumeCommand(std::string targetUuid, double oldVolume, double newVolume, ApplyFn applyFn)
        : ValueCommandBase(
            "Set Music Volume", std::move(targetUuid), Values { oldVolume }, Values { newVolume }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Fade-in and fade-out lengths in microseconds.
class SetMusicFadeCommand final : public ItemValueCommand<SetMusicFadeCommand, int64_t, int64_t> {
public:
    static constexpr int32_t kTypeId = 1005;
    static constexpr bool kMerges = true;

    SetMusicFadeCommand(std::string targetUuid, int64_t oldFadeInUs, int64_t oldFadeOutUs, int64_t newFadeInUs,
        int64_t newFadeOutUs, ApplyFn applyFn)
        : ValueCommandBase("Set Music Fade", std::move(targetUuid), Values { oldFadeInUs, oldFadeOutUs },
            Values { newFadeInUs, newFadeOutUs }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

class SetMusicDenoiseCommand final : public ItemValueCommand<SetMusicDenoiseCommand, bool, int32_t> {
public:
    static constexpr int32_t kTypeId = 1012;
    static constexpr bool kMerges = true;

    SetMusicDenoiseCommand(
        std::string targetUuid, bool oldEnabled, int32_t oldLevel, bool newEnabled, int32_t newLevel, ApplyFn applyFn)
        : ValueCommandBase("Set Music Denoise", std::move(targetUuid), Values { oldEnabled, oldLevel },
            Values { newEnabled, newLevel }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
