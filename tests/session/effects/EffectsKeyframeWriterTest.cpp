// The keyframe helpers of the effects controller: finding or inserting the keyframe at the
// playhead, list comparisons, the playhead window and the small text and angle rules.
#include "session/EffectsKeyframeWriter.h"
#include "project/composition/CompositionLayer.h"
#include "project/helpers/ColorStrings.h"
#include "project/model/Model.h"
#include "support/ProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx::test {
namespace {

Keyframe keyframeAt(std::int64_t us)
{
    Keyframe k;
    k.timeOffsetUs = us;
    return k;
}

// Two keyframes with different looks: faded and small at 0, opaque, moved and turned at 1 s.
KeyframeContext twoKeyframes()
{
    KeyframeContext c;
    Keyframe a = keyframeAt(0);
    a.alpha = 0.2;
    a.positionX = 0.1;
    a.scale = 0.5;
    a.blur.radius = 10.0;
    a.borderModel.width = 2.0;
    a.borderModel.hexColor = "FF0000FF";
    Keyframe b = keyframeAt(1'000'000);
    b.alpha = 1.0;
    b.positionX = 0.9;
    b.scale = 1.5;
    b.radians = 1.0;
    b.blur.radius = 50.0;
    b.borderModel.width = 12.0;
    b.borderModel.hexColor = "0000FFFF";
    c.keyframeArray = { a, b };
    return c;
}

CompositionLayer evaluate(const KeyframeContext& c, std::int64_t localUs)
{
    CompositionLayer layer;
    c.applyAt(localUs, 2 * kSecond, layer);
    return layer;
}

TEST(EffectsKeyframeWriterTest, FindOrInsertPicksTheNearestKeyframeWithinTheTolerance)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> times;
        std::int64_t localUs;
        std::int64_t toleranceUs;
        std::size_t expectIndex; // index of the returned keyframe in the list afterwards
        std::size_t expectSize;
    };
    const std::vector<Case> cases {
        { "within the tolerance edits the keyframe", { 0, 1'000'000 }, 1'030'000, 40'000, 1, 2 },
        { "beyond it inserts in time order", { 0, 1'000'000 }, 1'050'000, 40'000, 2, 3 },
        { "inserted between keeps the order", { 0, 1'000'000 }, 500'000, 40'000, 1, 3 },
        { "equal distances: the earlier in the list", { 960'000, 1'040'000 }, 1'000'000, 40'000, 0, 2 },
        { "a negative time is never chosen", { -10, 900'000 }, 0, 40'000, 1, 3 },
        { "the tolerance is inclusive", { 0, 1'000'000 }, 960'000, 40'000, 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyframeContext context;
        for (std::int64_t t : c.times)
            context.keyframeArray.push_back(keyframeAt(t));
        KeyframeBase base;
        base.lengthUs = 2 * kSecond;
        Keyframe* k = findOrInsertKeyframeAt(context, c.localUs, c.toleranceUs, base);
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(context.keyframeArray.size(), c.expectSize);
        EXPECT_EQ(k, &context.keyframeArray[c.expectIndex]);
        for (std::size_t i = 1; i < context.keyframeArray.size(); ++i)
            EXPECT_LE(context.keyframeArray[i - 1].timeOffsetUs, context.keyframeArray[i].timeOffsetUs);
        EXPECT_EQ(nearestKeyframeIndex(context.keyframeArray, c.localUs, c.toleranceUs), c.expectIndex);
    }
}

TEST(EffectsKeyframeWriterTest, AnInsertedKeyframeKeepsThePicture)
{
    const KeyframeContext before = twoKeyframes();
    KeyframeContext after = before;
    KeyframeBase base;
    base.lengthUs = 2 * kSecond;
    Keyframe* k = findOrInsertKeyframeAt(after, 300'000, 40'000, base);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(after.keyframeArray.size(), 3u);
    EXPECT_EQ(k->timeOffsetUs, 300'000);
    EXPECT_DOUBLE_EQ(k->centerX, k->positionX);
    // The look at the new keyframe and around it is what the two old keyframes gave there.
    for (std::int64_t t : { 0LL, 150'000LL, 300'000LL, 650'000LL, 1'000'000LL }) {
        SCOPED_TRACE(t);
        const CompositionLayer a = evaluate(before, t);
        const CompositionLayer b = evaluate(after, t);
        EXPECT_NEAR(a.opacity, b.opacity, 1e-6);
        EXPECT_NEAR(a.transform.posXNorm, b.transform.posXNorm, 1e-9);
        EXPECT_NEAR(a.transform.scale, b.transform.scale, 1e-9);
        EXPECT_NEAR(a.transform.rotationDeg, b.transform.rotationDeg, 1e-9);
        EXPECT_NEAR(a.blurModel.radius, b.blurModel.radius, 1e-9);
        EXPECT_NEAR(a.borderWidth, b.borderWidth, 1.0);
    }
}

TEST(EffectsKeyframeWriterTest, BorderColoursAreWrittenRedGreenBlueAlpha)
{
    EXPECT_EQ(argbToRgbaHex(0xFFFF0000u), "FF0000FF");
    EXPECT_EQ(argbToRgbaHex(0xFF123456u), "123456FF");
    EXPECT_EQ(argbToRgbaHex(0x80000000u), "00000080");
}

TEST(EffectsKeyframeWriterTest, ListsDifferOnlyWhenKeyframesMoveOrChangeEasing)
{
    const KeyframeContext base = twoKeyframes();
    struct Case {
        const char* name;
        std::function<void(KeyframeContext&)> change;
        bool differs;
    };
    const std::vector<Case> cases {
        { "a value", [](KeyframeContext& c) { c.keyframeArray[1].alpha = 0.3; }, false },
        { "a keyframe added", [](KeyframeContext& c) { c.keyframeArray.push_back(keyframeAt(1'500'000)); }, true },
        { "a keyframe moved", [](KeyframeContext& c) { c.keyframeArray[1].timeOffsetUs = 900'000; }, true },
        { "an easing", [](KeyframeContext& c) { c.keyframeArray[1].interpolateType = 2; }, true },
        { "a curve", [](KeyframeContext& c) { c.keyframeArray[0].curvePoints = "[]"; }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyframeContext changed = base;
        c.change(changed);
        EXPECT_EQ(keyframeListDiffers(base, changed), c.differs);
    }
    KeyframeContext eased = base;
    eased.keyframeArray[0].interpolateType = easing_code::Custom;
    eased.keyframeArray[0].curvePoints = "[[0,0],[1,1]]";
    resetFirstKeyframeEasing(eased.keyframeArray);
    EXPECT_EQ(eased.keyframeArray[0].interpolateType, 0);
    EXPECT_TRUE(eased.keyframeArray[0].curvePoints.empty());
    std::vector<Keyframe> none;
    resetFirstKeyframeEasing(none); // nothing to reset
}

TEST(EffectsKeyframeWriterTest, ToleranceFollowsTheZoomBetweenItsBounds)
{
    struct Case {
        double zoom;
        std::int64_t expect;
    };
    for (const Case& c : std::vector<Case> { { 0.1, 80'000 }, { 2.0, 40'000 }, { 0.01, 500'000 }, { 0.0, 40'000 },
             { -1.0, 40'000 }, { std::nan(""), 40'000 } }) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(keyframeToleranceUs(c.zoom), c.expect);
    }
}

TEST(EffectsKeyframeWriterTest, AnglesSnapToQuarterTurns)
{
    struct Case {
        double in;
        double out;
    };
    for (const Case& c : std::vector<Case> { { 44.9, 0 }, { 45, 90 }, { 359, 0 }, { -100, 270 }, { 180, 180 } }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(snapRotationTo90(c.in), c.out);
    }
}

TEST(EffectsKeyframeWriterTest, PlayheadWindowIncludesTheEnd)
{
    Project project;
    ProjectBuilder b(project);
    b.main({ 2 * kSecond, kSecond }).music("a", 500'000, kSecond).text("t", kSecond, 3 * kSecond).apply();
    const PageState& page = project.currentState();
    EXPECT_EQ(itemStartUsByUuid(page, "m1"), 2 * kSecond);
    EXPECT_EQ(itemEndUsByUuid(page, "m1"), 3 * kSecond);
    EXPECT_EQ(itemEndUsByUuid(page, "a"), 1'500'000);
    EXPECT_EQ(itemStartUsByUuid(page, "t"), kSecond);
    EXPECT_EQ(itemStartUsByUuid(page, "nope"), 0);
    EXPECT_TRUE(isLocalTimeInsideItem(page, "m1", kSecond));
    EXPECT_FALSE(isLocalTimeInsideItem(page, "m1", kSecond + 1));
    EXPECT_FALSE(isLocalTimeInsideItem(page, "m1", -1));
    EXPECT_TRUE(isLocalTimeInsideItem(page, "t", 0));
    EXPECT_FALSE(isLocalTimeInsideItem(page, "nope", 0));
    EXPECT_EQ(sliceIndexInTrack(page, "main", "m1"), 1);
    EXPECT_EQ(sliceIndexInTrack(page, "ov1", "m1"), -1);
    EXPECT_EQ(sliceIndexInTrack(page, "nope", "m1"), -1);
}

TEST(EffectsKeyframeWriterTest, FitFillTransformWriteEditsTheFirstKeyframeInReachOrInsertsOne)
{
    Project project;
    ProjectBuilder b(project);
    b.main({ 2 * kSecond, 2 * kSecond }).apply();
    VideoSlice& slice = project.currentState().videoTracks[0].items[1];
    slice.opacity = 0.7;
    slice.keyframeContext.keyframeArray = { keyframeAt(0), keyframeAt(kSecond) };
    slice.keyframeContext.keyframeArray[0].interpolateType = 2;
    SliceTransform target;
    target.posXNorm = 0.25;
    target.scale = 2.0;
    target.rotationDeg = 90.0;
    const PageState& page = project.currentState();

    KeyframeContext context = slice.keyframeContext;
    ASSERT_TRUE(writeTransformKeyframeAt(page, slice, 3 * kSecond + 20'000, target, 40'000, context));
    ASSERT_EQ(context.keyframeArray.size(), 2u);
    EXPECT_EQ(context.keyframeArray[1].positionX, 0.25);
    EXPECT_EQ(context.keyframeArray[1].centerX, 0.25);
    EXPECT_DOUBLE_EQ(context.keyframeArray[1].radians, 3.141592653589793 / 2);
    EXPECT_EQ(context.keyframeArray[0].interpolateType, 0);
    // Holding the target already: nothing to write.
    EXPECT_FALSE(writeTransformKeyframeAt(page, slice, 3 * kSecond, target, 40'000, context));

    context = slice.keyframeContext;
    ASSERT_TRUE(writeTransformKeyframeAt(page, slice, 2 * kSecond + 500'000, target, 40'000, context));
    ASSERT_EQ(context.keyframeArray.size(), 3u);
    EXPECT_EQ(context.keyframeArray[1].timeOffsetUs, 500'000);
    EXPECT_EQ(context.keyframeArray[1].alpha, 0.7);
    EXPECT_EQ(context.keyframeArray[1].scale, 2.0);

    // Outside the slice, or without keyframes: nothing.
    context = slice.keyframeContext;
    EXPECT_FALSE(writeTransformKeyframeAt(page, slice, kSecond, target, 40'000, context));
    KeyframeContext empty;
    EXPECT_FALSE(writeTransformKeyframeAt(page, slice, 3 * kSecond, target, 40'000, empty));
}

TEST(EffectsKeyframeWriterTest, SubtitleTextIsCutWithoutSplittingASurrogatePair)
{
    const QString plain(2001, QChar('a'));
    EXPECT_EQ(clampSubtitleText(plain).size(), 2000);
    QString pair = QString(1999, QChar('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"); // 2001 units
    ASSERT_EQ(pair.size(), 2001);
    EXPECT_EQ(clampSubtitleText(pair).size(), 1999);
    const QString shortText(1999, QChar('b'));
    EXPECT_EQ(clampSubtitleText(shortText), shortText);
}

TEST(EffectsKeyframeWriterTest, TextStyleGoesIntoTheKeyframeByItsSwitches)
{
    SubtitleStyleData style;
    style.fillColor = 0xFF102030u;
    style.strokeColor = 0xFF00FF00u;
    style.strokeWidth = 3.0;
    style.letterSpacing = 4;
    style.lineHeight = 150;
    style.fontPointSize = 48.0;
    Keyframe k;
    k.strokeWidth = 1.0;
    applyTextStyleToKeyframe(k, style);
    EXPECT_EQ(static_cast<std::uint32_t>(k.color), 0xFF102030u);
    EXPECT_EQ(k.strokeWidth, 1.0); // no border: the stroke stays as it was
    EXPECT_EQ(k.kern, 4.0);
    EXPECT_DOUBLE_EQ(k.lineSpacingScale, 1.5);
    EXPECT_EQ(k.fontPointSize, 48.0);
    style.borderEnabled = true;
    applyTextStyleToKeyframe(k, style);
    EXPECT_EQ(static_cast<std::uint32_t>(k.strokeColor), 0xFF00FF00u);
    EXPECT_EQ(k.strokeWidth, 3.0);
}

} // namespace
} // namespace kx::test
