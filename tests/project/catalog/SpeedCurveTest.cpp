#include "project/catalog/SpeedCurveMap.h"
#include "project/catalog/SpeedCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace kx {
namespace {

TEST(SpeedCurves, FactoryPointsAndMatching)
{
    EXPECT_EQ(speedCurvePresetPoints(speed_preset::HeroTime),
        (std::vector<SpeedPoint> { { 0, 0 }, { 0.36, 0.32 }, { 0.5, -0.25 }, { 0.64, 0.32 }, { 1, 0 } }));
    EXPECT_EQ(speedCurvePresetPoints(speed_preset::FastOut),
        (std::vector<SpeedPoint> { { 0, 0 }, { 0.4, 0 }, { 0.6, 0.3 }, { 1, 0.3 } }));
    for (const std::int32_t other : { 0, 8, -1, 1000 })
        EXPECT_EQ(speedCurvePresetPoints(other), (std::vector<SpeedPoint> { { 0, 0 }, { 1, 0 } })) << other;

    std::vector<SpeedPoint> montage = speedCurvePresetPoints(speed_preset::Montage);
    EXPECT_TRUE(speedCurveMatchesPreset(speed_preset::Montage, montage));
    montage[2].y += 0.00009;
    EXPECT_TRUE(speedCurveMatchesPreset(speed_preset::Montage, montage));
    montage[2].y += 0.0002;
    EXPECT_FALSE(speedCurveMatchesPreset(speed_preset::Montage, montage));
    montage.pop_back();
    EXPECT_FALSE(speedCurveMatchesPreset(speed_preset::Montage, montage));
}

TEST(SpeedCurves, SpeedOfCurveValues)
{
    struct Case {
        double y, speed;
    };
    for (const Case& c : { Case { 0.0, 1.0 }, Case { 0.3, 5.2 }, Case { 9.0 / 14.0, 10.0 }, Case { 5.0, 10.0 },
             Case { -0.25, 0.5625 }, Case { -18.0 / 35.0, 0.1 }, Case { -3.0, 0.1 } }) {
        EXPECT_NEAR(speedFromCurveY(c.y), c.speed, 1e-12) << c.y;
        if (c.y > -0.52 && c.y < 0.65) {
            EXPECT_NEAR(curveYFromSpeed(c.speed), c.y, 1e-12) << c.speed;
        }
    }
    EXPECT_EQ(curveYFromSpeed(1.0), 0.0);
    EXPECT_EQ(curveYFromSpeed(0.0), 0.0);
    EXPECT_EQ(curveYFromSpeed(-2.0), 0.0);
    EXPECT_NEAR(curveValueForSpeed(40.0), 9.0 / 14.0, 1e-12);
}

TEST(SpeedCurves, SpeedAtProgressInterpolatesWithSmoothstep)
{
    const std::vector<SpeedPoint> ramp { { 0.0, 0.0 }, { 1.0, 0.3 } };
    EXPECT_DOUBLE_EQ(speedAtProgress(ramp, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(speedAtProgress(ramp, 1.0), 5.2);
    EXPECT_DOUBLE_EQ(speedAtProgress(ramp, 0.5), 1.0 + 14.0 * 0.15); // smoothstep(0.5) = 0.5
    EXPECT_DOUBLE_EQ(speedAtProgress(ramp, 0.25), 1.0 + 14.0 * 0.3 * 0.15625);
    EXPECT_DOUBLE_EQ(speedAtProgress(ramp, -4.0), 1.0); // clamped
    EXPECT_DOUBLE_EQ(speedAtProgress(ramp, 7.0), 5.2);
    EXPECT_DOUBLE_EQ(speedAtProgress(std::vector<SpeedPoint> { { 0.5, 0.3 } }, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(speedAtProgress(std::vector<SpeedPoint> { { 0.5, 0.3 }, { 0.5, -0.2 } }, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(curveSpeedAtProgress(speedCurvePresetPoints(speed_preset::BulletTime), 0.5), 0.5625);
}

TEST(SpeedCurves, VariantListsRoundTrip)
{
    const auto& points = speedCurvePresetPoints(speed_preset::JumpCut);
    const QVariantList list = speedPointsToVariantList(points);
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[2].toMap().value("y").toDouble(), 0.3);
    EXPECT_EQ(speedPointsFromVariantList(list), points);
    QVariantList partial { QVariantMap { { "x", 0.5 } }, QVariant(7) };
    EXPECT_EQ(speedPointsFromVariantList(partial), (std::vector<SpeedPoint> { { 0.5, 0.0 }, { 0.0, 0.0 } }));
}

// ---- SpeedCurveMap ----

struct MapCase {
    std::int32_t preset;
    std::int64_t sourceUs;
};

class SpeedCurveMapTest : public ::testing::TestWithParam<MapCase> { };

TEST_P(SpeedCurveMapTest, MonotonicAndInvertible)
{
    const MapCase c = GetParam();
    const auto& points = speedCurvePresetPoints(c.preset);
    const SpeedCurveMap map = SpeedCurveMap::build(points, c.sourceUs);
    ASSERT_FALSE(map.isEmpty());
    const std::int64_t display = map.displayLengthUs();
    ASSERT_GT(display, 0);
    EXPECT_GE(display, c.sourceUs / 10 - 1);
    EXPECT_LE(display, c.sourceUs * 10 + 1);
    EXPECT_EQ(map.sourceOffsetAt(0), 0);
    EXPECT_EQ(map.sourceOffsetAt(display), c.sourceUs);
    EXPECT_EQ(map.displayOffsetAt(0), 0);
    EXPECT_EQ(map.displayOffsetAt(c.sourceUs), display);

    const std::int64_t step = std::max<std::int64_t>(1, display / 4000);
    std::int64_t previous = -1;
    for (std::int64_t d = 0; d <= display; d += step) {
        const std::int64_t s = map.sourceOffsetAt(d);
        ASSERT_GE(s, previous) << "display " << d;
        previous = s;
        // display -> source -> display comes back within 1 us.
        ASSERT_LE(std::llabs(map.displayOffsetAt(s) - d), 1) << "display " << d;
    }
    const std::int64_t sourceStep = std::max<std::int64_t>(1, c.sourceUs / 4000);
    for (std::int64_t s = 0; s <= c.sourceUs; s += sourceStep) {
        const std::int64_t d = map.displayOffsetAt(s);
        const double rate = map.speedAtDisplayOffset(d);
        ASSERT_LE(std::llabs(map.sourceOffsetAt(d) - s), static_cast<std::int64_t>(std::ceil(rate / 2.0)) + 1)
            << "source " << s;
    }
    // Outside the map, offsets clamp.
    EXPECT_EQ(map.sourceOffsetAt(-50), 0);
    EXPECT_EQ(map.sourceOffsetAt(display + 1000000), c.sourceUs);
}

TEST_P(SpeedCurveMapTest, FindDisplayDurationForInvertsBuild)
{
    const MapCase c = GetParam();
    const auto& points = speedCurvePresetPoints(c.preset);
    const std::int64_t display = SpeedCurveMap::build(points, c.sourceUs).displayLengthUs();
    const std::int64_t source = SpeedCurveMap::findDisplayDurationFor(points, display);
    EXPECT_EQ(SpeedCurveMap::build(points, source).displayLengthUs(), display);
    EXPECT_LE(std::llabs(source - c.sourceUs), 10); // a rate of up to 10 makes neighbours share a length
}

INSTANTIATE_TEST_SUITE_P(Presets, SpeedCurveMapTest,
    ::testing::Values(MapCase { 1, 3000000 }, MapCase { 2, 3000000 }, MapCase { 3, 5000000 }, MapCase { 4, 4000000 },
        MapCase { 5, 2000000 }, MapCase { 6, 7333333 }, MapCase { 7, 1000001 }, MapCase { 3, 997 },
        MapCase { 4, 60000000 }),
    [](const ::testing::TestParamInfo<MapCase>& info) {
        return "Preset" + std::to_string(info.param.preset) + "_" + std::to_string(info.param.sourceUs) + "us";
    });

TEST(SpeedCurveMap, ConstantCurvesScaleTime)
{
    // A flat curve plays at speed 1; a constant y of 0.3 at 5.2; a constant -0.25 at 0.5625.
    EXPECT_EQ(SpeedCurveMap::build(speedCurvePresetPoints(speed_preset::Custom), 3000000).displayLengthUs(), 3000000);
    const std::vector<SpeedPoint> fast { { 0, 0.3 }, { 1, 0.3 } };
    EXPECT_EQ(SpeedCurveMap::build(fast, 5200000).displayLengthUs(), 1000000);
    const std::vector<SpeedPoint> slow { { 0, -0.25 }, { 1, -0.25 } };
    EXPECT_EQ(SpeedCurveMap::build(slow, 562500).displayLengthUs(), 1000000);
    EXPECT_EQ(SpeedCurveMap::build(slow, 562500).sourceOffsetAt(500000), 281250);
    EXPECT_DOUBLE_EQ(SpeedCurveMap::build(fast, 5200000).averageSpeed(), 5.2);
}

TEST(SpeedCurveMap, FastInPlaysItsFirstHalfQuicker)
{
    const SpeedCurveMap map = SpeedCurveMap::build(speedCurvePresetPoints(speed_preset::FastIn), 10000000);
    // The first 40% of the source runs at 5.2x, the last 40% at 1x.
    const std::int64_t firstPart = map.displayOffsetAt(4000000);
    const std::int64_t lastPart = map.displayLengthUs() - map.displayOffsetAt(6000000);
    EXPECT_NEAR(static_cast<double>(firstPart), 4000000 / 5.2, 1000.0);
    EXPECT_NEAR(static_cast<double>(lastPart), 4000000.0, 1000.0);
    EXPECT_NEAR(map.speedAtDisplayOffset(10), 5.2, 1e-9);
    EXPECT_NEAR(map.speedAtDisplayOffset(map.displayLengthUs() - 1), 1.0, 1e-9);
}

TEST(SpeedCurveMap, EmptyAndDegenerateMaps)
{
    const SpeedCurveMap empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.sourceOffsetAt(12345), 0);
    EXPECT_EQ(empty.displayLengthUs(), 0);
    EXPECT_EQ(SpeedCurveMap::build(speedCurvePresetPoints(2), -100).displayLengthUs(), 0);
    EXPECT_EQ(SpeedCurveMap::build(speedCurvePresetPoints(2), -100).sourceOffsetAt(10), 0);
    // No curve: speed 1.
    const SpeedCurveMap plain = SpeedCurveMap::build({}, 777);
    EXPECT_EQ(plain.displayLengthUs(), 777);
    EXPECT_EQ(plain.sourceOffsetAt(300), 300);
    EXPECT_EQ(SpeedCurveMap::findDisplayDurationFor(speedCurvePresetPoints(2), 0), 0);
    EXPECT_EQ(SpeedCurveMap::findDisplayDurationFor(speedCurvePresetPoints(2), -5), 0);
    EXPECT_EQ(SpeedCurveMap::findDisplayDurationFor({}, 1234), 1234);
}

} // namespace
} // namespace kx
