// Move gestures over a real session, command stack and project: scripted gestures committed as
// one undo step, refusals, the live read-outs and snapping, and lane compaction.
#include "../core/SessionFixture.h"

#include "session/ClipEditController.h"
#include "session/TimelineDragController.h"
#include "support/LogCapture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace kx::test {
namespace {

class DragTest : public SessionTest {
protected:
    TimelineDragController& drag() { return *session->dragController(); }
    CommandStack& stack() { return *session->commandStack(); }
};

std::vector<std::string> mainOrder(EditorSession& s)
{
    std::vector<std::string> ids;
    for (const VideoSlice& v : s.project()->currentState().videoTracks[0].items)
        ids.push_back(v.uuid);
    return ids;
}

struct Step {
    double dxPx;
    double dyPx;
};

struct GestureCase {
    const char* name;
    std::function<void(ProjectBuilder&)> fill;
    const char* id;
    std::vector<Step> steps; // at 1 px per ms
    int rowHint;
    int laneIndex;
    const char* mode;
    const char* undoText;
    std::function<void(EditorSession&)> check;
};

TEST_F(DragTest, ScriptedGesturesCommitAsOneUndoStep)
{
    auto mainThree = [](ProjectBuilder& b) { b.main({ kSecond, 2 * kSecond, 3 * kSecond }); };
    auto musicStack = [](ProjectBuilder& b) {
        b.main({ 20 * kSecond });
        b.music("a", 0, 2 * kSecond).music("b", kSecond, 3 * kSecond).music("c", 10 * kSecond, 2 * kSecond);
    };
    auto overlays = [](ProjectBuilder& b) {
        b.main({ 20 * kSecond });
        b.overlay("o1", 0, kSecond).overlay("o2", 5 * kSecond, kSecond).overlay("o3", 10 * kSecond, 3 * kSecond);
    };
    const GestureCase cases[] = {
        { "main reorder to a card slot", mainThree, "m0", { { 2500, 0 } }, 2, -1, "insert", "Reorder Clip",
            [](EditorSession& s) {
                EXPECT_EQ(mainOrder(s), (std::vector<std::string> { "m1", "m2", "m0" }));
                EXPECT_EQ(s.findSlice("m0")->startTimeUs, 5 * kSecond);
                EXPECT_EQ(s.playheadUs() / 1000, 5000) << "the playhead follows the moved slice";
            } },
        { "main row move by midpoints", mainThree, "m0", { { 1600, 0 } }, -1, -1, "insert", "Reorder Clip",
            [](EditorSession& s) {
                EXPECT_EQ(mainOrder(s), (std::vector<std::string> { "m1", "m0", "m2" }));
            } },
        { "overlay gap fit lands inside the gap and is pinned", overlays, "o3", { { -6500, 0 } }, -1, 0, "gapFit",
            "Trim Clip",
            [](EditorSession& s) {
                const VideoSlice* v = s.findSlice("o3");
                ASSERT_TRUE(v);
                EXPECT_EQ(v->startTimeUs, 2 * kSecond) << "clamped so that it ends before o2";
                EXPECT_EQ(v->displayDurationUs, 3 * kSecond);
                EXPECT_EQ(v->laneIndex, 0);
                EXPECT_TRUE(v->lanePinned);
                EXPECT_EQ(s.trimClipId(), QString("o3"));
            } },
        { "music insert bumps a chain, outer lane first", musicStack, "c", { { -9500, 0 } }, -1, 0, "insert",
            "Insert slice with cascade",
            [](EditorSession& s) {
                const MusicItem* a = s.findMusicItem("a");
                const MusicItem* b = s.findMusicItem("b");
                const MusicItem* c = s.findMusicItem("c");
                ASSERT_TRUE(a && b && c);
                EXPECT_EQ(c->startTimeUs, 500000);
                EXPECT_EQ(c->laneIndex, 0);
                EXPECT_EQ(a->laneIndex, 1);
                EXPECT_EQ(b->laneIndex, 2);
                EXPECT_TRUE(a->lanePinned && b->lanePinned && c->lanePinned);
            } },
        { "subtitle moved in time, small dy keeps its lane",
            [](ProjectBuilder& b) {
                b.main({ 20 * kSecond });
                b.text("t0", 0, kSecond).text("t1", 500000, 2 * kSecond);
            },
            "t1", { { 3000, 10 } }, -1, 2, "insert", "Trim Clip",
            [](EditorSession& s) {
                const SubtitleItem* t1 = s.findSubtitleItem("t1");
                ASSERT_TRUE(t1);
                EXPECT_EQ(t1->startTimeUs, 3500000);
                EXPECT_EQ(t1->endTimeUs, 5 * kSecond);
                EXPECT_EQ(t1->laneIndex, 0);
            } },
        { "subtitle dragged 11 px down takes the new lane",
            [](ProjectBuilder& b) {
                b.main({ 20 * kSecond });
                b.text("t0", 0, kSecond).text("t1", 500000, 2 * kSecond);
            },
            "t1", { { 3000, 11 } }, -1, 2, "insert", "Trim Clip",
            [](EditorSession& s) {
                // Lane 2 is asked for; the after-push compaction closes the empty lane 1 below it.
                EXPECT_EQ(s.findSubtitleItem("t1")->laneIndex, 1);
                EXPECT_TRUE(s.findSubtitleItem("t1")->lanePinned);
            } },
    };
    for (const GestureCase& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(nullptr);
        TempDir caseDir { "kx-drag" };
        ASSERT_TRUE(createOpenProject(project(), caseDir.path()));
        ProjectBuilder b(project());
        c.fill(b);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        session->syncCanvasToFirstMainClip();
        const PageState before = page();
        const auto undoBefore = stack().undoCount();

        drag().beginMoveSlice(c.id, -1);
        ASSERT_TRUE(drag().isMovingSlice());
        for (const Step& s : c.steps) {
            drag().updateMoveSlice(s.dxPx / 2, s.dyPx / 2, 1.0);
            EXPECT_EQ(page(), before) << "live steps write nothing";
            drag().updateMoveSlice(s.dxPx, s.dyPx, 1.0);
        }
        drag().endMoveSlice(true, c.rowHint, c.laneIndex, c.mode);
        EXPECT_FALSE(drag().isMovingSlice());
        ASSERT_EQ(stack().undoCount(), undoBefore + 1);
        EXPECT_EQ(stack().undoText(), c.undoText);
        c.check(*session);
        const PageState after = page();
        stack().undo();
        EXPECT_EQ(page(), before);
        stack().redo();
        EXPECT_EQ(page(), after);
        session.reset();
    }
}

TEST_F(DragTest, RefusedGesturesLeaveNoUndoEntry)
{
    open([](ProjectBuilder& b) {
        b.main({ kSecond, kSecond }).gap("g0", kSecond).main({ kSecond });
        b.overlay("ov", 0, kSecond).music("a", 3 * kSecond, kSecond);
        VideoSlice blank = makeBlankSlice("blank", 0, kSecond, false);
        b.page().videoTracks[1].items.push_back(blank);
    });
    session->clipEditController()->setClipLocked("a", true);
    const PageState before = page();
    const auto undo = stack().undoCount();
    LogCapture log(spdlog::level::trace);

    drag().beginMoveSlice("a", -1);
    EXPECT_FALSE(drag().isMovingSlice());
    EXPECT_EQ(log.count(spdlog::level::warn, "beginMoveSlice: clip 'a' is locked"), 1);

    drag().beginMoveSlice("blank", -1);
    EXPECT_FALSE(drag().isMovingSlice()) << "a blank slice that is no gap cannot move";
    drag().beginMoveSlice("g0", -1);
    EXPECT_TRUE(drag().isMovingSlice()) << "gaps can";

    drag().beginMoveSlice("nothing", -1);
    EXPECT_FALSE(drag().isMovingSlice());
    EXPECT_EQ(log.count(spdlog::level::warn, "beginMoveSlice: clip nothing not found"), 1);

    // End without begin only reports the state.
    QSignalSpy state(session.get(), &EditorSession::moveSliceStateChanged);
    drag().endMoveSlice(true, -1, -1, "insert");
    EXPECT_EQ(state.count(), 1);

    // No live update (zoom never known), a zoom of 0 and non-finite offsets: cancelled.
    drag().beginMoveSlice("ov", -1);
    drag().endMoveSlice(true, -1, 0, "insert");
    drag().beginMoveSlice("ov", -1);
    drag().updateMoveSlice(500, 0, 0.0);
    drag().endMoveSlice(true, -1, 0, "insert");
    drag().beginMoveSlice("ov", -1);
    drag().updateMoveSlice(std::numeric_limits<double>::quiet_NaN(), 0, 1.0);
    EXPECT_EQ(drag().draggingDxPx(), 0.0);
    drag().updateMoveSlice(std::numeric_limits<double>::infinity(), 0, 1.0);
    EXPECT_GT(log.count(spdlog::level::warn, "not finite"), 1);
    drag().endMoveSlice(true, -1, 0, "insert");
    // commit=false cancels.
    drag().beginMoveSlice("ov", -1);
    drag().updateMoveSlice(2000, 0, 1.0);
    drag().endMoveSlice(false, -1, 0, "insert");
    EXPECT_EQ(stack().undoCount(), undo);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(drag().absorbGuideUs(), -1);
}

TEST_F(DragTest, OffsetsBeyondADayAreClampedAndAnItemDeletedMidGestureIsDropped)
{
    open([](ProjectBuilder& b) {
        b.main({ 5 * kSecond });
        b.overlay("ov", kSecond, kSecond).overlay("o2", 3 * kSecond, kSecond);
    });
    LogCapture log(spdlog::level::trace);
    drag().beginMoveSlice("ov", -1);
    drag().updateMoveSlice(1e12, 0, 1.0);
    EXPECT_DOUBLE_EQ(drag().draggingDxPx(), TimelineDragController::kMaxOffsetMs);
    EXPECT_EQ(log.count(spdlog::level::warn, "clamped"), 1);
    drag().endMoveSlice(true, -1, -1, "insert");
    const VideoSlice* s = session->findSlice("ov");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->startTimeUs, kSecond + static_cast<std::int64_t>(TimelineDragController::kMaxOffsetMs) * 1000);
    stack().undo();

    const auto undo = stack().undoCount();
    drag().beginMoveSlice("o2", -1);
    drag().updateMoveSlice(-700, 0, 1.0);
    project().currentState().videoTracks[1].items.pop_back(); // "o2" goes while dragged
    drag().endMoveSlice(true, -1, -1, "insert");
    EXPECT_FALSE(drag().isMovingSlice());
    EXPECT_EQ(stack().undoCount(), undo);
    EXPECT_EQ(log.count(spdlog::level::warn, "endMoveSlice: item o2 disappeared mid-drag"), 1);
}

TEST_F(DragTest, LiveMoveSnapsToEdgesAndShowsTheGuide)
{
    open([](ProjectBuilder& b) {
        b.main({ 4 * kSecond, 4 * kSecond });
        b.overlay("ov", 500000, kSecond).music("a", 6 * kSecond, kSecond);
    });
    QSignalSpy guide(session.get(), &EditorSession::absorbGuideChanged);
    drag().beginMoveSlice("ov", 101);
    EXPECT_EQ(drag().draggingKind(), QString("photo"));
    EXPECT_EQ(drag().draggingStartUs(), 500000);
    // 0.1 px per ms: threshold 60 ms. Moving right by 3.43 s puts the start 70 ms before the
    // main cut at 4 s: no snap; by 3.47 s the end (4.97 s) is near nothing, the start 30 ms off.
    drag().updateMoveSlice(343.0, 0, 0.1);
    EXPECT_EQ(drag().absorbGuideUs(), -1);
    drag().updateMoveSlice(347.0, 0, 0.1);
    EXPECT_EQ(drag().absorbGuideUs(), 4 * kSecond);
    EXPECT_NEAR(drag().draggingDxPx(), 350.0, 1e-9);
    EXPECT_EQ(guide.count(), 1);
    // Moving right with the end near a music start: the end edge decides.
    drag().updateMoveSlice(445.0, 0, 0.1); // end at 5.95 s, 50 ms before "a"
    EXPECT_EQ(drag().absorbGuideUs(), 6 * kSecond);
    drag().updateMoveSlice(445.0, 0, 0.1);
    EXPECT_EQ(guide.count(), 2) << "an unchanged guide emits nothing";
    drag().endMoveSlice(true, -1, -1, "insert");
    EXPECT_EQ(session->findSlice("ov")->startTimeUs, 5 * kSecond);
    EXPECT_EQ(drag().absorbGuideUs(), -1);
    EXPECT_EQ(guide.count(), 3);
}

TEST_F(DragTest, LaneHolesAreCompactedIntoTheNewestEntry)
{
    auto fill = [](ProjectBuilder& b) {
        b.main({ 10 * kSecond });
        b.overlay("o0", 0, 2 * kSecond).overlay("o1", kSecond, 2 * kSecond).overlay("o3", 0, 3 * kSecond);
        VideoSlice& pinned = b.page().videoTracks[1].items.back();
        pinned.laneIndex = 3;
        pinned.lanePinned = true;
    };
    open(fill);
    const PageState before = page();
    const auto undo = stack().undoCount();
    LogCapture log(spdlog::level::trace);
    // A bare session (no preferences) still compacts after every push, inside the pushed entry.
    session->clipEditController()->setClipLocked("m0", true);
    ASSERT_EQ(stack().undoCount(), undo + 1) << "the compaction joins the lock's entry";
    auto lanes = [&] {
        std::vector<std::int32_t> out;
        for (const VideoSlice& s : page().videoTracks[1].items)
            out.push_back(s.laneIndex);
        return out;
    };
    EXPECT_EQ(lanes(), (std::vector<std::int32_t> { 0, 1, 2 }));
    for (const VideoSlice& s : page().videoTracks[1].items)
        EXPECT_TRUE(s.lanePinned) << s.uuid;
    EXPECT_EQ(log.count(spdlog::level::info,
                  "compactNonMainTrack: algo=longest-path track=ov1 kind=3 items=3 "
                  "laneCount=3 changed=true"),
        1);
    stack().undo();
    EXPECT_EQ(page(), before) << "one undo reverts the lock and the compaction";
    EXPECT_FALSE(session->findSlice("m0")->lockedInEditor);

    // With nothing to absorb into, the compaction is an entry of its own.
    stack().clear();
    drag().compactPinnedTracks();
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(stack().undoText(), "Compact track lanes");
    EXPECT_EQ(lanes(), (std::vector<std::int32_t> { 0, 1, 2 }));
    // Dense lanes: nothing happens and nothing is logged.
    const int logged = log.count("compactNonMainTrack");
    drag().compactPinnedTracks();
    EXPECT_EQ(stack().undoCount(), 1u);
    EXPECT_EQ(log.count("compactNonMainTrack"), logged);
}

} // namespace
} // namespace kx::test
