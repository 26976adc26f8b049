// Session macros, the deferred undo notification and guarded undo and redo.
#include "SessionFixture.h"

#include "editor/LambdaCommand.h"
#include "session/EffectsController.h"
#include "support/LogCapture.h"

namespace kx::test {
namespace {

class SessionMacroTest : public SessionTest {
protected:
    void SetUp() override
    {
        open([](ProjectBuilder& b) { b.main({ 10 * kSecond }); });
    }
    // A command that moves the counter by one.
    void pushStep(const char* name = "Step")
    {
        session->commandStack()->push(std::make_unique<LambdaCommand>(
            name,
            [this] {
                ++counter;
                return true;
            },
            [this] { --counter; }));
        session->emitUndoStateChanged();
    }
    int counter = 0;
};

TEST_F(SessionMacroTest, MacroGroupsCommandsAndDefersTheNotification)
{
    QSignalSpy undoState(session.get(), &EditorSession::undoStateChanged);
    session->beginMacro(QStringLiteral("Group"));
    pushStep();
    pushStep();
    EXPECT_EQ(undoState.count(), 0); // deferred while the macro is open
    session->endMacro();
    EXPECT_EQ(undoState.count(), 1);
    EXPECT_EQ(session->commandStack()->undoCount(), 1u);
    EXPECT_EQ(session->undoDescription(), "Group");
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(session->effectsController()->flushCount(), 1);
    session->undo();
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(session->canRedo());
    // Outside a macro each push notifies at once.
    pushStep();
    EXPECT_EQ(undoState.count(), 3);
}

TEST_F(SessionMacroTest, RefusedCallsLogAndChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(EditorSession&)> run;
        const char* logLine;
    };
    const std::vector<Case> cases = {
        { "end without begin", [](EditorSession& s) { s.endMacro(); }, "endMacro called without beginMacro" },
        { "cancel without begin", [](EditorSession& s) { s.cancelMacro(); }, "cancelMacro called without beginMacro" },
        { "nested begin",
            [](EditorSession& s) {
                s.beginMacro(QStringLiteral("A"));
                s.beginMacro(QStringLiteral("B"));
                s.endMacro();
            },
            "beginMacro called while already in macro: B" },
        { "nested preserving begin",
            [](EditorSession& s) {
                s.beginMacro(QStringLiteral("A"));
                s.beginMacroPreservingRedo(QStringLiteral("B"));
                s.endMacro();
            },
            "beginMacroPreservingRedo called while already in macro: B" },
        { "begin over a stack macro",
            [](EditorSession& s) {
                s.commandStack()->beginMacro("Controller");
                s.beginMacro(QStringLiteral("A"));
                s.commandStack()->endMacro();
            },
            "beginMacro rejected by stack (macro already active): A" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const std::size_t undoBefore = session->commandStack()->undoCount();
        c.run(*session);
        EXPECT_TRUE(log.contains(c.logLine)) << c.name;
        EXPECT_FALSE(session->isInMacro()) << c.name;
        EXPECT_EQ(session->commandStack()->undoCount(), undoBefore) << c.name; // empty macros add nothing
        EXPECT_EQ(counter, 0) << c.name;
    }
}

TEST_F(SessionMacroTest, CancelRevertsAndUndoInsideAMacroIsRefused)
{
    pushStep("Before");
    session->beginMacro(QStringLiteral("Group"));
    pushStep();
    {
        LogCapture log;
        const std::int64_t playhead = session->playheadUs();
        session->undo();
        EXPECT_TRUE(log.contains("undo refused"));
        EXPECT_EQ(counter, 2);
        EXPECT_EQ(session->playheadUs(), playhead);
    }
    QSignalSpy undoState(session.get(), &EditorSession::undoStateChanged);
    session->cancelMacro();
    EXPECT_EQ(undoState.count(), 1);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(session->commandStack()->undoCount(), 1u);
    EXPECT_EQ(session->effectsController()->dropCount(), 1);
    EXPECT_EQ(session->effectsController()->flushCount(), 0);
}

TEST_F(SessionMacroTest, PreservingMacroKeepsRedoUntilItHoldsACommand)
{
    pushStep();
    session->undo();
    ASSERT_TRUE(session->canRedo());
    session->beginMacroPreservingRedo(QStringLiteral("Picker"));
    session->endMacro();
    EXPECT_TRUE(session->canRedo());
    session->beginMacroPreservingRedo(QStringLiteral("Picker"));
    pushStep();
    session->endMacro();
    EXPECT_FALSE(session->canRedo());
}

TEST_F(SessionMacroTest, UndoJumpsBackToTheEditAndRedoDoesNot)
{
    session->setPlayheadUs(3 * kSecond);
    pushStep();
    session->setPlayheadUs(7 * kSecond);
    session->undo();
    EXPECT_EQ(session->playheadUs(), 3 * kSecond);
    session->setPlayheadUs(8 * kSecond);
    session->redo();
    EXPECT_EQ(session->playheadUs(), 8 * kSecond);
    // While playing, undo does not move the playhead.
    session->setPlaying(true);
    session->undo();
    EXPECT_EQ(session->playheadUs(), 8 * kSecond);
    session->setPlaying(false);
}

TEST_F(SessionMacroTest, UndoPullsThePlayheadBackToAShorterMainTrack)
{
    // The edit makes the main track longer; undoing it leaves the playhead past the new end.
    auto grow = std::make_unique<LambdaCommand>(
        "Grow",
        [this] { return project().addVideoSliceToTrack("main", makeVideoSlice("m9", 10 * kSecond, 5 * kSecond)); },
        [this] { project().removeVideoSlice("m9"); });
    session->commandStack()->push(std::move(grow));
    spin();
    session->setPlayheadUs(12 * kSecond);
    QSignalSpy batches(session.get(), &EditorSession::subtitleTrackBatchChanged);
    // Playing, so that the jump back to the edit does not hide the clamp.
    session->setPlaying(true);
    session->undo();
    EXPECT_EQ(session->playheadUs(), 10 * kSecond);
    EXPECT_EQ(session->durationMs(), 10000);
    EXPECT_EQ(batches.count(), static_cast<int>(page().subtitleTracks.size()));
}

TEST_F(SessionMacroTest, InsertedClipUndoRemovesAndRestoresIt)
{
    const VideoSlice added = makeVideoSlice("new", 10 * kSecond, 2 * kSecond);
    ASSERT_TRUE(project().addVideoSliceToTrack("main", added));
    spin();
    session->setSelectedClipId(QStringLiteral("new"));
    session->registerInsertedClipUndo(added, "main", 1, false, 0, 0, 0);
    EXPECT_EQ(session->undoDescription(), "Add Clip");
    session->undo();
    spin();
    EXPECT_EQ(project().findVideoSlice("new"), nullptr);
    EXPECT_TRUE(session->selectedClipId().isEmpty());
    session->redo();
    spin();
    ASSERT_NE(session->findSlice("new"), nullptr);
    EXPECT_EQ(session->rowForClip("new"), 1);
}

} // namespace
} // namespace kx::test
