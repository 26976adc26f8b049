// Transform, quarter turn, flip and mirror writers of the effects controller over a real session.
#include "session/core/SessionFixture.h"

#include "session/EffectsController.h"

#include <limits>

namespace kx::test {
namespace {

class EffectsTransformTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) { b.main({ 2'000'000, 2'000'000 }); });
    }
};

TEST_F(EffectsTransformTest, TransformWritersChangeOnlyTheirValuesAndMergePerSlice)
{
    slice("m0").transform.anchorPointX01 = 0.25; // not owned by these edits: must survive
    slice("m0").transform.rotationDeg = 30.0;
    struct Case {
        const char* name;
        std::function<bool(EffectsController&)> call;
        SliceTransform expected; // the six owned values
    };
    auto t = [](double x, double y, double s, double r, double sx, double sy) {
        SliceTransform v;
        v.posXNorm = x;
        v.posYNorm = y;
        v.scale = s;
        v.rotationDeg = r;
        v.scaleX = sx;
        v.scaleY = sy;
        return v;
    };
    const std::vector<Case> cases {
        { "full transform",
            [](EffectsController& c) { return c.setSliceTransform("m0", 0.2, 0.3, 1.5, 45.0, 2.0, 0.5); },
            t(0.2, 0.3, 1.5, 45.0, 2.0, 0.5) },
        { "missing axis scales are 1",
            [](EffectsController& c) { return c.setSliceTransform("m0", 0.2, 0.3, 1.5, 45.0); },
            t(0.2, 0.3, 1.5, 45.0, 1.0, 1.0) },
        { "position only", [](EffectsController& c) { return c.setSlicePositionOnly("m0", 0.7, 0.8); },
            t(0.7, 0.8, 1.5, 45.0, 1.0, 1.0) },
        { "position and scale keep rotation",
            [](EffectsController& c) { return c.setSlicePositionAndScale("m0", 0.1, 0.1, 3.0, 1.2, 1.3); },
            t(0.1, 0.1, 3.0, 45.0, 1.2, 1.3) },
        { "rotation only", [](EffectsController& c) { return c.setSliceRotation("m0", 10.0); },
            t(0.1, 0.1, 3.0, 10.0, 1.2, 1.3) },
        { "quarter turn wraps and resets axis scales", [](EffectsController& c) { return c.rotateSliceCcw90("m0"); },
            t(0.1, 0.1, 3.0, 280.0, 1.0, 1.0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy rows(session.get(), &EditorSession::clipChanged);
        ASSERT_TRUE(c.call(fx()));
        const SliceTransform& got = slice("m0").transform;
        EXPECT_EQ(got.posXNorm, c.expected.posXNorm);
        EXPECT_EQ(got.posYNorm, c.expected.posYNorm);
        EXPECT_EQ(got.scale, c.expected.scale);
        EXPECT_EQ(got.rotationDeg, c.expected.rotationDeg);
        EXPECT_EQ(got.scaleX, c.expected.scaleX);
        EXPECT_EQ(got.scaleY, c.expected.scaleY);
        EXPECT_EQ(got.anchorPointX01, 0.25);
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).at(2).toInt(), 0);
        EXPECT_EQ(fx().sliceTransform("m0").value("rotationDeg").toDouble(), c.expected.rotationDeg);
    }
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Transform");
    session->undo();
    EXPECT_EQ(slice("m0").transform.rotationDeg, 30.0);
    EXPECT_EQ(slice("m0").transform.posXNorm, 0.5);

    // The same transform again records nothing.
    ASSERT_TRUE(fx().setSliceTransform("m0", 0.5, 0.5, 1.0, 30.0));
    EXPECT_EQ(stack().undoCount(), 0u);
}

TEST_F(EffectsTransformTest, FlipAndMirrorAreSeparateSteps)
{
    ASSERT_TRUE(fx().toggleSliceFlip("m1"));
    ASSERT_TRUE(fx().toggleSliceMirror("m1"));
    ASSERT_TRUE(fx().toggleSliceMirror("m1"));
    EXPECT_TRUE(slice("m1").isFlip);
    EXPECT_FALSE(slice("m1").isMirror);
    EXPECT_EQ(stack().undoCount(), 3u);
    EXPECT_EQ(stack().undoText(), "Set Slice Flag");
    session->undo();
    EXPECT_TRUE(slice("m1").isMirror);
    session->undo();
    session->undo();
    EXPECT_FALSE(slice("m1").isFlip);
}

TEST_F(EffectsTransformTest, RefusalsLeaveTheSliceAlone)
{
    slice("m1").manualLocked = true;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(fx().setSliceTransform("m1", 0.1, 0.1, 1.0, 0.0));
    EXPECT_FALSE(fx().setSlicePositionOnly("m1", 0.1, 0.1));
    EXPECT_FALSE(fx().toggleSliceFlip("m1"));
    EXPECT_FALSE(fx().rotateSliceCcw90("nope"));
    EXPECT_FALSE(fx().setSliceTransform("m0", inf, 0.1, 1.0, 0.0));
    EXPECT_FALSE(fx().setSliceRotation("m0", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(stack().undoCount(), 0u);
    EXPECT_FALSE(slice("m1").isFlip);
    EXPECT_EQ(fx().sliceTransform("nope").value("scale").toDouble(), 1.0);
}

} // namespace
} // namespace kx::test
