// A plain transform edit of a slice with a shape mask keeps the mask on the same spot of the
// canvas; undo puts transform and mask back together.
#include "session/core/SessionFixture.h"

#include "render/geometry/LayerGeometry.h"
#include "session/EffectsController.h"

namespace kx::test {
namespace {

class EffectsMaskFollowTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    VideoSlice& ov() { return *session->findSlice("ov"); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 3 * kSecond });
            b.overlay("ov", 0, 2 * kSecond);
        });
        ov().mediaInfo.imageWidth = 1280;
        ov().mediaInfo.imageHeight = 720;
        ov().scaleMode = 1000;
        ov().transform.scale = 0.5;
    }

    // The mask centre in canvas pixels, as the slice is drawn now.
    std::pair<double, double> maskCentreOnCanvas()
    {
        const QSize canvas = session->projectCanvasSize();
        LayerTransform t;
        t.posXNorm = ov().transform.posXNorm;
        t.posYNorm = ov().transform.posYNorm;
        t.scale = ov().transform.scale;
        const LayerRect base = computeSliceCanvasRect(canvas.width(), canvas.height(), ov().mediaInfo.imageWidth,
            ov().mediaInfo.imageHeight, ov().scaleMode, ov().mCropRectF, t);
        const LayerRect r = layerTransformToCanvasQuad(LayerRect { 0, 0, canvas.width(), canvas.height() }, base, t);
        return { r.x + ov().mask.centerX * r.w, r.y + ov().mask.centerY * r.h };
    }
};

TEST_F(EffectsMaskFollowTest, AShapeMaskStaysWhereItWasOnTheCanvas)
{
    ov().mask.type = 1;
    ov().mask.centerX = 0.3;
    ov().mask.centerY = 0.6;
    const auto before = maskCentreOnCanvas();
    ASSERT_TRUE(fx().setSliceTransform("ov", 0.7, 0.4, 0.8, 0, 1, 1));
    EXPECT_NE(ov().mask.centerX, 0.3);
    const auto after = maskCentreOnCanvas();
    EXPECT_NEAR(after.first, before.first, 1.0);
    EXPECT_NEAR(after.second, before.second, 1.0);
    session->undo();
    EXPECT_EQ(ov().transform.posXNorm, 0.5);
    EXPECT_EQ(ov().mask.centerX, 0.3);
    EXPECT_EQ(ov().mask.centerY, 0.6);
}

TEST_F(EffectsMaskFollowTest, WithoutAShapeMaskOnlyTheTransformChanges)
{
    ov().mask.centerX = 0.3; // type 0: no mask
    ASSERT_TRUE(fx().setSliceTransform("ov", 0.7, 0.4, 0.8, 0, 1, 1));
    EXPECT_EQ(ov().mask.centerX, 0.3);
    // The preview's position commit never moves the mask.
    ov().mask.type = 1;
    ASSERT_TRUE(fx().setSlicePositionOnly("ov", 0.2, 0.2));
    EXPECT_EQ(ov().mask.centerX, 0.3);
}

} // namespace
} // namespace kx::test
