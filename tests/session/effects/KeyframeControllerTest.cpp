// The keyframe controller over a real session: insert, delete, drag and the curve preview at the
// playhead, each checked against the keyframe evaluation of the item at probe times.
#include "session/core/SessionFixture.h"

#include "project/composition/CompositionLayer.h"
#include "project/model/Keyframe.h"
#include "session/KeyframeController.h"

namespace kx::test {
namespace {

// Eases twice as fast as linear over the first half of the segment, then holds.
const char* kFastCurve = R"([{"start":0,"length":0.5,"fromPoint":{"x":0,"y":0},"toPoint":{"x":0.5,"y":1},)"
                         R"("controlPoint1":{"x":0.1667,"y":0.3333},"controlPoint2":{"x":0.3333,"y":0.6667}},)"
                         R"({"start":0.5,"length":0.5,"fromPoint":{"x":0.5,"y":1},"toPoint":{"x":1,"y":1},)"
                         R"("controlPoint1":{"x":0.6667,"y":1},"controlPoint2":{"x":0.8333,"y":1}}])";

class KeyframeControllerTest : public SessionTest {
protected:
    KeyframeController& kc() { return *session->keyframeController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& m1() { return *session->findSlice("m1"); }
    std::vector<Keyframe>& keys() { return m1().keyframeContext.keyframeArray; }

    // m1 spans [2 s, 4 s); keyframes at 0 (opacity 0), 1 s (opacity 1) and 2 s (opacity 0.5).
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 2 * kSecond, 2 * kSecond });
            b.text("t", 0, 2 * kSecond);
        });
        auto& list = keys();
        list.resize(3);
        list[0].timeOffsetUs = 0;
        list[0].alpha = 0.0;
        list[1].timeOffsetUs = kSecond;
        list[1].alpha = 1.0;
        list[2].timeOffsetUs = 2 * kSecond;
        list[2].alpha = 0.5;
        page().timelineZoomPxPerMs = 1.0; // tolerance 40 ms
    }

public:
    void playheadAtLocal(std::int64_t localUs) { session->setPlayheadUs(2 * kSecond + localUs); }

protected:
    double opacityAt(std::int64_t localUs)
    {
        CompositionLayer layer;
        m1().keyframeContext.applyAt(localUs, m1().displayDurationUs, layer);
        return layer.opacity;
    }
    std::vector<std::int64_t> times()
    {
        std::vector<std::int64_t> out;
        for (const Keyframe& k : keys())
            out.push_back(k.timeOffsetUs);
        return out;
    }
};

TEST_F(KeyframeControllerTest, InsertDeleteAndDragAsOneStepEach)
{
    struct Case {
        const char* name;
        std::function<bool(KeyframeController&, KeyframeControllerTest&)> action;
        bool ok;
        std::vector<std::int64_t> timesAfter;
        const char* undoText; // null: no step
        // Probe (local time) and the opacity the item shows there afterwards.
        std::int64_t probeUs;
        double opacity;
    };
    const std::vector<Case> cases {
        { "insert between keeps the picture",
            [](KeyframeController& c, KeyframeControllerTest& t) {
                t.playheadAtLocal(500'000);
                return c.insertKeyframeAtPlayhead("m1");
            },
            true, { 0, 500'000, kSecond, 2 * kSecond }, "Insert Keyframe", 250'000, 0.25 },
        { "insert within the tolerance replaces",
            [](KeyframeController& c, KeyframeControllerTest& t) {
                t.playheadAtLocal(kSecond + 30'000);
                return c.insertKeyframeAtPlayhead("m1");
            },
            true, { 0, kSecond + 30'000, 2 * kSecond }, "Insert Keyframe", 0, 0.0 },
        { "insert exactly at the end",
            [](KeyframeController& c, KeyframeControllerTest& t) {
                t.playheadAtLocal(2 * kSecond);
                return c.insertKeyframeAtPlayhead("m1");
            },
            true, { 0, kSecond, 2 * kSecond }, "Insert Keyframe", 1'500'000, 0.75 },
        { "insert 1 us past the end fails",
            [](KeyframeController& c, KeyframeControllerTest& t) {
                t.playheadAtLocal(2 * kSecond + 1);
                return c.insertKeyframeAtPlayhead("m1");
            },
            false, { 0, kSecond, 2 * kSecond }, nullptr, 1'500'000, 0.75 },
        { "delete at the playhead",
            [](KeyframeController& c, KeyframeControllerTest& t) {
                t.playheadAtLocal(kSecond - 20'000);
                return c.deleteKeyframeAtPlayhead("m1");
            },
            true, { 0, 2 * kSecond }, "Delete Keyframe", kSecond, 0.25 },
        { "delete where none lies",
            [](KeyframeController& c, KeyframeControllerTest& t) {
                t.playheadAtLocal(500'000);
                return c.deleteKeyframeAtPlayhead("m1");
            },
            false, { 0, kSecond, 2 * kSecond }, nullptr, 500'000, 0.5 },
        { "drag past the right neighbour stops a tolerance before it",
            [](KeyframeController& c, KeyframeControllerTest&) {
                return c.beginKeyframeDrag("m1", 1000.0) && c.previewKeyframeDragTimeMs("m1", 5000.0) == 1960.0
                    && c.endKeyframeDrag("m1", 5000.0);
            },
            true, { 0, 1'960'000, 2 * kSecond }, "Move Keyframe", 980'000, 0.5 },
        { "drag the last past the end stops at the duration",
            [](KeyframeController& c, KeyframeControllerTest&) {
                return c.beginKeyframeDrag("m1", 1990.0) && c.endKeyframeDrag("m1", 9000.0);
            },
            true, { 0, kSecond, 2 * kSecond }, nullptr, 1'500'000, 0.75 },
        { "release where it started",
            [](KeyframeController& c, KeyframeControllerTest&) {
                return c.beginKeyframeDrag("m1", 1000.0) && c.endKeyframeDrag("m1", 1000.0);
            },
            true, { 0, kSecond, 2 * kSecond }, nullptr, 500'000, 0.5 },
        { "press away from every keyframe",
            [](KeyframeController& c, KeyframeControllerTest&) { return c.beginKeyframeDrag("m1", 500.0); }, false,
            { 0, kSecond, 2 * kSecond }, nullptr, 500'000, 0.5 },
    };
    const std::vector<Keyframe> original = keys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys() = original;
        const std::size_t steps = stack().undoCount();
        EXPECT_EQ(c.action(kc(), *this), c.ok);
        EXPECT_EQ(times(), c.timesAfter);
        EXPECT_NEAR(opacityAt(c.probeUs), c.opacity, 1e-6);
        EXPECT_EQ(keys().front().interpolateType, 0);
        if (!c.undoText) {
            EXPECT_EQ(stack().undoCount(), steps);
            continue;
        }
        ASSERT_EQ(stack().undoCount(), steps + 1);
        EXPECT_EQ(stack().undoText(), c.undoText);
        session->undo();
        EXPECT_EQ(keys(), original);
    }
}

TEST_F(KeyframeControllerTest, QueriesAtThePlayhead)
{
    playheadAtLocal(kSecond + 40'000);
    EXPECT_TRUE(kc().hasKeyframeAtPlayhead("m1"));
    EXPECT_DOUBLE_EQ(kc().nextKeyframeAbsMsAfterDelete("m1"), 4000.0);
    playheadAtLocal(2 * kSecond);
    EXPECT_DOUBLE_EQ(kc().nextKeyframeAbsMsAfterDelete("m1"), 3000.0); // the last: the previous one
    playheadAtLocal(500'000);
    EXPECT_FALSE(kc().hasKeyframeAtPlayhead("m1"));
    EXPECT_DOUBLE_EQ(kc().nextKeyframeAbsMsAfterDelete("m1"), -1.0);
    EXPECT_TRUE(kc().keyframeCurveEnabled("m1"));

    keys().push_back(keys().back());
    keys().back().timeOffsetUs = 3 * kSecond; // beyond the slice
    Keyframe hidden = keys().front();
    hidden.timeOffsetUs = -kSecond;
    keys().insert(keys().begin(), hidden);
    const QVariantList marks = kc().keyframeTimesForClip("m1");
    ASSERT_EQ(marks.size(), 3);
    EXPECT_TRUE(marks[0].toMap().value("isBoundary").toBool());
    EXPECT_FALSE(marks[1].toMap().value("isBoundary").toBool());
    EXPECT_TRUE(marks[2].toMap().value("isBoundary").toBool());
    EXPECT_TRUE(kc().keyframeTimesForClip("nope").isEmpty());

    struct Zoom {
        double pxPerMs;
        double toleranceMs;
    };
    for (const Zoom& z : { Zoom { 1.0, 40.0 }, Zoom { 0.1, 80.0 }, Zoom { 0.01, 500.0 } }) {
        page().timelineZoomPxPerMs = z.pxPerMs;
        EXPECT_DOUBLE_EQ(kc().snapToleranceMs(), z.toleranceMs);
    }
}

TEST_F(KeyframeControllerTest, CurvePreviewCommitsOneStepOrCancelsToTheSnapshot)
{
    const std::vector<Keyframe> original = keys();
    playheadAtLocal(500'000); // in the segment ending at 1 s
    const double linear = opacityAt(250'000);
    EXPECT_NEAR(linear, 0.25, 1e-6);

    // Cancel: the context is the snapshot again, nothing recorded.
    ASSERT_TRUE(kc().previewKeyframeCurve("m1", easing_code::Custom, kFastCurve));
    EXPECT_EQ(kc().currentKeyframeInterpolateType("m1"), easing_code::Custom);
    EXPECT_FALSE(kc().currentKeyframeCurvePointsJson("m1").isEmpty());
    EXPECT_NEAR(opacityAt(250'000), 0.5, 1e-3); // twice the linear value
    ASSERT_TRUE(kc().previewKeyframeInterpolateType("m1", easing_code::EaseIn));
    EXPECT_EQ(stack().undoCount(), 0u);
    ASSERT_TRUE(kc().cancelKeyframeCurvePreview("m1"));
    EXPECT_EQ(keys(), original);
    EXPECT_EQ(stack().undoCount(), 0u);

    // Commit: one step whose undo restores the snapshot.
    ASSERT_TRUE(kc().previewKeyframeCurve("m1", easing_code::Custom, kFastCurve));
    ASSERT_TRUE(kc().previewKeyframeCurve("m1", easing_code::Custom, kFastCurve));
    ASSERT_TRUE(kc().commitKeyframeCurvePreview("m1"));
    ASSERT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Keyframe Curve");
    EXPECT_NEAR(opacityAt(250'000), 0.5, 1e-3); // twice the linear value
    EXPECT_TRUE(kc().keyframeTimesForClip("m1")[1].toMap().value("isCurve").toBool());
    session->undo();
    EXPECT_EQ(keys(), original);

    // A preview that never wrote commits nothing.
    ASSERT_TRUE(kc().beginKeyframeCurvePreview("m1"));
    ASSERT_TRUE(kc().commitKeyframeCurvePreview("m1"));
    EXPECT_EQ(stack().undoCount(), 0u); // the undone step was the only one

    // The window auditioned: the segment 0..1 s plus 300 ms.
    const QVariantMap range = kc().keyframeCurvePreviewRange("m1");
    EXPECT_TRUE(range.value("valid").toBool());
    EXPECT_DOUBLE_EQ(range.value("startMs").toDouble(), 2000.0);
    EXPECT_DOUBLE_EQ(range.value("endMs").toDouble(), 3300.0);
    EXPECT_DOUBLE_EQ(range.value("segmentMs").toDouble(), 1000.0);
    // The last segment's window stops at the item's end.
    playheadAtLocal(1'950'000);
    EXPECT_DOUBLE_EQ(kc().keyframeCurvePreviewRange("m1").value("endMs").toDouble(), 4000.0);
}

TEST_F(KeyframeControllerTest, CurveRefusalsAndAVanishedItem)
{
    // The first placed keyframe carries no curve; a custom type without points falls back.
    EXPECT_FALSE(kc().setKeyframeInterpolateType("m1", 0, easing_code::EaseIn));
    EXPECT_TRUE(kc().setKeyframeInterpolateType("m1", 1, easing_code::Custom));
    EXPECT_EQ(keys()[1].interpolateType, 0);
    EXPECT_EQ(stack().undoCount(), 0u);
    ASSERT_TRUE(kc().setKeyframeInterpolateType("m1", 2, easing_code::EaseOut));
    EXPECT_EQ(stack().undoText(), "Set Keyframe Curve");
    EXPECT_EQ(keys()[2].interpolateType, easing_code::EaseOut);

    // Locked items refuse the actions that start a change.
    m1().manualLocked = true;
    playheadAtLocal(500'000);
    EXPECT_FALSE(kc().insertKeyframeAtPlayhead("m1"));
    EXPECT_FALSE(kc().previewKeyframeCurve("m1", 1, {}));
    EXPECT_FALSE(kc().beginKeyframeDrag("m1", 1000.0));
    m1().manualLocked = false;

    // A preview whose item was deleted: commit and cancel refuse and nothing crashes.
    ASSERT_TRUE(kc().previewKeyframeInterpolateType("m1", easing_code::EaseIn));
    ASSERT_TRUE(project().removeVideoSlice("m1"));
    EXPECT_FALSE(kc().cancelKeyframeCurvePreview("m1"));
    EXPECT_FALSE(kc().commitKeyframeCurvePreview("m1"));
    // A preview of another item replaces it.
    EXPECT_FALSE(kc().beginKeyframeCurvePreview("t")); // too few keyframes, but the old one is gone
    EXPECT_TRUE(kc().cancelKeyframeCurvePreview("m1"));
}

} // namespace
} // namespace kx::test
