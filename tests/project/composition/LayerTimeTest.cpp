#include "project/catalog/SpeedCurveMap.h"
#include "project/catalog/SpeedCurves.h"
#include "project/composition/CompositionLayer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kx {
namespace {

CompositionLayer timedLayer(
    std::int64_t start, std::int64_t end, std::int64_t in, std::int64_t out, double speed = 1.0, bool reversed = false)
{
    CompositionLayer l;
    l.startUs = start;
    l.endUs = end;
    l.sourceInUs = in;
    l.sourceOutUs = out;
    l.mSpeed = speed;
    l.isReverse = reversed;
    return l;
}

TEST(LayerTime, ConstantSpeedTable)
{
    struct Case {
        const char* what;
        CompositionLayer layer;
        std::int64_t t, source;
    };
    const Case cases[] = {
        { "plain", timedLayer(1000000, 3000000, 500000, 2500000), 1500000, 1000000 },
        { "plain at start", timedLayer(1000000, 3000000, 500000, 2500000), 1000000, 500000 },
        { "double speed", timedLayer(0, 1000000, 0, 2000000, 2.0), 250000, 500000 },
        { "half speed truncates", timedLayer(0, 4000000, 0, 2000000, 0.5), 333333, 166666 },
        { "non-positive speed counts as 1", timedLayer(0, 1000000, 100, 1000100, -3.0), 400, 500 },
        { "reversed", timedLayer(0, 2000000, 1000000, 3000000, 1.0, true), 500000, 2500000 },
        { "reversed at start is the out point", timedLayer(0, 2000000, 1000000, 3000000, 1.0, true), 0, 3000000 },
        { "reversed double", timedLayer(0, 1000000, 0, 2000000, 2.0, true), 250000, 1500000 },
        { "forward wraps at the end", timedLayer(0, 5000000, 1000000, 2000000), 2500000, 1500000 },
        { "reversed wraps below the start", timedLayer(0, 5000000, 1000000, 2000000, 1.0, true), 1300000, 1700000 },
        { "still: no window, nothing wraps", timedLayer(0, 1500000, 0, 0), 700000, 700000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.layer.sourceTimeUs(c.t), c.source) << c.what;
}

TEST(LayerTime, FrozenStillsAndLoops)
{
    // A still (empty source window) never wraps; a GIF loops over its length.
    CompositionLayer still = timedLayer(1000000, 2500000, 0, 0);
    EXPECT_EQ(still.sourceTimeUs(1000000), 0);
    CompositionLayer gif = timedLayer(1000000, 9000000, 0, 0);
    gif.loopLengthUs = 800000;
    EXPECT_EQ(gif.sourceTimeUs(1000000 + 799999), 799999);
    EXPECT_EQ(gif.sourceTimeUs(1000000 + 800000), 0);
    EXPECT_EQ(gif.sourceTimeUs(1000000 + 2500000), 100000);
    EXPECT_EQ(CompositionLayer::sourceTimeUs(gif, 1000000 + 2500000), 100000);
}

TEST(LayerTime, SpeedCurveFollowsTheMapBothWays)
{
    for (const bool reversed : { false, true }) {
        CompositionLayer l = timedLayer(2000000, 0, 1000000, 6000000, 1.0, reversed);
        l.speedPoints = speedCurvePresetPoints(speed_preset::Montage);
        const SpeedCurveMap map = SpeedCurveMap::build(l.speedPoints, l.sourceSpanUs());
        l.endUs = l.startUs + map.displayLengthUs();
        // Without the cached map the layer builds its own; with it, the result is the same.
        for (const bool cached : { false, true }) {
            if (cached)
                l.speedCurveMap = std::make_shared<const SpeedCurveMap>(map);
            std::int64_t previous = reversed ? INT64_MAX : INT64_MIN;
            for (std::int64_t d = 0; d < map.displayLengthUs(); d += 37311) {
                const std::int64_t s = l.sourceTimeUs(l.startUs + d);
                if (reversed)
                    ASSERT_LE(s, previous);
                else
                    ASSERT_GE(s, previous);
                previous = s;
                const std::int64_t offset = reversed ? l.sourceOutUs - s : s - l.sourceInUs;
                ASSERT_EQ(offset, map.sourceOffsetAt(d));
                // Round trip: the display time at which this source time plays is d again.
                ASSERT_LE(std::llabs(map.displayOffsetAt(offset) - d), 1);
            }
            EXPECT_EQ(l.sourceTimeUs(l.startUs), reversed ? 6000000 : 1000000);
            // Past the end the curve clamps instead of wrapping.
            EXPECT_EQ(l.sourceTimeUs(l.endUs + 5000000), reversed ? 1000000 : 6000000);
        }
    }
}

TEST(LayerTime, StaleCachedMapIsNotUsed)
{
    CompositionLayer l = timedLayer(0, 10000000, 0, 4000000);
    l.speedPoints = speedCurvePresetPoints(speed_preset::FastIn);
    l.speedCurveMap = std::make_shared<const SpeedCurveMap>(SpeedCurveMap::build(l.speedPoints, 9999));
    const SpeedCurveMap fresh = SpeedCurveMap::build(l.speedPoints, 4000000);
    EXPECT_EQ(l.sourceTimeUs(300000), fresh.sourceOffsetAt(300000));
}

TEST(LayerTime, SpeedQueries)
{
    CompositionLayer flat = timedLayer(0, 1000000, 0, 1000000, 2.5);
    EXPECT_EQ(flat.speedAt(1000000), 2.5);
    EXPECT_EQ(flat.speedFactorAt(10), 2.5);
    EXPECT_EQ(flat.speedAtUs(10), 2.5);
    flat.mSpeed = 0.0;
    EXPECT_EQ(flat.speedAt(1000000), 1.0);
    EXPECT_EQ(CompositionLayer::speedFactorAt(flat, 10), 1.0);

    CompositionLayer curve = timedLayer(1000000, 0, 0, 5200000);
    curve.speedPoints = { { 0, 0.3 }, { 1, 0.3 } };
    EXPECT_NEAR(curve.speedAt(5200000), 5.2, 1e-9);
    EXPECT_NEAR(curve.speedFactorAt(1500000), 5.2, 1e-9);
    EXPECT_EQ(curve.speedAt(0), 1.0);
    CompositionLayer emptyWindow = curve;
    emptyWindow.sourceOutUs = 0;
    EXPECT_EQ(emptyWindow.speedFactorAt(1500000), 1.0);
}

TEST(LayerTime, PrerollFloorAndClampedSourceTime)
{
    struct Case {
        const char* what;
        bool reversed, curve, cutout;
        std::int64_t loop, gridFrames, matte;
        std::int64_t first; // firstSourceTimeUs
        std::int64_t clamped; // clampedSourceTimeUs at t = start - 300000 (source 700000 forward)
    };
    const Case cases[] = {
        { "plain", false, false, false, 0, 0, -1, 0, 700000 },
        { "cutout with matte", false, false, true, 0, 0, 400000, 400000, 700000 },
        { "cutout with late matte", false, false, true, 0, 0, 2000000, 1000000, 1000000 },
        { "cutout without matte", false, false, true, 0, 0, -1, 1000000, 1000000 },
        { "cutout on a baked grid", false, false, true, 0, 50, 400000, 1000000, 1000000 },
        { "reversed", true, false, false, 0, 0, 400000, 1000000, 3300000 },
        { "looped", false, false, false, 5000000, 0, 400000, 1000000, 1000000 },
        { "curved", false, true, false, 0, 0, 400000, 1000000, 1000000 },
    };
    for (const Case& c : cases) {
        CompositionLayer l = timedLayer(2000000, 4000000, 1000000, 3000000, 1.0, c.reversed);
        l.cutoutEnabled = c.cutout;
        l.loopLengthUs = c.loop;
        l.bakedReverseGrid.frameCount = c.gridFrames;
        if (c.curve)
            l.speedPoints = speedCurvePresetPoints(speed_preset::Custom);
        EXPECT_EQ(l.firstSourceTimeUs(c.matte), c.first) << c.what;
        EXPECT_EQ(l.prerollFloorUs(c.matte), c.first) << c.what;
        EXPECT_EQ(l.clampedSourceTimeUs(1700000, c.matte), c.clamped) << c.what;
        EXPECT_EQ(l.incomingSourceTimeUs(1700000, c.matte), c.clamped) << c.what;
    }
    // Far before the start a forward layer without cutout stops at 0.
    EXPECT_EQ(timedLayer(5000000, 6000000, 100, 2000000).clampedSourceTimeUs(0, -1), 0);
}

TEST(LayerTime, ClampToEndAndReverseMap)
{
    EXPECT_EQ(timedLayer(0, 1000, 0, 0).clampToEndUs(5000), 999);
    EXPECT_EQ(timedLayer(0, 1000, 0, 0).clampToEndUs(500), 500);
    EXPECT_EQ(timedLayer(1000, 1000, 0, 0).clampToEndUs(5000), 5000);

    const ReverseTimeMap grid { 30, 33333, 90 };
    EXPECT_EQ(grid.map(-5), 0);
    EXPECT_EQ(grid.map(0), 89 * 33333);
    EXPECT_EQ(grid.map(1000000), 59 * 33333); // frame 30
    EXPECT_EQ(grid.map(16666), 89 * 33333); // rounds to frame 0
    EXPECT_EQ(grid.map(16667), 88 * 33333);
    EXPECT_EQ(grid.map(99000000), 0);
    EXPECT_EQ(ReverseTimeMap {}.map(1234), 1234);
}

} // namespace
} // namespace kx
