// The uuid index against edits, the timeline queries and the selection rules.
#include "SessionFixture.h"

#include "editor/LambdaCommand.h"
#include "session/LaneLayout.h"
#include "session/PlaybackController.h"

#include <functional>
#include <set>

namespace kx::test {
namespace {

// Every item of the page is found through the index at its real place, and `gone` is not.
void expectIndexMatchesPage(EditorSession& session, const std::set<std::string>& gone, const std::string& step)
{
    PageState& page = session.project()->currentState();
    for (VideoTrack& t : page.videoTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            EXPECT_EQ(session.findSlice(t.items[i].uuid), &t.items[i]) << step << " " << t.items[i].uuid;
            EXPECT_EQ(session.rowForClip(t.items[i].uuid), static_cast<int>(i)) << step;
            EXPECT_EQ(session.findTrackOfSlice(t.items[i].uuid), t.uuid) << step;
            EXPECT_EQ(session.findMusicItem(t.items[i].uuid), nullptr) << step;
        }
    for (AudioTrack& t : page.audioTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            EXPECT_EQ(session.findMusicItem(t.items[i].uuid), &t.items[i]) << step;
            EXPECT_EQ(session.rowForMusicItem(t.items[i].uuid), static_cast<int>(i)) << step;
            EXPECT_EQ(session.kindOfClip(QString::fromStdString(t.items[i].uuid)), 3) << step;
        }
    for (SubtitleTrack& t : page.subtitleTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            EXPECT_EQ(session.findSubtitleItem(t.items[i].uuid), &t.items[i]) << step;
            EXPECT_EQ(session.kindOfClip(QString::fromStdString(t.items[i].uuid)), 4) << step;
        }
    for (const std::string& uuid : gone) {
        EXPECT_EQ(session.findSlice(uuid), nullptr) << step << " " << uuid;
        EXPECT_EQ(session.rowForClip(uuid), -1) << step;
        EXPECT_EQ(session.kindOfClip(QString::fromStdString(uuid)), 0) << step;
    }
}

TEST_F(SessionTest, IndexFollowsEveryKindOfEditAfterOneEventLoopTurn)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond, 2 * kSecond, 2 * kSecond }).overlay("ov", kSecond, kSecond).music("a", 0, kSecond);
        b.text("t", 0, kSecond);
    });
    struct Edit {
        const char* name;
        std::function<void(Project&)> run;
        std::set<std::string> gone;
    };
    const std::vector<Edit> edits = {
        { "add to overlay",
            [](Project& p) { ASSERT_TRUE(p.addVideoSliceToTrack("ov1", makeVideoSlice("ov2", 3 * kSecond, kSecond))); },
            {} },
        { "split",
            [](Project& p) {
                VideoSlice left = *p.findVideoSlice("m1");
                left.displayDurationUs = left.durationUsWithSpeed = left.endUs = kSecond;
                VideoSlice right = left;
                right.uuid = "m1b";
                right.startTimeUs += kSecond;
                right.beginUs = kSecond;
                right.endUs = 2 * kSecond;
                ASSERT_TRUE(p.splitSlice("m1", left, right));
            },
            {} },
        { "move across tracks",
            [](Project& p) {
                VideoSlice moved = *p.findVideoSlice("ov2");
                ASSERT_TRUE(p.removeVideoSlice("ov2"));
                moved.startTimeUs = 5 * kSecond;
                ASSERT_TRUE(p.addVideoSliceToTrack(p.addVideoTrack(), moved));
            },
            {} },
        { "reorder rows", [](Project& p) { ASSERT_TRUE(p.moveVideoSlice("main", 0, 2)); }, {} },
        { "remove", [](Project& p) { ASSERT_TRUE(p.removeVideoSlice("m0")); }, { "m0" } },
        { "remove music", [](Project& p) { ASSERT_TRUE(p.removeMusicItem("a")); }, { "m0", "a" } },
    };
    for (const Edit& e : edits) {
        e.run(project());
        spin();
        expectIndexMatchesPage(*session, e.gone, e.name);
    }
}

TEST_F(SessionTest, StaleEntriesAreNeverTrustedAndUndoRestoresTheIndex)
{
    open([](ProjectBuilder& b) { b.main({ kSecond, kSecond, kSecond }); });
    // Remove the first slice behind the index's back: the stale entries now point at the wrong
    // rows and must give "not found" rather than another slice.
    VideoSlice removed = *project().findVideoSlice("m0");
    page().videoTracks[0].items.erase(page().videoTracks[0].items.begin());
    EXPECT_EQ(session->findSlice("m0"), nullptr);
    EXPECT_EQ(session->findSlice("m1"), nullptr);
    EXPECT_EQ(session->rowForClip("m2"), -1);
    // Unknown uuids, the empty uuid and a kind mismatch.
    EXPECT_EQ(session->findSlice(""), nullptr);
    EXPECT_EQ(session->findMusicItem("m1"), nullptr);
    EXPECT_EQ(session->kindOfClip(QStringLiteral("nope")), 0);
    session->rebuildUuidIndex();
    expectIndexMatchesPage(*session, { "m0" }, "after rebuild");

    // An undoable insert; undo and redo keep the index right.
    auto cmd = std::make_unique<LambdaCommand>(
        "Restore", [&] { return project().restoreVideoSliceAt("main", removed, 0); },
        [&] { project().removeVideoSlice("m0"); });
    session->commandStack()->push(std::move(cmd));
    spin();
    expectIndexMatchesPage(*session, {}, "after push");
    session->undo();
    spin();
    expectIndexMatchesPage(*session, { "m0" }, "after undo");
    session->redo();
    spin();
    expectIndexMatchesPage(*session, {}, "after redo");
}

TEST_F(SessionTest, QueriesAnswerNotFoundWithoutAProject)
{
    EXPECT_FALSE(session->hasProject());
    EXPECT_EQ(session->durationMs(), 0);
    EXPECT_EQ(session->projectCanvasSize(), QSize(1920, 1080));
    EXPECT_EQ(session->kindOfClip(QStringLiteral("x")), 0);
    EXPECT_TRUE(session->mainTrackSlices().empty());
    EXPECT_EQ(session->sliceStartMsByUuid(QStringLiteral("x")), -1);
    EXPECT_EQ(session->proInsertionMsAtPlayhead(), -1);
    EXPECT_FALSE(session->canJumpToNextEdit());
    EXPECT_EQ(session->allTracksEndUs(), 0);
    EXPECT_EQ(session->videoClipAtPlayhead(), QString());
}

TEST_F(SessionTest, TimelineQueries)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond, 2 * kSecond }).gap("g", kSecond).main({ kSecond });
        b.overlay("ov", 500000, 4 * kSecond).music("a", 0, 7 * kSecond).text("t", kSecond, 9 * kSecond);
    });
    // m0 [0,2) m1 [2,4) g [4,5) m2 [5,6)
    EXPECT_EQ(session->mainTrackEndUs(), 6 * kSecond);
    EXPECT_EQ(session->allTracksEndUs(), 9 * kSecond);
    EXPECT_EQ(session->mainTrackNonBlankSliceUuids(), QStringList({ "m0", "m1", "m2" }));
    EXPECT_EQ(session->sliceEndMsByUuid(QStringLiteral("a")), 7000);
    EXPECT_EQ(session->sliceStartMsByUuid(QStringLiteral("t")), 1000);
    EXPECT_TRUE(session->isMainTrackSlice(QStringLiteral("g")));
    EXPECT_TRUE(session->sliceOnPipTrack(QStringLiteral("ov")));
    EXPECT_FALSE(session->sliceOnPipTrack(QStringLiteral("a")));
    EXPECT_EQ(session->videoSlicesOfType(media_type::Blank).size(), 1u);
    EXPECT_EQ(session->videoTrackSlicesOfType("", media_type::Video).size(), 4u); // blank counted with video
    EXPECT_EQ(session->nextVideoSliceAfterUs(2 * kSecond)->uuid, "m2");
    EXPECT_EQ(session->assetHashFromImagePath(QStringLiteral("/p/Asset/abc123.tar.mp4")), QStringLiteral("abc123.tar"));
    int row = 0;
    EXPECT_EQ(EditorSession::findVideoSliceTrack(page(), "ov", "main", &row), &page().videoTracks[1]);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(EditorSession::findVideoSliceTrack(page(), "zz", "", &row), nullptr);
    EXPECT_EQ(row, -1);

    // Pro insertion at the playhead: before the midpoint the start, after it the end, in a gap
    // the playhead itself; quick mode has none.
    struct Case {
        std::int64_t playheadUs;
        qint64 ms;
    };
    project().mainTrackEditMode = 1;
    for (const Case& c :
        { Case { 2 * kSecond + 999999, 2000 }, Case { 3 * kSecond + 1, 4000 }, Case { 4 * kSecond + 300000, 4300 },
            Case { 6 * kSecond + 1000, -1 }, Case { 6 * kSecond + 1001, 6001 } }) {
        session->setPlayheadUs(c.playheadUs);
        EXPECT_EQ(session->proInsertionMsAtPlayhead(), c.ms) << c.playheadUs;
    }
    project().mainTrackEditMode = 0;
    EXPECT_EQ(session->proInsertionMsAtPlayhead(), -1);

    session->setPlayheadUs(500000);
    EXPECT_EQ(session->videoClipAtPlayhead(), QStringLiteral("m0"));
    EXPECT_EQ(session->playingVideoSliceUuid(), QStringLiteral("m0"));
    EXPECT_FALSE(session->canJumpToPrevEdit());
    EXPECT_TRUE(session->canJumpToNextEdit());
}

TEST_F(SessionTest, SelectionTrimTargetAndEmptyClicks)
{
    open([](ProjectBuilder& b) {
        b.main({ 2 * kSecond, 2 * kSecond }).overlay("ov", 0, kSecond).music("a", 0, kSecond);
    });
    QSignalSpy trimChanged(session.get(), &EditorSession::trimClipIdChanged);

    // Setting the trim target selects it too.
    session->setTrimClipId(QStringLiteral("ov"));
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("ov"));
    EXPECT_TRUE(session->trimClipIsPip());
    EXPECT_FALSE(session->trimClipIsMusic());

    // A user click elsewhere drops the trim target and shows the frame.
    session->setSelectedClipIdFromUserClick(QStringLiteral("a"));
    EXPECT_TRUE(session->trimClipId().isEmpty());
    EXPECT_TRUE(session->previewSelectionFrameVisible());

    // An empty click on an overlay trim target snaps the selection to the main slice under the
    // playhead; on a main-track trim target it keeps the selection.
    session->setPlayheadUs(2500000);
    session->setTrimClipId(QStringLiteral("ov"));
    session->onEmptyAreaClicked();
    EXPECT_TRUE(session->trimClipId().isEmpty());
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("m1"));
    session->setTrimClipId(QStringLiteral("m0"));
    session->onEmptyAreaClicked();
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("m0"));

    // Rebinding a replaced uuid moves both the selection and the trim target.
    session->setTrimClipId(QStringLiteral("m1"));
    session->rebindSelectionUuid(QStringLiteral("m1"), QStringLiteral("m1x"));
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("m1x"));
    EXPECT_EQ(session->trimClipId(), QStringLiteral("m1x"));

    // Keyboard cycling along the main track seeks to the target's start.
    session->setTrimClipId({});
    session->setSelectedClipId(QStringLiteral("m0"));
    EXPECT_TRUE(session->selectAdjacentSlice(QStringLiteral("m0"), 1, 0, false, false, false));
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("m1"));
    EXPECT_EQ(session->playheadMs(), 2000);
    EXPECT_FALSE(session->selectAdjacentSlice(QStringLiteral("m1"), 1, 0, false, false, false)); // no wrap
    // Up from the main track to the overlay row under the playhead (the overlay ends at 1 s).
    session->setPlayheadUs(500000);
    EXPECT_TRUE(session->selectAdjacentSlice(QStringLiteral("m0"), 0, -1, true, true, true));
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("ov"));
    EXPECT_EQ(session->playheadUs(), 500000);
    EXPECT_FALSE(session->selectAdjacentSlice(QStringLiteral("ov"), 0, -1, false, false, true));
    EXPECT_TRUE(session->selectTrackEdgeSlice(QStringLiteral("m0"), true));
    EXPECT_EQ(session->selectedClipId(), QStringLiteral("m1"));
    EXPECT_FALSE(session->selectTrackEdgeSlice(QStringLiteral("m1"), true));

    // Mask panel: one notification per real change.
    QSignalSpy mask(session.get(), &EditorSession::maskPanelActiveChanged);
    session->setMaskPanelActive(true, QStringLiteral("m0"));
    session->setMaskPanelActive(true, QStringLiteral("m0"));
    session->setMaskPanelActive(false, QStringLiteral("m0"));
    EXPECT_EQ(mask.count(), 2);
    EXPECT_TRUE(session->maskPanelTargetUuid().isEmpty());
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

TEST_F(SessionTest, StackedOverlaysFollowTheirDisplayLanes)
{
    open([](ProjectBuilder& b) {
        b.main({ 10 * kSecond });
        b.overlay("a", 0, 2 * kSecond).overlay("b", kSecond, 2 * kSecond).overlay("c", 3 * kSecond, kSecond);
        VideoSlice pinned = makeVideoSlice("p", 0, kSecond);
        pinned.lanePinned = true;
        pinned.laneIndex = 2;
        b.page().videoTracks[1].items.insert(b.page().videoTracks[1].items.begin(), pinned);
        VideoSlice mosaic = makeVideoSlice("mos", 0, kSecond);
        mosaic.mediaInfo.type = media_type::Mosaic;
        b.page().videoTracks[1].items.push_back(mosaic);
    });
    // Lane 0: a [0,2), c [3,4); lane 1: b overlaps a; the pinned p sits on lane 2 after them all;
    // the mosaic window is not listed.
    EXPECT_EQ(session->stackedPipVideoSliceUuids(), QStringList({ "a", "c", "b", "p" }));
}

TEST(LaneLayout, PinnedKeepTheirLaneOthersTakeTheLowestFree)
{
    const std::vector<LaneItem> items = {
        { 0, 100, true, -1, "neg", 0 }, // a negative stored lane counts as 0
        { 50, 150, false, 0, "x", 1 },
        { 150, 200, false, 3, "y", 2 }, // stored lane ignored when not pinned
        { 0, 10, true, 4, "top", 3 },
    };
    const LaneLayout layout = computeLaneLayout(items);
    EXPECT_EQ(layout.lanes, (std::vector<int> { 0, 1, 0, 4 }));
    EXPECT_EQ(layout.laneCount, 5);
}

} // namespace
} // namespace kx::test
