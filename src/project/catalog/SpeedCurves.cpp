#include "project/catalog/SpeedCurves.h"

#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>

namespace kx {

namespace {

constexpr double kMaxCurveYUp = 0.6428571428571429; // 9 / 14: y at speed 10
constexpr double kMaxCurveYDown = -0.5142857142857143; // -18 / 35: y at speed 0.1
constexpr double kUpScale = 14.0;
constexpr double kDownScale = 1.75;

const std::array<std::vector<SpeedPoint>, 8>& presetTable()
{
    static const std::array<std::vector<SpeedPoint>, 8> table {
        std::vector<SpeedPoint> { { 0.0, 0.0 }, { 1.0, 0.0 } },
        std::vector<SpeedPoint> { { 0.0, 0.0 }, { 0.25, 0.0 }, { 0.5, 0.0 }, { 0.75, 0.0 }, { 1.0, 0.0 } },
        std::vector<SpeedPoint> { { 0.0, 0.0 }, { 0.5, 0.4 }, { 0.65, -0.25 }, { 0.8, 0.0 }, { 1.0, 0.0 } },
        std::vector<SpeedPoint> { { 0.0, 0.0 }, { 0.36, 0.32 }, { 0.5, -0.25 }, { 0.64, 0.32 }, { 1.0, 0.0 } },
        std::vector<SpeedPoint> { { 0.0, 0.3 }, { 0.4, 0.3 }, { 0.5, -0.25 }, { 0.6, 0.3 }, { 1.0, 0.3 } },
        std::vector<SpeedPoint> { { 0.0, -0.2 }, { 0.4, -0.2 }, { 0.5, 0.3 }, { 0.6, -0.2 }, { 1.0, -0.2 } },
        std::vector<SpeedPoint> { { 0.0, 0.3 }, { 0.4, 0.3 }, { 0.6, 0.0 }, { 1.0, 0.0 } },
        std::vector<SpeedPoint> { { 0.0, 0.0 }, { 0.4, 0.0 }, { 0.6, 0.3 }, { 1.0, 0.3 } },
    };
    return table;
}

} // namespace

const std::vector<SpeedPoint>& speedCurvePresetPoints(std::int32_t presetType)
{
    const auto& table = presetTable();
    if (presetType < speed_preset::Custom || presetType > speed_preset::FastOut)
        return table[0];
    return table[static_cast<std::size_t>(presetType)];
}

bool speedCurveMatchesPreset(std::int32_t presetType, std::span<const SpeedPoint> points)
{
    const auto& factory = speedCurvePresetPoints(presetType);
    if (points.size() != factory.size())
        return false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!(std::abs(points[i].x - factory[i].x) <= 1e-4) || !(std::abs(points[i].y - factory[i].y) <= 1e-4))
            return false;
    }
    return true;
}

double speedFromCurveY(double y)
{
    double speed = 1.0;
    if (y > 0.0)
        speed = 1.0 + kUpScale * std::min(y, kMaxCurveYUp);
    else if (y < 0.0)
        speed = 1.0 + kDownScale * std::max(y, kMaxCurveYDown);
    return std::clamp(speed, kCurveSpeedMin, kCurveSpeedMax);
}

double curveYFromSpeed(double speed)
{
    if (speed > 1.0)
        return std::min((speed - 1.0) / kUpScale, kMaxCurveYUp);
    if (speed > 0.0 && speed < 1.0)
        return std::max((speed - 1.0) / kDownScale, kMaxCurveYDown);
    return 0.0;
}

double speedAtProgress(std::span<const SpeedPoint> points, double x)
{
    if (points.size() < 2)
        return 1.0;
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    std::size_t k = points.size() - 2;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (points[i + 1].x >= x) {
            k = i;
            break;
        }
    }
    const SpeedPoint& a = points[k];
    const SpeedPoint& b = points[k + 1];
    const double width = b.x - a.x;
    if (!(width > 0.0))
        return 1.0;
    const double t = std::clamp((x - a.x) / width, 0.0, 1.0);
    const double y = a.y + (3.0 - 2.0 * t) * t * t * (b.y - a.y);
    return speedFromCurveY(y);
}

std::vector<SpeedPoint> speedPointsFromVariantList(const QVariantList& list)
{
    std::vector<SpeedPoint> points;
    points.reserve(static_cast<std::size_t>(list.size()));
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        points.push_back({ m.value(QStringLiteral("x")).toDouble(), m.value(QStringLiteral("y")).toDouble() });
    }
    return points;
}

QVariantList speedPointsToVariantList(std::span<const SpeedPoint> points)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const SpeedPoint& p : points)
        list.append(QVariantMap { { QStringLiteral("x"), p.x }, { QStringLiteral("y"), p.y } });
    return list;
}

} // namespace kx
