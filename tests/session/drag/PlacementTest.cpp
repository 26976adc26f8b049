// Lane renumbering and the placement of a dropped non-main item, as pure functions.
#include "session/TimelineDragController.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using Drag = TimelineDragController;

TEST(LaneNumbers, GapsAndCompaction)
{
    struct Case {
        std::vector<std::int32_t> lanes;
        bool gaps;
        std::vector<std::int32_t> compact;
    };
    const Case cases[] = {
        { { 0, 2, 2, 5 }, true, { 0, 1, 1, 2 } },
        { { 1, 0, 1 }, false, { 1, 0, 1 } },
        { {}, false, {} },
        { { 3 }, true, { 0 } },
        { { 4, 1, 4 }, true, { 1, 0, 1 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Drag::hasLaneGaps(c.lanes), c.gaps);
        EXPECT_EQ(Drag::compactLaneNumbers(c.lanes), c.compact);
    }
}

constexpr std::int64_t kS = 1000000;

LaneItem item(const char* id, std::int64_t b, std::int64_t e, int row, std::int32_t lane = 0, bool pinned = false)
{
    return { b, e, pinned, lane, id, row };
}

TEST(Placement, GapFitAndInsert)
{
    // Two items on lane 0 with 5 s between them, the dragged 3 s item "d" on lane 1.
    const std::vector<LaneItem> twoApart { item("a", 0, 2 * kS, 0), item("b", 7 * kS, 9 * kS, 1),
        item("d", 20 * kS, 23 * kS, 2, 1, true) };
    // A 2 s gap and a 40 ms gap on lane 0.
    const std::vector<LaneItem> narrow { item("a", 0, 2 * kS, 0), item("b", 4 * kS, 6 * kS, 1),
        item("c", 6040000, 8 * kS, 2), item("d", 20 * kS, 23 * kS, 3, 1, true) };
    struct Case {
        const char* name;
        const std::vector<LaneItem>* items;
        std::int64_t origBegin;
        std::int64_t delta;
        std::int32_t origLane;
        std::int32_t targetLane;
        bool gapFit;
        bool placed;
        std::int32_t lane;
        std::int64_t begin;
        std::int64_t duration;
    };
    const Case cases[] = {
        { "gap fit inside the gap, clamped to end before b", &twoApart, 20 * kS, -14 * kS, 1, 0, true, true, 0, 4 * kS,
            3 * kS },
        { "gap fit keeps an inner start", &twoApart, 20 * kS, -17 * kS, 1, 0, true, true, 0, 3 * kS, 3 * kS },
        { "insert keeps the start and overlaps", &twoApart, 20 * kS, -14 * kS, 1, 0, false, true, 0, 6 * kS, 3 * kS },
        { "2 s gap shortens the item", &narrow, 20 * kS, -17 * kS, 1, 0, true, true, 0, 2 * kS, 2 * kS },
        { "40 ms gap on another lane refuses", &narrow, 20 * kS, -14500000, 1, 0, true, false, 0, 0, 0 },
        { "same lane, start and length: nothing", &twoApart, 20 * kS, 0, 1, -1, false, false, 0, 0, 0 },
        { "target beyond the last lane is clamped to a new lane", &twoApart, 20 * kS, kS, 1, 9, false, true, 2, 21 * kS,
            3 * kS },
        { "negative start is clamped by gap fit on an empty lane", &twoApart, 20 * kS, -25 * kS, 1, 2, true, true, 2, 0,
            3 * kS },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = Drag::resolveNonMainMovePlacement(
            Drag::Photo, "d", c.origBegin, 3 * kS, c.delta, c.origLane, c.targetLane, c.gapFit, *c.items);
        ASSERT_EQ(p.has_value(), c.placed);
        if (!p)
            continue;
        EXPECT_EQ(p->finalLane, c.lane);
        EXPECT_EQ(p->beginUs, c.begin);
        EXPECT_EQ(p->durationUs, c.duration);
        EXPECT_EQ(p->items.size(), c.items->size());
    }
}

TEST(Placement, SingleItemTrackClampsToLaneZero)
{
    const std::vector<LaneItem> one { item("d", 0, kS, 0) };
    const auto p = Drag::resolveNonMainMovePlacement(Drag::Music, "d", 0, kS, 500000, 0, 1, false, one);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->finalLane, 0);
    EXPECT_EQ(p->beginUs, 500000);
}

TEST(Placement, TooSmallGapKeepsTheStartWhenThePushedSpotIsTaken)
{
    // d (1 s) on lane 0 between a and b with 40 ms gaps; dropped over b's first half.
    const std::vector<LaneItem> items { item("a", 0, 2 * kS, 0), item("d", 2040000, 3040000, 1),
        item("b", 3080000, 5 * kS, 2), item("c", 5 * kS + 30000, 9 * kS, 3) };
    // Midpoint past b's midpoint: b's end, but c starts 30 ms later, so the old start stays.
    auto p = Drag::resolveNonMainMovePlacement(Drag::Photo, "d", 2040000, kS, 2 * kS, 0, -1, true, items);
    EXPECT_FALSE(p) << "overlapping candidate keeps the old start: nothing changes";
    // The same drop onto another lane is refused outright.
    p = Drag::resolveNonMainMovePlacement(Drag::Photo, "d", 2040000, kS, 2 * kS, 1, 0, true, items);
    EXPECT_FALSE(p);
}

} // namespace
} // namespace kx
