#include "project/keyframes/KeyframeEasing.h"

#include "project/catalog/CurveAnchors.h"
#include "project/catalog/KeyframeCurvePresets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

namespace {

constexpr int kTableSize = 1000;
// Custom curves come and go while the user edits; the cache is dropped when it grows past this.
constexpr std::size_t kMaxCachedCurves = 63;

// One segment sampled as y at kTableSize evenly spaced x positions over [fromPoint.x, toPoint.x].
struct SegmentTable {
    double start = 0.0;
    double length = 0.0;
    std::array<double, kTableSize> y {};
};

using CurveTables = std::vector<SegmentTable>;

SegmentTable tableOf(const CurveSegment& s)
{
    std::array<CurvePoint, kTableSize> samples;
    for (int i = 0; i < kTableSize; ++i)
        samples[static_cast<std::size_t>(i)] = bezierPoint(s, static_cast<double>(i) / (kTableSize - 1));
    SegmentTable table;
    table.start = s.start;
    table.length = s.length;
    std::size_t k = 0;
    for (int j = 0; j < kTableSize; ++j) {
        const double x = s.fromPoint.x + (s.toPoint.x - s.fromPoint.x) * j / (kTableSize - 1);
        while (k + 1 < samples.size() && samples[k + 1].x < x)
            ++k;
        double y;
        if (x <= samples[k].x || k + 1 >= samples.size()) {
            y = k + 1 >= samples.size() ? samples.back().y : samples[k].y;
        } else {
            const double width = samples[k + 1].x - samples[k].x;
            if (width < 1e-12) {
                y = samples[k].y;
            } else {
                const double f = std::clamp((x - samples[k].x) / width, 0.0, 1.0);
                y = samples[k].y + (samples[k + 1].y - samples[k].y) * f;
            }
        }
        table.y[static_cast<std::size_t>(j)] = y;
    }
    return table;
}

std::shared_ptr<const CurveTables> tablesOf(std::span<const CurveSegment> segments)
{
    auto tables = std::make_shared<CurveTables>();
    tables->reserve(segments.size());
    for (const CurveSegment& s : segments)
        tables->push_back(tableOf(s));
    return tables;
}

double readTables(const CurveTables& tables, double x)
{
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    const SegmentTable* seg = &tables.back();
    for (const SegmentTable& t : tables) {
        if (x >= t.start && x <= t.start + t.length) {
            seg = &t;
            break;
        }
    }
    const double u = seg->length > 0.0 ? std::clamp((x - seg->start) / seg->length, 0.0, 1.0) : 0.0;
    const double pos = u * (kTableSize - 1);
    const auto i0 = std::min<std::size_t>(static_cast<std::size_t>(pos), kTableSize - 1);
    const auto i1 = std::min<std::size_t>(i0 + 1, kTableSize - 1);
    const double f = pos - static_cast<double>(i0);
    return seg->y[i0] + (seg->y[i1] - seg->y[i0]) * f;
}

// Parsed custom curves by their text.
class CustomCurveCache {
public:
    std::shared_ptr<const CurveTables> get(std::string_view text)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_curves.find(text); it != m_curves.end())
            return it->second;
        const std::vector<CurveSegment> segments = curveSegmentsFromJson(text);
        std::shared_ptr<const CurveTables> tables = segments.empty() ? nullptr : tablesOf(segments);
        if (m_curves.size() > kMaxCachedCurves)
            m_curves.clear();
        m_curves.emplace(std::string(text), tables);
        return tables;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const CurveTables>, std::less<>> m_curves;
};

// Tables of the preset curves, built once per preset on first use.
class PresetCurveCache {
public:
    std::shared_ptr<const CurveTables> get(std::int32_t id)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_curves.find(id); it != m_curves.end())
            return it->second;
        const KeyframeCurvePreset* preset = keyframeCurvePresetById(id);
        std::shared_ptr<const CurveTables> tables
            = preset && !preset->segments.empty() ? tablesOf(preset->segments) : nullptr;
        m_curves.emplace(id, tables);
        return tables;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::int32_t, std::shared_ptr<const CurveTables>> m_curves;
};

CustomCurveCache& customCache()
{
    static CustomCurveCache cache;
    return cache;
}

PresetCurveCache& presetCache()
{
    static PresetCurveCache cache;
    return cache;
}

double cubicIn(double p)
{
    return p * p * p;
}
double cubicOut(double p)
{
    return 1.0 - (1.0 - p) * (1.0 - p) * (1.0 - p);
}
double smoothstep(double p)
{
    return p * p * (3.0 - 2.0 * p);
}

} // namespace

CurvePoint bezierPoint(const CurveSegment& s, double t)
{
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3.0 * u * u * t;
    const double c = 3.0 * u * t * t;
    const double d = t * t * t;
    return { a * s.fromPoint.x + b * s.controlPoint1.x + c * s.controlPoint2.x + d * s.toPoint.x,
        a * s.fromPoint.y + b * s.controlPoint1.y + c * s.controlPoint2.y + d * s.toPoint.y };
}

double fallbackEasing(std::int32_t interpolateType, std::int32_t easingKind, double p)
{
    p = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
    switch (interpolateType) {
    case 1:
    case 101:
    case 104:
    case 107:
    case 110:
    case 113:
        return cubicIn(p);
    case 2:
    case 102:
    case 105:
    case 108:
    case 111:
    case 114:
        return cubicOut(p);
    case 3:
    case 100:
    case 103:
    case 106:
    case 109:
    case 112:
        return smoothstep(p);
    case 115:
        return std::floor(6.0 * p) / 6.0;
    case 116:
        return std::floor(4.0 * p) * 0.25;
    case 117:
        return std::floor(8.0 * p) * 0.125;
    case 10024:
    case 10025:
    case 10026:
    case 10027:
    case 10028:
    case 10029: {
        const double k = static_cast<double>(interpolateType - 10023);
        return std::exp(-4.0 * p) * std::sin(k * p * 2.0 * std::numbers::pi) * (1.0 - p) * 0.18 + cubicOut(p);
    }
    default:
        break;
    }
    switch (easingKind) {
    case 1:
        return cubicIn(p);
    case 2:
        return cubicOut(p);
    case 3:
        return smoothstep(p);
    default:
        return p;
    }
}

std::optional<double> evaluateKeyframeCurve(std::int32_t interpolateType, std::string_view curveText, double p)
{
    const std::shared_ptr<const CurveTables> tables
        = interpolateType == easing_code::Custom ? customCache().get(curveText) : presetCache().get(interpolateType);
    if (!tables || tables->empty())
        return std::nullopt;
    return readTables(*tables, p);
}

std::optional<double> evaluateCurvePointsJson(std::string_view curveText, double x)
{
    const std::shared_ptr<const CurveTables> tables = customCache().get(curveText);
    if (!tables || tables->empty())
        return std::nullopt;
    return readTables(*tables, x);
}

std::optional<double> evaluateCurveSegments(std::span<const CurveSegment> segments, double x)
{
    if (segments.empty())
        return std::nullopt;
    return readTables(*tablesOf(segments), x);
}

} // namespace kx
