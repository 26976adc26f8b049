// The provider's rings seen from the renderer: non-blocking peeks, frames pushed by a playback
// pipeline, flushes, one-shot callbacks and the small bookkeeping operations. No requests are
// posted here, so no decode pass runs.
#include "FakeMediaSourceCache.h"
#include "core/preview/PreviewFrameProvider.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace kx {
namespace {

using test::FakeMediaSourceCache;

std::shared_ptr<const VideoFrameYuv420> frameAt(std::int64_t us, std::uint8_t luma = 0, std::uint8_t chroma = 128)
{
    auto f = FakeMediaSourceCache::makeFrame(16, 16, us, chroma);
    if (luma)
        std::fill(f.y.begin(), f.y.end(), luma);
    return std::make_shared<const VideoFrameYuv420>(std::move(f));
}

class PreviewRingCacheTest : public ::testing::Test {
protected:
    void SetUp() override { provider = std::make_unique<PreviewFrameProvider>(&cache, nullptr, 0, 0, 60, clock.fn()); }
    void TearDown() override { provider.reset(); }

    void push(std::uint64_t slot, std::int64_t us, bool cacheOnly = false, const std::string& path = "a.mp4")
    {
        ASSERT_TRUE(provider->pushPipelineFrame(slot, path, us, frameAt(us), cacheOnly));
    }

    struct Peek {
        bool ok = false;
        std::int64_t ptsUs = -1;
        std::string path;
        VideoFrameYuv420 frame;
    };
    Peek peek(std::uint64_t slot, std::int64_t wantUs, const std::string& expected = {})
    {
        Peek p;
        p.ok = provider->peekRingFrameFor(slot, wantUs, &p.frame, &p.path, &p.ptsUs, expected);
        return p;
    }

    // Declared before the provider, so that they outlive its worker threads (see TearDown).
    FakeMediaSourceCache cache;
    test::ManualClock clock;
    std::optional<test::LogCapture> logCapture;
    std::unique_ptr<PreviewFrameProvider> provider;
};

TEST_F(PreviewRingCacheTest, PeekAnswersTheLatestFrameNotAfterTheTime)
{
    for (std::int64_t t : { 100000, 133333, 166666 })
        push(0, t);
    Peek p = peek(0, 150000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.ptsUs, 133333);
    EXPECT_EQ(p.path, "a.mp4");
    EXPECT_EQ(p.frame.ptsUs, 133333);
    EXPECT_EQ(provider->slotState(0)->displayedUs, 133333);
    EXPECT_EQ(peek(0, 150000).ptsUs, 133333);

    // Before every frame: the oldest one, as a fallback that does not move displayedUs.
    p = peek(0, 50000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.ptsUs, 100000);
    EXPECT_EQ(provider->slotState(0)->displayedUs, 133333);
    // A null output is refused.
    EXPECT_FALSE(provider->peekRingFrameFor(0, 150000, nullptr, nullptr, nullptr, {}));
}

TEST_F(PreviewRingCacheTest, EqualTimesAnswerTheOlderEntry)
{
    ASSERT_TRUE(provider->pushPipelineFrame(0, "a.mp4", 100000, frameAt(100000, 50), false));
    ASSERT_TRUE(provider->pushPipelineFrame(0, "a.mp4", 100000, frameAt(100000, 60), false));
    Peek p = peek(0, 120000);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.frame.y[0], 50);
}

TEST_F(PreviewRingCacheTest, MissesOnUnknownSlotAndEmptyRing)
{
    EXPECT_FALSE(peek(3, 0).ok);
    push(0, 100000, true); // cache-only: the ring stays empty
    EXPECT_FALSE(peek(0, 100000).ok);
    // ...but the recent-frame map answers for the expected file.
    Peek p = peek(0, 100000, "a.mp4");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.ptsUs, 100000);
    EXPECT_FALSE(peek(0, 100000, "b.mp4").ok);
}

TEST_F(PreviewRingCacheTest, PushKeepsTheNewestFramesUpToTheCapacity)
{
    for (int i = 0; i < 13; ++i)
        push(0, i * 33333);
    auto s = provider->slotState(0);
    ASSERT_EQ(s->ringPtsUs.size(), 12u);
    EXPECT_EQ(s->ringPtsUs.front(), 33333);
    EXPECT_EQ(s->lastPushedUs, 12 * 33333);

    provider->setPaused(true); // slots made while paused get depth 1
    for (int i = 0; i < 3; ++i)
        push(1, i * 33333);
    s = provider->slotState(1);
    ASSERT_EQ(s->ringPtsUs.size(), 1u);
    EXPECT_EQ(s->ringPtsUs.front(), 66666);
}

TEST_F(PreviewRingCacheTest, CacheOnlyPushLeavesRingAndCallbacksAlone)
{
    int fired = 0;
    provider->setOnSlot0Frame([&] { ++fired; });
    push(0, 100000, true);
    auto s = provider->slotState(0);
    EXPECT_TRUE(s->ringPtsUs.empty());
    EXPECT_EQ(s->lastPushedUs, INT64_MIN);
    EXPECT_EQ(s->recentFrames, 1u);
    EXPECT_EQ(fired, 0);
    push(0, 133333);
    push(0, 166666);
    EXPECT_EQ(fired, 1); // one-shot
}

TEST_F(PreviewRingCacheTest, PushRefusesNullInvalidAndGreenFrames)
{
    test::LogCapture& log = logCapture.emplace();
    EXPECT_FALSE(provider->pushPipelineFrame(0, "a.mp4", 0, nullptr, false));
    EXPECT_FALSE(provider->pushPipelineFrame(0, "a.mp4", 0, std::make_shared<const VideoFrameYuv420>(), false));
    EXPECT_FALSE(provider->pushPipelineFrame(0, "a.mp4", 5, frameAt(5, 0, 23), false));
    EXPECT_EQ(log.count("green-frame artifact on pushPipelineFrame slotIdx=0 sourceUs=5 path=a.mp4; rejecting"), 1);
    EXPECT_TRUE(provider->pushPipelineFrame(0, "a.mp4", 6, frameAt(6, 0, 24), false));
    provider->shutdown();
    EXPECT_FALSE(provider->pushPipelineFrame(0, "a.mp4", 7, frameAt(7), false));
}

TEST_F(PreviewRingCacheTest, FrameCallbacksFireOnceForTheirFileAndTime)
{
    int first = 0;
    int near = 0;
    provider->setOnFirstFrameForPath("b.mp4", [&] { ++first; });
    provider->setOnFrameNear("a.mp4", 5000000, 20000, [&] { ++near; });
    push(2, 5020001);
    push(2, 5000000, false, "b.mp4");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(near, 0);
    push(2, 5020000);
    push(2, 5000000);
    EXPECT_EQ(near, 1);
    push(3, 0, false, "b.mp4");
    EXPECT_EQ(first, 1);
}

TEST_F(PreviewRingCacheTest, FlushByPathCountsTheSlotsThatLostFrames)
{
    test::LogCapture& log = logCapture.emplace();
    push(0, 100000);
    push(1, 100000);
    push(2, 100000, false, "b.mp4");
    push(2, 133333, true); // only in slot 2's recent frames
    const auto gen0 = provider->slotState(0)->generation;
    EXPECT_EQ(provider->flushRingCacheForPath("a.mp4"), 3);
    EXPECT_EQ(log.count("flushRingCacheForPath('a.mp4') cleared 3 slot(s)"), 1);
    EXPECT_TRUE(provider->slotState(0)->ringPtsUs.empty());
    EXPECT_EQ(provider->slotState(0)->generation, gen0 + 1);
    EXPECT_EQ(provider->slotState(0)->lastPushedUs, INT64_MIN);
    EXPECT_EQ(provider->slotState(2)->ringPtsUs.size(), 1u);
    EXPECT_EQ(provider->slotState(2)->lastPushedPath, "b.mp4");
    EXPECT_EQ(provider->flushRingCacheForPath("a.mp4"), 0);
    EXPECT_EQ(provider->flushRingCacheForPath(""), 0);
    EXPECT_EQ(log.count("flushRingCacheForPath("), 1);
}

TEST_F(PreviewRingCacheTest, FlushBySlotDropsRingAndRecentFrames)
{
    test::LogCapture& log = logCapture.emplace();
    push(1, 100000);
    provider->flushRingCacheForSlot(1);
    auto s = provider->slotState(1);
    EXPECT_TRUE(s->ringPtsUs.empty());
    EXPECT_EQ(s->recentFrames, 0u);
    EXPECT_EQ(log.count("flushRingCacheForSlot slotIdx=1"), 1);
    provider->flushRingCacheForSlot(9); // no such slot: nothing
    EXPECT_EQ(log.count("flushRingCacheForSlot slotIdx=9"), 0);
}

TEST_F(PreviewRingCacheTest, UpcomingFrameTimesExpireAfterMaxAge)
{
    provider->publishUpcomingFrameTimes(0, "a.mp4", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    EXPECT_EQ(provider->upcomingFrameTimes(0, "a.mp4", 100).size(), 8u);
    EXPECT_TRUE(provider->upcomingFrameTimes(0, "b.mp4", 100).empty());
    EXPECT_TRUE(provider->upcomingFrameTimes(5, "a.mp4", 100).empty());
    clock.advance(100);
    EXPECT_EQ(provider->upcomingFrameTimes(0, "a.mp4", 100).size(), 8u);
    clock.advance(1);
    EXPECT_TRUE(provider->upcomingFrameTimes(0, "a.mp4", 100).empty());
}

TEST_F(PreviewRingCacheTest, InvalidationFlagsAreTakenExactlyOnce)
{
    provider->requestSlotInvalidation();
    std::atomic<int> taken { 0 };
    std::thread t1([&] { taken += provider->takeSlotInvalidation(); });
    std::thread t2([&] { taken += provider->takeSlotInvalidation(); });
    t1.join();
    t2.join();
    EXPECT_EQ(taken.load(), 1);
    EXPECT_FALSE(provider->takeSlotTimeInvalidation());
    provider->requestSlotTimeInvalidation();
    EXPECT_TRUE(provider->takeSlotTimeInvalidation());
    EXPECT_FALSE(provider->takeSlotTimeInvalidation());
}

TEST_F(PreviewRingCacheTest, InteractiveModeEvictsRingsOnlyAfterALongIdle)
{
    test::LogCapture& log = logCapture.emplace();
    push(0, 100000);
    provider->setInteractive(true);
    provider->setInteractive(false);
    EXPECT_EQ(log.count("[ScrubStats] durMs=0 decodes=0 decodesPerSec=0.0 cacheHit=0/0"), 1);
    provider->setInteractive(false); // unchanged: nothing
    EXPECT_EQ(log.count("[ScrubStats]"), 1);
    clock.advance(30000);
    provider->setInteractive(true);
    EXPECT_EQ(provider->slotState(0)->ringPtsUs.size(), 1u);
    provider->setInteractive(false);
    clock.advance(30001);
    provider->setInteractive(true);
    EXPECT_TRUE(provider->slotState(0)->ringPtsUs.empty());
    EXPECT_EQ(provider->slotState(0)->recentFrames, 1u);
    EXPECT_EQ(log.count("evicted stale ring (idle=30001ms > 30000ms threshold)"), 1);
    provider->noteDisplayReject();
    EXPECT_EQ(provider->diagnostics().displayRejects, 1);
}

} // namespace
} // namespace kx
