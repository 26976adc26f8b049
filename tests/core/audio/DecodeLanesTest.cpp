// Decode lanes: stable, spread per path, the main path avoids lane 0.
#include "core/playback/DecodeLanes.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

int laneOf(const DecodeLaneMap& m, const std::string& id)
{
    return m.at(id).lane;
}

TEST(DecodeLanes, SamePathSpreadsOverLanesAndStays)
{
    DecodeLaneMap m;
    assignDecodeLanes(m, { { "a", "/x" }, { "b", "/x" }, { "c", "/y" }, { "d", "/x" } }, "", 3);
    EXPECT_EQ(laneOf(m, "a"), 0);
    EXPECT_EQ(laneOf(m, "b"), 1);
    EXPECT_EQ(laneOf(m, "c"), 0);
    EXPECT_EQ(laneOf(m, "d"), 2);
    // "a" goes, "e" comes: the others keep their lanes and "e" takes the free lane 0.
    assignDecodeLanes(m, { { "b", "/x" }, { "d", "/x" }, { "e", "/x" } }, "", 3);
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(laneOf(m, "b"), 1);
    EXPECT_EQ(laneOf(m, "d"), 2);
    EXPECT_EQ(laneOf(m, "e"), 0);
    // A changed path drops the old entry and assigns afresh.
    assignDecodeLanes(m, { { "b", "/z" } }, "", 3);
    EXPECT_EQ(laneOf(m, "b"), 0);
}

TEST(DecodeLanes, MainPathAvoidsLaneZeroAndConflictsMove)
{
    DecodeLaneMap m;
    assignDecodeLanes(m, { { "o1", "/main" }, { "o2", "/main" } }, "/main", 2);
    EXPECT_EQ(laneOf(m, "o1"), 1);
    EXPECT_EQ(laneOf(m, "o2"), 2);

    // An entry stored on lane 0 of what is now the main path moves to a free lane.
    DecodeLaneMap pre { { "x", { "/m", 0 } }, { "y", { "/m", 0 } } };
    assignDecodeLanes(pre, { { "x", "/m" }, { "y", "/m" } }, "", 3);
    EXPECT_NE(laneOf(pre, "x"), laneOf(pre, "y"));

    // More identities than lanes share the least used lanes.
    DecodeLaneMap full;
    assignDecodeLanes(full, { { "1", "/p" }, { "2", "/p" }, { "3", "/p" }, { "4", "/p" } }, "", 2);
    EXPECT_EQ(laneOf(full, "1"), 0);
    EXPECT_EQ(laneOf(full, "2"), 1);
    EXPECT_EQ(laneOf(full, "3"), 2);
    EXPECT_EQ(laneOf(full, "4"), 0);
}

} // namespace
} // namespace kx
