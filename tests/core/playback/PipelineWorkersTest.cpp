// Bounded waits for the playback pipeline's workers: one wedged worker is detached, not waited for.
#include "core/playback/PipelineWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace kx::playback {
namespace {

TEST(PipelineWorkers, WaitsForWorkersThatLeaveTheirLoops)
{
    std::atomic<bool> stop { false };
    PipelineWorkers workers;
    for (int i = 0; i < 3; ++i) {
        workers.start([&] {
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    EXPECT_EQ(workers.live(), 3);
    EXPECT_FALSE(workers.waitForExit(20));
    stop.store(true);
    EXPECT_TRUE(workers.waitForExit(5000));
    workers.joinAll();
    EXPECT_EQ(workers.live(), 0);
}

TEST(PipelineWorkers, WedgedWorkerIsDetachedAfterTheBound)
{
    // The group is leaked to the wedged thread as a pipeline would leak its state; the test lets
    // the thread go afterwards and waits for it to finish before freeing the group.
    auto workers = std::make_unique<PipelineWorkers>();
    std::atomic<bool> release { false };
    workers->start([] {});
    workers->start([&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_FALSE(workers->waitForExit(100));
    EXPECT_EQ(workers->live(), 1);
    workers->detachAll();
    release.store(true);
    EXPECT_TRUE(workers->waitForExit(5000));
    workers.reset();
}

} // namespace
} // namespace kx::playback
