#include "editor/commands/TimelineStructureCommands.h"
#include "editor/CommandStack.h"
#include "editor/MacroCommand.h"
#include "editor/commands/ClipLockCanvasCommands.h"
#include "editor/commands/TrimSliceCommand.h"

#include "TestPage.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

using test::TestPage;

// The closure-pair commands, each driven by closures that delete and restore slice "s2" of the
// main track the way a controller's delete/restore pair would.
struct ClosureCase {
    const char* name;
    const char* description;
    int32_t typeId;
    std::function<std::unique_ptr<UndoCommand>(ClosurePairCommand::Step, ClosurePairCommand::Step)> make;
};

const ClosureCase kClosureCases[] = {
    { "Duplicate", "Duplicate Clip", 1006,
        [](auto d, auto u) { return std::make_unique<DuplicateClipCommand>("s2", std::move(d), std::move(u)); } },
    { "AddSubtitle", "Add Subtitle Item", 1030,
        [](auto d, auto u) { return std::make_unique<AddSubtitleCommand>("s2", std::move(d), std::move(u)); } },
    { "CreateSubtitleTrack", "Create Subtitle Track", 1031,
        [](auto d, auto u) { return std::make_unique<CreateSubtitleTrackCommand>("s2", std::move(d), std::move(u)); } },
    { "Delete", "Delete Clip", 1002,
        [](auto d, auto u) { return std::make_unique<DeleteClipCommand>("s2", std::move(d), std::move(u)); } },
    { "AddMusicItem", "Add Music Item", 1010,
        [](auto d, auto u) { return std::make_unique<AddMusicItemCommand>("s2", std::move(d), std::move(u)); } },
    { "Replace", "Replace Clip", 1033,
        [](auto d, auto u) { return std::make_unique<ReplaceSliceCommand>("s2", std::move(d), std::move(u)); } },
    { "Move", "Reorder Clip", 1004,
        [](auto d, auto u) {
            return std::make_unique<MoveSliceCommand>("main", "s2", 1, 0, std::move(d), std::move(u));
        } },
    { "Split", "Split Clip", 1001,
        [](auto d, auto u) {
            return std::make_unique<SplitClipCommand>("s2", "s2a", "s2b", std::move(d), std::move(u));
        } },
};

class TimelineStructureCommands : public ::testing::Test {
protected:
    TestPage page;
    CommandStack stack { 100 };
    int doCalls = 0;
    int undoCalls = 0;
    bool doWorks = true;

    std::size_t mainCount() const { return page.page.videoTracks[0].items.size(); }

    // Removes s2 and returns true; restores the captured copy on undo.
    ClosurePairCommand::Step deleteS2()
    {
        return [this] {
            ++doCalls;
            if (!doWorks || page.slice("s2") == nullptr) {
                return false;
            }
            page.removeItem("s2");
            return true;
        };
    }
    ClosurePairCommand::Step restoreS2()
    {
        const VideoSlice copy = *page.slice("s2");
        return [this, copy] {
            ++undoCalls;
            page.page.videoTracks[0].items.insert(page.page.videoTracks[0].items.begin() + 1, copy);
            return true;
        };
    }
};

TEST_F(TimelineStructureCommands, ClosurePairCommandsRunDoThenUndoAndNeverMerge)
{
    for (const ClosureCase& c : kClosureCases) {
        SCOPED_TRACE(c.name);
        stack.clear();
        doCalls = undoCalls = 0;
        stack.push(c.make(deleteS2(), restoreS2()));
        ASSERT_EQ(stack.undoCount(), 1u);
        EXPECT_EQ(stack.undoText(), c.description);
        EXPECT_EQ(stack.topCommand()->typeId(), c.typeId);
        EXPECT_EQ(mainCount(), 1u);

        stack.undo();
        EXPECT_EQ(mainCount(), 2u);
        EXPECT_EQ(page.page.videoTracks[0].items[1].uuid, "s2");
        stack.redo();
        EXPECT_EQ(mainCount(), 1u);
        EXPECT_EQ(doCalls, 2);

        // A second push of the same class is its own step even with an equal typeId.
        stack.undo();
        stack.push(c.make(deleteS2(), restoreS2()));
        stack.push(c.make([] { return true; }, [] { return true; }));
        EXPECT_EQ(stack.undoCount(), 2u);
        stack.undo();
        stack.undo();
        EXPECT_EQ(mainCount(), 2u);
    }
}

TEST_F(TimelineStructureCommands, FailedDeleteIsNotRecordedAndNeverRestores)
{
    doWorks = false;
    auto command = std::make_unique<DeleteClipCommand>("s2", deleteS2(), restoreS2());
    auto* raw = command.get();
    EXPECT_FALSE(raw->execute());
    EXPECT_FALSE(raw->isApplied());
    raw->undo();
    EXPECT_EQ(undoCalls, 0) << "a step whose execute failed is never reverted";
    EXPECT_EQ(mainCount(), 2u);

    stack.push(std::move(command));
    EXPECT_FALSE(stack.canUndo());

    // Missing closures: execute fails, undo does nothing.
    DuplicateClipCommand empty("x", nullptr, nullptr);
    EXPECT_FALSE(empty.execute());
    EXPECT_FALSE(empty.undo());
}

TEST_F(TimelineStructureCommands, FailedRedoLeavesTheStepRedoableAndUndoInert)
{
    stack.push(std::make_unique<DeleteClipCommand>("s2", deleteS2(), restoreS2()));
    stack.undo();
    doWorks = false;
    stack.redo();
    EXPECT_EQ(stack.redoCount(), 1u);
    EXPECT_EQ(mainCount(), 2u);
    doWorks = true;
    stack.redo();
    EXPECT_EQ(mainCount(), 1u);
}

TEST_F(TimelineStructureCommands, FailingChildInsideAMacroRollsTheMacroBack)
{
    auto macro = std::make_unique<MacroCommand>("Delete two");
    macro->append(std::make_unique<DeleteClipCommand>("s2", deleteS2(), restoreS2()));
    macro->append(std::make_unique<DeleteClipCommand>(
        "s9", [] { return false; }, [] { return true; }));
    stack.push(std::move(macro));
    EXPECT_FALSE(stack.canUndo());
    EXPECT_EQ(mainCount(), 2u) << "the first delete was rolled back";
    EXPECT_EQ(undoCalls, 1);
}

TEST_F(TimelineStructureCommands, AddClipRecordsAnInsertionAlreadyMade)
{
    // The creator has inserted "s9" itself before pushing.
    VideoSlice added;
    added.uuid = "s9";
    page.page.videoTracks[0].items.push_back(added);
    int adds = 0;
    auto add = [&] {
        ++adds;
        page.page.videoTracks[0].items.push_back(added);
        return true;
    };
    auto remove = [&] {
        page.removeItem("s9");
        return true;
    };
    stack.push(std::make_unique<AddClipCommand>("s9", add, remove));
    EXPECT_EQ(adds, 0) << "pushing runs nothing";
    EXPECT_EQ(mainCount(), 3u);
    EXPECT_EQ(stack.topCommand()->typeId(), -1);
    EXPECT_EQ(stack.undoText(), "Add Clip");

    stack.undo();
    EXPECT_EQ(page.slice("s9"), nullptr);
    stack.redo();
    EXPECT_EQ(adds, 1);
    EXPECT_NE(page.slice("s9"), nullptr);

    AddClipCommand noRedo("x", nullptr, nullptr);
    EXPECT_TRUE(noRedo.execute());
    EXPECT_FALSE(noRedo.redo());
    EXPECT_FALSE(noRedo.undo());
}

TEST_F(TimelineStructureCommands, TrimPassesTheTripleAndTheApplyingFlag)
{
    struct Call {
        int64_t a, b, c;
        bool applying;
    };
    std::vector<Call> calls;
    bool works = true;
    auto apply = [&](int64_t a, int64_t b, int64_t c, bool applying) {
        calls.push_back({ a, b, c, applying });
        if (!works) {
            return false;
        }
        MusicItem* m = page.music("m1");
        m->startTimeUs = a;
        m->beginUs = b;
        m->sliceDurationUs = c;
        return true;
    };
    stack.push(std::make_unique<TrimSliceCommand>("m1", 0, 0, 2'000'000, 100, 200, 1'500'000, apply));
    stack.push(std::make_unique<TrimSliceCommand>("m1", 100, 200, 1'500'000, 150, 250, 1'400'000, apply));
    EXPECT_EQ(stack.undoCount(), 2u) << "trims never merge";
    EXPECT_EQ(stack.undoText(), "Trim Clip");
    EXPECT_EQ(stack.topCommand()->typeId(), 1003);
    stack.undo();
    stack.undo();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].applying);
    EXPECT_FALSE(calls[3].applying);
    EXPECT_EQ(calls[3].c, 2'000'000);
    EXPECT_EQ(page.music("m1")->sliceDurationUs, 2'000'000);

    works = false;
    stack.push(std::make_unique<TrimSliceCommand>("m1", 0, 0, 2'000'000, 1, 1, 1, apply));
    EXPECT_FALSE(stack.canUndo()) << "a failed trim is not recorded";
    TrimSliceCommand failed("m1", 0, 0, 0, 1, 1, 1, apply);
    failed.execute();
    const std::size_t before = calls.size();
    failed.undo();
    EXPECT_EQ(calls.size(), before) << "and never reverted";
}

TEST_F(TimelineStructureCommands, ClipLockIsAlwaysRecordedAndNeverMerges)
{
    std::vector<std::pair<std::string, bool>> calls;
    auto apply = [&](const std::string& uuid, bool locked) {
        calls.emplace_back(uuid, locked);
        return false; // what the function reports does not matter
    };
    stack.push(std::make_unique<SetClipLockCommand>("s1", false, true, apply));
    stack.push(std::make_unique<SetClipLockCommand>("s1", true, false, apply));
    EXPECT_EQ(stack.undoCount(), 2u);
    EXPECT_EQ(stack.undoText(), "Set Clip Lock");
    EXPECT_EQ(stack.topCommand()->typeId(), 1032);
    stack.undo();
    EXPECT_EQ(calls.back(), (std::pair<std::string, bool> { "s1", true }));
}

TEST_F(TimelineStructureCommands, CanvasSizeUndoAppliesAllThreeOldValues)
{
    auto apply = [&](int32_t w, int32_t h, int32_t frameType) {
        page.page.renderRatioWidth = w;
        page.page.renderRatioHeight = h;
        page.page.mFrameType = frameType;
        return true;
    };
    stack.push(std::make_unique<SetCanvasSizeCommand>(1080, 1080, 2000, 1920, 1080, 2001, apply));
    // The session's argument order builds the same command.
    stack.push(std::make_unique<SetCanvasSizeCommand>(1920, 1080, 720, 1280, apply, 2001, 2002));
    EXPECT_EQ(stack.undoCount(), 2u);
    EXPECT_EQ(page.page.renderRatioWidth, 720);
    EXPECT_EQ(page.page.renderRatioHeight, 1280);
    EXPECT_EQ(page.page.mFrameType, 2002);
    EXPECT_EQ(stack.undoText(), "Set Canvas Size");
    EXPECT_EQ(stack.topCommand()->typeId(), 1004);

    stack.undo();
    EXPECT_EQ(page.page.renderRatioWidth, 1920);
    EXPECT_EQ(page.page.mFrameType, 2001);
    stack.undo();
    EXPECT_EQ(page.page.renderRatioWidth, 1080);
    EXPECT_EQ(page.page.renderRatioHeight, 1080);
    EXPECT_EQ(page.page.mFrameType, 2000);

    SetCanvasSizeCommand failing(1, 1, 1, 2, 2, 2, [](int32_t, int32_t, int32_t) { return false; });
    EXPECT_TRUE(failing.execute()) << "recorded whatever the function reports";
}

} // namespace
} // namespace kx
