// The renderer's and the export's per-layer frame slots.
#include "core/preview/VideoSlotPool.h"
#include "FakeMediaSourceCache.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(VideoSlotPool, EnsureGrowsOnlyAndLogsOnlyGrowth)
{
    test::LogCapture log;
    VideoSlotPool pool;
    pool.ensure(0);
    EXPECT_EQ(log.count("[VIDEO-SLOTS]"), 0);
    pool.ensure(3);
    EXPECT_EQ(log.count("[VIDEO-SLOTS] ensure n=3 oldSize=0 newSize=3"), 1);
    pool.ensure(2);
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(log.count("[VIDEO-SLOTS]"), 1);
    EXPECT_FALSE(pool.ptsAt(2));
    EXPECT_TRUE(pool.pathAt(2).empty());
    EXPECT_TRUE(pool.pathAt(99).empty());
    EXPECT_FALSE(pool.isFilled(2));
    EXPECT_FALSE(pool.holdsPath(2, "a"));
}

TEST(VideoSlotPool, MarkFilledNeedsAFrame)
{
    VideoSlotPool pool;
    pool.ensure(2);
    pool.markFilled(0, "a", 5);
    EXPECT_FALSE(pool.isFilled(0));
    pool.frameAt(0) = test::FakeMediaSourceCache::makeFrame(8, 8, 0);
    pool.markFilled(0, "a", 5);
    EXPECT_TRUE(pool.isFilled(0));
    EXPECT_TRUE(pool.holdsPath(0, "a"));
    EXPECT_FALSE(pool.holdsPath(0, ""));
    pool.markFilled(7, "a", 5); // out of range: nothing
    pool.invalidateAllTimes();
    EXPECT_TRUE(pool.holdsPath(0, "a"));
    EXPECT_FALSE(pool.ptsAt(0));
    pool.invalidateAll();
    EXPECT_FALSE(pool.holdsPath(0, "a"));
    pool.clear();
    EXPECT_EQ(pool.size(), 0u);
}

TEST(VideoSlotPool, FillReusesWithinToleranceAndRecordsTheRequestedTime)
{
    test::FakeMediaSourceCache cache(30);
    VideoSlotPool pool;
    pool.ensure(2);
    ASSERT_TRUE(pool.fill(1, &cache, "a", 5010000, 1000));
    EXPECT_EQ(pool.ptsAt(1), 5010000);
    EXPECT_EQ(pool.frameAt(1).ptsUs, 5000000); // the decoded frame's own time is earlier
    EXPECT_EQ(cache.callCount(), 1u);
    ASSERT_TRUE(pool.fill(1, &cache, "a", 5011000, 1000));
    EXPECT_EQ(cache.callCount(), 1u);
    ASSERT_TRUE(pool.fill(1, &cache, "a", 5011001, 1000));
    EXPECT_EQ(cache.callCount(), 2u);
    EXPECT_EQ(cache.calls().back().method, "at");

    pool.setUseReaderInstances(true);
    ASSERT_TRUE(pool.fill(1, &cache, "b", 0, 1000));
    EXPECT_EQ(cache.calls().back().method, "instance");
    EXPECT_EQ(cache.calls().back().instance, 2);

    cache.failPath("c", -5);
    EXPECT_FALSE(pool.fill(1, &cache, "c", 0, 1000));
    EXPECT_EQ(pool.pathAt(1), "b");
    EXPECT_FALSE(pool.fill(1, nullptr, "a", 0, 0));
    EXPECT_FALSE(pool.fill(5, &cache, "a", 0, 0));
    EXPECT_FALSE(pool.fill(0, &cache, "", 0, 0));
}

} // namespace
} // namespace kx
