// The keyframed writers of the effects controller: on an item with keyframes each look edit lands
// in the keyframe at the playhead (edited or inserted), checked against the keyframe evaluation.
#include "session/core/SessionFixture.h"

#include "editor/UndoCommand.h"
#include "project/composition/CompositionLayer.h"
#include "project/model/Keyframe.h"
#include "session/EffectsController.h"

#include <cmath>

namespace kx::test {
namespace {

constexpr double kPi = 3.141592653589793;

class EffectsKeyframedWriteTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }
    std::vector<Keyframe>& keyframes() { return slice("m1").keyframeContext.keyframeArray; }

    // m1 spans [2 s, 4 s) with keyframes at 0 and 1 s of its own time.
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 2 * kSecond, 2 * kSecond });
            b.text("t", 0, 2 * kSecond);
        });
        KeyframeContext& kc = slice("m1").keyframeContext;
        kc.keyframeArray.resize(2);
        kc.keyframeArray[0].timeOffsetUs = 0;
        kc.keyframeArray[0].alpha = 0.2;
        kc.keyframeArray[1].timeOffsetUs = kSecond;
        kc.keyframeArray[1].positionX = 0.8;
        page().timelineZoomPxPerMs = 2.0; // tolerance 40 ms
    }

    void playheadAtLocal(std::int64_t localUs) { session->setPlayheadUs(2 * kSecond + localUs); }

    // The slice as the keyframes show it at the playhead.
    CompositionLayer shown()
    {
        CompositionLayer layer;
        const VideoSlice& s = slice("m1");
        s.keyframeContext.applyAt(session->playheadUs() - s.startTimeUs, s.displayDurationUs, layer);
        return layer;
    }
};

TEST_F(EffectsKeyframedWriteTest, EachWriterLandsInTheKeyframeAtThePlayhead)
{
    struct Case {
        const char* name;
        std::int64_t localUs;
        std::size_t keyframesAfter; // 2: the keyframe at 1 s was edited; 3: one was inserted
        std::function<bool(EffectsController&)> call;
        std::function<void(const Keyframe&, const CompositionLayer&)> check;
        const char* undoText;
    };
    const std::vector<Case> cases {
        { "opacity edits the keyframe 30 ms away", 1'030'000, 2,
            [](EffectsController& c) { return c.setSliceOpacity("m1", 0.3); },
            [](const Keyframe& k, const CompositionLayer& l) {
                EXPECT_EQ(k.alpha, 0.3);
                EXPECT_FLOAT_EQ(l.opacity, 0.3f);
            },
            "Set Keyframe Opacity" },
        { "opacity inserts 50 ms away", 1'050'000, 3, [](EffectsController& c) { return c.setSliceOpacity("m1", 0.4); },
            [](const Keyframe& k, const CompositionLayer& l) {
                EXPECT_EQ(k.timeOffsetUs, 1'050'000);
                EXPECT_FLOAT_EQ(l.opacity, 0.4f);
            },
            "Set Keyframe Opacity" },
        { "transform between the keyframes", 500'000, 3,
            [](EffectsController& c) { return c.setSliceTransform("m1", 0.25, 0.75, 1.5, 30.0, 2.0, 0.5); },
            [](const Keyframe& k, const CompositionLayer& l) {
                EXPECT_EQ(k.positionX, 0.25);
                EXPECT_EQ(k.centerY, 0.75);
                EXPECT_DOUBLE_EQ(k.radians, 30.0 * kPi / 180.0);
                EXPECT_EQ(k.scaleX, 2.0f);
                EXPECT_NEAR(l.transform.posXNorm, 0.25, 1e-12);
                EXPECT_NEAR(l.transform.scale, 1.5, 1e-12);
                EXPECT_NEAR(l.transform.rotationDeg, 30.0, 1e-9);
            },
            "Set Keyframe Transform" },
        { "position only", 0, 2, [](EffectsController& c) { return c.setSlicePositionOnly("m1", 0.1, 0.2); },
            [](const Keyframe& k, const CompositionLayer& l) {
                EXPECT_EQ(k.positionY, 0.2);
                EXPECT_EQ(k.scale, 1.0);
                EXPECT_NEAR(l.transform.posXNorm, 0.1, 1e-12);
            },
            "Set Keyframe Transform" },
        { "rotation only", kSecond, 2, [](EffectsController& c) { return c.setSliceRotation("m1", 90.0); },
            [](const Keyframe& k, const CompositionLayer&) {
                EXPECT_DOUBLE_EQ(k.radians, kPi / 2);
                EXPECT_EQ(k.positionX, 0.8); // untouched
            },
            "Set Keyframe Transform" },
        { "blur keeps the keyframe's centre", kSecond, 2,
            [](EffectsController& c) { return c.setSliceBlur("m1", 4, 60); },
            [](const Keyframe& k, const CompositionLayer& l) {
                EXPECT_EQ(k.blur.type, 4);
                EXPECT_EQ(k.blur.radius, 60.0);
                EXPECT_EQ(k.blur.centerX, 0.5);
                EXPECT_EQ(l.blurModel.radius, 60.0);
            },
            "Set Keyframe Blur" },
        { "blur with centre", kSecond, 2, [](EffectsController& c) { return c.setSliceBlur("m1", 4, 60, 1.3, 0.2); },
            [](const Keyframe& k, const CompositionLayer&) {
                EXPECT_EQ(k.blur.centerX, 1.0);
                EXPECT_EQ(k.blur.centerY, 0.2);
            },
            "Set Keyframe Blur" },
        { "border", kSecond, 2,
            [](EffectsController& c) { return c.setSliceBorder("m1", 80, QColor(0x12, 0x34, 0x56)); },
            [](const Keyframe& k, const CompositionLayer& l) {
                EXPECT_EQ(k.borderModel.width, 50.0);
                EXPECT_EQ(k.borderModel.hexColor, "123456FF");
                EXPECT_EQ(l.borderColor, 0xFF123456u);
            },
            "Set Keyframe Border" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyframeContext before = slice("m1").keyframeContext;
        const SliceTransform baseTransform = slice("m1").transform;
        const double baseOpacity = slice("m1").opacity;
        playheadAtLocal(c.localUs);
        QSignalSpy rows(session.get(), &EditorSession::clipChanged);
        ASSERT_TRUE(c.call(fx()));
        ASSERT_EQ(keyframes().size(), c.keyframesAfter);
        const std::size_t at = c.keyframesAfter == 3 ? (c.localUs < kSecond ? 1 : 2) : (c.localUs < 500'000 ? 0 : 1);
        c.check(keyframes()[at], shown());
        EXPECT_EQ(stack().undoText(), c.undoText);
        EXPECT_EQ(stack().topCommand()->typeId(), 1034);
        ASSERT_GE(rows.count(), 1);
        EXPECT_EQ(rows.last().at(1).toInt(), 1);
        EXPECT_EQ(rows.last().at(2).toInt(), 0);
        // The base values stay: keyframes hide them.
        EXPECT_EQ(slice("m1").transform, baseTransform);
        EXPECT_EQ(slice("m1").opacity, baseOpacity);

        // The keyframe now holds the values: the same call records nothing.
        const std::size_t steps = stack().undoCount();
        ASSERT_TRUE(c.call(fx()));
        EXPECT_EQ(stack().undoCount(), steps);

        // Undo gives the whole context back.
        session->undo();
        EXPECT_EQ(slice("m1").keyframeContext, before);
        stack().clear();
    }
}

TEST_F(EffectsKeyframedWriteTest, PlayheadOutsideTheSliceIsRefusedAndTheEndIsInside)
{
    playheadAtLocal(2 * kSecond + 1);
    EXPECT_FALSE(fx().setSliceOpacity("m1", 0.5));
    EXPECT_FALSE(fx().setSliceTransform("m1", 0.1, 0.1, 1, 0, 1, 1));
    EXPECT_FALSE(fx().setSliceBorder("m1", 5, QColor(Qt::red)));
    EXPECT_FALSE(fx().setSlicePositionOnly("m1", 0.3, 0.3));
    session->setPlayheadUs(0); // on m0, before m1
    EXPECT_FALSE(fx().setSliceBlur("m1", 1, 20));
    EXPECT_EQ(stack().undoCount(), 0u);

    playheadAtLocal(2 * kSecond);
    ASSERT_TRUE(fx().setSliceOpacity("m1", 0.5));
    EXPECT_EQ(keyframes().back().timeOffsetUs, 2 * kSecond);
}

TEST_F(EffectsKeyframedWriteTest, ToleranceFollowsTheTimelineZoom)
{
    page().timelineZoomPxPerMs = 0.1; // 80 ms
    playheadAtLocal(kSecond + 70'000);
    ASSERT_TRUE(fx().setSliceOpacity("m1", 0.5));
    EXPECT_EQ(keyframes().size(), 2u);
    page().timelineZoomPxPerMs = 0.01; // capped at 500 ms
    playheadAtLocal(kSecond + 450'000);
    ASSERT_TRUE(fx().setSliceOpacity("m1", 0.6));
    EXPECT_EQ(keyframes().size(), 2u);
    EXPECT_EQ(keyframes()[1].alpha, 0.6);
}

TEST_F(EffectsKeyframedWriteTest, EditsResetTheFirstEasingAndMergePerDescription)
{
    keyframes()[0].interpolateType = easing_code::Custom;
    keyframes()[0].curvePoints = "[[0,0],[1,1]]";
    playheadAtLocal(kSecond);
    ASSERT_TRUE(fx().setSliceTransform("m1", 0.3, 0.5, 1, 0, 1, 1));
    ASSERT_TRUE(fx().setSliceTransform("m1", 0.35, 0.5, 1, 0, 1, 1));
    EXPECT_EQ(keyframes()[0].interpolateType, 0);
    EXPECT_TRUE(keyframes()[0].curvePoints.empty());
    EXPECT_EQ(stack().undoCount(), 1u); // one drag, one step
    ASSERT_TRUE(fx().setSliceOpacity("m1", 0.5));
    EXPECT_EQ(stack().undoCount(), 2u); // another description
    session->undo();
    session->undo();
    EXPECT_EQ(keyframes()[0].interpolateType, easing_code::Custom);
    EXPECT_EQ(keyframes()[1].positionX, 0.8);
}

TEST_F(EffectsKeyframedWriteTest, QuarterTurnOfAKeyframedSliceKeepsTheRawAngle)
{
    playheadAtLocal(kSecond);
    ASSERT_TRUE(fx().rotateSliceCcw90("m1"));
    EXPECT_DOUBLE_EQ(keyframes()[1].radians, -90.0 * kPi / 180.0);
    EXPECT_EQ(fx().sliceTransform("m1").value("rotationDeg").toDouble(), -90.0);

    // Without keyframes the angle is brought into [0, 360) and the axis scales reset.
    slice("m0").transform.scaleX = 2.0;
    ASSERT_TRUE(fx().rotateSliceCcw90("m0"));
    EXPECT_EQ(slice("m0").transform.rotationDeg, 270.0);
    EXPECT_EQ(slice("m0").transform.scaleX, 1.0);
}

TEST_F(EffectsKeyframedWriteTest, ReadoutsShowTheValuesAtThePlayhead)
{
    keyframes()[1].alpha = 0.6;
    keyframes()[1].blur.radius = 70.0;
    keyframes()[1].borderModel.width = 9.0;
    playheadAtLocal(kSecond);
    EXPECT_NEAR(fx().sliceOpacity("m1"), 0.6, 1e-6);
    EXPECT_EQ(fx().sliceBlur("m1").value("radius").toDouble(), 70.0);
    EXPECT_EQ(fx().sliceBorder("m1").value("width").toInt(), 9);
    EXPECT_EQ(fx().sliceTransform("m1").value("posXNorm").toDouble(), 0.8);
    EXPECT_TRUE(fx().sliceHasKeyframes("m1"));
    EXPECT_FALSE(fx().sliceHasKeyframes("m0"));
}

TEST_F(EffectsKeyframedWriteTest, TextItemsTakeTextKeyframes)
{
    SubtitleItem& text = *session->findSubtitleItem("t");
    text.posXNorm = 0.3;
    text.fillColor = 0xFF336699u;
    text.bold = true;
    text.keyframeContext.keyframeArray.resize(1);
    text.keyframeContext.keyframeArray[0].type = keyframe_kind::Text;
    session->setPlayheadUs(kSecond);
    ASSERT_TRUE(fx().setSliceTransform("t", 0.6, 0.4, 2.0, 0, 1, 1));
    ASSERT_EQ(text.keyframeContext.keyframeArray.size(), 2u);
    EXPECT_EQ(text.keyframeContext.keyframeArray[1].type, keyframe_kind::Text);
    EXPECT_EQ(text.keyframeContext.keyframeArray[1].positionX, 0.6);
    // The new keyframe also records the text look it was inserted on.
    EXPECT_EQ(static_cast<std::uint32_t>(text.keyframeContext.keyframeArray[1].color), 0xFF336699u);
    EXPECT_EQ(text.keyframeContext.keyframeArray[1].textBold, 1);
    EXPECT_EQ(text.keyframeContext.keyframeArray[1].strokeColor, 0); // no border: not keyed
    EXPECT_TRUE(fx().sliceHasKeyframes("t"));
}

} // namespace
} // namespace kx::test
