// Opacity and blend mode writers of the effects controller over a real session.
#include "session/core/SessionFixture.h"

#include "session/EffectsController.h"

#include <cmath>
#include <limits>

namespace kx::test {
namespace {

class EffectsOpacityBlendTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 2'000'000, 2'000'000 });
            b.overlay("ov-a", 0, 1'000'000);
        });
    }
};

TEST_F(EffectsOpacityBlendTest, SettersRecordOneStepWithTextAndRowNotification)
{
    // Each case writes another slice or another property, so no case merges into the one before.
    struct Case {
        const char* name;
        std::string uuid;
        int row;
        std::function<bool(EffectsController&)> call;
        std::function<bool(const VideoSlice&)> applied;
        const char* undoText; // null: the value was already there, nothing is recorded
    };
    const std::vector<Case> cases {
        { "opacity clamped high to its own value", "m1", 1,
            [](EffectsController& c) { return c.setSliceOpacity("m1", 1.4); },
            [](const VideoSlice& s) { return s.opacity == 1.0; }, nullptr },
        { "opacity", "m1", 1, [](EffectsController& c) { return c.setSliceOpacity("m1", 0.4); },
            [](const VideoSlice& s) { return s.opacity == 0.4; }, "Set Slice Opacity" },
        { "opacity clamped low", "m0", 0, [](EffectsController& c) { return c.setSliceOpacity("m0", -0.2); },
            [](const VideoSlice& s) { return s.opacity == 0.0; }, "Set Slice Opacity" },
        { "blend mode", "m0", 0, [](EffectsController& c) { return c.setSliceBlendMode("m0", 15); },
            [](const VideoSlice& s) { return s.blendMode == BlendMode::Luminosity; }, "Set Slice Blend Mode" },
        { "blend mode unchanged", "m0", 0, [](EffectsController& c) { return c.setSliceBlendMode("m0", 15); },
            [](const VideoSlice& s) { return s.blendMode == BlendMode::Luminosity; }, nullptr },
        { "overlay opacity", "ov-a", 0, [](EffectsController& c) { return c.setSliceOpacity("ov-a", 0.25); },
            [](const VideoSlice& s) { return s.opacity == 0.25; }, "Set Slice Opacity" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = stack().undoCount();
        QSignalSpy rows(session.get(), &EditorSession::clipChanged);
        QSignalSpy undoState(session.get(), &EditorSession::undoStateChanged);
        ASSERT_TRUE(c.call(fx()));
        EXPECT_TRUE(c.applied(slice(c.uuid)));
        if (!c.undoText) {
            EXPECT_EQ(stack().undoCount(), before);
            EXPECT_EQ(rows.count(), 0);
            EXPECT_EQ(undoState.count(), 0);
            continue;
        }
        EXPECT_EQ(stack().undoCount(), before + 1);
        EXPECT_EQ(stack().undoText(), c.undoText);
        EXPECT_GE(undoState.count(), 1);
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).at(1).toInt(), c.row);
        EXPECT_EQ(rows.at(0).at(2).toInt(), -1);
        EXPECT_EQ(rows.at(0).at(3).toString().isEmpty(), false);
    }
}

TEST_F(EffectsOpacityBlendTest, OpacityDragMergesAndUndoRestoresStart)
{
    slice("m0").opacity = 0.9;
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(fx().setSliceOpacity("m0", 0.9 - i * 0.05));
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_DOUBLE_EQ(slice("m0").opacity, 0.4);
    session->undo();
    EXPECT_DOUBLE_EQ(slice("m0").opacity, 0.9);

    // Blend mode changes never merge.
    ASSERT_TRUE(fx().setSliceBlendMode("m0", 2));
    ASSERT_TRUE(fx().setSliceBlendMode("m0", 3));
    EXPECT_EQ(stack().undoCount(), 2u);
}

TEST_F(EffectsOpacityBlendTest, RefusalsLeaveProjectAndStackAlone)
{
    slice("ov-a").manualLocked = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(fx().setSliceOpacity("missing", 0.5));
    EXPECT_FALSE(fx().setSliceOpacity("ov-a", 0.5));
    EXPECT_FALSE(fx().setSliceOpacity("m0", nan));
    EXPECT_FALSE(fx().setSliceOpacity("m0", std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(fx().setSliceBlendMode("m0", 16));
    EXPECT_FALSE(fx().setSliceBlendMode("m0", -1));
    EXPECT_FALSE(fx().setSliceBlendMode("ov-a", 3));
    EXPECT_FALSE(fx().resetBlending("ov-a"));
    EXPECT_EQ(stack().undoCount(), 0u);
    EXPECT_EQ(slice("ov-a").opacity, 1.0);
    EXPECT_EQ(slice("m0").blendMode, BlendMode::Normal);

    // The preview writes even a locked slice, without a command.
    EXPECT_TRUE(fx().previewSliceOpacity("ov-a", 0.3));
    EXPECT_EQ(slice("ov-a").opacity, 0.3);
    EXPECT_EQ(stack().undoCount(), 0u);

    EXPECT_EQ(fx().sliceBlendMode("missing"), 0);
    EXPECT_EQ(fx().sliceOpacity("missing"), 1.0);
}

TEST_F(EffectsOpacityBlendTest, CombinedEditsAreOneStep)
{
    slice("m0").blendMode = BlendMode::ColorBurn;
    slice("m0").opacity = 0.5;
    ASSERT_TRUE(fx().setSliceBlendModeAndResetOpacity("m0", 5));
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Blend Mode");
    EXPECT_EQ(slice("m0").blendMode, BlendMode::Screen);
    EXPECT_EQ(slice("m0").opacity, 1.0);
    session->undo();
    EXPECT_EQ(slice("m0").blendMode, BlendMode::ColorBurn);
    EXPECT_EQ(slice("m0").opacity, 0.5);

    ASSERT_TRUE(fx().resetBlending("m0"));
    EXPECT_EQ(stack().undoText(), "Reset Blending");
    EXPECT_EQ(slice("m0").blendMode, BlendMode::Normal);
    const std::size_t after = stack().undoCount();
    ASSERT_TRUE(fx().resetBlending("m0")); // already reset: nothing recorded
    EXPECT_EQ(stack().undoCount(), after);
}

TEST_F(EffectsOpacityBlendTest, WritersRefuseWithoutProject)
{
    EditorSession empty(nullptr);
    EXPECT_FALSE(empty.effectsController()->setSliceOpacity("m0", 0.5));
    EXPECT_FALSE(empty.effectsController()->resetBlending("m0"));
}

} // namespace
} // namespace kx::test
