// The one sub-lane packing of the timeline and its adaptor: a table of layouts, then agreement
// with a plain brute-force packer on random spans.
#include "session/SubLanePacking.h"
#include "session/LaneLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kx {
namespace {

SubLaneItem span(std::int64_t s, std::int64_t e, int order, bool pinned = false, int lane = 0)
{
    return { s, e, pinned, lane, "i" + std::to_string(order), order };
}

struct PackCase {
    const char* name;
    std::vector<SubLaneItem> items;
    std::vector<std::int32_t> lanes;
    std::int32_t laneCount;
    std::vector<std::int32_t> concurrent;
};

TEST(SubLanePacking, Table)
{
    const std::vector<PackCase> cases = {
        { "empty", {}, {}, 1, {} },
        { "touching edges share a lane", { span(0, 10, 0), span(5, 15, 1), span(10, 20, 2) }, { 0, 1, 0 }, 2,
            { 2, 2, 2 } },
        { "pinned lane 3 alone", { span(0, 10, 0, true, 3) }, { 3 }, 4, { 4 } },
        { "negative pinned lane counts as 0", { span(0, 10, 0, true, -2) }, { 0 }, 1, { 1 } },
        // Equal starts go by order, whatever the input order.
        { "ties by order", { span(0, 10, 1), span(0, 10, 0) }, { 1, 0 }, 2, { 2, 2 } },
        // The pinned item takes lane 0 even though it overlaps; the free one goes above it.
        { "pinned first, free avoid it", { span(0, 10, 0), span(0, 10, 1, true, 0) }, { 1, 0 }, 2, { 2, 2 } },
        // Lanes created empty below a pinned lane are free for the others.
        { "empty lanes below a pin are used", { span(0, 10, 0, true, 2), span(0, 10, 1), span(0, 10, 2) }, { 2, 0, 1 },
            3, { 3, 3, 3 } },
        // Two pinned items overlapping on one lane stay there.
        { "pinned overlap", { span(0, 10, 0, true, 1), span(5, 15, 1, true, 1) }, { 1, 1 }, 2, { 2, 2 } },
        // A zero-length item overlaps nothing: lane 0, concurrent 1.
        { "zero length at an edge", { span(0, 10, 0), span(10, 10, 1) }, { 0, 0 }, 1, { 1, 1 } },
        // Inside a span, a zero-length item counts as overlapping it (x < end and start < y) ...
        { "zero length inside", { span(0, 10, 0), span(5, 5, 1) }, { 0, 1 }, 2, { 2, 1 } },
        // ... but a zero-length span stored at an item's start does not block the item.
        { "zero length before a span at its start", { span(62, 62, 0), span(62, 85, 1) }, { 0, 0 }, 1, { 1, 1 } },
        // An item alone in time keeps concurrent 1 though the track has three lanes.
        { "alone in time", { span(0, 10, 0), span(0, 10, 1), span(0, 10, 2), span(20, 30, 3) }, { 0, 1, 2, 0 }, 3,
            { 3, 3, 3, 1 } },
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SubLaneLayout layout = packSubLanes(c.items);
        EXPECT_EQ(layout.lanes, c.lanes);
        EXPECT_EQ(layout.laneCount, c.laneCount);
        EXPECT_EQ(layout.concurrent, c.concurrent);
    }
}

// The obvious quadratic packer, written from the rules.
SubLaneLayout bruteForce(const std::vector<SubLaneItem>& items)
{
    SubLaneLayout out;
    out.lanes.assign(items.size(), 0);
    out.concurrent.assign(items.size(), 1);
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> placed;
    auto put = [&](std::size_t lane, const SubLaneItem& it) {
        if (lane >= placed.size())
            placed.resize(lane + 1);
        placed[lane].emplace_back(it.start, it.end);
    };
    auto overlapsLane = [&](std::size_t lane, std::int64_t s, std::int64_t e) {
        if (lane >= placed.size())
            return false;
        // Merge the lane's spans (touching ones too) as the occupancy does, then test.
        auto spans = placed[lane];
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> merged;
        for (auto sp : spans) {
            if (!merged.empty() && sp.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, sp.second);
            else
                merged.push_back(sp);
        }
        for (auto [x, y] : merged)
            if (x < e && s < y)
                return true;
        return false;
    };
    std::int32_t highest = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].pinned)
            continue;
        const auto lane = static_cast<std::size_t>(std::max(0, items[i].pinnedLane));
        put(lane, items[i]);
        out.lanes[i] = static_cast<std::int32_t>(lane);
        highest = std::max<std::int32_t>(highest, out.lanes[i]);
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].pinned)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return items[a].start != items[b].start ? items[a].start < items[b].start : items[a].order < items[b].order;
    });
    for (std::size_t i : order) {
        std::size_t lane = 0;
        while (lane < placed.size() && overlapsLane(lane, items[i].start, items[i].end))
            ++lane;
        put(lane, items[i]);
        out.lanes[i] = static_cast<std::int32_t>(lane);
        highest = std::max<std::int32_t>(highest, out.lanes[i]);
    }
    out.laneCount = std::max(1, highest + 1);
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t lane = placed.size(); lane-- > 0;)
            if (overlapsLane(lane, items[i].start, items[i].end)) {
                out.concurrent[i] = static_cast<std::int32_t>(lane) + 1;
                break;
            }
    return out;
}

TEST(SubLanePacking, AgreesWithBruteForceOnRandomSpans)
{
    std::mt19937 rng(45);
    for (int round = 0; round < 300; ++round) {
        const int n = static_cast<int>(rng() % (round < 200 ? 6 : 40));
        std::vector<SubLaneItem> items;
        for (int i = 0; i < n; ++i) {
            const std::int64_t s = rng() % 100;
            const std::int64_t len = rng() % 25; // zero-length spans included
            const bool pinned = rng() % 6 == 0;
            items.push_back(span(s, s + len, static_cast<int>(rng() % 50), pinned, static_cast<int>(rng() % 5) - 1));
        }
        SCOPED_TRACE(round);
        const SubLaneLayout got = packSubLanes(items);
        const SubLaneLayout want = bruteForce(items);
        ASSERT_EQ(got.lanes, want.lanes);
        ASSERT_EQ(got.laneCount, want.laneCount);
        ASSERT_EQ(got.concurrent, want.concurrent);
    }
}

TEST(SubLanePacking, LaneLayoutAdaptorPassesThePackingThrough)
{
    const std::vector<LaneItem> items
        = { { 0, 10, false, 0, "a", 0 }, { 5, 15, false, 0, "b", 1 }, { 10, 20, false, 0, "c", 2 } };
    const LaneLayout layout = computeLaneLayout(items);
    EXPECT_EQ(layout.lanes, (std::vector<int> { 0, 1, 0 }));
    EXPECT_EQ(layout.laneCount, 2);
    EXPECT_EQ(layout.laneDepths, (std::vector<int> { 2, 2, 2 }));
    EXPECT_EQ(computeLaneLayout({}).laneCount, 1);
}

} // namespace
} // namespace kx
