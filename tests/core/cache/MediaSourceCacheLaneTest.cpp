// Lane readers: background switches between sources, failed targets, the limit of two switches at
// once and releasing a lane while its switch runs. Blocking opens use named pipes.
#include "CacheTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::LogCapture;

class MediaSourceCacheLaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = test::clipA(); // 320 x 240
        b = test::clipB(); // 160 x 120
    }

    bool swapsIdle(const MediaSourceCache& cache)
    {
        return test::waitUntil([&] { return cache.statistics().activeLaneSwaps == 0; });
    }

    int laneWidth(MediaSourceCache& cache, const std::string& lane, const std::string& path, std::int64_t us = 0)
    {
        VideoFrameYuv420 f;
        const int rc = cache.readVideoFrameForLane(lane, path, us, f, 0, 0, 0);
        return rc == 0 ? f.width : rc;
    }

    std::string a;
    std::string b;
    test::TempDir tmp { "kx-lanes" };
};

TEST_F(MediaSourceCacheLaneTest, LaneKeepsServingTheOldSourceUntilTheNewOneDecoded)
{
    LogCapture log;
    MediaSourceCache cache;
    EXPECT_EQ(laneWidth(cache, "layer-1", a), 320);
    // The switch opens B in the background; this read (and every one until B is ready) shows A.
    EXPECT_EQ(laneWidth(cache, "layer-1", b), 320);
    EXPECT_EQ(log.count("lane 'layer-1' opening '" + b + "' in the background (was '" + a + "')"), 1);
    ASSERT_TRUE(swapsIdle(cache));
    EXPECT_EQ(log.count("lane 'layer-1' moved to"), 0);
    // The first read after the switch moves the lane and already answers from B.
    EXPECT_EQ(laneWidth(cache, "layer-1", b), 160);
    EXPECT_EQ(log.count("lane 'layer-1' moved to '" + b + "'"), 1);
    // Lanes live outside the LRU entries.
    EXPECT_EQ(cache.statistics().entries, 0);
    EXPECT_EQ(cache.statistics().lanes, 1);
    // An empty lane key is a plain shared read.
    EXPECT_EQ(laneWidth(cache, "", a), 320);
    EXPECT_EQ(cache.statistics().entries, 1);
}

TEST_F(MediaSourceCacheLaneTest, FailedTargetIsNotRetriedUntilAnotherTargetWasTried)
{
    const std::string bad = (tmp / "missing.mp4").string();
    LogCapture log;
    MediaSourceCache cache;
    EXPECT_EQ(laneWidth(cache, "L", a), 320);
    EXPECT_EQ(laneWidth(cache, "L", bad), 320);
    ASSERT_TRUE(swapsIdle(cache));
    EXPECT_EQ(laneWidth(cache, "L", bad), 320);
    EXPECT_EQ(log.count("lane 'L' could not open '" + bad + "'; staying on '" + a + "'"), 1);
    EXPECT_EQ(laneWidth(cache, "L", bad), 320);
    EXPECT_EQ(log.count("opening '" + bad + "'"), 1); // no new attempt
    EXPECT_EQ(cache.statistics().activeLaneSwaps, 0);

    // Another target moves the lane; after that the failed one is tried again.
    EXPECT_EQ(laneWidth(cache, "L", b), 320);
    ASSERT_TRUE(swapsIdle(cache));
    EXPECT_EQ(laneWidth(cache, "L", b), 160);
    EXPECT_EQ(laneWidth(cache, "L", bad), 160);
    EXPECT_EQ(log.count("opening '" + bad + "'"), 2);
    ASSERT_TRUE(swapsIdle(cache));
}

TEST_F(MediaSourceCacheLaneTest, LaneWhoseReaderNeverOpenedSwitchesAtOnce)
{
    const std::string bad = (tmp / "broken.mp4").string();
    LogCapture log;
    MediaSourceCache cache;
    EXPECT_EQ(laneWidth(cache, "L", bad), -2); // served by the (also failing) shared reader
    EXPECT_EQ(laneWidth(cache, "L", bad), -2);
    EXPECT_EQ(log.count("lane reader 'L' for '" + bad + "' failed to open; using the shared reader"), 1);
    EXPECT_EQ(laneWidth(cache, "L", a), 320);
    EXPECT_EQ(log.count("in the background"), 0);
}

TEST_F(MediaSourceCacheLaneTest, AtMostTwoSwitchesRunAtOnce)
{
    LogCapture log;
    {
        MediaSourceCache cache;
        // Declared after the cache: released before the cache joins its background threads.
        test::BlockingSource p1(tmp / "p1.mkv");
        test::BlockingSource p2(tmp / "p2.mkv");
        for (const char* lane : { "L1", "L2", "L3" })
            EXPECT_EQ(laneWidth(cache, lane, a), 320);
        EXPECT_EQ(laneWidth(cache, "L1", p1.path()), 320);
        EXPECT_EQ(laneWidth(cache, "L2", p2.path()), 320);
        EXPECT_EQ(cache.statistics().activeLaneSwaps, 2);
        // The third lane keeps reading its present source and starts nothing yet.
        EXPECT_EQ(laneWidth(cache, "L3", b), 320);
        EXPECT_EQ(log.count("lane 'L3' opening"), 0);

        ASSERT_TRUE(p1.release()); // the first open ends (it fails on an empty stream)
        ASSERT_TRUE(test::waitUntil([&] { return cache.statistics().activeLaneSwaps == 1; }));
        EXPECT_EQ(log.count("lane 'L3' opening"), 0);
        EXPECT_EQ(laneWidth(cache, "L3", b), 320); // this read starts the third switch
        EXPECT_EQ(log.count("lane 'L3' opening '" + b + "'"), 1);
        ASSERT_TRUE(p2.release());
        ASSERT_TRUE(swapsIdle(cache));
        EXPECT_EQ(laneWidth(cache, "L3", b), 160);
        EXPECT_EQ(laneWidth(cache, "L1", p1.path()), 320);
        EXPECT_EQ(log.count("lane 'L1' could not open"), 1);
    }
}

TEST_F(MediaSourceCacheLaneTest, ReleasingALaneDuringItsSwitchDropsTheResult)
{
    LogCapture log;
    {
        MediaSourceCache cache;
        test::BlockingSource p(tmp / "p.mkv");
        EXPECT_EQ(laneWidth(cache, "L", a), 320);
        EXPECT_EQ(laneWidth(cache, "L", p.path()), 320);
        EXPECT_EQ(cache.statistics().activeLaneSwaps, 1);
        cache.releaseLane("L");
        cache.releaseLane("unknown");
        EXPECT_EQ(cache.statistics().lanes, 0);
        ASSERT_TRUE(p.release());
        ASSERT_TRUE(swapsIdle(cache));
        // A new lane under the same key starts from scratch.
        EXPECT_EQ(laneWidth(cache, "L", b), 160);
        EXPECT_EQ(log.count("could not open"), 0);
    } // the destructor joins the finished background thread
}

TEST_F(MediaSourceCacheLaneTest, EvictionWithAndWithoutLanes)
{
    MediaSourceCache cache;
    EXPECT_EQ(laneWidth(cache, "L", a), 320);
    VideoFrameYuv420 f;
    cache.readVideoFrameAt(a, 0, f);
    EXPECT_EQ(cache.evictCachedPathExact(a, false), 1);
    EXPECT_EQ(cache.statistics().lanes, 1);
    EXPECT_EQ(cache.evictCachedPathExact(a, true), 1);
    EXPECT_EQ(cache.statistics().lanes, 0);
    EXPECT_EQ(laneWidth(cache, "L", a), 320);
    cache.clear();
    EXPECT_EQ(cache.statistics().lanes, 0);
}

TEST_F(MediaSourceCacheLaneTest, ConcurrentLaneAndSharedReadsStaySound)
{
    MediaSourceCache cache;
    cache.setMaxEntries(2);
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                VideoFrameYuv420 f;
                const std::string& path = (i + t) % 2 ? a : b;
                int rc = 0;
                if (t % 2) {
                    rc = cache.readVideoFrameForLane("lane" + std::to_string(t), path, 40000 * i, f, 0, 0, 0);
                } else {
                    rc = cache.readVideoFrameAt(path, 40000 * i, f, 0, 60 * (i % 3), 0);
                }
                if (rc != 0)
                    failures.fetch_add(1);
                if (i % 7 == 0)
                    cache.evictPath(path);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(swapsIdle(cache));
}

} // namespace
} // namespace kx
