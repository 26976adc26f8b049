// Placement of imported slices under each main-track policy (gap fill, gap split, ripple insert,
// the gap behind the main-track end, caps, right alignment, overlay lanes), the probe and result
// applied on top, and the undo entry of each.
#include "ImportFixture.h"

#include "project/page/GapSlices.h"

namespace kx::test {
namespace {

constexpr std::int64_t kMs = 1000;
using Layout = std::vector<std::tuple<std::string, std::int64_t, std::int64_t, bool>>;

class PlacementTest : public ImportTest {
protected:
    // m0 [0,2 s), a gap, m1 (1 s) behind it.
    void openWithGap(MainTrackPolicy policy, std::int64_t gapUs)
    {
        open([&](ProjectBuilder& b) { b.main({ 2 * kSecond }).gap("g0", gapUs).main({ kSecond }); }, policy);
    }

    // Places a placeholder of `lengthUs` at `atUs` on the main track the way a drop does.
    std::string drop(const std::string& uuid, std::int64_t atUs, std::int64_t lengthUs, const std::string& track = "")
    {
        VideoSlice s;
        s.uuid = uuid;
        s.mediaInfo.type = media_type::Video;
        s.mediaInfo.imagePath = (dir / (uuid + ".mp4")).string();
        s.displayDurationUs = lengthUs;
        const std::int64_t t = importer().resolveInsertionUs(track, atUs);
        if (page().isMainTrackUuid(track))
            importer().placeImportSliceAt(s, t, track);
        else
            importer().placeSliceAt(s, t, track);
        importer().insertVideoSliceAndNotify(s, track, false);
        return uuid;
    }

    void finish(const std::string& uuid, std::int64_t durationUs, const std::string& track = "")
    {
        ImportController::ImportResult r;
        r.placeholderUuid = QString::fromStdString(uuid);
        r.trackUuid = QString::fromStdString(track);
        r.sourcePath = QString::fromStdString((dir / (uuid + ".mp4")).string());
        r.assetPath = r.sourcePath;
        r.durationUs = durationUs;
        r.fps = 25;
        r.ok = true;
        importer().applyImportProbe(r.placeholderUuid, r.trackUuid, 0, 0, durationUs, 25, false);
        importer().applyImportResult(r);
    }

    static Layout L(std::initializer_list<std::tuple<const char*, std::int64_t, std::int64_t>> items)
    {
        Layout out;
        for (const auto& [uuid, start, length] : items)
            out.emplace_back(std::string(uuid), start, length, std::string(uuid) == "<gap>");
        return out;
    }
};

TEST_F(PlacementTest, MainTrackModesPlaceProbeSettleAndUndo)
{
    struct Case {
        const char* name;
        MainTrackPolicy policy;
        std::int64_t gapUs;
        std::int64_t dropUs;
        std::int64_t placeholderUs;
        std::int64_t realUs;
        bool splitAtCursor;
        Layout placed; // right after the drop
        Layout finished; // after probe and result
    };
    const std::int64_t s = kSecond;
    const Case cases[] = {
        { "pro manual: 5 s into the last 1 s of a 3 s gap is cut to the room", MainTrackPolicy::ProManual, 3 * s, 4 * s,
            5 * s, 5 * s, false,
            L({ { "m0", 0, 2 * s }, { "<gap>", 2 * s, 2 * s }, { "X", 4 * s, s }, { "m1", 5 * s, s } }),
            L({ { "m0", 0, 2 * s }, { "<gap>", 2 * s, 2 * s }, { "X", 4 * s, s }, { "m1", 5 * s, s } }) },
        { "pro manual: 20 ms before the gap end moves back to 50 ms", MainTrackPolicy::ProManual, s, 3 * s - 20 * kMs,
            2 * s, 2 * s, false,
            L({ { "m0", 0, 2 * s }, { "<gap>", 2 * s, 950 * kMs }, { "X", 2950 * kMs, 50 * kMs }, { "m1", 3 * s, s } }),
            L({ { "m0", 0, 2 * s }, { "<gap>", 2 * s, 950 * kMs }, { "X", 2950 * kMs, 50 * kMs },
                { "m1", 3 * s, s } }) },
        { "pro manual: a gap under 50 ms is not filled, the slice ripples in at its start", MainTrackPolicy::ProManual,
            40 * kMs, 2010 * kMs, 2 * s, 2 * s, false,
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 2 * s }, { "<gap>", 4 * s, 40 * kMs }, { "m1", 4040 * kMs, s } }),
            // (the session's gap tidy keeps no gap under 50 ms once the project changed)
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 2 * s }, { "m1", 4 * s, s } }) },
        { "auto ripple: 5 s at the start of a 3 s gap pushes by 2 s", MainTrackPolicy::ProAutoRipple, 3 * s, 2 * s,
            5 * s, 5 * s, false, L({ { "m0", 0, 2 * s }, { "X", 2 * s, 5 * s }, { "m1", 7 * s, s } }),
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 5 * s }, { "m1", 7 * s, s } }) },
        { "auto ripple: a shorter real length gives the gap back", MainTrackPolicy::ProAutoRipple, 3 * s, 2 * s, 5 * s,
            s, false, L({ { "m0", 0, 2 * s }, { "X", 2 * s, 5 * s }, { "m1", 7 * s, s } }),
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, s }, { "<gap>", 3 * s, 2 * s }, { "m1", 5 * s, s } }) },
        { "auto ripple: 2 s placeholder probed to 4 s grows into the gap", MainTrackPolicy::ProAutoRipple, 3 * s, 2 * s,
            2 * s, 4 * s, false,
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 2 * s }, { "<gap>", 4 * s, s }, { "m1", 5 * s, s } }),
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 4 * s }, { "m1", 6 * s, s } }) },
        { "quick: a drop in the gap snaps and ripples", MainTrackPolicy::Quick, 3 * s, 2300 * kMs, 2 * s, 2 * s, false,
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 2 * s }, { "<gap>", 4 * s, 3 * s }, { "m1", 7 * s, s } }),
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 2 * s }, { "<gap>", 4 * s, 3 * s }, { "m1", 7 * s, s } }) },
        { "quick split at the cursor 30 ms into a gap: at the gap start", MainTrackPolicy::Quick, 100 * kMs, 2030 * kMs,
            2 * s, 2 * s, true,
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 2 * s }, { "<gap>", 4 * s, 100 * kMs }, { "m1", 4100 * kMs, s } }),
            L({ { "m0", 0, 2 * s }, { "X", 2 * s, 2 * s }, { "<gap>", 4 * s, 100 * kMs }, { "m1", 4100 * kMs, s } }) },
        { "quick split at the cursor 60 ms into a 100 ms gap: the 40 ms rest goes", MainTrackPolicy::Quick, 100 * kMs,
            2060 * kMs, 2 * s, 2 * s, true,
            L({ { "m0", 0, 2 * s }, { "<gap>", 2 * s, 60 * kMs }, { "X", 2060 * kMs, 2 * s },
                { "m1", 4100 * kMs, s } }),
            L({ { "m0", 0, 2 * s }, { "<gap>", 2 * s, 60 * kMs }, { "X", 2060 * kMs, 2 * s },
                { "m1", 4100 * kMs, s } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(prefs.get());
        openWithGap(c.policy, c.gapUs);
        const Layout before = mainLayout();
        importer().insertAtCursorSplitActive = c.splitAtCursor;
        drop("X", c.dropUs, c.placeholderUs);
        importer().insertAtCursorSplitActive = false;
        EXPECT_EQ(mainLayout(), c.placed);
        finish("X", c.realUs);
        EXPECT_EQ(mainLayout(), c.finished);
        if (c.splitAtCursor)
            continue; // the clip editor owns the undo of its inserts at the cursor
        ASSERT_TRUE(stack().canUndo());
        stack().undo();
        EXPECT_EQ(mainLayout(), before);
        stack().redo();
        EXPECT_EQ(mainLayout(), c.finished);
    }
}

TEST_F(PlacementTest, ProManualCapIsRecordedAndAGapPlacedSliceGrowsOnlyIntoTheGapBehindIt)
{
    openWithGap(MainTrackPolicy::ProManual, 3 * kSecond);
    drop("X", 4 * kSecond, 5 * kSecond);
    EXPECT_EQ(importer().gapCapOf("X"), kSecond);
    EXPECT_TRUE(importer().isGapPlaced("X"));
    finish("X", 5 * kSecond);
    EXPECT_EQ(importer().gapCapOf("X"), 0) << "consumed by the result";
    EXPECT_FALSE(importer().isGapPlaced("X"));

    // Dropped at the gap's start, a 2 s placeholder probed at 4 s grows by the 1 s of gap behind it.
    session = std::make_unique<EditorSession>(prefs.get());
    openWithGap(MainTrackPolicy::ProManual, 3 * kSecond);
    drop("Y", 2 * kSecond, 2 * kSecond);
    importer().applyImportProbe("Y", "", 0, 0, 4 * kSecond, 25, false);
    EXPECT_EQ(mainLayout(),
        L({ { "m0", 0, 2 * kSecond }, { "Y", 2 * kSecond, 3 * kSecond }, { "m1", 5 * kSecond, kSecond } }));
}

TEST_F(PlacementTest, PastTheMainTrackEndByMoreThanOneMillisecondLeavesAGap)
{
    struct Case {
        std::int64_t dropUs;
        Layout placed;
    };
    const Case cases[] = {
        { 2 * kSecond + kMs, L({ { "m0", 0, 2 * kSecond }, { "X", 2 * kSecond, kSecond } }) },
        { 2 * kSecond + 100 * kMs,
            L({ { "m0", 0, 2 * kSecond }, { "<gap>", 2 * kSecond, 100 * kMs }, { "X", 2100 * kMs, kSecond } }) },
    };
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond }); }, MainTrackPolicy::ProAutoRipple);
    EXPECT_FALSE(importer().isPastMainTrackEnd("", 2 * kSecond + kMs));
    EXPECT_TRUE(importer().isPastMainTrackEnd("", 2 * kSecond + kMs + 1));
    EXPECT_FALSE(importer().isPastMainTrackEnd("ov1", 5 * kSecond));
    project().setMainTrackPolicy(MainTrackPolicy::Quick);
    EXPECT_FALSE(importer().isPastMainTrackEnd("", 5 * kSecond));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropUs);
        session = std::make_unique<EditorSession>(prefs.get());
        open([](ProjectBuilder& b) { b.main({ 2 * kSecond }); }, MainTrackPolicy::ProAutoRipple);
        const Layout before = mainLayout();
        drop("X", c.dropUs, kSecond);
        finish("X", kSecond);
        EXPECT_EQ(mainLayout(), c.placed);
        stack().undo();
        EXPECT_EQ(mainLayout(), before);
    }
}

TEST_F(PlacementTest, SnappingOnMainAndOverlayTracks)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond, kSecond }).overlay("ov", 500 * kMs, kSecond); });
    // Main track (quick): any time snaps to the nearest edge; a start wins a tie.
    EXPECT_EQ(importer().resolveInsertionUs("", 1300 * kMs), 2 * kSecond);
    EXPECT_EQ(importer().resolveInsertionUs("", 700 * kMs), 0);
    EXPECT_EQ(importer().resolveInsertionUs("", 2600 * kMs), 3 * kSecond);
    // Overlay: only an edge closer than 1 ms captures.
    EXPECT_EQ(importer().resolveInsertionUs("ov1", 1500 * kMs + 500), 1500 * kMs);
    EXPECT_EQ(importer().resolveInsertionUs("ov1", 1500 * kMs + 2 * kMs), 1500 * kMs + 2 * kMs);
}

TEST_F(PlacementTest, GapCapAndRightAlignmentSettleTheResult)
{
    open([](ProjectBuilder& b) { b.main({ 10 * kSecond }); });
    // Overlay insert with a pending cap and a right-align anchor from the clip editor.
    drop("X", 5 * kSecond, ImportController::kPlaceholderLengthUs, "ov1");
    importer().setPendingGapCap("X", 1500 * kMs);
    importer().setPendingRightAlignAnchor("X", 9 * kSecond);
    finish("X", 3 * kSecond, "ov1");
    const VideoSlice* x = project().findVideoSlice("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->displayDurationUs, 1500 * kMs);
    EXPECT_EQ(x->startTimeUs, 9 * kSecond - 1500 * kMs);
    EXPECT_EQ(x->mediaInfo.durationUs, 3 * kSecond) << "the media keeps its real length";

    // capInsertedSliceDuration: a cap not below the length still applies a pending anchor.
    importer().setPendingRightAlignAnchor("X", 8 * kSecond);
    importer().capInsertedSliceDuration("X", 5 * kSecond);
    EXPECT_EQ(x->displayDurationUs, 1500 * kMs);
    EXPECT_EQ(x->startTimeUs, 8 * kSecond - 1500 * kMs);
    importer().capInsertedSliceDuration("X", kSecond);
    EXPECT_EQ(x->displayDurationUs, kSecond);

    stack().undo();
    EXPECT_EQ(project().findVideoSlice("X"), nullptr);
}

TEST_F(PlacementTest, OverlayImportsStackInLanes)
{
    open([](ProjectBuilder& b) { b.main({ 10 * kSecond }).overlay("ov", 500 * kMs, kSecond); });
    const auto source = q(clip(1.0));
    const QString stacked = importer().addVideoSliceToTrack(source, "ov1", 1000);
    const QString free = importer().addVideoSliceToTrack(source, "ov1", 4000);
    const QString pinned = importer().addVideoSliceToTrack(source, "ov1", 6000, 5);
    EXPECT_EQ(slice(stacked)->laneIndex, 1);
    EXPECT_TRUE(slice(stacked)->lanePinned);
    EXPECT_EQ(slice(free)->laneIndex, 0);
    EXPECT_EQ(slice(pinned)->laneIndex, 5);
    EXPECT_TRUE(slice(pinned)->lanePinned);
    ASSERT_TRUE(waitIdle());
    // The real 1 s span [1 s, 2 s) still overlaps "ov": lane 1 stays.
    EXPECT_EQ(slice(stacked)->laneIndex, 1);
    EXPECT_EQ(slice(pinned)->startTimeUs, 6 * kSecond);

    // A photo dropped on an overlay past the main-track end is pulled back in.
    prefs->setDefaultPhotoDurationSec(3.0);
    prefs->setAllowOverlayExceedMainTrack(false);
    const QString photo = importer().addPhotoSliceToTrack(q(makeImage(64, 48, "png")), "ov1", 9000);
    EXPECT_EQ(slice(photo)->startTimeUs, 7 * kSecond);
    EXPECT_EQ(slice(photo)->displayDurationUs, 3 * kSecond);
    ASSERT_TRUE(waitIdle());
    undoAll();
    EXPECT_EQ(page().videoTracks[1].items.size(), 1u);
}

TEST_F(PlacementTest, LaneSearchStopsAtTheHighestLane)
{
    open([](ProjectBuilder& b) {
        b.main({ 10 * kSecond });
        for (int lane = 0; lane <= kMaxTrackLane; ++lane)
            b.overlay("o" + std::to_string(lane), 0, kSecond);
        for (int lane = 0; lane <= kMaxTrackLane; ++lane)
            b.page().videoTracks[1].items[static_cast<std::size_t>(lane)].laneIndex = lane;
    });
    VideoSlice s;
    s.uuid = "new";
    s.displayDurationUs = kSecond;
    importer().resolvePipSliceLane(&page().videoTracks[1], s);
    EXPECT_EQ(s.laneIndex, kMaxTrackLane);
    // The main track is never re-laned.
    s.laneIndex = 3;
    importer().resolvePipSliceLane(&page().videoTracks[0], s);
    EXPECT_EQ(s.laneIndex, 3);
}

} // namespace
} // namespace kx::test
