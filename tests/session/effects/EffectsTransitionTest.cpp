// Transitions of the main track through the effects controller: junction length rules, head and
// tail rules, slot indices, intensity and loop length, refusals and undo.
#include "session/core/SessionFixture.h"

#include "editor/UndoCommand.h"
#include "session/EffectsController.h"

namespace kx::test {
namespace {

class EffectsTransitionTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    // Main track m0..m3; m1 is the right slice of the junction under test.
    void openJunction(std::int64_t leftUs, std::int64_t rightUs)
    {
        open([&](ProjectBuilder& b) {
            b.main({ leftUs, rightUs, 3 * kSecond, 3 * kSecond });
            b.overlay("ov", 0, kSecond);
        });
    }
};

TEST_F(EffectsTransitionTest, JunctionLengthsFollowTheCapAndTheGrid)
{
    struct Case {
        const char* name;
        int type;
        std::int64_t leftUs;
        std::int64_t rightUs;
        std::int64_t requestUs;
        int storedType;
        std::int64_t storedUs;
    };
    const std::vector<Case> cases {
        { "dissolve halves both sides", 3, kSecond, 10 * kSecond, 2'000'000, 3, 500'000 },
        { "fade to black does not halve, rounds down", 1, kSecond, 10 * kSecond, 740'000, 1, 700'000 },
        { "halves round up", 1, kSecond, 10 * kSecond, 750'000, 1, 800'000 },
        { "a cap off the grid: rounded value under it", 3, 1'250'000, 10 * kSecond, 2'000'000, 3, 600'000 },
        { "a short request inside the cap", 3, 1'250'000, 10 * kSecond, 300'000, 3, 300'000 },
        { "a rounded value over the cap gives the cap", 3, 500'000, 500'000, 300'000, 3, 250'000 },
        { "tiny slices: the cap is raised to 0.2 s", 3, 200'000, 200'000, 900'000, 3, 200'000 },
        { "zero and tiny requests give 0.2 s", 1, 4 * kSecond, 4 * kSecond, 0, 1, 200'000 },
        { "100 ms request", 1, 4 * kSecond, 4 * kSecond, 100'000, 1, 200'000 },
        { "a zero-length slice counts as 5 s", 1, 0, 8 * kSecond, 9'000'000, 1, 5'000'000 },
        { "a matte type without script is none", 301, 4 * kSecond, 4 * kSecond, 800'000, 1000, 0 },
        { "an unknown type is none", 999, 4 * kSecond, 4 * kSecond, 800'000, 1000, 0 },
        { "none stores no length", 1000, 4 * kSecond, 4 * kSecond, 800'000, 1000, 0 },
    };
    openJunction(4 * kSecond, 4 * kSecond);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the lengths count at the junction.
        slice("m0").displayDurationUs = c.leftUs;
        slice("m1").displayDurationUs = c.rightUs;
        slice("m1").transition.intervalUs = 123; // something else, so that every case records a step
        slice("m1").transition.type = static_cast<TransitionType>(2);
        ASSERT_TRUE(fx().setSliceTransition("m1", c.type, c.requestUs));
        EXPECT_EQ(fx().sliceTransitionType("m1"), c.storedType);
        EXPECT_EQ(fx().sliceTransitionIntervalUs("m1"), c.storedUs);
        EXPECT_EQ(stack().undoText(), "Set Slice Transition");
        EXPECT_EQ(stack().topCommand()->typeId(), 1015);
        stack().clear();
    }
}

TEST_F(EffectsTransitionTest, JunctionEditsAnnounceThemselvesMergeAndUndo)
{
    openJunction(4 * kSecond, 4 * kSecond);
    slice("m1").transition.startOffsetUs = 300'000;
    slice("m1").transition.loopLength = 400'000;
    slice("m1").transition.intensity = 2.0f;
    const quint64 revision = session->transitionRevision();
    QSignalSpy revisions(session.get(), &EditorSession::transitionRevisionChanged);
    QSignalSpy changed(session.get(), &EditorSession::sliceTransitionChanged);
    QSignalSpy rows(session.get(), &EditorSession::clipChanged);
    ASSERT_TRUE(fx().setSliceTransition("m1", 3, 1'000'000));
    EXPECT_EQ(session->transitionRevision(), revision + 1);
    EXPECT_EQ(revisions.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "m1");
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(1).toInt(), 1);
    EXPECT_EQ(rows.at(0).at(2).toInt(), -1);
    // A type change resets the start offset and keeps loop length and intensity.
    EXPECT_EQ(slice("m1").transition.startOffsetUs, 0);
    EXPECT_EQ(slice("m1").transition.loopLength, 400'000);
    EXPECT_EQ(slice("m1").transition.intensity, 2.0f);

    ASSERT_TRUE(fx().setSliceTransition("m1", 3, 1'500'000)); // same slice: merges
    EXPECT_EQ(stack().undoCount(), 1u);
    ASSERT_TRUE(fx().setSliceTransition("m1", 3, 1'500'000)); // unchanged: nothing
    EXPECT_EQ(stack().undoCount(), 1u);
    ASSERT_TRUE(fx().setSliceTransition("m2", 1, 500'000)); // another junction: its own step
    EXPECT_EQ(stack().undoCount(), 2u);
    session->undo();
    session->undo();
    EXPECT_EQ(fx().sliceTransitionType("m1"), 1000);
    EXPECT_EQ(fx().sliceTransitionIntervalUs("m1"), 0);
    EXPECT_EQ(session->transitionRevision(), revision + 5); // three applies, two undos
}

TEST_F(EffectsTransitionTest, JunctionRefusals)
{
    openJunction(4 * kSecond, 4 * kSecond);
    EXPECT_FALSE(fx().setSliceTransition("m0", 1, 500'000)); // the first slice has no junction
    EXPECT_FALSE(fx().setSliceTransition("ov", 1, 500'000)); // not on the main track
    EXPECT_FALSE(fx().setSliceTransition("nope", 1, 500'000));
    EXPECT_FALSE(fx().setSliceTransition("", 1, 500'000));
    slice("m1").lockedInEditor = true; // the left side of junction m2
    EXPECT_FALSE(fx().setSliceTransition("m2", 1, 500'000));
    EXPECT_FALSE(fx().setSliceMatteTransition("m3", "no-such-script", 500'000));
    EXPECT_EQ(stack().undoCount(), 0u);
    EditorSession empty(nullptr);
    EXPECT_FALSE(empty.effectsController()->setSliceTransition("m1", 1, 500'000));
    EXPECT_FALSE(empty.effectsController()->setHeadTransition(1, 500'000));
    EXPECT_FALSE(empty.effectsController()->setTransitionAtIndex(0, 1, 500'000));
}

TEST_F(EffectsTransitionTest, HeadAndTailFollowTheirRule)
{
    struct Case {
        int type;
        std::int64_t requestUs;
        int storedType;
        std::int64_t storedUs;
    };
    const std::vector<Case> cases {
        { 3, 1'000'000, 1000, 0 }, // not allowed at the head: none
        { 1, 100'000, 1, 200'000 },
        { 1, 1'250'000, 1, 1'300'000 },
        { 2, 9'000'000, 2, 2'500'000 },
        { 1000, 500'000, 1000, 0 },
        { 9, 600'000, 9, 600'000 },
    };
    openJunction(4 * kSecond, 4 * kSecond);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100000000LL + c.requestUs);
        page().headTransition.type = static_cast<TransitionType>(10);
        page().tailTransition.type = static_cast<TransitionType>(10);
        QSignalSpy head(session.get(), &EditorSession::headTransitionChanged);
        QSignalSpy tail(session.get(), &EditorSession::tailTransitionChanged);
        ASSERT_TRUE(fx().setHeadTransition(c.type, c.requestUs));
        ASSERT_TRUE(fx().setTailTransition(c.type, c.requestUs));
        EXPECT_EQ(toInt(page().headTransition.type), c.storedType);
        EXPECT_EQ(page().headTransition.intervalUs, c.storedUs);
        EXPECT_EQ(toInt(page().tailTransition.type), c.storedType);
        EXPECT_EQ(page().tailTransition.intervalUs, c.storedUs);
        EXPECT_EQ(head.count(), 1);
        EXPECT_EQ(tail.count(), 1);
        EXPECT_EQ(stack().topCommand()->typeId(), 1017);
        EXPECT_EQ(stack().undoText(), "Set Tail Transition");
        stack().clear();
    }
    // Unchanged: nothing recorded; two changes in a row: one step.
    ASSERT_TRUE(fx().setHeadTransition(9, 600'000));
    ASSERT_TRUE(fx().setHeadTransition(9, 600'000));
    EXPECT_EQ(stack().undoCount(), 0u);
    page().headTransition = {};
    ASSERT_TRUE(fx().setHeadTransition(1, 500'000));
    ASSERT_TRUE(fx().setHeadTransition(2, 700'000));
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Head Transition");
    session->undo();
    EXPECT_TRUE(page().headTransition.isNone());
}

TEST_F(EffectsTransitionTest, SlotIndicesAddressHeadJunctionsAndTail)
{
    openJunction(4 * kSecond, 4 * kSecond);
    ASSERT_TRUE(fx().setTransitionAtIndex(0, 1, 500'000));
    EXPECT_EQ(toInt(page().headTransition.type), 1);
    ASSERT_TRUE(fx().setTransitionAtIndex(4, 2, 500'000));
    EXPECT_EQ(toInt(page().tailTransition.type), 2);
    ASSERT_TRUE(fx().setTransitionAtIndex(2, 3, 500'000));
    EXPECT_EQ(fx().sliceTransitionType("m2"), 3);
    EXPECT_FALSE(fx().setTransitionAtIndex(5, 1, 500'000));
    EXPECT_FALSE(fx().setTransitionAtIndex(-1, 1, 500'000));
    page().videoTracks[0].items.clear();
    session->rebuildUuidIndex();
    EXPECT_FALSE(fx().setTransitionAtIndex(0, 1, 500'000));
    EXPECT_FALSE(fx().setHeadTransition(1, 500'000));
}

TEST_F(EffectsTransitionTest, IntensityAndLoopLengthAreClampedAndKeepTheType)
{
    openJunction(4 * kSecond, 4 * kSecond);
    ASSERT_TRUE(fx().setSliceTransition("m1", 3, 1'000'000));
    stack().clear();
    const quint64 revision = session->transitionRevision();
    QSignalSpy changed(session.get(), &EditorSession::sliceTransitionChanged);
    struct Case {
        double intensity;
        float stored;
    };
    for (const Case& c : std::vector<Case> { { 5.0, 3.0f }, { 0.0, 0.1f }, { 1.5, 1.5f } }) {
        SCOPED_TRACE(c.intensity);
        ASSERT_TRUE(fx().setSliceTransitionIntensity("m1", c.intensity));
        EXPECT_EQ(slice("m1").transition.intensity, c.stored);
    }
    struct Loop {
        qint64 ms;
        std::int64_t storedUs;
    };
    for (const Loop& c : std::vector<Loop> { { 100, 200'000 }, { 7000, 5'000'000 }, { 1200, 1'200'000 }, { 0, 0 },
             { -5, 0 }, { std::numeric_limits<qint64>::max(), 5'000'000 } }) {
        SCOPED_TRACE(c.ms);
        ASSERT_TRUE(fx().setSliceTransitionLoopLength("m1", c.ms));
        EXPECT_EQ(slice("m1").transition.loopLength, c.storedUs);
    }
    EXPECT_EQ(fx().sliceTransitionType("m1"), 3);
    EXPECT_EQ(fx().sliceTransitionIntervalUs("m1"), 1'000'000);
    EXPECT_EQ(session->transitionRevision(), revision); // these edits are not transition changes
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(stack().undoCount(), 1u); // one slice: the edits merged
    EXPECT_FALSE(fx().setSliceTransitionIntensity("nope", 1.0));
    EXPECT_FALSE(fx().setSliceTransitionIntensity("m1", std::nan("")));
    EXPECT_EQ(fx().sliceTransitionIntensity("m2"), 1.0);
}

TEST_F(EffectsTransitionTest, ReadoutsOfJunctions)
{
    openJunction(2 * kSecond, 3 * kSecond);
    slice("m1").transition.intervalUs = 1999;
    slice("m1").transition.startOffsetUs = 4999;
    slice("m1").transition.loopLength = 250'000;
    EXPECT_EQ(fx().sliceTransitionDurationMs("m1"), 1);
    EXPECT_EQ(fx().sliceTransitionStartOffsetMs("m1"), 4);
    EXPECT_EQ(fx().sliceTransitionLoopLengthMs("m1"), 250);
    EXPECT_EQ(fx().sliceTransitionPrevDurationUs("m1"), 2 * kSecond);
    EXPECT_EQ(fx().sliceTransitionNextDurationUs("m1"), 3 * kSecond);
    EXPECT_EQ(fx().sliceTransitionPrevDurationUs("m0"), 0);
    EXPECT_EQ(fx().sliceTransitionNextDurationUs("m0"), 0);
    EXPECT_EQ(fx().sliceTransitionNextDurationUs("ov"), 0);
    EXPECT_EQ(fx().sliceTransitionType(""), 1000);
    EXPECT_EQ(fx().sliceTransitionScriptUuid("nope"), QString());
}

} // namespace
} // namespace kx::test
