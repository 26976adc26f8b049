// Constant speed, speed curves, reverse and the speed panel's read-outs over a real session.
#include "session/core/SessionFixture.h"

#include "project/catalog/SpeedCurveMap.h"
#include "project/catalog/SpeedCurves.h"
#include "project/model/MainTrackPolicy.h"
#include "session/EffectsController.h"

#include <QSignalSpy>

#include <functional>

#include <limits>

namespace kx::test {
namespace {

class EffectsSpeedTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice* slice(const std::string& uuid) { return session->findSlice(uuid); }

    // Three 10 s main-track slices, each showing 10 s of its source, and an overlay photo.
    void openPage(MainTrackPolicy policy)
    {
        open([](ProjectBuilder& b) {
            b.main({ 10 * kSecond, 10 * kSecond, 10 * kSecond });
            b.mainSlice(makePhotoSlice("p", 30 * kSecond, kSecond));
        });
        project().setMainTrackPolicy(policy);
    }

    std::int64_t startOf(const std::string& uuid) { return slice(uuid)->startTimeUs; }
    std::string trackOf(const std::string& uuid)
    {
        for (const VideoTrack& t : page().videoTracks)
            for (const VideoSlice& s : t.items)
                if (s.uuid == uuid)
                    return t.uuid;
        return {};
    }
};

TEST_F(EffectsSpeedTest, ConstantSpeedPerMainTrackMode)
{
    struct Case {
        const char* name;
        MainTrackPolicy policy;
        double speed;
        std::int64_t expectedLength;
        bool movedToOverlay;
        std::int64_t nextStart; // start of m2 afterwards
    };
    const Case cases[] = {
        { "quick, faster: the track closes up", MainTrackPolicy::Quick, 3.0, 3'333'333, false, 13'333'333 },
        { "quick, slower: the track makes room", MainTrackPolicy::Quick, 0.5, 20'000'000, false, 30'000'000 },
        { "auto ripple, slower", MainTrackPolicy::ProAutoRipple, 0.5, 20'000'000, false, 30'000'000 },
        { "manual, faster: stays in place", MainTrackPolicy::ProManual, 2.0, 5'000'000, false, 20'000'000 },
        { "manual, slower: moves to an overlay lane", MainTrackPolicy::ProManual, 0.5, 20'000'000, true, 20'000'000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPage(c.policy);
        ASSERT_TRUE(fx().setSliceSpeed("m1", c.speed));
        ASSERT_NE(slice("m1"), nullptr);
        EXPECT_DOUBLE_EQ(slice("m1")->mSpeed, c.speed);
        EXPECT_EQ(slice("m1")->displayDurationUs, c.expectedLength);
        EXPECT_EQ(trackOf("m1") != "main", c.movedToOverlay);
        EXPECT_EQ(startOf("m1"), 10 * kSecond);
        EXPECT_EQ(startOf("m2"), c.nextStart);
        // One step, undone whole and redone equal.
        EXPECT_EQ(stack().undoCount(), 1u);
        const std::int64_t nextAfter = startOf("m2");
        session->undo();
        EXPECT_EQ(trackOf("m1"), "main");
        EXPECT_EQ(slice("m1")->displayDurationUs, 10 * kSecond);
        EXPECT_DOUBLE_EQ(slice("m1")->mSpeed, 1.0);
        EXPECT_EQ(startOf("m2"), 20 * kSecond);
        session->redo();
        EXPECT_EQ(slice("m1")->displayDurationUs, c.expectedLength);
        EXPECT_EQ(trackOf("m1") != "main", c.movedToOverlay);
        EXPECT_EQ(startOf("m2"), nextAfter);
        stack().clear();
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(EffectsSpeedTest, ChangingTheSpeedAgainTakesTheOverlayMoveBack)
{
    openPage(MainTrackPolicy::ProManual);
    ASSERT_TRUE(fx().setSliceSpeed("m1", 0.5));
    ASSERT_NE(trackOf("m1"), "main");
    const std::size_t tracks = page().videoTracks.size();
    // Back to a speed that fits: the move is undone first, so the slice ends on the main track.
    ASSERT_TRUE(fx().setSliceSpeed("m1", 2.0));
    EXPECT_EQ(trackOf("m1"), "main");
    EXPECT_EQ(page().videoTracks.size(), tracks); // the page's overlay track took it: no track was added
    EXPECT_EQ(slice("m1")->displayDurationUs, 5'000'000);
    EXPECT_EQ(stack().undoCount(), 1u);
}

TEST_F(EffectsSpeedTest, ClampsRefusalsAndKeyframeScaling)
{
    openPage(MainTrackPolicy::Quick);
    ASSERT_TRUE(fx().setSliceSpeed("m0", 0.05));
    EXPECT_DOUBLE_EQ(slice("m0")->mSpeed, 0.1);
    ASSERT_TRUE(fx().setSliceSpeed("m0", 250.0));
    EXPECT_DOUBLE_EQ(slice("m0")->mSpeed, 100.0);
    EXPECT_EQ(stack().undoCount(), 1u); // one speed drag, one step

    const std::size_t steps = stack().undoCount();
    EXPECT_FALSE(fx().setSliceSpeed("m1", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(fx().setSliceSpeed("m1", std::numeric_limits<double>::infinity()));
    slice("m2")->manualLocked = true;
    EXPECT_FALSE(fx().setSliceSpeed("m2", 2.0));
    EXPECT_FALSE(fx().setSliceSpeed("nope", 2.0));
    slice("m1")->mediaInfo.type = media_type::Mosaic;
    EXPECT_FALSE(fx().setSliceSpeed("m1", 2.0));
    EXPECT_EQ(stack().undoCount(), steps);
    EXPECT_TRUE(fx().setSliceSpeed("m0", 100.0)); // already so: nothing recorded
    EXPECT_EQ(stack().undoCount(), steps);

    // A keyframe at 6 s of a 10 s slice sped up 3x lands at 1999999 µs.
    session->undo();
    Keyframe k;
    k.timeOffsetUs = 6 * kSecond;
    slice("m0")->keyframeContext.keyframeArray = { k };
    ASSERT_TRUE(fx().setSliceSpeed("m0", 3.0));
    EXPECT_EQ(slice("m0")->displayDurationUs, 3'333'333);
    EXPECT_EQ(slice("m0")->keyframeContext.keyframeArray[0].timeOffsetUs, 1'999'999);
}

TEST_F(EffectsSpeedTest, PlayheadInsideAShrinkingSliceMovesToItsStart)
{
    openPage(MainTrackPolicy::Quick);
    session->setPlayheadUs(18 * kSecond); // 8 s into m1
    ASSERT_TRUE(fx().setSliceSpeed("m1", 2.0));
    EXPECT_EQ(session->playheadUs(), 10 * kSecond);
    EXPECT_EQ(fx().sliceDisplayDurationUs("m1"), 5 * kSecond);
    EXPECT_EQ(fx().sliceSourceDurationUs("m1"), 10 * kSecond);
    EXPECT_DOUBLE_EQ(fx().sliceSpeed("m1"), 2.0);
    EXPECT_DOUBLE_EQ(fx().sliceSpeed("nope"), 1.0);
}

// With linked layers (the default without preferences) the overlay, music and text items anchored
// to the main track keep their place within their section through every speed write and its undo.
TEST_F(EffectsSpeedTest, LinkedItemsKeepTheirPlaceInTheirSection)
{
    struct Case {
        const char* name;
        std::function<bool(EffectsController&)> change;
    };
    const auto& preset = speedCurvePresetPoints(3);
    const Case cases[] = {
        { "constant, faster", [](EffectsController& fx) { return fx.setSliceSpeed("m1", 2.0); } },
        { "constant, slower", [](EffectsController& fx) { return fx.setSliceSpeed("m1", 0.5); } },
        { "curve",
            [&](EffectsController& fx) { return fx.setSliceCurveSpeed("m1", 3, speedPointsToVariantList(preset)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In m2's section: an overlay 5 s in, music 2 s in, a text 1 s in; one overlay in m0's.
        open([](ProjectBuilder& b) {
            b.main({ 10 * kSecond, 10 * kSecond, 10 * kSecond });
            b.overlay("ov", 25 * kSecond, 2 * kSecond);
            b.overlay("early", 2 * kSecond, kSecond);
            b.music("a", 22 * kSecond, 3 * kSecond);
            b.text("t", 21 * kSecond, 23 * kSecond);
        });
        const auto placesRelativeToM2 = [this] {
            const std::int64_t m2 = startOf("m2");
            return std::vector<std::int64_t> { startOf("ov") - m2, session->findMusicItem("a")->startTimeUs - m2,
                session->findSubtitleItem("t")->startTimeUs - m2, session->findSubtitleItem("t")->endTimeUs - m2 };
        };
        const std::vector<std::int64_t> before = placesRelativeToM2();
        QSignalSpy rows(session.get(), &EditorSession::clipChanged);
        ASSERT_TRUE(c.change(fx()));
        ASSERT_NE(startOf("m2"), 20 * kSecond);
        EXPECT_EQ(placesRelativeToM2(), before);
        EXPECT_EQ(startOf("early"), 2 * kSecond);
        EXPECT_EQ(session->durationMs(), (startOf("m2") + 10 * kSecond) / 1000);
        // The whole page is announced (overlay, audio and text tracks included).
        bool overlayTrackAnnounced = false;
        for (const QList<QVariant>& r : rows)
            overlayTrackAnnounced |= r.at(3).toString() == QLatin1String("ov1");
        EXPECT_TRUE(overlayTrackAnnounced);
        EXPECT_EQ(stack().undoCount(), 1u);

        session->undo();
        EXPECT_EQ(startOf("m2"), 20 * kSecond);
        EXPECT_EQ(startOf("ov"), 25 * kSecond);
        EXPECT_EQ(session->findMusicItem("a")->startTimeUs, 22 * kSecond);
        EXPECT_EQ(session->findSubtitleItem("t")->endTimeUs, 23 * kSecond);
        session->redo();
        EXPECT_EQ(placesRelativeToM2(), before);
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(EffectsSpeedTest, CurvePresetsSetTheLengthOfTheCurveMap)
{
    for (int preset = 1; preset <= 7; ++preset) {
        SCOPED_TRACE(preset);
        openPage(MainTrackPolicy::Quick);
        const auto& points = speedCurvePresetPoints(preset);
        ASSERT_TRUE(fx().setSliceCurveSpeed("m1", preset, speedPointsToVariantList(points)));
        const std::int64_t expected = SpeedCurveMap::build(points, 10 * kSecond).displayLengthUs();
        EXPECT_EQ(slice("m1")->displayDurationUs, expected);
        EXPECT_EQ(startOf("m2"), 10 * kSecond + expected);
        EXPECT_EQ(fx().sliceCurvePresetType("m1"), preset);
        EXPECT_EQ(fx().sliceCurvePoints("m1").size(), static_cast<qsizetype>(points.size()));
        EXPECT_FALSE(fx().sliceCurveDiffersFromPresetDefault("m1"));
        session->undo();
        EXPECT_EQ(slice("m1")->displayDurationUs, 10 * kSecond);
        EXPECT_TRUE(slice("m1")->speedPoints.empty());
        stack().clear();
        session = std::make_unique<EditorSession>(nullptr);
    }
}

TEST_F(EffectsSpeedTest, CurveEditsRefusalsAndClearing)
{
    openPage(MainTrackPolicy::Quick);
    slice("m1")->mSpeed = 1.0;
    EXPECT_FALSE(fx().setSliceCurveSpeed("m1", 1, QVariantList { QVariantMap { { "x", 0.0 }, { "y", 0.0 } } }));
    EXPECT_FALSE(stack().canUndo());

    ASSERT_TRUE(fx().setSliceSpeed("m1", 2.0));
    ASSERT_TRUE(fx().setSliceCurveSpeed("m1", 2, speedPointsToVariantList(speedCurvePresetPoints(2))));
    // The same points again still record a step.
    ASSERT_TRUE(fx().setSliceCurveSpeed("m1", 2, speedPointsToVariantList(speedCurvePresetPoints(2))));
    EXPECT_EQ(stack().undoCount(), 3u);

    // Inner points only.
    EXPECT_FALSE(fx().removeCurvePoint("m1", 0));
    EXPECT_FALSE(fx().removeCurvePoint("m1", 4));
    ASSERT_TRUE(fx().removeCurvePoint("m1", 2));
    EXPECT_EQ(slice("m1")->speedPoints.size(), 4u);
    EXPECT_EQ(fx().sliceCurvePresetType("m1"), 2);
    EXPECT_TRUE(fx().sliceCurveDiffersFromPresetDefault("m1"));

    // Clearing the curve lands on 1x, not on the constant speed from before the curve.
    ASSERT_TRUE(fx().resetSliceCurveSpeed("m1"));
    EXPECT_TRUE(slice("m1")->speedPoints.empty());
    EXPECT_DOUBLE_EQ(slice("m1")->mSpeed, 1.0);
    EXPECT_EQ(slice("m1")->displayDurationUs, 10 * kSecond);

    // Undo walks back to the constant 2x the slice had before its first curve.
    while (stack().undoCount() > 1)
        session->undo();
    EXPECT_TRUE(slice("m1")->speedPoints.empty());
    EXPECT_DOUBLE_EQ(slice("m1")->mSpeed, 2.0);
    EXPECT_EQ(slice("m1")->displayDurationUs, 5 * kSecond);

    // A constant speed over a curve replaces it; undo gives the curve back.
    ASSERT_TRUE(fx().setSliceCurveSpeed("m1", 6, speedPointsToVariantList(speedCurvePresetPoints(6))));
    ASSERT_TRUE(fx().setSliceSpeed("m1", 2.0));
    EXPECT_TRUE(slice("m1")->speedPoints.empty());
    session->undo();
    EXPECT_EQ(fx().sliceCurvePresetType("m1"), 6);
}

TEST_F(EffectsSpeedTest, PlayheadReadOutsOfTheCurve)
{
    openPage(MainTrackPolicy::Quick);
    ASSERT_TRUE(fx().setSliceCurveSpeed("m1", 1, speedPointsToVariantList(speedCurvePresetPoints(1))));
    // A flat custom curve plays at 1x: progress is the playhead's share of the slice.
    const auto progressAt
        = [&](double p) { session->setPlayheadUs(10 * kSecond + static_cast<std::int64_t>(p * 10 * kSecond)); };
    struct Case {
        double progress;
        int index;
        int state;
    };
    const Case cases[] = { { 0.51, 2, 2 }, { 0.6, -1, 1 }, { 0.0, 0, 0 }, { 1.0, 4, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        progressAt(c.progress);
        EXPECT_NEAR(fx().sliceCurvePlayheadProgress("m1"), c.progress, 1e-6);
        EXPECT_EQ(fx().sliceCurvePointIndexAtPlayhead("m1"), c.index);
        EXPECT_EQ(fx().sliceCurveAddDeleteState("m1"), c.state);
    }
    EXPECT_EQ(fx().sliceCurveGlobalMsAtProgress("m1", 0.5), 15'000);
    EXPECT_EQ(fx().sliceCurveGlobalMsAtProgress("m1", 7.0), 20'000);
    EXPECT_EQ(fx().sliceCurveGlobalMsAtProgress("m0", 0.25), 2'500);

    // Twenty points and none near the playhead: nothing can be added.
    std::vector<SpeedPoint> many;
    for (int i = 0; i < 20; ++i)
        many.push_back({ i / 19.0, 0.0 });
    ASSERT_TRUE(fx().setSliceCurveSpeed("m1", 1, speedPointsToVariantList(many)));
    progressAt(0.5 / 19.0);
    EXPECT_EQ(fx().sliceCurveAddDeleteState("m1"), 0);

    EXPECT_DOUBLE_EQ(fx().speedFromCurveY(1.0), 10.0);
    EXPECT_DOUBLE_EQ(fx().speedFromCurveY(-1.0), 0.1);
    EXPECT_DOUBLE_EQ(fx().speedFromCurveY(0.4), 6.6);
}

TEST_F(EffectsSpeedTest, ReverseMutesAndRestores)
{
    openPage(MainTrackPolicy::Quick);
    slice("m0")->volume = 0.7;
    ASSERT_TRUE(fx().toggleSliceReverse("m0"));
    EXPECT_TRUE(slice("m0")->isReverse);
    EXPECT_TRUE(slice("m0")->audioMuted);
    ASSERT_TRUE(fx().toggleSliceReverse("m0"));
    EXPECT_FALSE(slice("m0")->isReverse);
    EXPECT_FALSE(slice("m0")->audioMuted);
    EXPECT_DOUBLE_EQ(slice("m0")->volume, 0.7);
    EXPECT_FALSE(fx().toggleSliceReverse("p"));
    EXPECT_EQ(stack().undoCount(), 2u);
    session->undo();
    EXPECT_TRUE(slice("m0")->isReverse);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

class EffectsCurvePointTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice() { return *session->findSlice("m0"); }

    void SetUp() override
    {
        open([](ProjectBuilder& b) { b.main({ 10 * kSecond }); });
    }
    void setCurve(std::vector<SpeedPoint> points)
    {
        slice().speedPoints = std::move(points);
        slice().curveSpeedPresetType = 1;
    }
};

TEST_F(EffectsCurvePointTest, InsertionKeepsTheCurveShape)
{
    struct Case {
        const char* name;
        std::vector<SpeedPoint> before;
        double x;
        std::vector<SpeedPoint> after;
    };
    const std::vector<Case> cases {
        { "no curve yet", {}, 0.4, { { 0, 0 }, { 0.4, 0 }, { 1, 0 } } },
        { "between two points", { { 0, 0 }, { 0.25, 0.1 }, { 0.75, 0.3 }, { 1, 0 } }, 0.5,
            { { 0, 0 }, { 0.25, 0.1 }, { 0.5, 0.2 }, { 0.75, 0.3 }, { 1, 0 } } },
        { "at 0: just after the first point", { { 0, 0 }, { 1, 0.5 } }, 0.0,
            { { 0, 0 }, { 0.001, 0.0005 }, { 1, 0.5 } } },
        { "at 1: just before the last point", { { 0, 0 }, { 1, 0.5 } }, 1.0,
            { { 0, 0 }, { 0.999, 0.4995 }, { 1, 0.5 } } },
        { "before a curve starting late", { { 0.2, 0.3 }, { 1, 0 } }, 0.1, { { 0.1, 0.3 }, { 0.2, 0.3 }, { 1, 0 } } },
        { "on an inner point", { { 0, 0 }, { 0.5, 0.2 }, { 1, 0 } }, 0.5,
            { { 0, 0 }, { 0.5, 0.2 }, { 0.5, 0.2 }, { 1, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCurve(c.before);
        ASSERT_TRUE(fx().addCurvePoint("m0", c.x));
        ASSERT_EQ(slice().speedPoints.size(), c.after.size());
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_NEAR(slice().speedPoints[i].x, c.after[i].x, 1e-9);
            EXPECT_NEAR(slice().speedPoints[i].y, c.after[i].y, 1e-9);
        }
        EXPECT_EQ(slice().curveSpeedPresetType, 1); // the preset type is passed on
    }
    EXPECT_EQ(stack().undoCount(), cases.size()); // each point its own step

    std::vector<SpeedPoint> full;
    for (int i = 0; i < 20; ++i)
        full.push_back({ i / 19.0, 0.0 });
    setCurve(full);
    EXPECT_FALSE(fx().addCurvePoint("m0", 0.5));
    EXPECT_FALSE(fx().addCurvePoint("nope", 0.5));
    EXPECT_EQ(stack().undoCount(), cases.size());
}

TEST_F(EffectsCurvePointTest, ADragIsOneStepWithinTheLimits)
{
    ASSERT_TRUE(fx().setSliceCurveSpeed("m0", 1, speedPointsToVariantList(speedCurvePresetPoints(1))));
    const std::size_t steps = stack().undoCount();
    fx().beginCurveSpeedDragSession("m0");
    ASSERT_TRUE(fx().moveCurvePoint("m0", 2, 0.6, 0.2));
    ASSERT_TRUE(fx().moveCurvePoint("m0", 2, 0.9, 5.0)); // x kept 0.02 before the next point, y clamped
    EXPECT_NEAR(slice().speedPoints[2].x, 0.73, 1e-9);
    EXPECT_NEAR(slice().speedPoints[2].y, 9.0 / 14.0, 1e-12);
    ASSERT_TRUE(fx().moveCurvePoint("m0", 0, 0.3, -5.0)); // an end keeps its x
    EXPECT_DOUBLE_EQ(slice().speedPoints[0].x, 0.0);
    EXPECT_NEAR(slice().speedPoints[0].y, -18.0 / 35.0, 1e-12);
    EXPECT_EQ(stack().undoCount(), steps + 1);

    fx().beginCurveSpeedDragSession("m0");
    ASSERT_TRUE(fx().moveCurvePoint("m0", 1, 0.3, 0.1));
    EXPECT_EQ(stack().undoCount(), steps + 2);
    EXPECT_FALSE(fx().moveCurvePoint("m0", 7, 0.3, 0.1));
    session->undo();
    session->undo();
    EXPECT_EQ(slice().speedPoints, speedCurvePresetPoints(1));
}

} // namespace
} // namespace kx::test
