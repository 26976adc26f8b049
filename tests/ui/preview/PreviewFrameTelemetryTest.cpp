// Frame telemetry of the preview renderer: phase sums, histogram buckets and the summary window.
#include "ui/preview/renderer/PreviewFrameTelemetry.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

using Clock = PreviewFrameTelemetry::Clock;
using std::chrono::nanoseconds;

// One frame of `totalNs` with prep, plate preparation and bake taking 1, 2 and 3 ms.
bool frame(PreviewFrameTelemetry& t, Clock::time_point start, std::int64_t totalNs)
{
    t.frameStart = start;
    t.prepEnd = start + nanoseconds(1'000'000);
    t.platePrepEnd = t.prepEnd + nanoseconds(2'000'000);
    t.plateBakeEnd = t.platePrepEnd + nanoseconds(3'000'000);
    return t.recordFrame(start + nanoseconds(totalNs));
}

TEST(PreviewFrameTelemetry, FramesFallIntoTheirBucketsAtTheLimits)
{
    struct Case {
        std::int64_t ns;
        int bucket;
        bool over;
    };
    for (const Case& k : { Case { 8'333'333, 0, false }, Case { 8'333'334, 1, false }, Case { 16'666'667, 1, false },
             Case { 16'666'668, 2, true }, Case { 25'000'000, 2, true }, Case { 33'333'334, 3, true },
             Case { 33'333'335, 4, true } }) {
        PreviewFrameTelemetry t;
        frame(t, Clock::time_point {}, k.ns);
        EXPECT_EQ(t.histogram[k.bucket], 1) << k.ns;
        EXPECT_EQ(t.overBudget, k.over ? 1 : 0) << k.ns;
        EXPECT_EQ(t.frameSumNs, k.ns);
    }
}

TEST(PreviewFrameTelemetry, PhasesAreSummedAndNegativeOnesSkipped)
{
    PreviewFrameTelemetry t;
    frame(t, Clock::time_point {}, 10'000'000);
    EXPECT_EQ(t.prep.sumNs, 1'000'000);
    EXPECT_EQ(t.platePrep.sumNs, 2'000'000);
    EXPECT_EQ(t.plateBake.sumNs, 3'000'000);
    EXPECT_EQ(t.compose.sumNs, 4'000'000);

    // A cached frame sets only the start and the bake end: the stale prep points come out
    // negative and are not counted.
    const Clock::time_point later = Clock::time_point {} + nanoseconds(1'000'000'000);
    t.frameStart = later;
    t.plateBakeEnd = later + nanoseconds(500'000);
    t.recordFrame(later + nanoseconds(2'000'000));
    EXPECT_EQ(t.prep.count, 1);
    EXPECT_EQ(t.compose.count, 2);
    EXPECT_EQ(t.compose.sumNs, 4'000'000 + 1'500'000);
    EXPECT_EQ(t.frameCount, 2);
}

TEST(PreviewFrameTelemetry, TheHundredAndTwentiethFrameClosesTheWindow)
{
    PreviewFrameTelemetry t;
    Clock::time_point start {};
    for (int i = 1; i < PreviewFrameTelemetry::kFramesPerSummary; ++i) {
        ASSERT_FALSE(frame(t, start, 20'000'000));
        start += nanoseconds(20'000'000);
    }
    EXPECT_EQ(t.summaryLine(20'000'000),
        "[RENDER-TELEMETRY] frames=119 total_avg=20.00ms (prep=1.00 platePrep=2.00 plateBake=3.00 compose=14.00) "
        "overBudget=119/119 hist[<=8.3|<=16.7|<=25|<=33.3|>33.3]=0|0|119|0|0 last=20.00ms");
    EXPECT_TRUE(frame(t, start, 20'000'000));
    EXPECT_EQ(t.frameCount, 0);
    EXPECT_EQ(t.framesSinceSummary, 0);
    EXPECT_EQ(t.histogram[2], 0);
    EXPECT_EQ(t.frameStart, start); // time points are kept
    EXPECT_FALSE(frame(t, start, 1'000'000));
    EXPECT_EQ(t.frameCount, 1);
}

} // namespace
} // namespace kx::test
