// Transition and effect clamps: crosses refitted to their junction after a trim or a speed change,
// effect windows moved and cut with the trimmed slice, and the animation length limit.
#include "session/core/SessionFixture.h"

#include "session/EffectsClamps.h"
#include "session/EffectsController.h"

namespace kx::test {
namespace {

class EffectsClampTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) { b.main({ 3 * kSecond, 4 * kSecond, 4 * kSecond }); });
    }

    void setCross(const std::string& uuid, int type, std::int64_t intervalUs)
    {
        slice(uuid).transition.type = static_cast<TransitionType>(type);
        slice(uuid).transition.intervalUs = intervalUs;
    }
};

TEST(EffectsClampRules, EffectWindowsFollowTheTrim)
{
    struct Case {
        const char* name;
        double start;
        double length;
        std::int64_t headTrimUs;
        std::int64_t newDurationUs;
        std::optional<std::pair<double, double>> expect;
    };
    const std::vector<Case> cases {
        { "a head trim moves the window", 1.0, 2.0, 1'500'000, 5'000'000, std::make_pair(0.0, 1.5) },
        { "less than 0.2 s left removes it", 1.0, 2.0, 2'900'000, 5'000'000, std::nullopt },
        { "a shorter slice cuts the end", 1.0, 2.0, 0, 2'500'000, std::make_pair(1.0, 1.5) },
        { "untouched window", 0.5, 1.0, 0, 5'000'000, std::make_pair(0.5, 1.0) },
        { "ends land on whole milliseconds", 0.0, 1.23456, 0, 5'000'000, std::make_pair(0.0, 1.235) },
        { "exactly 0.2 s stays", 0.0, 0.2, 0, 5'000'000, std::make_pair(0.0, 0.2) },
        { "nothing left after a shrink", 3.0, 1.0, 0, 2'000'000, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = clampFxWindowForTrim(c.start, c.length, c.headTrimUs, c.newDurationUs);
        ASSERT_EQ(got.has_value(), c.expect.has_value());
        if (got) {
            EXPECT_NEAR(got->first, c.expect->first, 1e-12);
            EXPECT_NEAR(got->second, c.expect->second, 1e-12);
        }
    }
}

TEST(EffectsClampRules, AnimationLengthsStayInsideTheSlice)
{
    struct Case {
        int position;
        double intervalSec;
        std::int64_t durationUs;
        double expect;
    };
    for (const Case& c :
        std::vector<Case> { { 0, 0.6, 300'000, 0.15 }, { 1, 0.05, 300'000, 0.1 }, { 0, 0.6, 150'000, 0.0 },
            { 2, 0.6, 150'000, 0.1 }, { 0, 0.3, 4'000'000, 0.3 }, { 1, 5.0, 4'000'000, 2.0 } }) {
        SCOPED_TRACE(c.position * 1000 + c.durationUs);
        EXPECT_DOUBLE_EQ(clampAnimationInterval(c.position, c.intervalSec, c.durationUs), c.expect);
    }
}

TEST_F(EffectsClampTest, CrossesAreFittedToTheirNeighbours)
{
    struct Case {
        const char* name;
        int type;
        std::int64_t intervalUs;
        std::int64_t rightUs; // m1's length after its trim
        int expectType;
        std::int64_t expectUs;
    };
    const std::vector<Case> cases {
        { "fits a family that takes whole sides", 1, 2'500'000, 4 * kSecond, 1, 2'500'000 },
        { "shrunk for a halving family", 3, 2'500'000, 4 * kSecond, 3, 1'500'000 },
        { "trimmed right side", 3, 2'500'000, 1'200'000, 3, 600'000 },
        { "too short: removed", 3, 2'500'000, 350'000, 1000, 0 },
        { "a fit off the grid is rounded down", 1, 2'500'000, 1'250'000, 1, 1'200'000 },
        { "a cross within bounds stays", 3, 400'000, 1'200'000, 3, 400'000 },
        { "no cross: nothing", 1000, 0, 100'000, 1000, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCross("m1", c.type, c.intervalUs);
        slice("m1").displayDurationUs = c.rightUs;
        const std::size_t steps = stack().undoCount();
        fx().clampCrossAt("m1");
        EXPECT_EQ(fx().sliceTransitionType("m1"), c.expectType);
        EXPECT_EQ(fx().sliceTransitionIntervalUs("m1"), c.expectUs);
        const bool changed = c.expectType != c.type || c.expectUs != c.intervalUs;
        EXPECT_EQ(stack().undoCount(), steps + (changed ? 1 : 0));
        if (changed)
            EXPECT_EQ(stack().undoText(), "Set Slice Transition");
        stack().clear();
    }
}

TEST_F(EffectsClampTest, ClampsAroundASliceTouchBothOfItsJunctions)
{
    setCross("m1", 3, 2'000'000);
    setCross("m2", 3, 2'000'000);
    EXPECT_TRUE(fx().hasCrossAround("m1"));
    EXPECT_TRUE(fx().hasCrossAround("m0")); // m0's right neighbour carries one
    EXPECT_FALSE(fx().hasCrossAround("nope"));
    slice("m1").displayDurationUs = 1'000'000; // both crosses now exceed half of m1
    session->beginMacro("Trim");
    fx().clampCrossesAround("m1");
    session->endMacro();
    EXPECT_EQ(fx().sliceTransitionIntervalUs("m1"), 500'000);
    EXPECT_EQ(fx().sliceTransitionIntervalUs("m2"), 500'000);
    EXPECT_EQ(stack().undoCount(), 1u); // inside the trim's macro
    session->undo();
    EXPECT_EQ(fx().sliceTransitionIntervalUs("m1"), 2'000'000);
    EXPECT_EQ(fx().sliceTransitionIntervalUs("m2"), 2'000'000);

    setCross("m1", 1000, 0);
    setCross("m2", 1000, 0);
    EXPECT_FALSE(fx().hasCrossAround("m1"));
}

TEST_F(EffectsClampTest, AMatteCrossWithoutItsScriptStaysAndALockedJunctionIsKept)
{
    setCross("m1", 301, 2'500'000);
    slice("m1").transition.scriptUUID = "missing-script";
    slice("m1").displayDurationUs = 1'000'000;
    fx().clampCrossAt("m1");
    EXPECT_EQ(fx().sliceTransitionType("m1"), 301);
    EXPECT_EQ(fx().sliceTransitionIntervalUs("m1"), 2'500'000);

    setCross("m2", 1, 3'000'000);
    slice("m2").displayDurationUs = 1'000'000;
    slice("m2").lockedInEditor = true;
    fx().clampCrossAt("m2");
    EXPECT_EQ(fx().sliceTransitionIntervalUs("m2"), 3'000'000);
    EXPECT_EQ(stack().undoCount(), 0u);
}

TEST_F(EffectsClampTest, EffectWindowsOfASliceFollowItsTrim)
{
    FxParameters fxWindow;
    fxWindow.uniqueKey = "some-effect";
    fxWindow.localStart = 1.0;
    fxWindow.length = 2.0;
    fxWindow.loopLength = 0.5;
    slice("m1").fxParametersArray = { fxWindow };
    QSignalSpy changed(session.get(), &EditorSession::sliceTransitionChanged);
    ASSERT_TRUE(fx().clampSliceFxForTrim("m1", 1'500'000, 2'500'000));
    ASSERT_EQ(slice("m1").fxParametersArray.size(), 1u);
    EXPECT_EQ(slice("m1").fxParametersArray[0].localStart, 0.0);
    EXPECT_EQ(slice("m1").fxParametersArray[0].length, 1.5);
    EXPECT_EQ(stack().undoText(), "Set Slice FX");
    EXPECT_EQ(changed.count(), 1);
    // Nothing left: the effect is removed; undo brings it back.
    ASSERT_TRUE(fx().clampSliceFxForTrim("m1", 1'400'000, 2'500'000));
    EXPECT_TRUE(slice("m1").fxParametersArray.empty());
    session->undo();
    ASSERT_EQ(slice("m1").fxParametersArray.size(), 1u);
    // Unchanged window: no step.
    const std::size_t steps = stack().undoCount();
    ASSERT_TRUE(fx().clampSliceFxForTrim("m1", 0, 4 * kSecond));
    EXPECT_EQ(stack().undoCount(), steps);

    // An AI effect is clamped instead of the fx; one of length 0 spans the slice and stays.
    AiEffectInfo ai;
    ai.effectID = "body";
    ai.localStart = 0.5;
    ai.length = 1.0;
    slice("m2").aiEffectInfo = ai;
    ASSERT_TRUE(fx().clampSliceFxForTrim("m2", 1'000'000, 3'000'000));
    ASSERT_TRUE(slice("m2").aiEffectInfo.has_value());
    EXPECT_EQ(slice("m2").aiEffectInfo->localStart, 0.0);
    EXPECT_EQ(slice("m2").aiEffectInfo->length, 0.5);
    EXPECT_EQ(stack().undoText(), "Set Slice AI Effect");
    ASSERT_TRUE(fx().clampSliceFxForTrim("m2", 400'000, 3'000'000));
    EXPECT_FALSE(slice("m2").aiEffectInfo.has_value());
    ai.length = 0.0;
    slice("m0").aiEffectInfo = ai;
    const std::size_t before = stack().undoCount();
    ASSERT_TRUE(fx().clampSliceFxForTrim("m0", 2'900'000, 100'000));
    EXPECT_EQ(stack().undoCount(), before);

    EXPECT_TRUE(fx().clampSliceFxForTrim("nope", 0, 0));
    EditorSession empty(nullptr);
    EXPECT_FALSE(empty.effectsController()->clampSliceFxForTrim("m1", 0, 0));
}

} // namespace
} // namespace kx::test
