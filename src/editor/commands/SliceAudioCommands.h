#pragma once

#include "editor/commands/ValueCommand.h"

#include <cstdint>
#include <string>

namespace kx {

// Audio edits of one video slice: fades, denoise, voice effect, mute and volume.

// Fade-in and fade-out intervals in microseconds.
class SetSliceFadeCommand final : public ItemValueCommand<SetSliceFadeCommand, int64_t, int64_t> {
public:
    static constexpr int32_t kTypeId = 1004;
    static constexpr bool kMerges = true;

    SetSliceFadeCommand(std::string targetUuid, int64_t oldFadeInUs, int64_t oldFadeOutUs, int64_t newFadeInUs,
        int64_t newFadeOutUs, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Fade", std::move(targetUuid), Values { oldFadeInUs, oldFadeOutUs },
            Values { newFadeInUs, newFadeOutUs }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

class SetSliceDenoiseCommand final : public ItemValueCommand<SetSliceDenoiseCommand, bool, int32_t> {
public:
    static constexpr int32_t kTypeId = 1011;
    static constexpr bool kMerges = true;

    SetSliceDenoiseCommand(
        std::string targetUuid, bool oldEnabled, int32_t oldLevel, bool newEnabled, int32_t newLevel, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Denoise", std::move(targetUuid), Values { oldEnabled, oldLevel },
            Values { newEnabled, newLevel }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Every voice effect change is its own step.
class SetSliceVoiceEffectCommand final : public ItemValueCommand<SetSliceVoiceEffectCommand, int32_t> {
public:
    static constexpr int32_t kTypeId = 1062;

    SetSliceVoiceEffectCommand(std::string targetUuid, int32_t oldEffect, int32_t newEffect, ApplyFn applyFn)
        : ValueCommandBase(
            "Set Voice Effect", std::move(targetUuid), Values { oldEffect }, Values { newEffect }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// Audio mute flag and volume.
class SetSliceAudioCommand final : public ItemValueCommand<SetSliceAudioCommand, bool, double> {
public:
    static constexpr int32_t kTypeId = 1002;
    static constexpr bool kMerges = true;

    SetSliceAudioCommand(
        std::string targetUuid, bool oldMuted, double oldVolume, bool newMuted, double newVolume, ApplyFn applyFn)
        : ValueCommandBase("Set Slice Audio", std::move(targetUuid), Values { oldMuted, oldVolume },
            Values { newMuted, newVolume }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
