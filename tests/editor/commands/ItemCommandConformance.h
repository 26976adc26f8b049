#pragma once

#include "editor/CommandStack.h"

#include "TestPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx::test {

// Behaviour every value command on one item shares, checked for each class through a traits struct:
//   kName, kDescription, kTypeId, kMerges, kTarget, kOther (two items of the right kind);
//   Value, value(i) (distinct values for i = 1, 2, 3), read(page, uuid),
//   make(page, uuid, oldValue, newValue) -> the command, with an apply function on the page.
template <typename Traits> class ItemCommandConformance : public ::testing::Test {
protected:
    using Value = typename Traits::Value;

    TestPage page;
    CommandStack stack { 100 };

    Value read(const std::string& uuid) { return Traits::read(page, uuid); }
    void pushChange(const std::string& uuid, const Value& to) { stack.push(Traits::make(page, uuid, read(uuid), to)); }
};

TYPED_TEST_SUITE_P(ItemCommandConformance);

TYPED_TEST_P(ItemCommandConformance, ExecuteAppliesNewUndoOldRedoNewAgain)
{
    const std::string target = TypeParam::kTarget;
    const auto original = this->read(target);
    this->pushChange(target, TypeParam::value(1));
    ASSERT_EQ(this->stack.undoCount(), 1u);
    EXPECT_EQ(this->read(target), TypeParam::value(1));
    EXPECT_EQ(this->stack.undoText(), TypeParam::kDescription);
    EXPECT_EQ(this->stack.topCommand()->typeId(), TypeParam::kTypeId);

    this->stack.undo();
    EXPECT_EQ(this->read(target), original);
    this->stack.redo();
    EXPECT_EQ(this->read(target), TypeParam::value(1));
    EXPECT_EQ(this->stack.undoCount(), 1u);
}

TYPED_TEST_P(ItemCommandConformance, RepeatedEditsOfOneItemMergeOrStayApart)
{
    const std::string target = TypeParam::kTarget;
    const auto original = this->read(target);
    for (int i = 1; i <= 3; ++i) {
        this->pushChange(target, TypeParam::value(i));
    }
    EXPECT_EQ(this->stack.undoCount(), TypeParam::kMerges ? 1u : 3u);
    EXPECT_EQ(this->read(target), TypeParam::value(3));

    this->stack.undo();
    if (TypeParam::kMerges) {
        EXPECT_EQ(this->read(target), original) << "one undo reverts the whole run";
    } else {
        EXPECT_EQ(this->read(target), TypeParam::value(2));
    }
    this->stack.redo();
    EXPECT_EQ(this->read(target), TypeParam::value(3));
}

TYPED_TEST_P(ItemCommandConformance, EditsOfAnotherItemNeverMerge)
{
    const std::string target = TypeParam::kTarget;
    const std::string other = TypeParam::kOther;
    const auto originalTarget = this->read(target);
    const auto originalOther = this->read(other);
    this->pushChange(target, TypeParam::value(1));
    this->pushChange(other, TypeParam::value(2));
    EXPECT_EQ(this->stack.undoCount(), 2u);

    this->stack.undo();
    EXPECT_EQ(this->read(other), originalOther);
    EXPECT_EQ(this->read(target), TypeParam::value(1));
    this->stack.undo();
    EXPECT_EQ(this->read(target), originalTarget);
}

TYPED_TEST_P(ItemCommandConformance, UndoAfterTheItemWasDeletedChangesNothing)
{
    const std::string target = TypeParam::kTarget;
    const std::string other = TypeParam::kOther;
    this->pushChange(target, TypeParam::value(1));
    const auto otherBefore = this->read(other);
    this->page.removeItem(target);

    this->stack.undo();
    EXPECT_TRUE(this->stack.canRedo()) << "the step still moves to the redo list";
    EXPECT_EQ(this->read(other), otherBefore);
    this->stack.redo(); // may stay redoable for commands that report the apply result; must not crash
    EXPECT_EQ(this->read(other), otherBefore);
}

REGISTER_TYPED_TEST_SUITE_P(ItemCommandConformance, ExecuteAppliesNewUndoOldRedoNewAgain,
    RepeatedEditsOfOneItemMergeOrStayApart, EditsOfAnotherItemNeverMerge, UndoAfterTheItemWasDeletedChangesNothing);

// Names the instantiations after each traits struct's kName.
struct TraitsName {
    template <typename Traits> static std::string GetName(int) { return Traits::kName; }
};

} // namespace kx::test
