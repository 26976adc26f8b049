// The state a cut writes into the boundary keyframes, and the two pieces of a keyframed slice
// played back through the layer evaluation that preview and export use.
#include "support/ProjectBuilder.h"

#include "project/composition/CompositionLayer.h"
#include "project/keyframes/KeyframeEvaluation.h"
#include "project/keyframes/SliceKeyframeState.h"
#include "session/ClipSplitPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kx::test {
namespace {

// A 4 s photo slice whose blur, border, mask, filter, opacity and position all move from 0 to 4 s
// along the given easing.
VideoSlice animatedSlice(std::int32_t interpolateType)
{
    VideoSlice s = makePhotoSlice("s", 0, 4 * kSecond);
    Keyframe a;
    a.timeOffsetUs = 0;
    a.alpha = 1.0;
    a.positionX = 0.2;
    a.blur = BlurState { 1, 10.0, 0.5, 0.5 };
    a.borderModel.width = 0;
    a.borderModel.hexColor = "FF0000FF";
    a.mask.type = 1;
    a.mask.centerX = 0.2;
    a.filterAdjust = FilterAdjustments {};
    a.filterAdjust->values[FilterAdjustments::Contrast] = -0.5;
    Keyframe b = a;
    b.timeOffsetUs = 4 * kSecond;
    b.alpha = 0.2;
    b.positionX = 0.8;
    b.blur.radius = 50.0;
    b.borderModel.width = 20;
    b.borderModel.hexColor = "0000FFFF";
    b.mask.centerX = 0.8;
    b.filterAdjust->values[FilterAdjustments::Contrast] = 0.5;
    b.interpolateType = interpolateType;
    b.normalizeInterpolation();
    s.keyframeContext.keyframeArray = { a, b };
    return s;
}

CompositionLayer evaluate(const VideoSlice& s, std::int64_t localUs)
{
    CompositionLayer layer;
    layer.kind = layer_kind::Photo;
    KeyframeList::applyInterpolatedAt(s.keyframeContext.keyframeArray, localUs, layer);
    return layer;
}

TEST(SliceKeyframeState, BoundaryHoldsTheEvaluatedStateOfEveryAnimatedValue)
{
    const VideoSlice s = animatedSlice(easing_code::None);
    const Keyframe k = sliceKeyframeStateAt(s.keyframeContext.keyframeArray, kSecond, s);
    EXPECT_EQ(k.timeOffsetUs, kSecond);
    EXPECT_EQ(k.type, keyframe_kind::Visual);
    EXPECT_NEAR(k.alpha, 0.8, 1e-6);
    EXPECT_NEAR(k.positionX, 0.35, 1e-9);
    EXPECT_NEAR(k.centerX, 0.35, 1e-9) << "the centre follows the position";
    EXPECT_NEAR(k.blur.radius, 20.0, 1e-9);
    EXPECT_NEAR(k.borderModel.width, 5.0, 1e-9);
    EXPECT_EQ(k.borderModel.hexColor, "BF0040FF") << "red to blue, a quarter of the way";
    EXPECT_NEAR(k.mask.centerX, 0.35, 1e-9);
    ASSERT_TRUE(k.filterAdjust.has_value());
    EXPECT_NEAR(k.filterAdjust->values[FilterAdjustments::Contrast], -0.25, 1e-6);

    // Without keyframes the slice's own values are the state.
    VideoSlice still = makePhotoSlice("still", 0, kSecond);
    still.opacity = 0.4;
    still.transform.rotationDeg = 90.0;
    still.borderWidth = 3;
    const Keyframe base = sliceKeyframeStateAt({}, 500000, still);
    EXPECT_NEAR(base.alpha, 0.4, 1e-6);
    EXPECT_NEAR(base.radians, std::numbers::pi / 2, 1e-9);
    EXPECT_EQ(base.borderModel.width, 3.0);
    EXPECT_FALSE(base.filterAdjust.has_value()) << "no filter values appear from nowhere";
}

TEST(SliceKeyframeState, PiecesPlayAsTheWholeSliceDid)
{
    for (const std::int32_t easing : { easing_code::None, easing_code::EaseIn, easing_code::EaseInOut }) {
        SCOPED_TRACE(easing);
        const VideoSlice whole = animatedSlice(easing);
        const std::int64_t cut = 1500000;
        const auto pieces = splitSlicePieces(whole, cut, "l", "r");
        for (std::int64_t t = 0; t < 4 * kSecond; t += 100000) {
            const CompositionLayer expected = evaluate(whole, t);
            const CompositionLayer got = t < cut ? evaluate(pieces.left, t) : evaluate(pieces.right, t - cut);
            SCOPED_TRACE(t);
            EXPECT_NEAR(got.opacity, expected.opacity, 1e-3 * 0.8);
            EXPECT_NEAR(got.transform.posXNorm, expected.transform.posXNorm, 1e-3 * 0.6);
            EXPECT_NEAR(got.blurModel.radius, expected.blurModel.radius, 1e-3 * 40.0);
            EXPECT_NEAR(got.mask.centerX, expected.mask.centerX, 1e-3 * 0.6);
            EXPECT_NEAR(got.filterAdjust[FilterAdjustments::Contrast],
                expected.filterAdjust[FilterAdjustments::Contrast], 1e-3);
            EXPECT_LE(std::abs(got.borderWidth - expected.borderWidth), 1) << "whole pixels";
        }
    }
}

} // namespace
} // namespace kx::test
