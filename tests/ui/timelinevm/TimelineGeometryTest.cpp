// Zoom limits, time <-> pixel conversion, the playhead scroll target, device-pixel snapping, the
// ruler, the edge auto-scroll step and the culling window, as tables.
#include "ui/timeline/viewmodel/TimelineGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx {
namespace {

TEST(TimelineGeometry, MsPxRoundTripsAtEachZoomLimit)
{
    struct Case {
        double pxPerMs;
        double startMs;
        double leadMs;
        double ms;
    };
    const Case cases[] = {
        { kTimelineMinPxPerMs, 0.0, 0.0, 3600000.0 },
        { kTimelineMinPxPerMs, 1000.0, 250.0, 7200000.0 },
        { kTimelineDefaultPxPerMs, 0.0, 0.0, 12345.0 },
        { kTimelineDefaultPxPerMs, 500.0, 40.0, 999.0 },
        { kTimelineMaxPxPerMs, 0.0, 0.0, 1.0 },
        { kTimelineMaxPxPerMs, 12000.0, 3.0, 12345.0 },
    };
    for (const Case& c : cases) {
        const double px = timelineMsToPx(c.ms, c.startMs, c.leadMs, c.pxPerMs);
        EXPECT_EQ(timelinePxToMs(px, c.startMs, c.leadMs, c.pxPerMs), static_cast<std::int64_t>(c.ms))
            << "pxPerMs " << c.pxPerMs << " ms " << c.ms;
    }
    // The worked example: truncation, not rounding.
    EXPECT_DOUBLE_EQ(timelineMsToPx(1500, 1000, 0, 0.5), 250.0);
    EXPECT_EQ(timelinePxToMs(55.9, 1000, 0, 0.5), 1111);
    EXPECT_EQ(timelinePxToMs(-55.9, 1000, 0, 0.5), 888) << "toward zero";
}

TEST(TimelineGeometry, BadPixelPositionsAndScalesStayBounded)
{
    EXPECT_EQ(timelinePxToMs(std::numeric_limits<double>::quiet_NaN(), 1000, 20, 0.5), 1020);
    EXPECT_EQ(timelinePxToMs(std::numeric_limits<double>::infinity(), 0, 0, 1.0), 0);
    EXPECT_LE(timelinePxToMs(1e300, 0, 0, kTimelineMinPxPerMs), std::int64_t { 1 } << 53);
    EXPECT_DOUBLE_EQ(clampPxPerMs(100.0), kTimelineMaxPxPerMs);
    EXPECT_DOUBLE_EQ(clampPxPerMs(0.0), kTimelineMinPxPerMs);
    EXPECT_DOUBLE_EQ(clampPxPerMs(-3.0), kTimelineMinPxPerMs);
}

TEST(TimelineGeometry, ScrollTargetCentresThePlayheadInsideTheContent)
{
    struct Case {
        double playheadMs, originMs, pxPerMs, viewportW, contentW, leftPad;
        double expected;
    };
    const Case cases[] = {
        { 100, 0, 0.1, 1000, -1, 0, 0 }, // early playhead: 0, never negative
        { 20000, 0, 0.1, 1000, -1, 0, 1500 }, // 2000 px - half the viewport
        { 20000, 0, 0.1, 1000, 1800, 0, 800 }, // limited by the content's end
        { 20000, 0, 0.1, 1000, 600, 0, 0 }, // content narrower than the viewport
        { 20000, 5000, 0.1, 1000, -1, 40, 1040 }, // origin and left padding
        { 20000, 0, 0.1, 0, -1, 0, 0 }, // no viewport
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(
            desiredContentX(c.playheadMs, c.originMs, c.pxPerMs, c.viewportW, c.contentW, c.leftPad), c.expected)
            << c.playheadMs << " in " << c.viewportW << "/" << c.contentW;
}

TEST(TimelineGeometry, ContentSnapsToDevicePixels)
{
    EXPECT_DOUBLE_EQ(contentSnapDx(100.0, 1.0), 0.0);
    EXPECT_NEAR(contentSnapDx(100.3, 1.0), 0.3, 1e-9);
    EXPECT_NEAR(contentSnapDx(100.7, 1.0), -0.3, 1e-9);
    EXPECT_NEAR(contentSnapDx(100.5, 2.0), 0.0, 1e-9) << "a half pixel is whole at 2x";
    EXPECT_NEAR(contentSnapDx(10.0, 1.5), 10.0 - 15.0 / 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(contentSnapDx(10.3, 0.0), 0.0);
}

TEST(TimelineGeometry, RulerStepsFollowTheZoom)
{
    struct Case {
        double pxPerMs;
        double majorMs, minorMs;
        bool frameMode;
    };
    const Case cases[] = {
        { 0.041, 1000, 200, false },
        { 0.06, 1000, 200, false },
        { 0.02, 4000, 800, false },
        { 0.0005, 128000, 25600, false },
        { 0.1, 500, 100, true }, // 15 frames, minor 3 frames
        { 0.082, 500, 100, true },
        { 0.5, 100, 1000.0 / 30, true }, // 3 frames: 3 * 500 / 30 = 50 px
        { 50.0, 2000.0 / 30, 1000.0 / 30, true },
        { 0.083, 500, 100, true },
    };
    for (const Case& c : cases) {
        const RulerSteps s = rulerStepsFor(c.pxPerMs);
        EXPECT_NEAR(s.majorMs, c.majorMs, 1e-9) << c.pxPerMs;
        EXPECT_NEAR(s.minorMs, c.minorMs, 1e-9) << c.pxPerMs;
        EXPECT_EQ(s.frameMode, c.frameMode) << c.pxPerMs;
    }
}

TEST(TimelineGeometry, RulerTicksCoverThePaddedWindowAndNeverPassTheEnd)
{
    // 41 px/s over 60 s: majors every second, minors every 200 ms, labelled by time.
    RulerWindow w { 0.041, 1000.0, 0.0, 0.0, 60000.0 };
    auto ticks = rulerTicksFor(w);
    ASSERT_FALSE(ticks.empty());
    EXPECT_DOUBLE_EQ(ticks.front().ms, 0.0);
    EXPECT_TRUE(ticks.front().isMajor);
    EXPECT_EQ(ticks.front().label, "0");
    EXPECT_NEAR(ticks[1].ms - ticks[0].ms, 200.0, 1e-9);
    EXPECT_FALSE(ticks[1].isMajor);
    EXPECT_TRUE(ticks[1].label.isEmpty());
    EXPECT_EQ(ticks[5].label, "00:01");
    // The window reaches half a viewport past the right edge: 1.5 viewports of 24390 ms.
    EXPECT_NEAR(ticks.back().ms, std::floor(1.5 * 1000.0 / 0.041 / 200.0) * 200.0, 1e-6);

    // Scrolled right by 2000 px and held at the end of the project.
    w.viewportContentX = 2000.0;
    ticks = rulerTicksFor(w);
    EXPECT_GE(ticks.front().ms, 2000.0 / 0.041 - 1000.0 / 0.041 / 2 - 200.0);
    EXPECT_LE(ticks.back().ms, 60000.0 + 1e-6);

    // Frame mode at 100 px/s: the major tick at 12.5 s reads "15f", at 13 s "00:13".
    RulerWindow f { 0.1, 1000.0, 1000.0, 0.0, 60000.0 };
    ticks = rulerTicksFor(f);
    int checked = 0;
    for (const RulerTick& t : ticks) {
        if (std::abs(t.ms - 12500.0) < 1e-6) {
            EXPECT_TRUE(t.isMajor);
            EXPECT_EQ(t.label, "15f");
            ++checked;
        }
        if (std::abs(t.ms - 13000.0) < 1e-6) {
            EXPECT_EQ(t.label, "00:13");
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);

    // A leading offset: ticks start at it and labels count from it.
    RulerWindow lead { 0.041, 1000.0, 0.0, 700.0, 60000.0 };
    ticks = rulerTicksFor(lead);
    EXPECT_GE(ticks.front().ms, 700.0);
    // Without a project the ruler shows 3 s; without a viewport nothing.
    ticks = rulerTicksFor({ 0.041, 1000.0, 0.0, 0.0, 0.0 });
    EXPECT_NEAR(ticks.back().ms, 3000.0, 1e-6);
    EXPECT_TRUE(rulerTicksFor({ 0.041, 0.0, 0.0, 0.0, 1000.0 }).empty());
    // The smallest zoom over a very long project keeps the list short.
    EXPECT_LT(rulerTicksFor({ kTimelineMinPxPerMs, 4000.0, 0.0, 0.0, 1e12 }).size(), 1000u);
}

TEST(TimelineGeometry, RulerTimeLabels)
{
    const std::pair<double, const char*> cases[] = {
        { 0, "0" },
        { -5, "0" },
        { 59999, "00:59" },
        { 61000, "01:01" },
        { 3599999, "59:59" },
        { 3600000 + 2 * 60000 + 5000, "1:02:05" },
        { 36000000.0 + 1000, "10:00:01" },
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(formatRulerTime(ms), QString::fromLatin1(text)) << ms;
}

TEST(TimelineGeometry, AutoScrollStepsInsideTheEdgeBands)
{
    const std::pair<double, double> cases[] = {
        { 10, -5 },
        { -30, -6 },
        { 0, -6 },
        { 59, -0.1 },
        { 60, 0 },
        { 500, 0 },
        { 940, 0 },
        { 970, 3 },
        { 2000, 6 },
    };
    for (const auto& [x, step] : cases)
        EXPECT_NEAR(autoScrollStepPx(x, 1000.0), step, 1e-9) << x;
    EXPECT_EQ(autoScrollStepPx(std::numeric_limits<double>::quiet_NaN(), 1000.0), 0.0);
}

TEST(TimelineGeometry, CullingWindowMovesInQuarterViewportSteps)
{
    const CullingWindow a = cullingWindowFor(0.0, 1000.0);
    EXPECT_DOUBLE_EQ(a.startPx, -500.0);
    EXPECT_DOUBLE_EQ(a.endPx, 1750.0);
    EXPECT_EQ(cullingWindowFor(249.0, 1000.0), a) << "inside the first quarter step";
    const CullingWindow b = cullingWindowFor(250.0, 1000.0);
    EXPECT_DOUBLE_EQ(b.startPx, -250.0);
    for (double x : { 0.0, 17.0, 249.9, 250.0, 1234.5, 99999.0 }) {
        const CullingWindow w = cullingWindowFor(x, 1000.0);
        EXPECT_LE(w.startPx, x - 500.0 + 1e-9) << x;
        EXPECT_GE(w.endPx, x + 1000.0 + 500.0 - 1e-9) << x;
    }
}

} // namespace
} // namespace kx
