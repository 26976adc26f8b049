// Picture-in-picture routing between a primary and a (fake) secondary GPU cache: the budget,
// overflow and growth, fast shrink, spill to the secondary GPU with a warm-up, return and records.
#include "core/preview/PipLaneRouter.h"
#include "FakeMediaSourceCache.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

constexpr std::int64_t kT0 = 1000000; // a steady-clock time well after 0 ("never")

class PipLaneRouterTest : public ::testing::Test {
protected:
    std::unique_ptr<PipLaneRouter> make(std::int32_t min, std::int32_t max, bool withSecondary = true)
    {
        return std::make_unique<PipLaneRouter>(
            &primary, withSecondary ? &secondary : nullptr, min, max, 60, clock.fn());
    }

    static PipLaneReport report(std::uint64_t slot, std::int32_t framesAhead, std::int64_t sourceUs,
        const std::string& path = "clip.mp4", bool play = true)
    {
        PipLaneReport r;
        r.slotIdx = slot;
        r.framesAhead = framesAhead;
        r.isPlay = play;
        r.path = path;
        r.width = 640;
        r.height = 360;
        r.sourceUs = sourceUs;
        return r;
    }

    // Reports the slot every 100 ms from `from` to `to` (inclusive) and rebalances each time.
    void play(PipLaneRouter& router, std::uint64_t slot, std::int32_t framesAhead, std::int64_t from, std::int64_t to)
    {
        for (std::int64_t t = from; t <= to; t += 100) {
            clock.set(t);
            router.rebalancePipLanes({ report(slot, framesAhead, (t - kT0) * 1000) }, t);
        }
    }

    test::FakeMediaSourceCache primary;
    test::FakeMediaSourceCache secondary;
    test::ManualClock clock;
};

TEST_F(PipLaneRouterTest, MedianIsTheUpperMiddleOfTheSortedSamples)
{
    EXPECT_DOUBLE_EQ(medianOf({ 3, 1, 2 }), 2);
    EXPECT_DOUBLE_EQ(medianOf({ 4, 1, 3, 2 }), 3);
    EXPECT_DOUBLE_EQ(medianOf({}), 0);
}

TEST_F(PipLaneRouterTest, WithoutSecondaryEverySlotIsPrimary)
{
    auto router = make(1, 2, false);
    EXPECT_EQ(router->chooseCache(1, false, false, kT0), &primary);
    EXPECT_EQ(router->snapshot().budget, 0);
    EXPECT_EQ(router->snapshot().budgetMax, 0);
    router->setPrimaryFirstRouting(true);
    EXPECT_FALSE(router->snapshot().primaryFirst);
}

TEST_F(PipLaneRouterTest, SecondaryAverageSmoothsWithOneFifthOfEachSample)
{
    auto router = make(1, 2);
    router->feedSecondaryDecodeSample(10, false, true, kT0);
    EXPECT_DOUBLE_EQ(router->snapshot().secondaryEwmaMs, 10);
    router->feedSecondaryDecodeSample(20, false, true, kT0);
    EXPECT_DOUBLE_EQ(router->snapshot().secondaryEwmaMs, 12);
}

TEST_F(PipLaneRouterTest, BudgetFirstOverflowThenGrowsWithHeadroom)
{
    auto router = make(2, 4);
    EXPECT_EQ(router->chooseCache(0, true, false, kT0), &primary); // the main slot never routes
    EXPECT_EQ(router->chooseCache(1, false, false, kT0), &secondary);
    EXPECT_EQ(router->chooseCache(2, false, false, kT0), &secondary);
    EXPECT_EQ(router->chooseCache(3, false, false, kT0), &primary);
    EXPECT_TRUE(router->hadRecentOverflow(kT0 + 749));
    EXPECT_FALSE(router->hadRecentOverflow(kT0 + 750));
    // Three headroom samples (0.7 x 16.7 ms > 2 seats x 2 ms) with a recent overflow: one more seat.
    router->feedSecondaryDecodeSample(2, true, true, kT0 + 10);
    router->feedSecondaryDecodeSample(2, true, true, kT0 + 20);
    EXPECT_EQ(router->snapshot().budget, 2);
    router->feedSecondaryDecodeSample(2, true, true, kT0 + 30);
    EXPECT_EQ(router->snapshot().budget, 3);
    EXPECT_EQ(router->chooseCache(3, false, false, kT0 + 40), &secondary);
    EXPECT_EQ(router->snapshot().secondarySlots.size(), 3u);
}

TEST_F(PipLaneRouterTest, FastShrinkOnTheSecondSampleAfterAChange)
{
    for (double sample : { 17.0, 16.0 }) {
        auto router = make(0, 2);
        // No seat yet: the first asking slot opens one.
        ASSERT_EQ(router->chooseCache(1, false, false, kT0), &secondary);
        ASSERT_EQ(router->snapshot().budget, 1);
        router->feedSecondaryDecodeSample(5, false, true, kT0 + 10);
        router->feedSecondaryDecodeSample(sample, false, true, kT0 + 20);
        if (sample >= router->frameIntervalMs()) {
            EXPECT_EQ(router->snapshot().budget, 0);
            EXPECT_TRUE(router->snapshot().secondarySlots.empty());
            EXPECT_EQ(router->chooseCache(1, false, false, kT0 + 30), &primary); // spacing: no new seat yet
        } else {
            EXPECT_EQ(router->snapshot().budget, 1);
            EXPECT_EQ(router->chooseCache(1, false, false, kT0 + 30), &secondary);
        }
    }
}

TEST_F(PipLaneRouterTest, FixedBudgetNeverChanges)
{
    auto router = make(2, 2);
    router->chooseCache(1, false, false, kT0);
    for (int i = 0; i < 20; ++i)
        router->feedSecondaryDecodeSample(i % 2 ? 40 : 1, true, true, kT0 + 1000 * i);
    EXPECT_EQ(router->snapshot().budget, 2);
}

TEST_F(PipLaneRouterTest, SustainedOverloadShrinksAfterTheSpacing)
{
    auto router = make(1, 3);
    router->chooseCache(1, false, false, kT0);
    router->chooseCache(2, false, false, kT0); // overflow
    for (int i = 0; i < 3; ++i)
        router->feedSecondaryDecodeSample(2, true, true, kT0 + i);
    ASSERT_EQ(router->snapshot().budget, 2);
    const std::int64_t changed = router->snapshot().lastBudgetChangeMs;
    router->chooseCache(2, false, false, kT0 + 5);
    // Two calm samples (past the probe window), then overload: nothing before 750 ms have passed
    // since the change, even with three overloaded averages in a row.
    for (int i = 0; i < 6; ++i)
        router->feedSecondaryDecodeSample(i < 2 ? 10 : 40, false, true, changed + 100 + i);
    EXPECT_EQ(router->snapshot().budget, 2);
    router->feedSecondaryDecodeSample(40, false, true, changed + 800);
    EXPECT_EQ(router->snapshot().budget, 1);
    EXPECT_EQ(router->snapshot().secondarySlots, (std::set<std::uint64_t> { 1 }));
}

TEST_F(PipLaneRouterTest, PrimaryFirstSpillsABehindSlotAfterWarmingTheSecondary)
{
    auto router = make(1, 2);
    router->setPrimaryFirstRouting(true);
    EXPECT_EQ(router->snapshot().budget, 0);
    EXPECT_EQ(router->chooseCache(1, false, false, kT0), &primary);

    // 4 frames ahead: behind from 1 s of record age on; the warm-up starts 500 ms later.
    play(*router, 1, 4, kT0, kT0 + 1400);
    EXPECT_EQ(secondary.callCount(), 0u);
    play(*router, 1, 4, kT0 + 1500, kT0 + 1500);
    router->joinWarmThread();
    ASSERT_EQ(secondary.callCount(), 1u);
    const auto warm = secondary.calls().front();
    EXPECT_EQ(warm.wantUs, 1500000 + 100000);
    EXPECT_EQ(warm.budgetUs, 50000);
    EXPECT_EQ(warm.width, 640);
    ASSERT_TRUE(router->record(1)->warmedReady);
    EXPECT_TRUE(router->record(1)->warmedOnSecondary);

    // Moved once it has been behind for 800 ms.
    play(*router, 1, 4, kT0 + 1600, kT0 + 1700);
    EXPECT_TRUE(router->snapshot().secondarySlots.empty());
    play(*router, 1, 4, kT0 + 1800, kT0 + 1800);
    EXPECT_EQ(router->snapshot().secondarySlots, (std::set<std::uint64_t> { 1 }));
    EXPECT_EQ(router->snapshot().budget, 1);
    EXPECT_EQ(router->chooseCache(1, false, false, kT0 + 1810), &secondary);
}

TEST_F(PipLaneRouterTest, PrimaryFirstDoesNotSpillAtTheCeilingOrWithFiveFramesAhead)
{
    auto atCeiling = make(0, 0);
    atCeiling->setPrimaryFirstRouting(true);
    play(*atCeiling, 1, 4, kT0, kT0 + 3000);
    auto ahead = make(1, 2);
    ahead->setPrimaryFirstRouting(true);
    play(*ahead, 1, 5, kT0, kT0 + 3000);
    atCeiling->joinWarmThread();
    ahead->joinWarmThread();
    EXPECT_EQ(secondary.callCount(), 0u);
    EXPECT_EQ(ahead->record(1)->behindSinceMs, 0);
}

TEST_F(PipLaneRouterTest, FailedWarmUpBlocksSpillsForTenSeconds)
{
    secondary.failPath("clip.mp4", -5);
    auto router = make(1, 2);
    router->setPrimaryFirstRouting(true);
    play(*router, 1, 4, kT0, kT0 + 1500);
    router->joinWarmThread();
    const std::int64_t blockedUntil = router->snapshot().secondaryBlockedUntilMs;
    EXPECT_GE(blockedUntil, kT0 + 1500 + 10000);
    EXPECT_FALSE(router->record(1)->warmedReady);
    play(*router, 1, 4, kT0 + 1600, kT0 + 5000);
    router->joinWarmThread();
    EXPECT_EQ(secondary.callCount(), 1u); // no new warm-up while blocked
}

TEST_F(PipLaneRouterTest, QuietSeatedSlotReturnsToThePrimaryAfterAWarmUp)
{
    auto router = make(1, 2);
    router->setPrimaryFirstRouting(true);
    play(*router, 1, 4, kT0, kT0 + 1500);
    router->joinWarmThread();
    play(*router, 1, 4, kT0 + 1600, kT0 + 1800);
    ASSERT_EQ(router->snapshot().secondarySlots.size(), 1u);

    // Now comfortably ahead and with little load: quiet from the first report on.
    const std::int64_t quietFrom = kT0 + 1900;
    play(*router, 1, 12, quietFrom, quietFrom + 1900);
    EXPECT_EQ(primary.callCount(), 0u);
    play(*router, 1, 12, quietFrom + 2000, quietFrom + 2000);
    router->joinWarmThread();
    ASSERT_EQ(primary.callCount(), 1u); // the primary GPU was warmed
    EXPECT_EQ(router->snapshot().secondarySlots.size(), 1u);
    play(*router, 1, 12, quietFrom + 2100, quietFrom + 2100);
    EXPECT_TRUE(router->snapshot().secondarySlots.empty());
    EXPECT_EQ(router->snapshot().budget, 0);
}

TEST_F(PipLaneRouterTest, BehindSeatedSlotNeverReturns)
{
    auto router = make(1, 2);
    router->setPrimaryFirstRouting(true);
    play(*router, 1, 4, kT0, kT0 + 1500);
    router->joinWarmThread();
    play(*router, 1, 4, kT0 + 1600, kT0 + 6000);
    router->joinWarmThread();
    EXPECT_EQ(router->snapshot().secondarySlots.size(), 1u);
    EXPECT_EQ(primary.callCount(), 0u);
}

TEST_F(PipLaneRouterTest, RecordRestartsKeepOrDropBusySamples)
{
    auto router = make(1, 2);
    router->setPrimaryFirstRouting(true);
    router->rebalancePipLanes({ report(1, 8, 5000000) }, kT0);
    router->recordLaneDecodeSample(1, 5, false, kT0 + 10);
    router->recordLaneDecodeSample(1, 7, false, kT0 + 20);
    EXPECT_DOUBLE_EQ(router->snapshot().primaryMedianMs, 7);
    // A jump back on the same path restarts the record with its samples.
    router->rebalancePipLanes({ report(1, 8, 4000000) }, kT0 + 30);
    EXPECT_EQ(router->record(1)->busySamples.size(), 2u);
    EXPECT_EQ(router->record(1)->sinceMs, kT0 + 30);
    // A new path drops them.
    router->rebalancePipLanes({ report(1, 8, 4000000, "other.mp4") }, kT0 + 40);
    EXPECT_EQ(router->record(1)->busySamples.size(), 0u);
    // Samples older than 1 s leave the window.
    router->recordLaneDecodeSample(1, 3, false, kT0 + 50);
    router->recordLaneDecodeSample(1, 3, false, kT0 + 1100);
    EXPECT_EQ(router->record(1)->busySamples.size(), 1u);
    // A record unseen for more than 2 s goes.
    router->rebalancePipLanes({}, kT0 + 40 + 2001);
    EXPECT_FALSE(router->record(1));
}

TEST_F(PipLaneRouterTest, ReleasedSlotGivesUpItsSeat)
{
    auto router = make(2, 3);
    router->chooseCache(1, false, false, kT0);
    router->chooseCache(2, false, false, kT0);
    router->releaseSlot(2);
    EXPECT_EQ(router->snapshot().secondarySlots, (std::set<std::uint64_t> { 1 }));
    EXPECT_EQ(router->snapshot().budget, 2);
}

} // namespace
} // namespace kx
