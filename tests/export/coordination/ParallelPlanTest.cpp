// The parallel export's plan (workers, chunks, queue depth, switch values) as tables, and the frame
// queue between a render worker and the encoding consumer.

#include "export/ExportFrameQueue.h"
#include "export/ParallelExportCoordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kx {
namespace {

TEST(ParallelExportPlan, WorkersChunksAndRanges)
{
    struct Case {
        int frames;
        unsigned threads;
        int workers;
        int chunk;
        std::vector<std::pair<int, int>> ranges;
    };
    const std::vector<Case> cases = {
        { 59, 16, 1, 59, { { 0, 59 } } },
        { 120, 8, 2, 60, { { 0, 60 }, { 60, 120 } } },
        { 121, 8, 2, 61, { { 0, 61 }, { 61, 121 } } },
        { 1000, 16, 4, 250, { { 0, 250 }, { 250, 500 }, { 500, 750 }, { 750, 1000 } } },
        { 1000, 0, 1, 1000, { { 0, 1000 } } },
        { 1000, 1, 1, 1000, { { 0, 1000 } } },
        { 1000, 3, 1, 1000, { { 0, 1000 } } },
        { 1000, 6, 3, 334, { { 0, 334 }, { 334, 668 }, { 668, 1000 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.threads) + " threads");
        const detail::ParallelExportPlan plan = detail::planParallelExport(c.frames, c.threads);
        EXPECT_EQ(plan.workers, c.workers);
        EXPECT_EQ(plan.chunk, c.chunk);
        EXPECT_EQ(plan.ranges, c.ranges);
    }
}

TEST(ParallelExportPlan, QueueDepthKeepsFrameBudget)
{
    struct Case {
        int width, height, workers, chunk, depth;
    };
    for (const Case& c :
        { Case { 1920, 1080, 4, 250, 126 }, Case { 3840, 2160, 4, 250, 31 }, Case { 7680, 4320, 4, 250, 7 },
            Case { 16384, 16384, 4, 250, 3 }, Case { 320, 180, 2, 60, 60 }, Case { 320, 180, 2, 1, 3 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(detail::parallelExportQueueDepth(c.width, c.height, c.workers, c.chunk), c.depth);
    }
}

TEST(ParallelExportPlan, SwitchValues)
{
    for (const char* on : { "1", "true", "TRUE", "On", "yes" })
        EXPECT_TRUE(detail::parallelExportSwitchValue(on)) << on;
    for (const char* off : { "", "0", "2", "enabled", " 1", "1 ", "off", "y" })
        EXPECT_FALSE(detail::parallelExportSwitchValue(off)) << off;
    EXPECT_FALSE(detail::parallelExportSwitchValue(nullptr));
}

ExportRenderedFrame frameNo(int n)
{
    ExportRenderedFrame f;
    f.frameIndex = n;
    f.y.assign(16, static_cast<std::uint8_t>(n));
    return f;
}

TEST(ExportFrameQueue, FifoWithEndMarkerThenDrainAfterClose)
{
    ExportFrameQueue q(4);
    ASSERT_TRUE(q.push(frameNo(1)));
    ASSERT_TRUE(q.push(frameNo(2)));
    ASSERT_TRUE(q.pushEndOfStream());
    ExportRenderedFrame out;
    ASSERT_EQ(q.pop(out), ExportFrameQueue::PopResult::Frame);
    EXPECT_EQ(out.frameIndex, 1);
    ASSERT_EQ(q.pop(out), ExportFrameQueue::PopResult::Frame);
    EXPECT_EQ(out.frameIndex, 2);
    EXPECT_EQ(q.pop(out), ExportFrameQueue::PopResult::EndOfStream);

    // Closing rejects new frames but leaves the queued ones to drain.
    ASSERT_TRUE(q.push(frameNo(3)));
    q.close();
    EXPECT_FALSE(q.push(frameNo(4)));
    EXPECT_FALSE(q.pushEndOfStream());
    ASSERT_EQ(q.pop(out), ExportFrameQueue::PopResult::Frame);
    EXPECT_EQ(out.frameIndex, 3);
    EXPECT_EQ(q.pop(out), ExportFrameQueue::PopResult::Closed);
}

// A producer blocked on a full queue and a consumer blocked on an empty one are both released by
// close; the producer's frame is refused.
TEST(ExportFrameQueue, CloseReleasesBlockedProducerAndConsumer)
{
    ExportFrameQueue full(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(full.push(frameNo(i)));
    std::atomic<int> pushResult { -1 };
    std::thread producer([&] { pushResult = full.push(frameNo(9)) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pushResult.load(), -1) << "the producer waits while the queue is full";
    full.closeAndDiscard();
    producer.join();
    EXPECT_EQ(pushResult.load(), 0);
    ExportRenderedFrame out;
    EXPECT_EQ(full.pop(out), ExportFrameQueue::PopResult::Closed) << "discarded frames are gone";

    ExportFrameQueue empty(3);
    std::atomic<int> popResult { -1 };
    std::thread consumer([&] {
        ExportRenderedFrame f;
        popResult = static_cast<int>(empty.pop(f));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    empty.close();
    consumer.join();
    EXPECT_EQ(popResult.load(), static_cast<int>(ExportFrameQueue::PopResult::Closed));
}

// Back-pressure: a fast producer never holds more than the capacity; the order is kept.
TEST(ExportFrameQueue, BoundedProducerKeepsOrder)
{
    ExportFrameQueue q(3);
    std::thread producer([&] {
        for (int i = 0; i < 200; ++i)
            q.push(frameNo(i));
        q.pushEndOfStream();
    });
    std::vector<int> seen;
    ExportRenderedFrame out;
    while (q.pop(out) == ExportFrameQueue::PopResult::Frame)
        seen.push_back(static_cast<int>(out.frameIndex));
    producer.join();
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

} // namespace
} // namespace kx
