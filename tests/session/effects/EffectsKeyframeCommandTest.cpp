// The keyframe context step of the effects controller over a real session.
#include "session/core/SessionFixture.h"

#include "project/model/Keyframe.h"
#include "session/EffectsController.h"

namespace kx::test {
namespace {

class EffectsKeyframeCommandTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) { b.main({ 2'000'000 }); });
        KeyframeContext& kc = slice("m0").keyframeContext;
        kc.keyframeArray.resize(2);
        kc.keyframeArray[0].timeOffsetUs = 0;
        kc.keyframeArray[1].timeOffsetUs = 1'000'000;
    }
};

TEST_F(EffectsKeyframeCommandTest, ShiftForTrimMovesAllKeyframesAndUndoRestoresThem)
{
    QSignalSpy topology(session.get(), &EditorSession::sliceTopologyChanged);
    QSignalSpy rows(session.get(), &EditorSession::clipChanged);
    ASSERT_TRUE(fx().shiftKeyframesForTrim("m0", 300'000));
    const auto& kfs = slice("m0").keyframeContext.keyframeArray;
    ASSERT_EQ(kfs.size(), 2u);
    EXPECT_EQ(kfs[0].timeOffsetUs, -300'000); // not clamped
    EXPECT_EQ(kfs[1].timeOffsetUs, 700'000);
    EXPECT_EQ(stack().undoText(), "Shift Keyframes for Trim");
    EXPECT_EQ(topology.count(), 1);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(2).toInt(), 0);

    // A second shift is its own step.
    ASSERT_TRUE(fx().shiftKeyframesForTrim("m0", 100'000));
    EXPECT_EQ(stack().undoCount(), 2u);
    session->undo();
    session->undo();
    EXPECT_EQ(slice("m0").keyframeContext.keyframeArray[0].timeOffsetUs, 0);
    EXPECT_EQ(slice("m0").keyframeContext.keyframeArray[1].timeOffsetUs, 1'000'000);

    // Nothing to do: true without a step.
    EXPECT_TRUE(fx().shiftKeyframesForTrim("m0", 0));
    EXPECT_TRUE(fx().shiftKeyframesForTrim("nope", 10));
    EXPECT_EQ(stack().undoCount(), 0u);
}

TEST_F(EffectsKeyframeCommandTest, ValueChangesMergeAndTopologyIsOnlyRaisedWhenKeyframesMove)
{
    const KeyframeContext before = slice("m0").keyframeContext;
    KeyframeContext after = before;
    after.keyframeArray[1].alpha = 0.5;
    QSignalSpy topology(session.get(), &EditorSession::sliceTopologyChanged);
    ASSERT_TRUE(fx().pushKeyframeCommand("m0", before, after, "Set Keyframe Opacity", true, 0));
    KeyframeContext later = after;
    later.keyframeArray[1].alpha = 0.25;
    ASSERT_TRUE(fx().pushKeyframeCommand("m0", after, later, "Set Keyframe Opacity", true, 0));
    EXPECT_EQ(topology.count(), 0);
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Keyframe Opacity");
    EXPECT_EQ(slice("m0").keyframeContext.keyframeArray[1].alpha, 0.25);
    session->undo();
    EXPECT_EQ(slice("m0").keyframeContext.keyframeArray[1].alpha, before.keyframeArray[1].alpha);

    EXPECT_FALSE(fx().pushKeyframeCommand("nope", before, after, "Set Keyframe Opacity", true, 0));
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

TEST_F(SessionTest, SubtitleChangesInOneTurnRaiseOneSignal)
{
    EffectsController& fx = *session->effectsController();
    QSignalSpy changed(session.get(), &EditorSession::subtitlesChanged);
    for (int i = 0; i < 5; ++i)
        fx.scheduleSubtitlesChanged();
    EXPECT_EQ(changed.count(), 0); // queued, not yet raised
    spin();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(fx.subtitlesChangedQueued());
    fx.scheduleSubtitlesChanged();
    spin();
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace kx::test
