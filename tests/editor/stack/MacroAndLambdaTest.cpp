#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/MacroCommand.h"
#include "editor/commands/MusicCommands.h"
#include "editor/commands/SliceLookCommands.h"
#include "editor/commands/SubtitleCommands.h"

#include "ProbeCommand.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace kx {
namespace {

using test::Journal;
using test::LogCapture;
using test::probe;
using ::testing::Contains;

class MacroCommandTest : public ::testing::Test {
protected:
    Journal journal;
    LogCapture log;

    // A macro of `count` probes named c0, c1, ...; the one at `failAt` fails (or throws).
    std::unique_ptr<MacroCommand> macroOf(int count, int failAt = -1, bool throws = false)
    {
        auto macro = std::make_unique<MacroCommand>("M");
        for (int i = 0; i < count; ++i) {
            auto child = probe(journal, "c" + std::to_string(i));
            if (i == failAt) {
                child->executeResult = false;
                child->redoResult = false;
                child->throwOnExecute = throws;
            }
            macro->append(std::move(child));
        }
        return macro;
    }
};

TEST_F(MacroCommandTest, FailingChildRollsBackTheAppliedPrefixInReverse)
{
    struct Case {
        int failAt;
        Journal expected;
        std::string message;
    };
    const Case cases[] = {
        { 0, { "exec c0" },
            "MacroCommand::execute: child[0] returned false -- rolling back 0 previously-applied child(ren)" },
        { 2, { "exec c0", "exec c1", "exec c2", "undo c1", "undo c0" },
            "MacroCommand::execute: child[2] returned false -- rolling back 2 previously-applied child(ren)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        journal.clear();
        log.clear();
        auto macro = macroOf(4, c.failAt);
        EXPECT_FALSE(macro->execute());
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(log.messages(spdlog::level::err), (std::vector<std::string> { c.message }));
    }
}

TEST_F(MacroCommandTest, FailingRedoRollsBackWithItsOwnMessage)
{
    auto macro = macroOf(3, 1);
    journal.clear();
    EXPECT_FALSE(macro->redo());
    EXPECT_EQ(journal, (Journal { "redo c0", "redo c1", "undo c0" }));
    EXPECT_THAT(log.messages(),
        Contains("MacroCommand::redo: child[1] returned false -- rolling back 1 previously-applied child(ren)"));
}

TEST_F(MacroCommandTest, ThrowingChildRollsBackAndRethrows)
{
    auto macro = macroOf(3, 2, true);
    EXPECT_THROW(macro->execute(), std::runtime_error);
    EXPECT_EQ(journal, (Journal { "exec c0", "exec c1", "exec c2", "undo c1", "undo c0" }));
    EXPECT_THAT(log.messages(),
        Contains("MacroCommand::execute: child[2] threw: boom c2 -- rolling back 2 previously-applied child(ren)"));

    // Through the stack: the exception leaves push and nothing is recorded.
    CommandStack stack(100);
    EXPECT_THROW(stack.push(macroOf(2, 1, true)), std::runtime_error);
    EXPECT_FALSE(stack.canUndo());
}

TEST_F(MacroCommandTest, UndoThrowingDuringRollbackIsLoggedAndRollbackGoesOn)
{
    auto macro = std::make_unique<MacroCommand>("M");
    macro->append(probe(journal, "c0"));
    auto stubborn = probe(journal, "c1");
    stubborn->throwOnUndo = true;
    macro->append(std::move(stubborn));
    auto failing = probe(journal, "c2");
    failing->executeResult = false;
    macro->append(std::move(failing));

    EXPECT_FALSE(macro->execute());
    EXPECT_EQ(journal, (Journal { "exec c0", "exec c1", "exec c2", "undo c1", "undo c0" }));
    EXPECT_THAT(log.messages(), Contains("MacroCommand: rollbackAppliedPrefix undo[1] threw: undo boom c1"));
}

TEST_F(MacroCommandTest, UndoRunsChildrenLastToFirstAndEmptyMacroSucceeds)
{
    auto macro = macroOf(3);
    journal.clear();
    macro->undo();
    EXPECT_EQ(journal, (Journal { "undo c2", "undo c1", "undo c0" }));

    MacroCommand empty("E");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.execute());
    EXPECT_TRUE(empty.redo());
}

TEST_F(MacroCommandTest, AppendMergesOnlyMatchingClassAndTarget)
{
    std::map<std::string, double> page { { "m", 0.2 } };
    auto write = [&](const std::string& uuid, double v) {
        page[uuid] = v;
        return true;
    };
    MacroCommand macro("M");
    macro.append(std::make_unique<SetMusicVolumeCommand>("m", 0.2, 0.5, write));
    macro.append(std::make_unique<SetMusicVolumeCommand>("m", 0.5, 0.9, write));
    EXPECT_EQ(macro.childCount(), 1u) << "same class and target merge";

    macro.append(std::make_unique<SetSliceOpacityCommand>("m", 1.0, 0.5, write));
    EXPECT_EQ(macro.childCount(), 2u) << "another class sharing typeId 1004 stays apart";

    macro.append(probe(journal, "a"));
    macro.append(probe(journal, "b"));
    EXPECT_EQ(macro.childCount(), 4u) << "typeId -1 never merges";
    macro.append(nullptr);
    EXPECT_EQ(macro.childCount(), 4u);
    EXPECT_TRUE(journal.empty()) << "append executes nothing";

    macro.undo();
    EXPECT_DOUBLE_EQ(page["m"], 0.2);
    ASSERT_TRUE(macro.redo());
    EXPECT_DOUBLE_EQ(page["m"], 0.5) << "volume 0.9, then the opacity command writes 0.5 to the same key";
    const auto* merged = dynamic_cast<const SetMusicVolumeCommand*>(macro.child(0));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->oldValues(), std::make_tuple(0.2));
    EXPECT_EQ(merged->newValues(), std::make_tuple(0.9));
}

TEST_F(MacroCommandTest, MergeableMacroRules)
{
    auto write = [](const std::string&, double, double) { return true; };
    auto positionMacro = [&](const std::string& desc, bool mergeable, int children, const std::string& uuid = "t") {
        auto m = std::make_unique<MacroCommand>(desc);
        m->setMergeable(mergeable);
        for (int i = 0; i < children; ++i) {
            m->append(std::make_unique<SetSubtitlePositionCommand>(uuid, 0.0, 0.0, 0.1 * (i + 1), 0.0, write));
            // a second position command of another item keeps the children apart
            m->append(std::make_unique<SetSubtitlePositionCommand>(uuid + "x", 0.0, 0.0, 0.1, 0.0, write));
        }
        return m;
    };

    EXPECT_EQ(positionMacro("P", false, 1)->typeId(), -1);
    EXPECT_EQ(positionMacro("P", true, 1)->typeId(), 1900);

    struct Case {
        const char* name;
        std::unique_ptr<MacroCommand> older;
        std::unique_ptr<MacroCommand> newer;
        bool merges;
    };
    Case cases[] = {
        { "same shape", positionMacro("P", true, 1), positionMacro("P", true, 1), true },
        { "older not mergeable", positionMacro("P", false, 1), positionMacro("P", true, 1), false },
        { "newer not mergeable", positionMacro("P", true, 1), positionMacro("P", false, 1), false },
        { "other description", positionMacro("P", true, 1), positionMacro("Q", true, 1), false },
        { "other child count", positionMacro("P", true, 1), positionMacro("P", true, 2), false },
        { "other target", positionMacro("P", true, 1, "t"), positionMacro("P", true, 1, "u"), false },
        { "both empty", positionMacro("P", true, 0), positionMacro("P", true, 0), true },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.older->canMergeWith(*c.newer), c.merges);
        EXPECT_EQ(c.older->mergeWith(*c.newer), c.merges);
    }

    // A plain command offered to a mergeable macro is refused, and the other way round.
    auto macro = positionMacro("P", true, 1);
    SetSubtitlePositionCommand single("t", 0, 0, 1, 1, write);
    EXPECT_FALSE(macro->mergeWith(single));
    EXPECT_FALSE(single.mergeWith(*macro));
}

TEST(LambdaCommandTest, RunsItsClosuresAndNeverMerges)
{
    int value = 0;
    auto make = [&](int to) {
        const int from = value;
        return std::make_unique<LambdaCommand>(
            "Set value",
            [&value, to] {
                value = to;
                return true;
            },
            [&value, from] { value = from; });
    };
    CommandStack stack(100);
    stack.push(make(1));
    stack.push(make(2));
    EXPECT_EQ(stack.undoCount(), 2u);
    EXPECT_EQ(stack.topCommand()->typeId(), 1010);
    stack.undo();
    EXPECT_EQ(value, 1);
    stack.redo();
    EXPECT_EQ(value, 2) << "redo runs the exec closure again";

    LambdaCommand noUndo(
        "no undo", [] { return true; }, nullptr);
    EXPECT_TRUE(noUndo.execute());
    noUndo.undo(); // an absent undo closure does nothing
    EXPECT_FALSE(noUndo.mergeWith(noUndo));
}

TEST(LambdaCommandTest, MissingExecClosureIsRefusedWithItsDescription)
{
    LogCapture log;
    CommandStack stack(100);
    stack.push(std::make_unique<LambdaCommand>("Broken step", nullptr, [] {}));
    EXPECT_FALSE(stack.canUndo());
    EXPECT_EQ(log.messages(spdlog::level::err),
        (std::vector<std::string> { "LambdaCommand::execute: null exec lambda for 'Broken step'" }));
}

} // namespace
} // namespace kx
