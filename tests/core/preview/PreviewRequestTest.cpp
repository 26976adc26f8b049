// The request path of the preview frame provider: worker pool growth, parking of overlay slots,
// reader instances, strides and lane keys.
#include "FakeMediaSourceCache.h"
#include "core/preview/PreviewFrameProvider.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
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

class PreviewRequestTest : public ::testing::Test {
protected:
    void make(FakeMediaSourceCache* secondary = nullptr, std::int32_t min = 0, std::int32_t max = 0)
    {
        provider = std::make_unique<PreviewFrameProvider>(&cache, secondary, min, max, 60, clock.fn());
    }
    void TearDown() override
    {
        cache.openGate();
        provider.reset();
    }

    // Declared before the provider, so that they outlive its worker threads (see TearDown).
    FakeMediaSourceCache cache;
    test::ManualClock clock;
    std::optional<test::LogCapture> logCapture;
    std::unique_ptr<PreviewFrameProvider> provider;
};

TEST_F(PreviewRequestTest, OverlayWorkerPoolGrowsOnDemandUpToSix)
{
    test::LogCapture& log = logCapture.emplace();
    make();
    std::vector<VideoFrameRequest> batch { req(0, "main.mp4", 0), req(1, "o.mp4", 0) };
    provider->requestFrames(batch);
    EXPECT_EQ(provider->diagnostics().pipWorkers, 1);
    batch.clear();
    for (std::uint64_t s = 1; s <= 9; ++s)
        batch.push_back(req(s, "o" + std::to_string(s) + ".mp4", 0));
    provider->requestFrames(batch);
    EXPECT_EQ(provider->diagnostics().pipWorkers, 6);
    EXPECT_EQ(log.count("grew PiP worker pool to"), 5);
    EXPECT_EQ(log.count("grew PiP worker pool to 6 (pipWanted=9, max=6)"), 1);
}

TEST_F(PreviewRequestTest, BatchWithoutAnOverlayParksIt)
{
    make();
    cache.closeGate(); // no pass gets a frame in
    auto frame = std::make_shared<const VideoFrameYuv420>(FakeMediaSourceCache::makeFrame(16, 16, 0));
    ASSERT_TRUE(provider->pushPipelineFrame(2, "o.mp4", 0, frame, false));
    const auto gen = provider->slotState(2)->generation;
    provider->requestFrames(std::vector<VideoFrameRequest> { req(0, "main.mp4", 0) });
    auto s = provider->slotState(2);
    EXPECT_TRUE(s->ringPtsUs.empty());
    EXPECT_EQ(s->recentFrames, 1u);
    EXPECT_EQ(s->generation, gen + 1);
    EXPECT_FALSE(s->hasPending);
    // Only the recent frame of the expected file answers now.
    VideoFrameYuv420 out;
    EXPECT_TRUE(provider->peekRingFrameFor(2, 0, &out, nullptr, nullptr, "o.mp4"));
    EXPECT_FALSE(provider->peekRingFrameFor(2, 0, &out, nullptr, nullptr, ""));
}

TEST_F(PreviewRequestTest, OverlaysOfTheSameFileGetTheirOwnReaderInstances)
{
    make();
    cache.closeGate();
    provider->requestFrames(std::vector<VideoFrameRequest> {
        req(0, "main.mp4", 0), req(1, "x.mp4", 0), req(2, "x.mp4", 0), req(3, "lone.mp4", 0), req(4, "main.mp4", 0) });
    EXPECT_EQ(provider->slotState(1)->readerInstance, 1);
    EXPECT_EQ(provider->slotState(2)->readerInstance, 2);
    EXPECT_EQ(provider->slotState(3)->readerInstance, 0);
    EXPECT_EQ(provider->slotState(4)->readerInstance, 2); // shares the main slot's file
    EXPECT_EQ(provider->slotState(0)->readerInstance, 0);
    EXPECT_TRUE(provider->hasDedicatedInstances());

    provider->pruneDedicatedInstances({ "x.mp4" });
    EXPECT_EQ(provider->slotState(4)->readerInstance, 0);
    EXPECT_EQ(provider->slotState(1)->readerInstance, 1);

    // An explicit shared reader stays shared even when another layer shows the same file.
    VideoFrameRequest shared = req(2, "x.mp4", 0);
    shared.readerInstance = 0;
    provider->requestFrames(std::vector<VideoFrameRequest> { req(1, "x.mp4", 0), shared });
    EXPECT_EQ(provider->slotState(2)->readerInstance, 0);
    cache.openGate();
    // The overlay passes read through the chosen instances.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& c : cache.calls())
            if (c.method == "instance" && c.instance == 1 && c.path == "x.mp4")
                return true;
        return false;
    }));
}

TEST_F(PreviewRequestTest, PlayRequestsMeasureTheirStride)
{
    make();
    cache.closeGate();
    for (std::int64_t t : { 0, 33333, 66666 })
        provider->requestFrames(std::vector<VideoFrameRequest> { req(0, "a.mp4", t) });
    EXPECT_EQ(provider->slotState(0)->strideUs, 33333);
    provider->requestFrames(std::vector<VideoFrameRequest> { req(0, "a.mp4", 1066666) });
    EXPECT_EQ(provider->slotState(0)->strideUs, 400000);
    provider->requestFrames(std::vector<VideoFrameRequest> { req(0, "a.mp4", 1066666, kScrub) });
    EXPECT_EQ(provider->slotState(0)->strideUs, 0);
}

TEST_F(PreviewRequestTest, LaneKeysUnseenForMoreThanTwoSecondsAreReleasedOnBothCaches)
{
    FakeMediaSourceCache secondary;
    make(&secondary, 0, 1);
    cache.closeGate();
    VideoFrameRequest r = req(0, "a.mp4", 0);
    r.laneKey = "layer-7";
    provider->requestFrames(std::vector<VideoFrameRequest> { r });
    clock.advance(2000);
    provider->requestFrames(std::vector<VideoFrameRequest> { req(0, "a.mp4", 0) });
    EXPECT_TRUE(cache.releasedLanes().empty());
    clock.advance(1);
    provider->requestFrames(std::vector<VideoFrameRequest> { req(0, "a.mp4", 0) });
    EXPECT_EQ(cache.releasedLanes(), (std::vector<std::string> { "layer-7" }));
    EXPECT_EQ(secondary.releasedLanes(), (std::vector<std::string> { "layer-7" }));
    cache.openGate();
    provider.reset();
}

TEST_F(PreviewRequestTest, RequestsAfterShutdownAreIgnored)
{
    make();
    provider->shutdown();
    provider->shutdown();
    provider->requestFrames(std::vector<VideoFrameRequest> { req(0, "a.mp4", 0) });
    provider->requestFrames({});
    EXPECT_EQ(provider->diagnostics().slotCount, 0);
    EXPECT_EQ(cache.callCount(), 0u);
}

} // namespace
} // namespace kx
