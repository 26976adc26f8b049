// The provider-wide cache of scrub frames: replacement, tolerance and byte-budget eviction.
#include "core/preview/ScrubFrameCache.h"
#include "FakeMediaSourceCache.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

ScrubFrameCache::FramePtr frameAt(std::int64_t us, int w = 16, int h = 16)
{
    return std::make_shared<const VideoFrameYuv420>(test::FakeMediaSourceCache::makeFrame(w, h, us));
}

TEST(ScrubFrameCache, SameTimeReplacesAndCountsOnce)
{
    ScrubFrameCache cache;
    const std::uint64_t one = ScrubFrameCache::frameBytes(*frameAt(0));
    EXPECT_EQ(one, 16u * 16 + 2 * 8 * 8);
    cache.insert("a", frameAt(100000));
    cache.insert("a", frameAt(100000));
    EXPECT_EQ(cache.bytes(), one);
    EXPECT_EQ(cache.frameCount("a"), 1u);
    cache.insert("a", std::make_shared<const VideoFrameYuv420>()); // invalid: ignored
    cache.insert("a", nullptr);
    EXPECT_EQ(cache.frameCount("a"), 1u);
}

TEST(ScrubFrameCache, LookupTakesTheLatestFrameNotAfterTheTimeWithinTolerance)
{
    ScrubFrameCache cache;
    cache.insert("a", frameAt(1000000));
    cache.insert("a", frameAt(2000000));
    auto hit = cache.lookup("a", 1600000, 600000);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->ptsUs, 1000000);
    EXPECT_FALSE(cache.lookup("a", 1600001, 600000));
    EXPECT_FALSE(cache.lookup("a", 999999, 600000));
    EXPECT_FALSE(cache.lookup("b", 1000000, 600000));
    EXPECT_EQ(cache.lookup("a", 2000000, 0)->ptsUs, 2000000);
}

TEST(ScrubFrameCache, EvictsFromTheLeastRecentlyUsedFileTheFrameFarthestFromItsLastWant)
{
    const std::uint64_t one = ScrubFrameCache::frameBytes(*frameAt(0));
    ScrubFrameCache cache(one * 4);
    for (std::int64_t t : { 0, 1000000, 2000000 })
        cache.insert("a", frameAt(t));
    cache.lookup("a", 1900000, 0); // a's last want is near its latest frame
    cache.insert("b", frameAt(0));
    EXPECT_EQ(cache.bytes(), one * 4);
    cache.insert("b", frameAt(500000)); // over budget: "a" is the least recently used file
    EXPECT_EQ(cache.bytes(), one * 4);
    EXPECT_EQ(cache.frameCount("a"), 2u);
    EXPECT_FALSE(cache.lookup("a", 0, 0)); // its earliest frame (farthest from 1.9 s) went
    EXPECT_TRUE(cache.lookup("a", 1000000, 0));
}

TEST(ScrubFrameCache, UntouchedFileMeasuresFromItsNewestInsertion)
{
    const std::uint64_t one = ScrubFrameCache::frameBytes(*frameAt(0));
    ScrubFrameCache cache(one * 2);
    cache.insert("a", frameAt(3000000));
    cache.insert("a", frameAt(0)); // lastWantUs follows the inserted frames until a lookup
    cache.insert("a", frameAt(2000000));
    EXPECT_EQ(cache.frameCount("a"), 2u);
    EXPECT_TRUE(cache.lookup("a", 2000000, 0));
    EXPECT_TRUE(cache.lookup("a", 3000000, 0));
}

TEST(ScrubFrameCache, EraseAndClear)
{
    ScrubFrameCache cache;
    cache.insert("a", frameAt(0));
    cache.insert("b", frameAt(0));
    cache.erasePath("a");
    EXPECT_EQ(cache.bytes(), ScrubFrameCache::frameBytes(*frameAt(0)));
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(cache.budgetBytes(), ScrubFrameCache(268435456).budgetBytes());
}

} // namespace
} // namespace kx
