// Row sizes, the photo strip, lane counts and drop resolution, gap fits, the main track's card
// order, insertion times and the playhead occupancy, as tables over small hand-built tracks.
#include "ui/timeline/viewmodel/TimelineLanes.h"
#include "ui/timeline/viewmodel/TimelineOccupancy.h"

#include "support/ProjectBuilder.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

using test::kSecond;

TEST(TimelineLanes, RowSizesFollowTheOverlayHeight)
{
    struct Case {
        const char* id;
        int pip, main, pitch;
        bool full;
    };
    const Case cases[]
        = { { "compact", 20, 40, 41, false }, { "small", 20, 40, 41, true }, { "medium", 30, 40, 41, true },
              { "large", 40, 40, 41, true }, { "xlarge", 60, 60, 61, true }, { "tiny", 40, 40, 41, true } };
    for (const Case& c : cases) {
        const TimelineRowSizes s = timelineRowSizesFor(QString::fromLatin1(c.id));
        EXPECT_EQ(s.pipRowHeight, c.pip) << c.id;
        EXPECT_EQ(s.mainRowHeight, c.main) << c.id;
        EXPECT_EQ(s.cardSize, c.main) << c.id;
        EXPECT_EQ(s.cardPitch, c.pitch) << c.id;
        EXPECT_EQ(s.pipPersistentFullRows, c.full) << c.id;
    }
}

TEST(TimelineLanes, PhotoStripCellsAndTrailingCrop)
{
    EXPECT_EQ(photoStripFullCount(100, 40, 2, 1), 2);
    EXPECT_DOUBLE_EQ(photoStripTailDev(100, 40, 2, 1), 18);
    EXPECT_EQ(photoStripFullCount(100, 40, 2, 2), 2);
    EXPECT_EQ(photoStripFullCount(30, 40, 2, 1), 0);
    EXPECT_EQ(photoStripFullCount(100, 0, 2, 1), 0);
    EXPECT_EQ(photoStripFullCount(std::numeric_limits<double>::quiet_NaN(), 40, 2, 1), 0);
    EXPECT_EQ(trailingSourceRect(1920, 1080, 40, 40, 10), QRectF(420, 0, 270, 1080));
    EXPECT_TRUE(trailingSourceRect(1920, 1080, 40, 40, 0).isNull());
}

LaneItem item(const char* uuid, std::int64_t start, std::int64_t end, int lane = 0, bool pinned = false)
{
    static int row = 0;
    return { start * 1000, end * 1000, pinned, lane, uuid, row++ };
}

TEST(TimelineLanes, ConcurrentCountSkipsTheDraggedItem)
{
    const std::vector<LaneItem> items { item("a", 0, 2000), item("b", 1000, 3000), item("c", 5000, 6000) };
    const LaneLayout layout = computeLaneLayout(items);
    ASSERT_EQ(layout.lanes, (std::vector<int> { 0, 1, 0 }));
    EXPECT_EQ(concurrentLaneCount(items, &layout, "x", 1500, 100, -1), 2);
    EXPECT_EQ(concurrentLaneCount(items, &layout, "b", 1500, 100, -1), 1) << "its own lane is not counted";
    EXPECT_EQ(concurrentLaneCount(items, &layout, "x", 4000, 500, 3), 4) << "the cursor lane";
    EXPECT_EQ(concurrentLaneCount(items, &layout, "x", 1500, 0, 5), 1) << "empty span";
    EXPECT_EQ(concurrentLaneCount({}, nullptr, "x", 1500, 100, 2), 3) << "track without items";
    EXPECT_EQ(concurrentLaneCount({}, nullptr, "x", 1500, 100, -1), 1);
}

TEST(TimelineLanes, DragLaneAndZone)
{
    struct Case {
        const char* name;
        int current;
        double dy;
        int items, lanes;
        double pxPerLane;
        int result;
        bool inGap;
    };
    const Case cases[] = {
        { "gap between lanes 1 and 2", 1, -11, 3, 2, 22, 2, true },
        { "middle of lane 1", 1, -5, 3, 2, 22, -1, false },
        { "middle of lane 2", 1, -22, 3, 2, 22, 2, false },
        { "below lane 0: a gap, landing on the same lane", 0, 11, 3, 2, 22, -1, true },
        { "far above: a new top lane", 0, -500, 3, 2, 22, 2, false },
        { "single item never lands in a gap", 1, -11, 1, 2, 22, -1, false },
        { "single item stays within its lanes", 0, -60, 1, 3, 22, -1, false },
        { "no lane height", 1, -11, 3, 2, 0, -1, false },
    };
    for (const Case& c : cases) {
        const DragLaneZone z = resolveDragLaneZone(c.current, c.dy, c.items, c.lanes, c.pxPerLane, 0.1);
        EXPECT_EQ(z.result, c.result) << c.name;
        EXPECT_EQ(z.inGap, c.inGap) << c.name;
    }
    EXPECT_NEAR(resolveDragLaneZone(1, -5, 3, 2, 22, 0.1).continuousLane, 1.227, 0.001);
    EXPECT_DOUBLE_EQ(resolveDragLaneZone(1, 0, 3, 2, 10, 0.1).edgeFraction, 0.25);
    EXPECT_NEAR(resolveDragLaneZone(1, 0, 3, 2, 22, 0.1).edgeFraction, 4.0 / 22, 1e-12);
}

TEST(TimelineLanes, GapFitByCursor)
{
    using R = std::vector<std::pair<std::int64_t, std::int64_t>>;
    const std::int64_t s = kSecond;
    struct Case {
        const char* name;
        std::int64_t start, duration;
        R ranges;
        std::int64_t wantStart, wantDuration;
        GapFitKind kind;
    };
    const Case cases[] = {
        { "no neighbours", -2 * s, 2 * s, {}, 0, 2 * s, GapFitKind::Clear },
        { "shrinks into a 3 s gap", 3 * s, 5 * s, { { 0, 4 * s }, { 7 * s, 9 * s } }, 4 * s, 3 * s,
            GapFitKind::Shrink },
        { "40 ms gap: overlap", 3 * s, 5 * s, { { 0, 4 * s }, { 4 * s + 40000, 12 * s } }, 3 * s, 5 * s,
            GapFitKind::Overlap },
        { "pulled back to end at the next item", 9 * s, 2 * s, { { 0, s }, { 10 * s, 12 * s } }, 8 * s, 2 * s,
            GapFitKind::FitInside },
        { "before the first item", 2 * s, s, { { 5 * s, 6 * s } }, 2 * s, s, GapFitKind::FitInside },
        { "after the last item: open gap", 20 * s, s, { { 5 * s, 6 * s } }, 20 * s, s, GapFitKind::FitInside },
        { "pushed right of the previous item", 4 * s, 2 * s, { { 0, 5 * s }, { 12 * s, 13 * s } }, 5 * s, 2 * s,
            GapFitKind::FitInside },
    };
    for (const Case& c : cases) {
        const GapFit fit = gapFitByCursor(c.start, c.duration, c.ranges, 50000);
        EXPECT_EQ(fit.startUs, c.wantStart) << c.name;
        EXPECT_EQ(fit.durationUs, c.wantDuration) << c.name;
        EXPECT_EQ(fit.kind, c.kind) << c.name;
    }
}

TEST(TimelineLanes, OverlapAndCentreTestsUseThePackedLane)
{
    const std::vector<LaneItem> items { item("a", 0, 2000), item("b", 1000, 3000) };
    const LaneLayout layout = computeLaneLayout(items);
    EXPECT_TRUE(laneSpanOverlaps(items, layout, "x", 0, 1500 * 1000, 100 * 1000));
    EXPECT_FALSE(laneSpanOverlaps(items, layout, "a", 0, 1500 * 1000, 100 * 1000));
    EXPECT_FALSE(laneSpanOverlaps(items, layout, "x", 0, 2000 * 1000, 100 * 1000)) << "half-open";
    EXPECT_TRUE(laneSpanOverlaps(items, layout, "x", 1, 2500 * 1000, 1000 * 1000));
    EXPECT_TRUE(laneCentreOnSibling(items, layout, "x", 1, 2000 * 1000, 1000 * 1000));
    EXPECT_FALSE(laneCentreOnSibling(items, layout, "x", 1, 2800 * 1000, 1000 * 1000));
}

TEST(TimelineLanes, MainCardsKeepListOrderForEqualStartsAndSkipEffects)
{
    std::vector<VideoSlice> slices { test::makeVideoSlice("v2", 2 * kSecond, kSecond),
        test::makeVideoSlice("v0", 0, kSecond), test::makeVideoSlice("tie", 0, kSecond),
        test::makeBlankSlice("gap", kSecond, kSecond, true),
        test::makeBlankSlice("blank", 3 * kSecond, kSecond, false) };
    slices.push_back(test::makeVideoSlice("mosaic", 4 * kSecond, kSecond));
    slices.back().mediaInfo.type = media_type::Mosaic;
    EXPECT_EQ(mainLaneCardCount(slices), 4);
    EXPECT_EQ(mainLaneCardIndex(slices, "v0"), 0);
    EXPECT_EQ(mainLaneCardIndex(slices, "tie"), 1);
    EXPECT_EQ(mainLaneCardIndex(slices, "gap"), 2);
    EXPECT_EQ(mainLaneCardIndex(slices, "v2"), 3);
    EXPECT_EQ(mainLaneCardIndex(slices, "mosaic"), -1);
    EXPECT_EQ(mainLaneCardIndex(slices, "blank"), -1);
    EXPECT_EQ(mainLaneCardIndex(slices, ""), -1);
}

TEST(TimelineLanes, InsertionSnapsToSliceBoundariesOrIsFreeInProGaps)
{
    const std::vector<VideoSlice> slices { test::makeVideoSlice("a", 0, 2 * kSecond),
        test::makeBlankSlice("g", 2 * kSecond, 2 * kSecond, true),
        test::makeVideoSlice("b", 4 * kSecond, 2 * kSecond) };
    struct Case {
        double x;
        bool pro;
        std::int64_t ms;
    };
    // 0.1 px per ms: midpoints at 100, 300 and 500 px.
    const Case cases[] = { { 50, false, 0 }, { 150, false, 2000 }, { 250, false, 2000 }, { 350, false, 4000 },
        { 700, false, 6000 }, { -20, false, 0 }, { 250, true, 2500 }, { 150, true, 2000 }, { 900, true, 9000 } };
    for (const Case& c : cases)
        EXPECT_EQ(trackInsertionMs(slices, 0, c.x, 0.1, c.pro), c.ms) << c.x << (c.pro ? " pro" : "");
    EXPECT_EQ(trackInsertionMs({}, 0, 100, 0.1, true), 0);
    EXPECT_EQ(trackInsertionMs(slices, 0, std::numeric_limits<double>::quiet_NaN(), 0.1, false), 0);
}

TEST(TimelineLanes, OccupancyAtSliceEdgesAndTheMainTrackEnd)
{
    VideoTrack main;
    main.uuid = "main";
    main.items = { test::makeVideoSlice("m0", 0, 2 * kSecond), test::makeVideoSlice("m1", 2 * kSecond, 2 * kSecond) };
    VideoTrack overlay;
    overlay.uuid = "ov1";
    overlay.items = { test::makeVideoSlice("o", kSecond, 3 * kSecond), test::makePhotoSlice("op", 0, 5 * kSecond) };
    const std::vector<VideoTrack*> tracks { &main, &overlay };
    struct Case {
        std::int64_t ph;
        QStringList ids;
        const char* mainOccupant;
    };
    const Case cases[] = {
        { 0, { "m0" }, "m0" },
        { 1500, { "m0", "o" }, "m0" },
        { 2000, { "m1", "o" }, "m1" },
        { 4000, { "m1" }, "m1" }, // the end of the main track stays occupied; the overlay's end does not
        { 9000, {}, "" },
    };
    for (const Case& c : cases) {
        const PlayheadOccupancy occ = computePlayheadOccupancy(tracks, c.ph);
        EXPECT_EQ(occ.ids, c.ids) << c.ph;
        EXPECT_EQ(occ.mainLaneOccupant, QString::fromLatin1(c.mainOccupant)) << c.ph;
    }
    const PlayheadOccupancy one = computePlayheadOccupancy(tracks, 2500);
    EXPECT_EQ(one.firstStartMs, 2000);
    EXPECT_EQ(one.firstEndMs, 4000);
    const PlayheadOccupancy none = computePlayheadOccupancy(tracks, 9000);
    EXPECT_EQ(none.firstStartMs, 0);
    EXPECT_EQ(none.firstEndMs, -1);
}

TEST(TimelineLanes, ScrubStepsThatNeedASeek)
{
    const std::vector<VideoSlice> slices { test::makeVideoSlice("a", 0, 5 * kSecond),
        test::makeVideoSlice("b", 5 * kSecond, 5 * kSecond) };
    struct Case {
        std::int64_t last, pending;
        bool seek;
    };
    const Case cases[] = { { 1000, 1000, false }, { 1000, 1300, false }, { 1000, 1999, false }, { 1000, 2000, true },
        { 1300, 1000, true }, { 4800, 5100, true }, { -1, 200, true }, { 12000, 12500, false } };
    for (const Case& c : cases)
        EXPECT_EQ(scrubStepNeedsSeek(slices, c.last, c.pending), c.seek) << c.last << " -> " << c.pending;
}

} // namespace
} // namespace kx
