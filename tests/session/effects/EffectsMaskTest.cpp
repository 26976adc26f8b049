// Masks of slices and text items: live previews of a gesture, the commit as one step from the
// baseline, the revert, keyframed writes, the custom shape and its anchors, the SVG mask and the
// preview switches.
#include "session/core/SessionFixture.h"

#include "project/composition/CompositionLayer.h"
#include "project/model/Keyframe.h"
#include "session/EffectsController.h"

#include <limits>

namespace kx::test {
namespace {

class EffectsMaskTest : public SessionTest {
protected:
    EffectsController& fx() { return *session->effectsController(); }
    CommandStack& stack() { return *session->commandStack(); }
    VideoSlice& slice(const std::string& uuid) { return *session->findSlice(uuid); }

    // m0 [0, 2 s), m1 [2 s, 4 s) (keyframes at 0 and 1 s of its own time), text t [0, 2 s).
    void SetUp() override
    {
        open([](ProjectBuilder& b) {
            b.main({ 2 * kSecond, 2 * kSecond });
            b.text("t", 0, 2 * kSecond);
        });
        KeyframeContext& kc = slice("m1").keyframeContext;
        kc.keyframeArray.resize(2);
        kc.keyframeArray[0].timeOffsetUs = 0;
        kc.keyframeArray[1].timeOffsetUs = kSecond;
        page().timelineZoomPxPerMs = 2.0; // tolerance 40 ms
    }

    // The whole mask value set the panel commits, from a mask.
    bool commit(const std::string& uuid, const MaskModel& m)
    {
        return fx().setSliceMask(QString::fromStdString(uuid), m.type, m.centerX, m.centerY, m.rotation, m.radius,
            m.spread, m.isForward, m.areaWidth, m.areaHeight, m.cornerRadius);
    }
    bool revert(const std::string& uuid, const MaskModel& m)
    {
        return fx().revertSliceMaskPreview(QString::fromStdString(uuid), m.type, m.centerX, m.centerY, m.rotation,
            m.radius, m.spread, m.isForward, m.areaWidth, m.areaHeight, m.cornerRadius);
    }
    MaskModel maskOf(const std::string& uuid)
    {
        if (const VideoSlice* s = session->findSlice(uuid))
            return s->mask;
        return session->findSubtitleItem(uuid)->mask;
    }
};

// One preview gesture per row: its ticks change the project without steps; the commit records
// one step whose undo restores the mask from before the first tick; a cancel restores it with
// no step at all.
TEST_F(EffectsMaskTest, PreviewGestureCommitsOneStepOrRevertsWithoutOne)
{
    struct Case {
        const char* name;
        std::string uuid;
        std::function<bool(EffectsController&, const QString&, int)> tick;
        std::function<void(const MaskModel&)> check;
    };
    const std::vector<Case> cases {
        { "centre of a slice", "m0",
            [](EffectsController& c, const QString& u, int i) { return c.previewSliceMaskCenter(u, 0.1 * i, 2.0); },
            [](const MaskModel& m) {
                EXPECT_DOUBLE_EQ(m.centerX, 0.4);
                EXPECT_DOUBLE_EQ(m.centerY, 1.5); // clamped
            } },
        { "radius of a text item", "t",
            [](EffectsController& c, const QString& u, int i) { return c.previewSliceMaskRadius(u, 0.5 * i); },
            [](const MaskModel& m) { EXPECT_DOUBLE_EQ(m.radius, 2.0); } },
        { "area and corner", "m0",
            [](EffectsController& c, const QString& u, int i) {
                return c.previewSliceMaskAreaSize(u, 0.3 * i, -1.0) && c.previewSliceMaskCornerRadius(u, 0.4 * i);
            },
            [](const MaskModel& m) {
                EXPECT_DOUBLE_EQ(m.areaWidth, 1.2);
                EXPECT_DOUBLE_EQ(m.areaHeight, 0.0);
                EXPECT_DOUBLE_EQ(m.cornerRadius, 1.0);
            } },
        { "type and inversion", "m0",
            [](EffectsController& c, const QString& u, int i) {
                return c.previewSliceMaskType(u, 3) && c.previewSliceMaskIsForward(u, i % 2 == 0);
            },
            [](const MaskModel& m) {
                EXPECT_EQ(m.type, 3);
                EXPECT_TRUE(m.isForward);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uuid = QString::fromStdString(c.uuid);
        const MaskModel before = maskOf(c.uuid);
        const std::size_t steps = stack().undoCount();
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(c.tick(fx(), uuid, i));
        EXPECT_EQ(stack().undoCount(), steps);
        const MaskModel previewed = maskOf(c.uuid);
        c.check(previewed);

        // Cancel: the baseline comes back, nothing recorded.
        ASSERT_TRUE(revert(c.uuid, before));
        EXPECT_EQ(maskOf(c.uuid), before);
        EXPECT_EQ(stack().undoCount(), steps);

        // The same gesture again, then the commit.
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(c.tick(fx(), uuid, i));
        ASSERT_TRUE(commit(c.uuid, maskOf(c.uuid)));
        EXPECT_EQ(stack().undoCount(), steps + 1);
        EXPECT_EQ(stack().undoText(), "Set Slice Mask");
        EXPECT_EQ(maskOf(c.uuid), previewed);
        session->undo();
        EXPECT_EQ(maskOf(c.uuid), before);
        session->redo();
        EXPECT_EQ(maskOf(c.uuid), previewed);
    }
}

TEST_F(EffectsMaskTest, CommitWithoutPreviewAndSeparateGesturesAreSeparateSteps)
{
    MaskModel m = maskOf("m0");
    m.type = 3;
    m.radius = 0.3;
    ASSERT_TRUE(commit("m0", m));
    m.radius = 0.6;
    ASSERT_TRUE(commit("m0", m)); // a new gesture: its own step
    EXPECT_EQ(stack().undoCount(), 2u);
    session->undo();
    EXPECT_DOUBLE_EQ(maskOf("m0").radius, 0.3);
    session->undo();
    EXPECT_EQ(maskOf("m0"), MaskModel {});
}

TEST_F(EffectsMaskTest, RefusalsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    slice("m0").manualLocked = true;
    MaskModel m;
    m.type = 3;
    EXPECT_FALSE(commit("m0", m)); // locked
    EXPECT_FALSE(commit("nope", m)); // no target
    m.centerX = nan;
    EXPECT_FALSE(commit("t", m));
    EXPECT_FALSE(fx().previewSliceMaskCenter("t", nan, 0.5));
    EXPECT_FALSE(fx().previewSliceMaskRadius("t", inf));
    EXPECT_FALSE(fx().previewSliceMaskCenter("nope", 0.5, 0.5));
    EXPECT_FALSE(fx().setMaskCenter("t", inf, 0.0));
    EXPECT_FALSE(fx().setSliceCustomSvgMask("t", "not an svg"));
    EXPECT_EQ(maskOf("t"), MaskModel {});
    EXPECT_EQ(stack().undoCount(), 0u);
    const QVariantMap none = fx().sliceMask("nope");
    EXPECT_DOUBLE_EQ(none.value("radius").toDouble(), 0.4);
    EXPECT_FALSE(none.contains("maskPathPoints"));
}

// On a keyframed slice a value preview lands in the keyframe at the playhead (edited within the
// tolerance, inserted beyond it); a type preview only edits the nearest keyframe; the commit
// records the keyframes as one step from the gesture's baseline.
TEST_F(EffectsMaskTest, KeyframedPreviewAndCommit)
{
    QSignalSpy topology(session.get(), &EditorSession::sliceTopologyChanged);
    const KeyframeContext before = slice("m1").keyframeContext;

    session->setPlayheadUs(2 * kSecond + 1'020'000); // 20 ms from the keyframe at 1 s
    ASSERT_TRUE(fx().previewSliceMaskCenter("m1", 0.2, 0.3));
    ASSERT_EQ(slice("m1").keyframeContext.keyframeArray.size(), 2u);
    EXPECT_DOUBLE_EQ(slice("m1").keyframeContext.keyframeArray[1].mask.centerX, 0.2);
    EXPECT_EQ(topology.count(), 0);

    session->setPlayheadUs(2 * kSecond + 500'000); // far from both
    ASSERT_TRUE(fx().previewSliceMaskType("m1", 4));
    ASSERT_EQ(slice("m1").keyframeContext.keyframeArray.size(), 2u); // never inserts
    for (const Keyframe& k : slice("m1").keyframeContext.keyframeArray)
        EXPECT_EQ(k.mask.type, 4); // one type for every keyframe
    ASSERT_TRUE(fx().previewSliceMaskRadius("m1", 0.7));
    const auto& list = slice("m1").keyframeContext.keyframeArray;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].timeOffsetUs, 500'000);
    EXPECT_DOUBLE_EQ(list[1].mask.radius, 0.7);
    EXPECT_EQ(topology.count(), 1);

    // The panel reads the keyframed value at the playhead.
    EXPECT_DOUBLE_EQ(fx().sliceMask("m1").value("radius").toDouble(), 0.7);
    EXPECT_EQ(fx().sliceMask("m1").value("type").toInt(), 4);

    MaskModel m = fx().effectiveMaskAtPlayhead("m1").value();
    m.spread = 0.5;
    ASSERT_TRUE(commit("m1", m));
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Set Keyframe Mask");
    EXPECT_DOUBLE_EQ(slice("m1").keyframeContext.keyframeArray[1].mask.spread, 0.5);
    session->undo();
    EXPECT_EQ(slice("m1").keyframeContext, before);

    // Outside the slice: the commit refuses, a preview only writes the base mask.
    session->setPlayheadUs(kSecond);
    EXPECT_FALSE(commit("m1", m));
    ASSERT_TRUE(fx().previewSliceMaskRadius("m1", 1.1));
    EXPECT_DOUBLE_EQ(slice("m1").mask.radius, 1.1);
    EXPECT_EQ(slice("m1").keyframeContext, before);
}

TEST_F(EffectsMaskTest, KeyframedCommitWithOnlyNegativeTimesFallsBackToThePlainStep)
{
    for (Keyframe& k : slice("m1").keyframeContext.keyframeArray)
        k.timeOffsetUs -= 3 * kSecond;
    session->setPlayheadUs(2 * kSecond + 100'000);
    MaskModel m;
    m.type = 3;
    ASSERT_TRUE(commit("m1", m));
    EXPECT_EQ(stack().undoText(), "Set Slice Mask");
    EXPECT_EQ(slice("m1").mask.type, 3);
}

TEST_F(EffectsMaskTest, CustomShapeSeedAnchorsAndUndo)
{
    slice("m0").mediaInfo.imageWidth = 1920;
    slice("m0").mediaInfo.imageHeight = 1080;
    ASSERT_TRUE(fx().previewSliceMaskSwitchToCustomShape("m0"));
    EXPECT_FALSE(fx().previewSliceMaskSwitchToCustomShape("m0")); // already a custom shape
    ASSERT_TRUE(slice("m0").mask.maskPath);
    const auto& seeded = slice("m0").mask.maskPath->subpaths.at(0).points;
    ASSERT_EQ(seeded.size(), 4u);
    EXPECT_EQ(slice("m0").mask.type, toInt(MaskType::CustomShape));
    EXPECT_DOUBLE_EQ(seeded[0].x, -0.25);
    EXPECT_DOUBLE_EQ(seeded[0].y, 0.25);
    EXPECT_DOUBLE_EQ(slice("m0").mask.centerX, 0.5);
    EXPECT_EQ(fx().sliceMask("m0").value("maskPathPoints").toList().size(), 4);

    ASSERT_TRUE(fx().previewSliceMaskPathPoint("m0", 2, 0.4, -0.4));
    EXPECT_FALSE(fx().previewSliceMaskPathPoint("m0", 4, 0.0, 0.0));
    EXPECT_FALSE(fx().previewSliceMaskPathEdgePoints("m0", 1, 1, 0, 0, 0, 0));
    ASSERT_TRUE(fx().previewSliceMaskPathEdgePoints("m0", 0, 1, -0.3, 0.3, 0.3, 0.3));
    ASSERT_TRUE(commit("m0", slice("m0").mask));
    EXPECT_DOUBLE_EQ(slice("m0").mask.maskPath->subpaths[0].points[2].x, 0.4); // path survives the commit

    const std::size_t steps = stack().undoCount();
    ASSERT_TRUE(fx().insertMaskPathAnchorAtEdge("m0", 3)); // the closing edge
    ASSERT_EQ(slice("m0").mask.maskPath->subpaths[0].points.size(), 5u);
    ASSERT_TRUE(fx().removeMaskPathAnchorAt("m0", 0));
    ASSERT_TRUE(fx().removeMaskPathAnchorAt("m0", 0));
    EXPECT_FALSE(fx().removeMaskPathAnchorAt("m0", 0)); // three anchors stay
    EXPECT_FALSE(fx().removeMaskPathAnchorAt("m0", -1));
    EXPECT_EQ(stack().undoCount(), steps + 3);
    EXPECT_EQ(stack().undoText(), "Delete Mask Anchor");
    session->undo();
    session->undo();
    session->undo();
    EXPECT_EQ(slice("m0").mask.maskPath->subpaths[0].points.size(), 4u);
}

TEST_F(EffectsMaskTest, AnchorEditsFollowKeyframePathsOrRefuseForAll)
{
    // m1 with a custom shape in its base mask and both keyframes.
    MaskModel shape;
    shape.type = toInt(MaskType::CustomShape);
    MaskSubpath sub;
    for (double x : { 0.0, 1.0, 2.0, 3.0 })
        sub.points.push_back(MaskPathPoint { x, 0.0 });
    shape.maskPath = MaskPath { { sub } };
    slice("m1").mask = shape;
    for (Keyframe& k : slice("m1").keyframeContext.keyframeArray)
        k.mask = shape;
    ASSERT_TRUE(fx().insertMaskPathAnchorAtEdge("m1", 0));
    for (const Keyframe& k : slice("m1").keyframeContext.keyframeArray) {
        ASSERT_EQ(k.mask.maskPath->subpaths[0].points.size(), 5u);
        EXPECT_DOUBLE_EQ(k.mask.maskPath->subpaths[0].points[1].x, 0.5);
    }
    // One keyframe disagreeing on the count makes the edit fail for all.
    slice("m1").keyframeContext.keyframeArray[1].mask.maskPath->subpaths[0].points.pop_back();
    const VideoSlice kept = slice("m1");
    EXPECT_FALSE(fx().removeMaskPathAnchorAt("m1", 0));
    EXPECT_FALSE(fx().insertMaskPathAnchorAtEdge("m1", 0));
    EXPECT_EQ(slice("m1").mask, kept.mask);
    EXPECT_EQ(slice("m1").keyframeContext, kept.keyframeContext);
}

TEST_F(EffectsMaskTest, SvgMaskAndPreviewSwitches)
{
    const QString svg = "<svg xmlns='http://www.w3.org/2000/svg'><circle r='4'/></svg>";
    ASSERT_TRUE(fx().setSliceCustomSvgMask("m0", svg));
    EXPECT_EQ(slice("m0").mask.type, toInt(MaskType::CustomSVG));
    EXPECT_EQ(slice("m0").mask.customSVGContent, svg.toStdString());
    session->undo();
    EXPECT_EQ(slice("m0").mask, MaskModel {});

    QSignalSpy source(session.get(), &EditorSession::previewFrameSourceChanged);
    fx().setMaskFullPreview("m0", false); // nothing set: nothing happens
    EXPECT_EQ(source.count(), 0);
    fx().setMaskFullPreview("m0", true);
    fx().setMaskFullPreview("m0", true);
    fx().setMaskPreviewDimmed("t", true);
    EXPECT_EQ(source.count(), 2);
    EXPECT_EQ(session->maskPreviewToggles().fullPreviewUuid(), "m0");
    EXPECT_EQ(session->maskPreviewToggles().dimmedUuid(), "t");
    fx().clearMaskFullPreview();
    fx().clearMaskPreviewDim();
    EXPECT_EQ(source.count(), 4);
    EXPECT_TRUE(session->maskPreviewToggles().fullPreviewUuid().empty());
    EXPECT_TRUE(session->maskPreviewToggles().dimmedUuid().empty());
}

TEST_F(EffectsMaskTest, SetMaskCenterCommitsTheHandlesCentre)
{
    ASSERT_TRUE(fx().previewSliceMaskCenterUnclamped("m0", 1.8, 0.2));
    EXPECT_DOUBLE_EQ(slice("m0").mask.centerX, 1.8);
    ASSERT_TRUE(fx().setMaskCenter("m0", 1.8, 0.2));
    EXPECT_DOUBLE_EQ(slice("m0").mask.centerX, 1.5);
    EXPECT_EQ(stack().undoCount(), 1u);
    session->undo();
    EXPECT_DOUBLE_EQ(slice("m0").mask.centerX, 0.5);
}

} // namespace
} // namespace kx::test
