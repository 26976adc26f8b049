// Lane bumps that make room for a dropped item: a table of layouts, then the round cap.
#include "session/detail/CascadeBump.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kx::detail {
namespace {

struct Placed {
    const char* uuid;
    std::int64_t begin;
    std::int64_t end;
    std::int32_t lane;
    bool pinned = false;
};

struct BumpCase {
    const char* name;
    std::vector<Placed> items;
    std::int32_t finalLane;
    std::int64_t newBegin;
    std::int64_t newEnd;
    bool cascade;
    std::vector<CascadeBump> expected; // in order of the result (equal toLane sorted by uuid below)
};

void split(const std::vector<Placed>& placed, std::vector<LaneItem>& items, std::vector<std::int32_t>& lanes)
{
    int row = 0;
    for (const Placed& p : placed) {
        items.push_back({ p.begin, p.end, p.pinned, p.lane, p.uuid, row++ });
        lanes.push_back(p.lane);
    }
}

TEST(CascadeBumps, Table)
{
    const BumpCase cases[] = {
        { "one overlap on the drop lane", { { "A", 0, 100, 2 } }, 2, 50, 150, true, { { "A", 2, 3, false } } },
        { "chain: the outer lane first", { { "A", 0, 100, 2 }, { "B", 90, 300, 3 }, { "drag", 500, 600, 0 } }, 2, 50,
            150, true, { { "B", 3, 4, false }, { "A", 2, 3, false } } },
        { "overlapping only the dragged range one lane up stays", { { "A", 0, 40, 2 }, { "C", 120, 140, 3 } }, 2, 50,
            150, true, {} },
        { "touching edges do not overlap", { { "A", 0, 50, 2 }, { "B", 150, 200, 2 } }, 2, 50, 150, true, {} },
        { "the dragged item itself is never bumped", { { "drag", 0, 200, 2 } }, 2, 50, 150, true, {} },
        { "gap fit bumps nothing", { { "A", 0, 100, 2 } }, 2, 50, 150, false, {} },
        { "no items", {}, 0, 0, 10, true, {} },
        { "lanes below the drop lane are never examined", { { "A", 0, 100, 1 } }, 2, 50, 150, true, {} },
        { "pin flag carried for undo", { { "A", 0, 100, 0, true } }, 0, 50, 150, true, { { "A", 0, 1, true } } },
        { "two bumped on one lane, one each above",
            { { "A", 0, 60, 0 }, { "B", 100, 200, 0 }, { "C", 0, 10, 1 }, { "D", 190, 210, 1 }, { "E", 300, 400, 1 } },
            0, 50, 120, true,
            { { "C", 1, 2, false }, { "D", 1, 2, false }, { "A", 0, 1, false }, { "B", 0, 1, false } } },
    };
    for (const BumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LaneItem> items;
        std::vector<std::int32_t> lanes;
        split(c.items, items, lanes);
        auto got = computeCascadeBumps(items, lanes, "drag", c.finalLane, c.newBegin, c.newEnd, c.cascade);
        // The order among equal target lanes is free; compare it sorted by uuid.
        const auto byLaneThenId = [](const CascadeBump& a, const CascadeBump& b) {
            return a.toLane != b.toLane ? a.toLane > b.toLane : a.uuid < b.uuid;
        };
        for (std::size_t i = 1; i < got.size(); ++i)
            EXPECT_GE(got[i - 1].toLane, got[i].toLane);
        std::sort(got.begin(), got.end(), byLaneThenId);
        EXPECT_EQ(got, c.expected);
    }
}

// A staircase: item i sits on lane i and overlaps item i+1, so each round bumps one item.
std::vector<Placed> staircase(int depth)
{
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < depth; ++i)
        names.push_back("s" + std::to_string(i));
    std::vector<Placed> out;
    for (int i = 0; i < depth; ++i)
        out.push_back({ names[static_cast<std::size_t>(i)].c_str(), i * 100, i * 100 + 150, i });
    return out;
}

TEST(CascadeBumps, RoundCap)
{
    struct CapCase {
        int depth;
        std::size_t bumps;
        int warnings;
    };
    // 31 lanes deep completes in the 32nd round (which finds nothing more); a bump in the 32nd
    // round reaches the cap, and deeper stairs are cut there.
    for (const CapCase& c :
        { CapCase { 31, 31, 0 }, CapCase { 32, 32, 1 }, CapCase { 33, 32, 1 }, CapCase { 40, 32, 1 } }) {
        SCOPED_TRACE(c.depth);
        std::vector<LaneItem> items;
        std::vector<std::int32_t> lanes;
        const auto placed = staircase(c.depth);
        split(placed, items, lanes);
        test::LogCapture log(spdlog::level::trace);
        const auto got = computeCascadeBumps(items, lanes, "drag", 0, 0, 50, true);
        ASSERT_EQ(got.size(), c.bumps);
        EXPECT_EQ(got.front().fromLane, static_cast<std::int32_t>(c.bumps) - 1);
        EXPECT_EQ(got.back().fromLane, 0);
        EXPECT_EQ(log.count(spdlog::level::warn, "hit 32-round cap, cascade truncated; remaining wave intervals: 1"),
            c.warnings);
        EXPECT_EQ(log.count(spdlog::level::trace,
                      "computeCascadeBumps exit: dragId=drag finalLane=0 bumpCount=" + std::to_string(c.bumps)),
            1);
    }
}

TEST(CascadeBumps, EntryLogListsTheFirstEightItems)
{
    std::vector<LaneItem> items;
    std::vector<std::int32_t> lanes;
    const auto placed = staircase(10);
    split(placed, items, lanes);
    lanes.pop_back(); // the last item has no lane entry
    test::LogCapture log(spdlog::level::trace);
    computeCascadeBumps(items, lanes, "abcdefgh", 0, 0, 50, false);
    EXPECT_EQ(log.count(spdlog::level::trace,
                  "computeCascadeBumps entry: dragId=abcdef finalLane=0 newRange=[0,50) cascadeEnabled=false "
                  "itemCount=10 first8=[s0/L0[0,150),s1/L1[100,250)"),
        1);
    EXPECT_EQ(log.count("computeCascadeBumps exit"), 0);
}

} // namespace
} // namespace kx::detail
