#pragma once

// Speed curves: the factory curves of the speed presets and the mapping between a curve value y
// (0 normal, above 0 faster, below 0 slower) and a speed factor.

#include "project/model/Speed.h"

#include <QVariantList>

#include <cstdint>
#include <span>
#include <vector>

namespace kx {

// Speed presets (VideoSlice::curveSpeedPresetType); 0 is no preset.
namespace speed_preset {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t Custom = 1;
inline constexpr std::int32_t Montage = 2;
inline constexpr std::int32_t HeroTime = 3;
inline constexpr std::int32_t BulletTime = 4;
inline constexpr std::int32_t JumpCut = 5;
inline constexpr std::int32_t FastIn = 6;
inline constexpr std::int32_t FastOut = 7;
} // namespace speed_preset

// Slowest and fastest factor a curve reaches.
inline constexpr double kCurveSpeedMin = 0.1;
inline constexpr double kCurveSpeedMax = 10.0;

// Factory points of a preset; any type outside 1..7 gives the flat curve (0, 0), (1, 0).
const std::vector<SpeedPoint>& speedCurvePresetPoints(std::int32_t presetType);

// True when `points` has as many points as the preset's factory curve and every x and y is within
// 1e-4 of it.
bool speedCurveMatchesPreset(std::int32_t presetType, std::span<const SpeedPoint> points);

// Speed factor of a curve value: 1 + 14 min(y, 9/14) above 0, 1 + 1.75 max(y, -18/35) below 0,
// clamped to [0.1, 10].
double speedFromCurveY(double y);

// Inverse of speedFromCurveY for factors in (0, 10]; 0 for 1 and for factors of 0 or less.
double curveYFromSpeed(double speed);
inline double curveValueForSpeed(double speed)
{
    return curveYFromSpeed(speed);
}

// Speed factor at progress x (clamped to 0..1) of the slice: smoothstep between the two points
// around x, then speedFromCurveY. Fewer than two points, or a span of no width, give 1.
double speedAtProgress(std::span<const SpeedPoint> points, double x);
inline double curveSpeedAtProgress(std::span<const SpeedPoint> points, double x)
{
    return speedAtProgress(points, x);
}

// Conversions to and from lists of {"x", "y"} maps (a missing key reads 0), in list order.
std::vector<SpeedPoint> speedPointsFromVariantList(const QVariantList& list);
QVariantList speedPointsToVariantList(std::span<const SpeedPoint> points);

} // namespace kx
