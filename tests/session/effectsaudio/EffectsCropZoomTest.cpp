// Crop rectangle, source facts, scale mode and zoom of video slices over a real session.
#include "session/core/SessionFixture.h"

#include "session/EffectsController.h"

#include <limits>

namespace kx::test {
namespace {

class EffectsCropZoomTest : public SessionTest {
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
    }
};

TEST_F(EffectsCropZoomTest, CropIsStoredAsGivenAndUndone)
{
    ASSERT_TRUE(fx().setSliceCropRect("m0", 0.1, 0.2, 0.9, 0.8, 5.0));
    EXPECT_EQ(slice("m0").mCropRectF, (CropRectF { 0.1, 0.2, 0.9, 0.8, 5.0 }));
    // Unordered values are kept; equal values record nothing.
    ASSERT_TRUE(fx().setSliceCropRect("m0", 0.7, 0.2, 0.3, 0.8, 0.0));
    ASSERT_TRUE(fx().setSliceCropRect("m0", 0.7, 0.2, 0.3, 0.8, 0.0));
    EXPECT_EQ(stack().undoCount(), 2u);
    const QVariantMap map = fx().sliceCropRect("m0");
    EXPECT_DOUBLE_EQ(map.value("left").toDouble(), 0.7);
    EXPECT_DOUBLE_EQ(map.value("right").toDouble(), 0.3);

    EXPECT_FALSE(fx().setSliceCropRect("m0", std::numeric_limits<double>::quiet_NaN(), 0, 1, 1, 0));
    EXPECT_FALSE(fx().setSliceCropRect("m0", 0, 0, std::numeric_limits<double>::infinity(), 1, 0));
    EXPECT_FALSE(fx().setSliceCropRect("nope", 0, 0, 1, 1, 0));
    EXPECT_EQ(stack().undoCount(), 2u);

    session->undo();
    session->undo();
    EXPECT_EQ(slice("m0").mCropRectF, CropRectF {});
    EXPECT_DOUBLE_EQ(fx().sliceCropRect("nope").value("right").toDouble(), 1.0);
}

TEST_F(EffectsCropZoomTest, MediaInfoAndScaleMode)
{
    slice("m0").mediaInfo.imageWidth = 1280;
    slice("m0").mediaInfo.imageHeight = 720;
    slice("m0").isMirror = true;
    const QVariantMap info = fx().sliceMediaInfo("m0");
    EXPECT_EQ(info.value("kind").toInt(), 1);
    EXPECT_EQ(info.value("sourceWidth").toInt(), 1280);
    EXPECT_TRUE(info.value("isMirror").toBool());
    EXPECT_EQ(fx().sliceMediaInfo("nope").value("kind").toInt(), 0);

    ASSERT_TRUE(fx().setSliceScaleMode("m0", scale_mode::Fit));
    EXPECT_EQ(slice("m0").scaleMode, scale_mode::Fit);
    session->undo();
    EXPECT_EQ(slice("m0").scaleMode, scale_mode::Fill);
}

TEST_F(EffectsCropZoomTest, ZoomTypesIntensityAndRefusals)
{
    struct Refusal {
        const char* uuid;
        int type;
    };
    for (const Refusal& r :
        { Refusal { "m0", 999 }, Refusal { "m0", 1007 }, Refusal { "ov", 1002 }, Refusal { "nope", 1002 } })
        EXPECT_FALSE(fx().setSliceZoom(r.uuid, r.type)) << r.uuid << " " << r.type;
    slice("m1").lockedInEditor = true;
    EXPECT_FALSE(fx().setSliceZoom("m1", 1002));
    EXPECT_FALSE(stack().canUndo());

    // None: the intensity is meaningless and nothing is recorded.
    EXPECT_TRUE(fx().setSliceZoomIntensity("m0", 2.0));
    EXPECT_FALSE(stack().canUndo());

    ASSERT_TRUE(fx().setSliceZoom("m0", 1002));
    EXPECT_EQ(fx().sliceZoomType("m0"), 1002);
    ASSERT_TRUE(fx().setSliceZoomIntensity("m0", 5.0));
    EXPECT_FLOAT_EQ(slice("m0").zoomIntensity, 3.0f);
    ASSERT_TRUE(fx().setSliceZoomIntensity("m0", 0.0));
    EXPECT_FLOAT_EQ(slice("m0").zoomIntensity, 0.1f);
    EXPECT_EQ(stack().undoCount(), 1u); // type and intensity edits of one type fold together

    // Choosing the current type again resets the intensity.
    ASSERT_TRUE(fx().setSliceZoom("m0", 1002));
    EXPECT_FLOAT_EQ(slice("m0").zoomIntensity, 1.0f);

    // An overlay slice reports no zoom whatever it stores.
    slice("ov").mZoomType = 1003;
    EXPECT_EQ(fx().sliceZoomType("ov"), 1000);
    session->undo();
    EXPECT_EQ(slice("m0").mZoomType, 1000);
}

TEST_F(EffectsCropZoomTest, LiveIntensityThenOneCommittedStep)
{
    ASSERT_TRUE(fx().setSliceZoom("m0", 1001));
    stack().clear();
    // A drag that ends where it started records nothing.
    ASSERT_TRUE(fx().previewZoomIntensity("m0", 2.5));
    EXPECT_FLOAT_EQ(slice("m0").zoomIntensity, 2.5f);
    ASSERT_TRUE(fx().previewZoomIntensity("m0", 1.0));
    ASSERT_TRUE(fx().commitZoomIntensityDrag("m0", 1.0, 1.0));
    EXPECT_FALSE(stack().canUndo());

    ASSERT_TRUE(fx().previewZoomIntensity("m0", 1.7));
    ASSERT_TRUE(fx().previewZoomIntensity("m0", 9.0));
    EXPECT_FLOAT_EQ(slice("m0").zoomIntensity, 3.0f);
    EXPECT_FALSE(stack().canUndo());
    ASSERT_TRUE(fx().commitZoomIntensityDrag("m0", 1.0, 2.5));
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_FLOAT_EQ(slice("m0").zoomIntensity, 2.5f);
    session->undo();
    EXPECT_FLOAT_EQ(slice("m0").zoomIntensity, 1.0f);
    EXPECT_FALSE(fx().previewZoomIntensity("m1", 2.0)); // no zoom type
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

class EffectsCutoutGateTest : public SessionTest {
protected:
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ kSecond, kSecond });
            b.mainSlice(makePhotoSlice("p", 2 * kSecond, kSecond));
        });
    }
};

TEST_F(EffectsCutoutGateTest, OnlyUnlockedVideoSlicesMayStartACutout)
{
    EffectsController& fx = *session->effectsController();
    EXPECT_TRUE(fx.canCutoutVideo("m0"));
    EXPECT_FALSE(fx.canCutoutVideo("p"));
    EXPECT_FALSE(fx.canCutoutVideo("nope"));
    EXPECT_FALSE(fx.canCutoutVideo(""));
    session->findSlice("m1")->manualLocked = true;
    EXPECT_FALSE(fx.canCutoutVideo("m1"));
    // Nothing runs and nothing is set: cancelling changes nothing.
    fx.cancelCutoutJob("m0");
    EXPECT_FALSE(session->findSlice("m0")->hasCutout());
    EXPECT_FALSE(session->commandStack()->canUndo());
}

} // namespace
} // namespace kx::test
