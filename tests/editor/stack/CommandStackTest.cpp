#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/MacroCommand.h"
#include "editor/commands/MusicCommands.h"
#include "editor/commands/SliceLookCommands.h"
#include "editor/commands/SubtitleCommands.h"
#include "editor/commands/TimelineStructureCommands.h"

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

// A tiny stand-in for the page: item uuid -> value, written by the commands' apply functions.
struct Values {
    std::map<std::string, double> of;

    std::function<bool(const std::string&, double)> writer()
    {
        return [this](const std::string& uuid, double v) {
            of[uuid] = v;
            return true;
        };
    }
};

std::unique_ptr<SetMusicVolumeCommand> volume(Values& page, const std::string& uuid, double newValue)
{
    const double old = page.of.count(uuid) ? page.of[uuid] : 1.0;
    return std::make_unique<SetMusicVolumeCommand>(uuid, old, newValue, page.writer());
}

class CommandStackTest : public ::testing::Test {
protected:
    CommandStack stack { 100 };
    Journal journal;
    LogCapture log;
};

TEST_F(CommandStackTest, DepthTrimmingDropsOldestAndZeroMeansOne)
{
    struct Case {
        std::size_t depth;
        int pushes;
        std::size_t kept;
        int oldestKept;
    };
    const Case cases[] = {
        { 100, 101, 100, 1 },
        { 100, 100, 100, 0 },
        { 0, 3, 1, 2 },
        { 1, 2, 1, 1 },
        { 3, 5, 3, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " pushes " << c.pushes);
        CommandStack s(c.depth);
        Journal j;
        for (int i = 0; i < c.pushes; ++i) {
            s.push(probe(j, "step " + std::to_string(i)));
        }
        EXPECT_EQ(s.undoCount(), c.kept);
        EXPECT_EQ(s.maxDepth(), c.depth == 0 ? 1u : c.depth);
        j.clear();
        while (s.canUndo()) {
            s.undo();
        }
        ASSERT_EQ(j.size(), c.kept);
        EXPECT_EQ(j.back(), "undo step " + std::to_string(c.oldestKept));
        // Redo never trims and brings every kept step back.
        while (s.canRedo()) {
            s.redo();
        }
        EXPECT_EQ(s.undoCount(), c.kept);
    }
}

TEST_F(CommandStackTest, RepeatedEditsOfOneItemMergeIntoOneStep)
{
    Values page;
    page.of["m1"] = 0.2;
    for (int i = 1; i <= 10; ++i) {
        stack.push(volume(page, "m1", 0.2 + i * 0.05));
    }
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_DOUBLE_EQ(page.of["m1"], 0.7);
    EXPECT_EQ(stack.undoText(), "Set Music Volume");

    stack.undo();
    EXPECT_DOUBLE_EQ(page.of["m1"], 0.2);
    stack.redo();
    EXPECT_DOUBLE_EQ(page.of["m1"], 0.7);
}

TEST_F(CommandStackTest, MergeIsRefusedAcrossClassesTargetsAndNegativeIds)
{
    Values page;
    page.of["s1"] = 1.0;
    stack.push(volume(page, "s1", 0.5));
    // Same typeId (1004), same uuid, another class.
    stack.push(std::make_unique<SetSliceOpacityCommand>("s1", 1.0, 0.3, page.writer()));
    // Same class, other target.
    stack.push(volume(page, "s2", 0.4));
    // Same non-negative typeId, classes that never merge.
    stack.push(std::make_unique<MoveSliceCommand>(
        "t", "s1", 0, 1, [] { return true; }, [] { return true; }));
    stack.push(std::make_unique<MoveSliceCommand>(
        "t", "s1", 1, 2, [] { return true; }, [] { return true; }));
    // typeId -1 twice.
    stack.push(probe(journal, "a"));
    stack.push(probe(journal, "b"));
    EXPECT_EQ(stack.undoCount(), 7u);
}

TEST_F(CommandStackTest, PushClearsRedoButAFailedPushDoesNot)
{
    stack.push(probe(journal, "A"));
    stack.push(probe(journal, "B"));
    stack.undo();
    ASSERT_TRUE(stack.canRedo());

    auto failing = probe(journal, "F");
    failing->executeResult = false;
    stack.push(std::move(failing));
    stack.pushNoMerge([&] {
        auto f = probe(journal, "G");
        f->executeResult = false;
        return f;
    }());
    EXPECT_TRUE(stack.canRedo());
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.redoText(), "B");

    stack.push(probe(journal, "C"));
    EXPECT_FALSE(stack.canRedo());
    EXPECT_EQ(stack.undoText(), "C");
}

TEST_F(CommandStackTest, ThrowingExecuteLeavesTheListsAlone)
{
    stack.push(probe(journal, "A"));
    stack.push(probe(journal, "B"));
    stack.undo();
    auto throwing = probe(journal, "T");
    throwing->throwOnExecute = true;
    EXPECT_THROW(stack.push(std::move(throwing)), std::runtime_error);
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.redoCount(), 1u);
}

TEST_F(CommandStackTest, StackDecisionsAreTracedWithTheOperationName)
{
    Values page;
    stack.push(volume(page, "m", 0.5));
    stack.push(volume(page, "m", 0.6));
    auto failing = probe(journal, "F");
    failing->executeResult = false;
    stack.push(std::move(failing));
    stack.undo();
    stack.redo();
    stack.undo();
    stack.undo();

    const std::vector<std::string> expected = {
        "[push] pushed typeId=1004 undoSize=1 activeMacro=false",
        "[push] merged into top typeId=1004 undoSize=1",
        "[undo] enter activeMacro=false undoSize=1",
        "[undo] undoing typeId=1004",
        "[undo] enter activeMacro=false undoSize=1",
        "[undo] undoing typeId=1004",
        "[undo] enter activeMacro=false undoSize=0",
        "[undo] bail: undo stack empty",
    };
    EXPECT_EQ(log.messages(spdlog::level::trace), expected);
}

TEST_F(CommandStackTest, EmptyMacroRecordsNothingButBeginMacroEmptiesRedo)
{
    stack.push(probe(journal, "A"));
    stack.undo();
    ASSERT_TRUE(stack.canRedo());

    EXPECT_TRUE(stack.beginMacro("nothing"));
    EXPECT_FALSE(stack.canRedo());
    stack.endMacro();
    EXPECT_FALSE(stack.canUndo());
    EXPECT_FALSE(stack.canRedo());
    EXPECT_FALSE(stack.hasOpenMacro());
    EXPECT_THAT(log.messages(), Contains("[beginMacro] open desc='nothing'"));
    EXPECT_THAT(log.messages(), Contains("[endMacro] close empty=true"));
}

TEST_F(CommandStackTest, PreservingMacroKeepsRedoUntilItClosesWithContentAndNeverMerges)
{
    Values page;
    page.of["t"] = 0.0;
    auto position = [&](double x) {
        return std::make_unique<SetSubtitlePositionCommand>(
            "t", page.of["t"], 0.0, x, 0.0, [&](const std::string& uuid, double px, double) {
                page.of[uuid] = px;
                return true;
            });
    };
    // A mergeable macro on top that a same-shaped plain macro would merge into.
    ASSERT_TRUE(stack.beginMacro("SetSubtitlePosition"));
    stack.markMacroMergeable();
    stack.push(position(0.1));
    stack.endMacro();
    stack.push(probe(journal, "Z"));
    stack.undo();
    ASSERT_EQ(stack.redoCount(), 1u);

    // Empty preserving macro: the redo list survives.
    ASSERT_TRUE(stack.beginMacroPreservingRedo("SetSubtitlePosition"));
    stack.endMacro();
    EXPECT_EQ(stack.redoCount(), 1u);

    ASSERT_TRUE(stack.beginMacroPreservingRedo("SetSubtitlePosition"));
    stack.markMacroMergeable();
    stack.push(position(0.2));
    EXPECT_EQ(stack.redoCount(), 1u) << "a push inside a preserving macro keeps the redo list";
    stack.endMacro();
    EXPECT_EQ(stack.redoCount(), 0u);
    EXPECT_EQ(stack.undoCount(), 2u) << "appended without trying to merge";

    // The same shape under a plain macro merges into the top.
    ASSERT_TRUE(stack.beginMacro("SetSubtitlePosition"));
    stack.markMacroMergeable();
    stack.push(position(0.3));
    stack.endMacro();
    EXPECT_EQ(stack.undoCount(), 2u);
    EXPECT_THAT(log.messages(), Contains("[endMacro] merged macro into top undoSize=2"));
    stack.undo();
    EXPECT_DOUBLE_EQ(page.of["t"], 0.1) << "the merged step reverts both position edits";
}

TEST_F(CommandStackTest, MergeableMacrosCollapseOnlyWhenEveryChildAnswersCanMerge)
{
    Values page;
    auto run = [&](const std::string& desc, bool mergeable, std::unique_ptr<UndoCommand> child) {
        ASSERT_TRUE(stack.beginMacro(desc));
        if (mergeable) {
            stack.markMacroMergeable();
        }
        stack.push(std::move(child));
        stack.endMacro();
    };
    auto opacity = [&](double v) { return std::make_unique<SetSliceOpacityCommand>("s", 1.0, v, page.writer()); };

    run("Opacity", true, opacity(0.5));
    run("Opacity", true, opacity(0.4));
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.topCommand()->typeId(), 1900);

    run("Opacity", false, opacity(0.3));
    EXPECT_EQ(stack.undoCount(), 2u) << "a newer macro without the flag is not absorbed";

    stack.clear();
    run("Volume", true, volume(page, "m", 0.5));
    run("Volume", true, volume(page, "m", 0.6));
    EXPECT_EQ(stack.undoCount(), 2u) << "the volume command keeps the base canMergeWith";

    stack.clear();
    stack.markMacroMergeable(); // no macro open: nothing happens
    run("Opacity", false, opacity(0.5));
    EXPECT_EQ(stack.topCommand()->typeId(), -1);
}

TEST_F(CommandStackTest, UndoAndRedoDoNothingWhileAMacroIsOpen)
{
    int64_t playhead = 1000;
    stack.playheadProvider = [&] { return playhead; };
    stack.push(probe(journal, "A"));
    stack.push(probe(journal, "B"));
    stack.undo();
    EXPECT_EQ(stack.lastUndoPlayheadUs(), 1000);

    ASSERT_TRUE(stack.beginMacroPreservingRedo("open"));
    journal.clear();
    stack.undo();
    EXPECT_EQ(stack.lastUndoPlayheadUs(), -1);
    stack.redo();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.redoCount(), 1u);
    EXPECT_THAT(log.messages(), Contains("[undo] bail: macro still open"));
    EXPECT_THAT(log.messages(), Contains("[undo] enter activeMacro=true undoSize=1"));
}

TEST_F(CommandStackTest, UndoReportsThePlayheadOfTheUndoneStep)
{
    int64_t playhead = 0;
    stack.playheadProvider = [&] { return playhead; };
    playhead = 1'000'000;
    stack.push(probe(journal, "A"));
    playhead = 2'500'000;
    ASSERT_TRUE(stack.beginMacro("M"));
    playhead = 9'000'000; // the macro keeps the time it was opened at
    stack.push(probe(journal, "B"));
    stack.endMacro();

    stack.undo();
    EXPECT_EQ(stack.lastUndoPlayheadUs(), 2'500'000);
    EXPECT_EQ(stack.lastUndoPositionUs(), 2'500'000);
    stack.undo();
    EXPECT_EQ(stack.lastUndoPlayheadUs(), 1'000'000);
    stack.redo();
    EXPECT_EQ(stack.lastUndoPlayheadUs(), 1'000'000) << "redo leaves it alone";
    stack.undo();
    stack.undo();
    EXPECT_EQ(stack.lastUndoPlayheadUs(), -1) << "nothing to undo";

    CommandStack bare(100);
    bare.push(probe(journal, "C"));
    bare.undo();
    EXPECT_EQ(bare.lastUndoPlayheadUs(), -1) << "no provider installed";
}

TEST_F(CommandStackTest, AbsorbIntoTopDeclinesWithoutTopOrWithOpenMacro)
{
    auto back = stack.absorbIntoTop(probe(journal, "X"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(journal.empty()) << "handed back unexecuted";
    EXPECT_THAT(log.messages(), Contains("[absorbIntoTop] declined: activeMacro=false undoEmpty=true"));

    stack.push(probe(journal, "A"));
    ASSERT_TRUE(stack.beginMacro("M"));
    back = stack.absorbIntoTop(std::move(back));
    ASSERT_NE(back, nullptr);
    EXPECT_THAT(log.messages(), Contains("[absorbIntoTop] declined: activeMacro=true undoEmpty=false"));
    EXPECT_EQ(stack.absorbIntoTop(nullptr), nullptr);
}

TEST_F(CommandStackTest, AbsorbIntoTopWrapsAPlainTopAndUndoesBothInReverse)
{
    int64_t playhead = 42;
    stack.playheadProvider = [&] { return playhead; };
    stack.push(probe(journal, "A"));
    stack.push(probe(journal, "R"));
    stack.undo(); // R waits on the redo list
    playhead = 99;

    auto failing = probe(journal, "F");
    failing->executeResult = false;
    EXPECT_EQ(stack.absorbIntoTop(std::move(failing)), nullptr);
    EXPECT_EQ(stack.topCommand()->description(), "A") << "a failed absorb changes nothing";

    EXPECT_EQ(stack.absorbIntoTop(probe(journal, "B")), nullptr);
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.redoCount(), 1u) << "the redo list is not touched";
    const auto* top = dynamic_cast<const MacroCommand*>(stack.topCommand());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->description(), "A");
    EXPECT_EQ(top->playheadUs(), 42);
    EXPECT_EQ(top->child(1)->playheadUs(), -1) << "absorbed commands are not stamped";
    EXPECT_THAT(log.messages(), Contains("[absorbIntoTop] wrapped previous top into a new macro"));

    EXPECT_EQ(stack.absorbIntoTop(probe(journal, "C")), nullptr);
    EXPECT_EQ(top->childCount(), 3u);
    EXPECT_THAT(log.messages(), Contains("[absorbIntoTop] appended to existing top macro"));

    journal.clear();
    stack.undo();
    EXPECT_EQ(journal, (Journal { "undo C", "undo B", "undo A" }));
}

TEST_F(CommandStackTest, FollowUpJoinsTheStepItFollowsAndFiresOncePerStep)
{
    int requests = 0;
    bool offerFix = true;
    stack.followUpProvider = [&]() -> std::unique_ptr<UndoCommand> {
        ++requests;
        if (!offerFix) {
            return nullptr;
        }
        return probe(journal, "fix" + std::to_string(requests));
    };
    stack.push(probe(journal, "A"));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "A");

    journal.clear();
    stack.undo();
    EXPECT_EQ(journal, (Journal { "undo fix1", "undo A" }));
    stack.redo();
    EXPECT_EQ(requests, 1) << "redo asks for no fix";

    ASSERT_TRUE(stack.beginMacro("M"));
    stack.push(probe(journal, "B"));
    stack.push(probe(journal, "C"));
    EXPECT_EQ(requests, 1) << "held back while a macro is open";
    stack.endMacro();
    EXPECT_EQ(requests, 2) << "asked once when the macro closes with content";
    EXPECT_EQ(dynamic_cast<const MacroCommand*>(stack.topCommand())->childCount(), 3u);

    ASSERT_TRUE(stack.beginMacro("empty"));
    stack.endMacro();
    EXPECT_EQ(requests, 2) << "an empty macro asks for nothing";

    stack.pushNoMerge(probe(journal, "D"));
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(stack.absorbIntoTop(probe(journal, "E")), nullptr);
    EXPECT_EQ(requests, 3) << "absorbIntoTop asks for no fix";

    // A merge into the top asks again (with nothing to fix, so the volume edits stay mergeable).
    offerFix = false;
    Values page;
    stack.push(volume(page, "m", 0.5));
    const std::size_t entries = stack.undoCount();
    stack.push(volume(page, "m", 0.6));
    EXPECT_EQ(stack.undoCount(), entries);
    EXPECT_EQ(requests, 5);
}

TEST_F(CommandStackTest, FollowUpEdgeCases)
{
    enum class Mode { None, Failing, Throwing, Reentrant };
    Mode mode = Mode::None;
    int requests = 0;
    stack.followUpProvider = [&]() -> std::unique_ptr<UndoCommand> {
        ++requests;
        switch (mode) {
        case Mode::None:
            return nullptr;
        case Mode::Failing: {
            auto f = probe(journal, "bad fix");
            f->executeResult = false;
            return f;
        }
        case Mode::Throwing:
            throw std::runtime_error("provider failed");
        case Mode::Reentrant:
            // A fix that itself records a step must not trigger another fix.
            stack.push(probe(journal, "inner"));
            return nullptr;
        }
        return nullptr;
    };
    stack.push(probe(journal, "A"));
    EXPECT_EQ(stack.topCommand()->description(), "A");
    EXPECT_EQ(dynamic_cast<const MacroCommand*>(stack.topCommand()), nullptr);

    mode = Mode::Failing;
    stack.push(probe(journal, "B"));
    EXPECT_EQ(dynamic_cast<const MacroCommand*>(stack.topCommand()), nullptr) << "a failed fix is dropped";
    EXPECT_EQ(stack.undoCount(), 2u);

    mode = Mode::Throwing;
    EXPECT_THROW(stack.push(probe(journal, "C")), std::runtime_error);
    mode = Mode::None;
    const int before = requests;
    stack.push(probe(journal, "D"));
    EXPECT_EQ(requests, before + 1) << "the guard is released after a throwing provider";

    mode = Mode::Reentrant;
    const int beforeReentrant = requests;
    stack.push(probe(journal, "E"));
    EXPECT_EQ(requests, beforeReentrant + 1);
}

TEST_F(CommandStackTest, CancelMacroRevertsChildrenInReverseAndKeepsBothLists)
{
    stack.push(probe(journal, "P"));
    stack.push(probe(journal, "Q"));
    stack.undo();
    ASSERT_TRUE(stack.beginMacroPreservingRedo("M"));
    stack.push(probe(journal, "X"));
    stack.push(probe(journal, "Y"));
    journal.clear();
    stack.cancelMacro();
    EXPECT_EQ(journal, (Journal { "undo Y", "undo X" }));
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.redoCount(), 1u);
    EXPECT_FALSE(stack.hasOpenMacro());

    // After cancelling, a new macro may open; cancelling with nothing open does nothing.
    stack.cancelMacro();
    EXPECT_TRUE(stack.beginMacro("again"));
}

TEST_F(CommandStackTest, MacrosDoNotNest)
{
    ASSERT_TRUE(stack.beginMacro("outer"));
    EXPECT_FALSE(stack.beginMacro("inner"));
    EXPECT_FALSE(stack.beginMacroPreservingRedo("inner2"));
    EXPECT_THAT(log.messages(), Contains("[beginMacro] rejected: macro already open desc='inner'"));
    stack.push(probe(journal, "A"));
    stack.push(probe(journal, "B"));
    stack.endMacro();
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "outer");
    stack.endMacro();
    EXPECT_THAT(log.messages(), Contains("[endMacro] bail: no active macro"));
    EXPECT_EQ(stack.undoCount(), 1u);

    journal.clear();
    stack.undo();
    EXPECT_EQ(journal, (Journal { "undo B", "undo A" }));
    stack.redo();
    EXPECT_EQ(journal, (Journal { "undo B", "undo A", "redo A", "redo B" }));
}

TEST_F(CommandStackTest, PushNoMergeInsideAMacroLandsOutsideIt)
{
    ASSERT_TRUE(stack.beginMacro("M"));
    stack.push(probe(journal, "in"));
    stack.pushNoMerge(probe(journal, "out"));
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "out");
    stack.endMacro();
    EXPECT_EQ(stack.undoCount(), 2u);
    EXPECT_EQ(stack.undoText(), "M");
}

TEST_F(CommandStackTest, PushFromInsideUndoKeepsTheListsConsistent)
{
    stack.push(std::make_unique<LambdaCommand>(
        "outer", [] { return true; }, [this] { stack.push(probe(journal, "pushed during undo")); }));
    stack.undo();
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "pushed during undo");
    EXPECT_EQ(stack.redoCount(), 1u);
    EXPECT_EQ(stack.redoText(), "outer");

    // And a command whose execute records another step lands after it.
    stack.push(std::make_unique<LambdaCommand>(
        "parent",
        [this] {
            stack.push(probe(journal, "child"));
            return true;
        },
        nullptr));
    EXPECT_EQ(stack.undoCount(), 3u);
    EXPECT_EQ(stack.undoText(), "parent");
}

TEST_F(CommandStackTest, FailedRedoStaysRedoableAndUndoFailureStillMovesTheEntry)
{
    auto flaky = probe(journal, "flaky");
    auto* raw = flaky.get();
    stack.push(std::move(flaky));
    stack.undo();
    raw->redoResult = false;
    stack.redo();
    EXPECT_EQ(stack.redoCount(), 1u);
    EXPECT_EQ(stack.undoCount(), 0u);
    raw->redoResult = true;
    stack.redo();
    EXPECT_EQ(stack.undoCount(), 1u);

    raw->throwOnUndo = true;
    EXPECT_THROW(stack.undo(), std::runtime_error);
    EXPECT_EQ(stack.redoCount(), 1u) << "the entry moves to the redo list whatever its undo did";
}

TEST_F(CommandStackTest, ClearKeepsTheOpenMacroAndTextsFollowTheLists)
{
    EXPECT_EQ(stack.undoText(), "");
    EXPECT_EQ(stack.redoText(), "");
    EXPECT_EQ(stack.topCommand(), nullptr);
    stack.push(probe(journal, "A"));
    stack.push(probe(journal, "B"));
    stack.undo();
    EXPECT_EQ(stack.undoDescription(), "A");
    EXPECT_EQ(stack.redoDescription(), "B");

    ASSERT_TRUE(stack.beginMacroPreservingRedo("M"));
    stack.push(probe(journal, "C"));
    stack.clear();
    EXPECT_FALSE(stack.canUndo());
    EXPECT_FALSE(stack.canRedo());
    EXPECT_TRUE(stack.hasOpenMacro());
    stack.endMacro();
    EXPECT_EQ(stack.undoCount(), 1u);
    EXPECT_EQ(stack.undoText(), "M");
}

TEST_F(CommandStackTest, NullCommandsAreIgnored)
{
    stack.push(nullptr);
    stack.pushNoMerge(nullptr);
    EXPECT_FALSE(stack.canUndo());
}

} // namespace
} // namespace kx
