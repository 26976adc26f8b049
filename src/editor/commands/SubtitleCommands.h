#pragma once

#include "editor/commands/ValueCommand.h"
#include "project/model/SubtitleItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

// Property edits of one text item (text, caption or title), named by its uuid. Each is always
// recorded; a run of edits of the same property of the same item (a slider drag, typing, arrow
// nudges) folds into one step that keeps the first old value and the last new value.

// The item's whole text style. Also answers `canMergeWith`, so style edits wrapped in mergeable
// macros collapse pairwise.
class SetSubtitleStyleCommand final : public ItemValueCommand<SetSubtitleStyleCommand, SubtitleStyleData> {
public:
    static constexpr int32_t kTypeId = 1021;
    static constexpr bool kMerges = true;
    static constexpr bool kAnswersCanMerge = true;

    SetSubtitleStyleCommand(
        std::string targetUuid, SubtitleStyleData oldStyle, SubtitleStyleData newStyle, ApplyFn applyFn)
        : ValueCommandBase("Set Subtitle Style", std::move(targetUuid), Values { std::move(oldStyle) },
            Values { std::move(newStyle) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// The word highlight animation. Edits merge only while the animation type stays the same.
class SetSubtitleWordAnimationCommand final
    : public ItemValueCommand<SetSubtitleWordAnimationCommand, SubtitleAnimationModel> {
public:
    static constexpr int32_t kTypeId = 1070;
    static constexpr bool kMerges = true;

    SetSubtitleWordAnimationCommand(std::string targetUuid, SubtitleAnimationModel oldAnimation,
        SubtitleAnimationModel newAnimation, ApplyFn applyFn)
        : ValueCommandBase("Set Subtitle Animation", std::move(targetUuid), Values { std::move(oldAnimation) },
            Values { std::move(newAnimation) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }

    bool acceptsMerge(const SetSubtitleWordAnimationCommand& newer) const
    {
        return std::get<0>(newValues()).type == std::get<0>(newer.newValues()).type;
    }
};

class SetSubtitleContentCommand final : public ItemValueCommand<SetSubtitleContentCommand, std::string> {
public:
    static constexpr int32_t kTypeId = 1020;
    static constexpr bool kMerges = true;

    SetSubtitleContentCommand(std::string targetUuid, std::string oldContent, std::string newContent, ApplyFn applyFn)
        : ValueCommandBase("Set Subtitle Content", std::move(targetUuid), Values { std::move(oldContent) },
            Values { std::move(newContent) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// The texts of a title template's fields. Typing into one field folds into one step; moving to
// another field, or an edit that changes two fields at once, starts a new one.
class SetSubtitleTitleTextsCommand final
    : public ItemValueCommand<SetSubtitleTitleTextsCommand, std::vector<std::string>> {
public:
    static constexpr int32_t kTypeId = 1034;
    static constexpr bool kMerges = true;

    SetSubtitleTitleTextsCommand(
        std::string targetUuid, std::vector<std::string> oldTexts, std::vector<std::string> newTexts, ApplyFn applyFn)
        : ValueCommandBase("Set Title Template Text", std::move(targetUuid), Values { std::move(oldTexts) },
            Values { std::move(newTexts) }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }

    // Index of the one field whose text differs between old and new; none when the lists differ
    // in length, nothing changed, or more than one field changed.
    std::optional<std::size_t> changedIndex() const;

    bool acceptsMerge(const SetSubtitleTitleTextsCommand& newer) const;
};

// The title template's JSON style text for one template field. `fieldIndex` is kept with the
// command to tell edits of different fields apart; it is not passed to the apply function.
class SetSubtitleTitleJsonCommand final : public ItemValueCommand<SetSubtitleTitleJsonCommand, std::string> {
public:
    static constexpr int32_t kTypeId = 1035;
    static constexpr bool kMerges = true;

    SetSubtitleTitleJsonCommand(
        std::string targetUuid, std::string oldJson, std::string newJson, int32_t fieldIndex, ApplyFn applyFn)
        : ValueCommandBase("Set Title Template Style", std::move(targetUuid), Values { std::move(oldJson) },
            Values { std::move(newJson) }, std::move(applyFn))
        , fieldIndex_(fieldIndex)
    {
    }
    int32_t typeId() const override { return kTypeId; }
    int32_t fieldIndex() const { return fieldIndex_; }

    bool acceptsMerge(const SetSubtitleTitleJsonCommand& newer) const { return fieldIndex_ == newer.fieldIndex_; }

private:
    int32_t fieldIndex_;
};

// The normalised position (posXNorm, posYNorm). Also answers `canMergeWith`.
class SetSubtitlePositionCommand final : public ItemValueCommand<SetSubtitlePositionCommand, double, double> {
public:
    static constexpr int32_t kTypeId = 1022;
    static constexpr bool kMerges = true;
    static constexpr bool kAnswersCanMerge = true;

    SetSubtitlePositionCommand(
        std::string targetUuid, double oldPosX, double oldPosY, double newPosX, double newPosY, ApplyFn applyFn)
        : ValueCommandBase("Set Subtitle Position", std::move(targetUuid), Values { oldPosX, oldPosY },
            Values { newPosX, newPosY }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

// The grid placement: anchorPointX01, anchorPointY01, offsetXBase375, offsetYBase375, gridPosition.
class SetSubtitleGridStateCommand final
    : public ItemValueCommand<SetSubtitleGridStateCommand, double, double, double, double, int32_t> {
public:
    static constexpr int32_t kTypeId = 1023;
    static constexpr bool kMerges = true;

    SetSubtitleGridStateCommand(std::string targetUuid, double oldAnchorX, double oldAnchorY, double oldOffsetX,
        double oldOffsetY, int32_t oldGridPosition, double newAnchorX, double newAnchorY, double newOffsetX,
        double newOffsetY, int32_t newGridPosition, ApplyFn applyFn)
        : ValueCommandBase("Set Subtitle Grid State", std::move(targetUuid),
            Values { oldAnchorX, oldAnchorY, oldOffsetX, oldOffsetY, oldGridPosition },
            Values { newAnchorX, newAnchorY, newOffsetX, newOffsetY, newGridPosition }, std::move(applyFn))
    {
    }
    int32_t typeId() const override { return kTypeId; }
};

} // namespace kx
