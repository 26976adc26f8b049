// The fit/fill toggle over a real session: mode switches, snapping back to rest, overlay cases.
#include "session/core/SessionFixture.h"

#include "session/EffectsController.h"

namespace kx::test {
namespace {

class EffectsFitFillTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 2 * kSecond, 2 * kSecond });
            b.overlay("ov", 0, kSecond);
        });
        for (VideoTrack& t : page().videoTracks)
            for (VideoSlice& s : t.items) {
                s.mediaInfo.imageWidth = 1280;
                s.mediaInfo.imageHeight = 720;
            }
        slice("ov").transform.pipBaseRectVersion = 2;
    }
};

TEST_F(EffectsFitFillTest, MainTrackAtRestSwitchesModes)
{
    ASSERT_TRUE(fx().toggleSliceScaleMode("m0"));
    EXPECT_EQ(slice("m0").scaleMode, scale_mode::Fit);
    EXPECT_EQ(stack().undoText(), "Fit / Fill");
    ASSERT_TRUE(fx().toggleSliceScaleMode("m0"));
    EXPECT_EQ(slice("m0").scaleMode, scale_mode::Fill);
    EXPECT_EQ(stack().undoCount(), 2u);
    session->undo();
    EXPECT_EQ(slice("m0").scaleMode, scale_mode::Fit);

    slice("m1").scaleMode = scale_mode::Overlay;
    ASSERT_TRUE(fx().toggleSliceScaleMode("m1"));
    EXPECT_EQ(slice("m1").scaleMode, scale_mode::Fill);
}

TEST_F(EffectsFitFillTest, MovedOrTurnedSlicesSnapBackFirst)
{
    struct Case {
        const char* name;
        double posX;
        double rotation;
        bool atRest;
        double expectedRotation;
    };
    const Case cases[] = {
        { "moved", 0.3, 0.0, false, 0.0 },
        { "turned 93", 0.5, 93.0, false, 90.0 },
        { "turned 44", 0.5, 44.0, false, 0.0 },
        { "89.995 counts as 90", 0.5, 89.995, true, 90.0 },
        { "89.98 does not", 0.5, 89.98, false, 90.0 },
        { "359.995 does not", 0.5, 359.995, false, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slice("m0").scaleMode = scale_mode::Fill;
        slice("m0").transform = SliceTransform {};
        slice("m0").transform.posXNorm = c.posX;
        slice("m0").transform.rotationDeg = c.rotation;
        const SliceTransform stored = slice("m0").transform;
        ASSERT_TRUE(fx().toggleSliceScaleMode("m0"));
        EXPECT_EQ(slice("m0").scaleMode, c.atRest ? scale_mode::Fit : scale_mode::Fill);
        EXPECT_DOUBLE_EQ(slice("m0").transform.posXNorm, 0.5);
        EXPECT_DOUBLE_EQ(slice("m0").transform.rotationDeg, c.expectedRotation);
        session->undo();
        EXPECT_EQ(slice("m0").transform, stored);
        EXPECT_EQ(slice("m0").scaleMode, scale_mode::Fill);
    }
}

TEST_F(EffectsFitFillTest, OverlayCases)
{
    // At rest without a shape mask: the plain flag step.
    ASSERT_TRUE(fx().toggleSliceScaleMode("ov"));
    EXPECT_EQ(slice("ov").scaleMode, scale_mode::Fit);
    EXPECT_NE(stack().undoText(), "Fit / Fill");

    // At rest with a shape mask: mode and mask only, the mask written back on undo.
    slice("ov").mask.type = 1;
    ASSERT_TRUE(fx().toggleSliceScaleMode("ov"));
    EXPECT_EQ(stack().undoText(), "Fit / Fill");
    EXPECT_EQ(slice("ov").scaleMode, scale_mode::Fill);
    slice("ov").mask.centerX = 0.9;
    session->undo();
    EXPECT_DOUBLE_EQ(slice("ov").mask.centerX, 0.5);

    // A legacy overlay is always placed at rest on version 2.
    slice("ov").transform.pipBaseRectVersion = 1;
    slice("ov").mask = MaskModel {};
    ASSERT_TRUE(fx().toggleSliceScaleMode("ov"));
    EXPECT_EQ(slice("ov").transform.pipBaseRectVersion, 2);
}

TEST_F(EffectsFitFillTest, KeyframedSliceGetsTheRestingTransformAtThePlayhead)
{
    Keyframe k;
    k.timeOffsetUs = 0;
    k.positionX = 0.2;
    slice("m0").keyframeContext.keyframeArray = { k };
    slice("m0").transform.posXNorm = 0.2;
    session->setPlayheadUs(kSecond);
    ASSERT_TRUE(fx().toggleSliceScaleMode("m0"));
    const auto& keys = slice("m0").keyframeContext.keyframeArray;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].timeOffsetUs, kSecond);
    EXPECT_DOUBLE_EQ(keys[1].positionX, 0.5);
    session->undo();
    EXPECT_EQ(slice("m0").keyframeContext.keyframeArray.size(), 1u);
}

} // namespace
} // namespace kx::test
