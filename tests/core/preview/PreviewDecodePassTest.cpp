// Decode passes on the provider's worker threads, against a cache that makes frames: decode-ahead
// while a simulated playhead plays, scrubs back and jumps; interactive scrubbing with progressive
// frames; failures, green frames, overshoots and stale frames; overlay routing to a secondary
// cache; shutdown while passes run.
#include "FakeMediaSourceCache.h"
#include "core/preview/PreviewFrameProvider.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <thread>

namespace kx {
namespace {

using test::FakeMediaSourceCache;

constexpr std::int32_t kPlay = static_cast<std::int32_t>(PreviewIntent::Play);
constexpr std::int32_t kScrub = static_cast<std::int32_t>(PreviewIntent::Scrub);

VideoFrameRequest req(std::uint64_t slot, const std::string& path, std::int64_t us, std::int32_t intent = kPlay)
{
    VideoFrameRequest r;
    r.slotIdx = slot;
    r.path = path;
    r.sourceUs = us;
    r.intent = intent;
    r.priority = slot == 0 ? 0 : 1;
    return r;
}

template <class Fn> bool waitUntil(Fn done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class PreviewDecodePassTest : public ::testing::Test {
protected:
    void make(FakeMediaSourceCache* secondary = nullptr, std::int32_t min = 0, std::int32_t max = 0)
    {
        provider = std::make_unique<PreviewFrameProvider>(&cache, secondary, min, max, 60);
    }
    void TearDown() override
    {
        cache.openGate();
        provider.reset();
    }
    void request(const VideoFrameRequest& r) { provider->requestFrames(std::span<const VideoFrameRequest>(&r, 1)); }
    std::int64_t passes() const { return provider->diagnostics().passesCompleted; }
    std::vector<std::int64_t> ring(std::uint64_t slot) const { return provider->slotState(slot)->ringPtsUs; }

    // Declared before the provider, so that they outlive its worker threads: a worker may read
    // the clock or log until the provider has been shut down in TearDown.
    FakeMediaSourceCache cache { 30 };
    test::ManualClock clock;
    std::optional<test::LogCapture> logCapture;
    std::unique_ptr<PreviewFrameProvider> provider;
};

TEST_F(PreviewDecodePassTest, PlayDecodesAheadAndFollowsThePlayhead)
{
    make();
    const std::int64_t frame = cache.frameDurationUs();
    request(req(0, "a.mp4", 0));
    ASSERT_TRUE(waitUntil([&] { return ring(0).size() == 12; }));
    EXPECT_EQ(ring(0).front(), 0);
    EXPECT_EQ(ring(0).back(), cache.frameTime(11));

    // The renderer plays at 30 fps: every tick it peeks the frame for the playhead and posts a
    // new request; the worker keeps the ring ahead without seeking back.
    int misses = 0;
    std::int64_t lastShown = -1;
    for (int k = 0; k < 60; ++k) {
        const std::int64_t t = cache.frameTime(k);
        VideoFrameYuv420 out;
        std::int64_t pts = -1;
        if (!provider->peekRingFrameFor(0, t, &out, nullptr, &pts, "a.mp4")) {
            ++misses;
        } else {
            EXPECT_LE(pts, t);
            EXPECT_GE(pts, lastShown);
            lastShown = pts;
        }
        request(req(0, "a.mp4", t));
        // Give the worker the time a real frame interval would.
        waitUntil([&] {
            auto r = ring(0);
            return !r.empty() && r.back() >= t + 4 * frame;
        });
    }
    EXPECT_EQ(misses, 0);
    EXPECT_GE(lastShown, cache.frameTime(55));
    // Decode positions only move forward while playing (no seek back to a request).
    std::int64_t prev = -1;
    for (const auto& c : cache.calls()) {
        EXPECT_GT(c.wantUs, prev);
        EXPECT_EQ(c.budgetUs, 50000);
        prev = c.wantUs;
    }
}

TEST_F(PreviewDecodePassTest, ScrubBackAndJumpForwardServeTheNewTimes)
{
    make();
    request(req(0, "a.mp4", 3000000));
    ASSERT_TRUE(waitUntil([&] { return ring(0).size() == 12; }));

    // Scrub back one second: one frame for that time.
    request(req(0, "a.mp4", 2000000, kScrub));
    ASSERT_TRUE(waitUntil([&] {
        auto r = ring(0);
        return r.size() == 1 && r.front() == 2000000;
    }));
    VideoFrameYuv420 out;
    std::int64_t pts = -1;
    ASSERT_TRUE(provider->peekRingFrameFor(0, 2000000, &out, nullptr, &pts, "a.mp4"));
    EXPECT_EQ(pts, 2000000);

    // Play again after a jump to 7 s: decoding starts there.
    request(req(0, "a.mp4", 7000000));
    ASSERT_TRUE(waitUntil([&] {
        auto r = ring(0);
        return r.size() == 12 && r.back() == cache.frameTime(220);
    }));
    ASSERT_TRUE(provider->peekRingFrameFor(0, cache.frameTime(211), &out, nullptr, &pts, "a.mp4"));
    EXPECT_EQ(pts, cache.frameTime(211));
}

TEST_F(PreviewDecodePassTest, RepeatedScrubIsServedFromRingAndRecentFrames)
{
    make();
    request(req(0, "a.mp4", 1000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return provider->diagnostics().decodes == 1; }));
    const std::size_t calls = cache.callCount();
    // Within 50 ms after the ring frame: nothing is decoded.
    std::int64_t before = passes();
    request(req(0, "a.mp4", 1030000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return passes() > before; }));
    EXPECT_EQ(cache.callCount(), calls);

    // Elsewhere, then back: the recent-frame map answers without a decode.
    request(req(0, "a.mp4", 4000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return provider->diagnostics().decodes == 2; }));
    before = passes();
    request(req(0, "a.mp4", 1000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return provider->diagnostics().decodes == 3; }));
    EXPECT_EQ(cache.callCount(), calls + 1);
    EXPECT_EQ(provider->diagnostics().ringCacheHits, 1);
}

TEST_F(PreviewDecodePassTest, FailedRequestIsNotRetriedWithin300Ms)
{
    provider = std::make_unique<PreviewFrameProvider>(&cache, nullptr, 0, 0, 60, clock.fn());
    test::LogCapture& log = logCapture.emplace();
    cache.failPath("bad.mp4", -5);
    request(req(0, "bad.mp4", 1000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return cache.callCount() == 1 && passes() == 1; }));
    EXPECT_EQ(log.count("decode FAIL slotIdx=0 rc=-5"), 1);
    request(req(0, "bad.mp4", 1000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return passes() == 2; }));
    EXPECT_EQ(cache.callCount(), 1u);
    // Another time decodes at once; after 300 ms the first time is tried again.
    request(req(0, "bad.mp4", 2000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return cache.callCount() == 2 && passes() == 3; }));
    request(req(0, "bad.mp4", 2000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return passes() == 4; }));
    EXPECT_EQ(cache.callCount(), 2u);
    clock.advance(300);
    request(req(0, "bad.mp4", 2000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return cache.callCount() == 3; }));
}

TEST_F(PreviewDecodePassTest, GreenAndOvershootingFramesAreDropped)
{
    make();
    test::LogCapture& log = logCapture.emplace();
    cache.setChroma(23);
    request(req(0, "a.mp4", 1000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return passes() >= 1; }));
    EXPECT_TRUE(ring(0).empty());
    EXPECT_EQ(log.count("green-frame artifact slotIdx=0"), 1);

    cache.setChroma(24);
    cache.setOvershootUs(250000);
    request(req(0, "a.mp4", 2000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return passes() >= 2; }));
    EXPECT_TRUE(ring(0).empty());
    EXPECT_EQ(log.count("decode overshoot slotIdx=0"), 1);

    cache.setOvershootUs(200000);
    request(req(0, "a.mp4", 3000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return ring(0).size() == 1; }));
    EXPECT_EQ(ring(0).front(), 3200000);
}

TEST_F(PreviewDecodePassTest, FrameOfAPassOvertakenByAFlushIsDiscarded)
{
    make();
    cache.closeGate();
    request(req(0, "a.mp4", 1000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return cache.waitingReads() == 1; }));
    provider->flushRingCacheForSlot(0);
    cache.openGate();
    ASSERT_TRUE(waitUntil([&] { return passes() >= 1; }));
    EXPECT_TRUE(ring(0).empty());
    EXPECT_EQ(provider->diagnostics().staleDecodeDrops, 1);

    // A stale frame is counted as stale even when it also overshoots its scrub target.
    test::LogCapture& log = logCapture.emplace();
    cache.setOvershootUs(250000);
    cache.closeGate();
    request(req(0, "a.mp4", 2000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return cache.waitingReads() == 1; }));
    provider->flushRingCacheForSlot(0);
    cache.openGate();
    ASSERT_TRUE(waitUntil([&] { return passes() >= 2; }));
    EXPECT_TRUE(ring(0).empty());
    EXPECT_EQ(provider->diagnostics().staleDecodeDrops, 2);
    EXPECT_EQ(log.count("decode overshoot"), 0);
}

TEST_F(PreviewDecodePassTest, SlotFedByAPipelineIsNotDecoded)
{
    provider = std::make_unique<PreviewFrameProvider>(&cache, nullptr, 0, 0, 60, clock.fn());
    auto f = std::make_shared<const VideoFrameYuv420>(FakeMediaSourceCache::makeFrame(16, 16, 0));
    ASSERT_TRUE(provider->pushPipelineFrame(0, "a.mp4", 0, f, false));
    request(req(0, "a.mp4", 0));
    ASSERT_TRUE(waitUntil([&] { return passes() >= 1; }));
    EXPECT_EQ(cache.callCount(), 0u);
    clock.advance(150);
    request(req(0, "a.mp4", 33333));
    ASSERT_TRUE(waitUntil([&] { return cache.callCount() > 0; }));
}

TEST_F(PreviewDecodePassTest, InteractiveScrubFillsTheScrubCacheAndPeeksPreferTheCloserFrame)
{
    FakeMediaSourceCache fine(100); // 10 ms frames
    provider = std::make_unique<PreviewFrameProvider>(&fine, nullptr, 0, 0, 60);
    std::atomic<int> repaints { 0 };
    provider->setRepaintCallback([&] { repaints.fetch_add(1); });
    provider->setInteractive(true);
    fine.setProgressiveFrames(3);
    request(req(0, "a.mp4", 2000000, kScrub));
    ASSERT_TRUE(waitUntil([&] { return provider->diagnostics().decodes == 1; }));
    auto call = fine.calls().front();
    EXPECT_EQ(call.method, "progress");
    EXPECT_EQ(call.width, 960);
    EXPECT_EQ(call.height, 960);
    EXPECT_EQ(ring(0), (std::vector<std::int64_t> { 1990000 }));
    EXPECT_GT(provider->diagnostics().scrubCacheBytes, 0u);
    EXPECT_GE(repaints.load(), 1);

    // The ring now holds an older frame (pushed), the scrub cache a closer one.
    auto older = std::make_shared<const VideoFrameYuv420>(FakeMediaSourceCache::makeFrame(16, 16, 1970000));
    ASSERT_TRUE(provider->pushPipelineFrame(0, "a.mp4", 1970000, older, false));
    VideoFrameYuv420 out;
    std::int64_t pts = -1;
    ASSERT_TRUE(provider->peekRingFrameFor(0, 2000000, &out, nullptr, &pts, "a.mp4"));
    EXPECT_EQ(pts, 1990000);
    EXPECT_EQ(provider->diagnostics().scrubCachePeeks, 1);
    ASSERT_TRUE(provider->peekRingFrameFor(0, 1990000 + 600000, &out, nullptr, &pts, "a.mp4"));
    EXPECT_EQ(pts, 1990000);
    ASSERT_TRUE(provider->peekRingFrameFor(0, 1990000 + 600001, &out, nullptr, &pts, "a.mp4"));
    EXPECT_EQ(pts, 1970000); // out of the cache's tolerance: the ring answers
    EXPECT_EQ(provider->diagnostics().scrubCachePeeks, 2);

    // With equal distances the ring's frame stays.
    ASSERT_TRUE(provider->pushPipelineFrame(0, "a.mp4", 1990000, older, false));
    ASSERT_TRUE(provider->peekRingFrameFor(0, 2000000, &out, nullptr, &pts, "a.mp4"));
    EXPECT_EQ(provider->diagnostics().scrubCachePeeks, 2);

    // Flushing slot 1 keeps the scrub cache; flushing slot 0 empties it.
    provider->flushRingCacheForSlot(1);
    EXPECT_GT(provider->diagnostics().scrubCacheBytes, 0u);
    provider->flushRingCacheForSlot(0);
    EXPECT_EQ(provider->diagnostics().scrubCacheBytes, 0u);
    provider.reset();
}

TEST_F(PreviewDecodePassTest, OverlaysRouteToTheSecondaryCacheWithinTheBudget)
{
    FakeMediaSourceCache secondary(30);
    make(&secondary, 1, 1);
    VideoFrameRequest o1 = req(1, "o1.mp4", 0);
    VideoFrameRequest o2 = req(2, "o2.mp4", 0);
    o1.laneKey = "lane-1";
    o2.targetWidth = 640;
    o2.targetHeight = 360;
    const std::vector<VideoFrameRequest> batch { req(0, "main.mp4", 0), o1, o2 };
    provider->requestFrames(batch);
    ASSERT_TRUE(waitUntil([&] { return ring(0).size() == 12 && ring(1).size() == 12 && ring(2).size() == 12; }));
    // One overlay took the single seat on the secondary GPU, the other overflowed to the primary.
    std::set<std::string> onSecondary;
    for (const auto& c : secondary.calls())
        onSecondary.insert(c.path);
    std::set<std::string> onPrimary;
    for (const auto& c : cache.calls())
        onPrimary.insert(c.path);
    EXPECT_EQ(onSecondary.size(), 1u);
    EXPECT_TRUE(onPrimary.count("main.mp4"));
    EXPECT_EQ(onPrimary.size(), 2u);
    EXPECT_EQ(provider->diagnostics().secondarySlots.size(), 1u);
    // Overlay play passes ask for their target size (1920 x 1080 when none is given), lanes by key.
    for (const auto& c : secondary.calls()) {
        if (c.path == "o1.mp4") {
            EXPECT_EQ(c.method, "lane");
            EXPECT_EQ(c.laneKey, "lane-1");
        }
    }
    for (const auto& c : cache.calls()) {
        if (c.path == "o2.mp4") {
            EXPECT_EQ(c.width, 640);
        } else if (c.path == "o1.mp4") {
            EXPECT_EQ(c.width, 1920);
        } else {
            EXPECT_EQ(c.width, 0);
        }
    }
    EXPECT_TRUE(provider->hasFramesForLaneKey("lane-1"));
    EXPECT_FALSE(provider->hasFramesForLaneKey(""));
    provider.reset();
}

TEST_F(PreviewDecodePassTest, ShutdownEndsWaitingAndRunningPasses)
{
    make();
    cache.setDelayMs(20);
    const std::vector<VideoFrameRequest> batch { req(0, "a.mp4", 0), req(1, "b.mp4", 0), req(2, "c.mp4", 0, kScrub) };
    provider->requestFrames(batch);
    ASSERT_TRUE(waitUntil([&] { return ring(0).size() == 12; }));
    // The slot-0 pass now waits for ring room; the overlay passes decode.
    const auto t0 = std::chrono::steady_clock::now();
    provider->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST_F(PreviewDecodePassTest, ConcurrentRendererAndControllersStaySound)
{
    FakeMediaSourceCache secondary(30);
    make(&secondary, 1, 2);
    provider->setPrimaryFirstRouting(false);
    std::atomic<bool> done { false };
    std::thread controller([&] {
        std::mt19937 rng(7);
        while (!done.load()) {
            switch (rng() % 5) {
            case 0:
                provider->setInteractive(rng() % 2);
                break;
            case 1:
                provider->flushRingCacheForPath(rng() % 2 ? "a.mp4" : "b.mp4");
                break;
            case 2:
                provider->flushRingCacheForSlot(rng() % 3);
                break;
            case 3:
                provider->pushPipelineFrame(0, "a.mp4", 40000 * (rng() % 50),
                    std::make_shared<const VideoFrameYuv420>(FakeMediaSourceCache::makeFrame(16, 16, 0)), rng() % 2);
                break;
            default:
                provider->pruneDedicatedInstances({ "b.mp4" });
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::mt19937 rng(11);
    for (int tick = 0; tick < 400; ++tick) {
        const std::int32_t intent = (tick / 50) % 2 ? kScrub : kPlay;
        const std::int64_t t = intent == kPlay ? tick * 16666 : static_cast<std::int64_t>(rng() % 5000000);
        std::vector<VideoFrameRequest> batch { req(0, "a.mp4", t, intent) };
        for (std::uint64_t s = 1; s <= static_cast<std::uint64_t>(tick % 4); ++s) {
            VideoFrameRequest o = req(s, s % 2 ? "b.mp4" : "a.mp4", t, intent);
            o.laneKey = s == 3 ? "lane-3" : "";
            batch.push_back(o);
        }
        provider->requestFrames(batch);
        for (const auto& r : batch) {
            VideoFrameYuv420 out;
            provider->peekRingFrameFor(r.slotIdx, t, &out, nullptr, nullptr, r.path);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    done.store(true);
    controller.join();
    provider->shutdown();
    EXPECT_GT(provider->diagnostics().decodes, 0);
    provider.reset();
}

} // namespace
} // namespace kx
