// Trim gestures over a real session: live steps within the limits of each kind, committed as one
// undo step; refusals.
#include "../core/SessionFixture.h"

#include "session/ClipEditController.h"
#include "session/PinManager.h"
#include "session/TimelineDragController.h"
#include "support/LogCapture.h"

#include <functional>

namespace kx::test {
namespace {

class TrimTest : public SessionTest {
protected:
    TimelineDragController& drag() { return *session->dragController(); }
    CommandStack& stack() { return *session->commandStack(); }
};

struct TrimCase {
    const char* name;
    std::function<void(ProjectBuilder&)> fill;
    const char* id;
    bool left;
    std::vector<std::int64_t> stepsMs; // total edge offsets, no snapping (zoom unknown)
    std::function<void(EditorSession&)> check;
};

TEST_F(TrimTest, LiveTrimsStayWithinTheirLimitsAndCommitAsOneStep)
{
    auto musicPair = [](ProjectBuilder& b) {
        b.main({ 30 * kSecond });
        b.music("a", 0, 2 * kSecond).music("b", 5 * kSecond, 2 * kSecond);
        b.page().audioTracks[0].items[1].beginUs = kSecond; // in-point 1 s
        b.page().audioTracks[0].items[1].durationUs = 10 * kSecond;
    };
    auto overlays = [](ProjectBuilder& b) {
        b.main({ 30 * kSecond });
        b.page().videoTracks[1].items.push_back(makePhotoSlice("p", 0, kSecond));
        b.overlay("next", 3 * kSecond, kSecond);
        b.overlay("other", 1500000, 200000);
        b.page().videoTracks[1].items.back().laneIndex = 1;
    };
    const TrimCase cases[] = {
        { "music right stops at the next item on its lane", musicPair, "a", false, { 1000, 9000 },
            [](EditorSession& s) { EXPECT_EQ(s.findMusicItem("a")->sliceDurationUs, 5 * kSecond); } },
        { "music left cannot pass the previous end nor the source start", musicPair, "b", true, { -4000 },
            [](EditorSession& s) {
                const MusicItem* b = s.findMusicItem("b");
                EXPECT_EQ(b->beginUs, 0);
                EXPECT_EQ(b->startTimeUs, 4 * kSecond);
                EXPECT_EQ(b->sliceDurationUs, 3 * kSecond);
            } },
        { "music right cannot exceed its source", musicPair, "b", false, { 60000 },
            [](EditorSession& s) { EXPECT_EQ(s.findMusicItem("b")->sliceDurationUs, 9 * kSecond); } },
        { "photo overlay grows up to the next slice of its lane only", overlays, "p", false, { 5000 },
            [](EditorSession& s) { EXPECT_EQ(s.findSlice("p")->displayDurationUs, 3 * kSecond); } },
        { "photo shrinks to 50 ms at most", overlays, "p", false, { -5000 },
            [](EditorSession& s) { EXPECT_EQ(s.findSlice("p")->displayDurationUs, 50000); } },
        { "subtitle left edge stops 50 ms before its end",
            [](ProjectBuilder& b) {
                b.main({ 30 * kSecond });
                b.text("t", kSecond, 2 * kSecond);
            },
            "t", true, { 5000 },
            [](EditorSession& s) {
                EXPECT_EQ(s.findSubtitleItem("t")->startTimeUs, 2 * kSecond - 50000);
                EXPECT_EQ(s.findSubtitleItem("t")->endTimeUs, 2 * kSecond);
            } },
        { "overlay video right stops at its source end", overlays, "next", false, { 100000000 },
            [](EditorSession& s) {
                const VideoSlice* v = s.findSlice("next");
                EXPECT_EQ(v->endUs, 60 * kSecond) << "a pointer offset beyond a day is clamped first";
                EXPECT_EQ(v->displayDurationUs, 60 * kSecond);
            } },
        { "main-track video shrinks from the right",
            [](ProjectBuilder& b) {
                b.main({ 4 * kSecond, 2 * kSecond });
            },
            "m0", false, { -1000 },
            [](EditorSession& s) {
                EXPECT_EQ(s.findSlice("m0")->displayDurationUs, 3 * kSecond);
                EXPECT_EQ(s.findSlice("m0")->endUs, 3 * kSecond);
            } },
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(nullptr);
        TempDir caseDir { "kx-trim" };
        ASSERT_TRUE(createOpenProject(project(), caseDir.path()));
        ProjectBuilder b(project());
        c.fill(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        session->syncCanvasToFirstMainClip();
        const PageState before = page();
        const auto undoBefore = stack().undoCount();

        drag().beginTrim(c.id);
        ASSERT_TRUE(drag().isTrimActive());
        EXPECT_EQ(drag().activeTrimClipId(), QString(c.id));
        for (std::int64_t dx : c.stepsMs) {
            if (c.left)
                drag().trimSliceLeft(dx, 0.0);
            else
                drag().trimSliceRight(dx, 0.0);
        }
        EXPECT_EQ(stack().undoCount(), undoBefore) << "live steps push nothing";
        drag().endTrim(false, c.left);
        EXPECT_FALSE(drag().isTrimActive());
        ASSERT_EQ(stack().undoCount(), undoBefore + 1);
        c.check(*session);
        const PageState after = page();
        stack().undo();
        EXPECT_EQ(page(), before);
        stack().redo();
        EXPECT_EQ(page(), after);
        session.reset();
    }
}

TEST_F(TrimTest, RefusalsAndUnchangedTrims)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond });
        b.music("a", 0, 2 * kSecond);
    });
    LogCapture log(spdlog::level::trace);
    session->clipEditController()->setClipLocked("a", true);
    const auto undo = stack().undoCount();
    drag().beginTrim("a");
    EXPECT_FALSE(drag().isTrimActive());
    EXPECT_EQ(log.count(spdlog::level::warn, "beginTrim: clip 'a' is locked"), 1);
    drag().trimSliceRight(1000, 0.0); // no gesture: nothing
    drag().endTrim(false, false);
    drag().beginTrim("missing");
    EXPECT_EQ(log.count(spdlog::level::warn, "beginTrim: clip missing not found"), 1);

    // A trim back to where it began pushes nothing.
    drag().beginTrim("m0");
    drag().trimSliceRight(-1000, 0.0);
    drag().trimSliceRight(0, 0.0);
    drag().endTrim(false, false);
    EXPECT_EQ(stack().undoCount(), undo);
    EXPECT_EQ(session->findSlice("m0")->displayDurationUs, 4 * kSecond);
}

TEST_F(TrimTest, OverlayTrimSnapsToTheMainCut)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond, 4 * kSecond });
        b.overlay("ov", 500000, 2 * kSecond);
    });
    drag().beginTrim("ov");
    // 0.1 px per ms: 60 ms threshold; the end at 3.97 s snaps to the cut at 4 s.
    drag().trimSliceRight(1470, 0.1);
    EXPECT_EQ(drag().absorbGuideUs(), 4 * kSecond);
    EXPECT_EQ(session->findSlice("ov")->displayDurationUs, 3500000);
    drag().endTrim(true, false);
    EXPECT_EQ(drag().absorbGuideUs(), -1);
    EXPECT_EQ(stack().undoText(), "Trim Clip");
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

TEST_F(TrimTest, MainTrimWithLinkedLayersListsAndDeletesTheItemsItShrinksAway)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond, 4 * kSecond });
        b.page().videoTracks[1].items.push_back(makePhotoSlice("p", 3 * kSecond, 500000));
        b.music("a", 5 * kSecond, kSecond);
    });
    ASSERT_TRUE(session->linkLayersEnabled());
    PinManager::rebuildAllPins(page()); // the pins the begin computes
    const PageState before = page();
    QSignalSpy doomedSpy(&drag(), &TimelineDragController::liveTrimDoomedIdsChanged);
    drag().beginTrim("m0");
    drag().trimSliceRight(-2000, 0.0);
    EXPECT_EQ(drag().liveTrimDoomedIds(), QStringList { "p" });
    EXPECT_EQ(doomedSpy.count(), 1);
    EXPECT_NE(session->findMusicItem("a")->startTimeUs, 5 * kSecond) << "music follows the main track live";
    drag().endTrim(false, false);
    EXPECT_TRUE(drag().liveTrimDoomedIds().isEmpty());
    EXPECT_EQ(session->findSlice("p"), nullptr) << "deleted with the trim";
    ASSERT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Trim Slice");
    stack().undo();
    EXPECT_EQ(page(), before);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

TEST_F(TrimTest, ShrinkingAMainSliceClampsTheCrossIntoItsJunction)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond, 4 * kSecond });
        TransitionModel& cross = b.page().videoTracks[0].items[1].transition;
        cross.type = static_cast<TransitionType>(1); // a built-in cross (no script)
        cross.intervalUs = 3 * kSecond;
    });
    PinManager::rebuildAllPins(page());
    const PageState before = page();
    drag().beginTrim("m0");
    drag().trimSliceRight(-3500, 0.0);
    drag().endTrim(false, false);
    ASSERT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Trim Slice");
    EXPECT_EQ(session->findSlice("m0")->displayDurationUs, 500000);
    EXPECT_EQ(session->findSlice("m1")->transition.intervalUs, 500000) << "the cross fits the shorter slice";
    stack().undo();
    EXPECT_EQ(page(), before);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// A head trim of a main-track slice into the 1 s gap before it, 3 s outward: the gap is taken up,
// the slice stays findable for the commit, and undo brings the very same gap back.
TEST_F(TrimTest, MainHeadTrimIntoAGapUndoesExactly)
{
    struct Case {
        const char* name;
        MainTrackPolicy mode;
        std::int64_t expBegin;
        std::int64_t expDisplay;
        int blockedNotices;
    };
    const Case cases[] = {
        { "mode 2 stops at the gap and says so once", MainTrackPolicy::ProManual, 4 * kSecond, 5 * kSecond, 1 },
        { "mode 1 keeps the whole growth", MainTrackPolicy::ProAutoRipple, 2 * kSecond, 7 * kSecond, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(nullptr);
        TempDir caseDir { "kx-trim-gap" };
        ASSERT_TRUE(createOpenProject(project(), caseDir.path()));
        ProjectBuilder b(project());
        b.main({ 2 * kSecond }).gap("g", kSecond).main({ 4 * kSecond });
        b.page().videoTracks[0].items.back().beginUs = 5 * kSecond;
        b.page().videoTracks[0].items.back().endUs = 9 * kSecond;
        b.apply();
        project().setMainTrackPolicy(c.mode);
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        const PageState before = page();
        QSignalSpy blocked(session.get(), &EditorSession::mainTrackExtendBlocked);

        drag().beginTrim("m1");
        drag().trimSliceLeft(-2000, 0.0);
        drag().trimSliceLeft(-3000, 0.0);
        drag().endTrim(false, true);
        ASSERT_EQ(stack().undoCount(), 1u) << "the commit found the slice after the gap went";
        const VideoSlice* s = session->findSlice("m1");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->beginUs, c.expBegin);
        EXPECT_EQ(s->displayDurationUs, c.expDisplay);
        EXPECT_EQ(s->startTimeUs, 2 * kSecond);
        EXPECT_EQ(session->findSlice("g"), nullptr);
        EXPECT_EQ(blocked.count(), c.blockedNotices);
        const PageState after = page();
        stack().undo();
        EXPECT_EQ(page(), before);
        ASSERT_TRUE(session->findSlice("g"));
        stack().redo();
        EXPECT_EQ(page(), after);
        session.reset();
    }
}

} // namespace
} // namespace kx::test
