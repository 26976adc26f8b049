#include "project/catalog/CurveAnchors.h"

#include "project/catalog/KeyframeCurvePresets.h"
#include "project/keyframes/KeyframeEasing.h"
#include "project/storage/KeyframeJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr int kSampleCount = 65;
constexpr std::size_t kMaxAnchors = 7;
constexpr double kAnchorTolerance = 0.02;
constexpr double kMinAnchorGap = 1e-6;

double clampY(double y)
{
    return std::isnan(y) ? 0.0 : std::clamp(y, kCurveMinY, kCurveMaxY);
}

double distanceToChord(const CurvePoint& p, const CurvePoint& a, const CurvePoint& b)
{
    const double width = b.x - a.x;
    const double lineY = width > 0.0 ? a.y + (b.y - a.y) * (p.x - a.x) / width : a.y;
    return std::abs(p.y - lineY);
}

std::vector<CurvePoint> sanitise(std::span<const CurvePoint> anchors)
{
    if (anchors.size() < 2)
        return straightCurveAnchors();
    std::vector<CurvePoint> pts;
    pts.reserve(anchors.size());
    for (const CurvePoint& a : anchors)
        pts.push_back({ std::isnan(a.x) ? 0.0 : std::clamp(a.x, 0.0, 1.0), clampY(a.y) });
    std::stable_sort(pts.begin(), pts.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    pts.front() = { 0.0, 0.0 };
    pts.back() = { 1.0, 1.0 };
    std::vector<CurvePoint> kept { pts.front() };
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const bool last = i + 1 == pts.size();
        if (pts[i].x - kept.back().x < kMinAnchorGap) {
            if (last)
                kept.back() = pts[i];
            continue;
        }
        kept.push_back(pts[i]);
    }
    if (kept.size() < 2)
        return straightCurveAnchors();
    return kept;
}

nlohmann::json pointJson(const CurvePoint& p)
{
    return nlohmann::json { { "x", p.x }, { "y", p.y } };
}

} // namespace

std::vector<CurvePoint> curveAnchorsForPreset(std::int32_t interpolateType)
{
    if (interpolateType == 0)
        return straightCurveAnchors();
    const KeyframeCurvePreset* preset = keyframeCurvePresetById(interpolateType);
    std::vector<CurvePoint> samples(kSampleCount);
    for (int i = 0; i < kSampleCount; ++i) {
        const double x = static_cast<double>(i) / (kSampleCount - 1);
        std::optional<double> y;
        if (preset && !preset->segments.empty())
            y = evaluateCurveSegments(preset->segments, x);
        const double value = y ? *y : fallbackEasing(interpolateType, 0, x);
        samples[static_cast<std::size_t>(i)] = { x, clampY(value) };
    }
    samples.front() = { 0.0, 0.0 };
    samples.back() = { 1.0, 1.0 };
    std::vector<std::size_t> chosen { 0, samples.size() - 1 };
    while (chosen.size() < kMaxAnchors) {
        double worst = kAnchorTolerance;
        std::size_t worstIndex = 0;
        for (std::size_t c = 0; c + 1 < chosen.size(); ++c) {
            for (std::size_t i = chosen[c] + 1; i < chosen[c + 1]; ++i) {
                const double d = distanceToChord(samples[i], samples[chosen[c]], samples[chosen[c + 1]]);
                if (d > worst) {
                    worst = d;
                    worstIndex = i;
                }
            }
        }
        if (worstIndex == 0)
            break;
        chosen.insert(std::upper_bound(chosen.begin(), chosen.end(), worstIndex), worstIndex);
    }
    std::vector<CurvePoint> anchors;
    anchors.reserve(chosen.size());
    for (const std::size_t i : chosen)
        anchors.push_back(samples[i]);
    return anchors;
}

std::vector<CurvePoint> curveAnchorsFromSegments(std::span<const CurveSegment> segments)
{
    if (segments.empty())
        return straightCurveAnchors();
    std::vector<CurvePoint> anchors { segments.front().fromPoint };
    for (const CurveSegment& s : segments)
        anchors.push_back(s.toPoint);
    return anchors;
}

std::vector<CurveSegment> curveSegmentsFromAnchors(std::span<const CurvePoint> anchors)
{
    const std::vector<CurvePoint> p = sanitise(anchors);
    const std::size_t n = p.size() - 1; // segment count
    std::vector<double> chord(n);
    std::vector<CurvePoint> unit(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = p[i + 1].x - p[i].x;
        const double dy = p[i + 1].y - p[i].y;
        chord[i] = std::hypot(dx, dy);
        unit[i] = chord[i] > 0.0 ? CurvePoint { dx / chord[i], dy / chord[i] } : CurvePoint { 1.0, 0.0 };
    }
    std::vector<CurvePoint> tangent(n + 1);
    tangent[0] = unit[0];
    tangent[n] = unit[n - 1];
    for (std::size_t i = 1; i < n; ++i)
        tangent[i] = { 0.5 * (unit[i - 1].x + unit[i].x), 0.5 * (unit[i - 1].y + unit[i].y) };

    std::vector<CurveSegment> segments;
    segments.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = p[i + 1].x - p[i].x;
        const double reach = chord[i] / 3.0;
        CurvePoint h1 { tangent[i].x * reach, tangent[i].y * reach };
        CurvePoint h2 { -tangent[i + 1].x * reach, -tangent[i + 1].y * reach };
        // A handle may not reach further along x than the segment is wide.
        if (std::abs(h1.x) > w && h1.x != 0.0) {
            const double f = w / std::abs(h1.x);
            h1 = { h1.x * f, h1.y * f };
        }
        if (std::abs(h2.x) > w && h2.x != 0.0) {
            const double f = w / std::abs(h2.x);
            h2 = { h2.x * f, h2.y * f };
        }
        CurveSegment s;
        s.start = p[i].x;
        s.length = w;
        s.fromPoint = p[i];
        s.toPoint = p[i + 1];
        s.controlPoint1 = { p[i].x + h1.x, p[i].y + h1.y };
        s.controlPoint2 = { p[i + 1].x + h2.x, p[i + 1].y + h2.y };
        if (s.controlPoint1.x > s.controlPoint2.x) {
            const double mid = 0.5 * (s.controlPoint1.x + s.controlPoint2.x);
            s.controlPoint1.x = mid;
            s.controlPoint2.x = mid;
        }
        segments.push_back(s);
    }
    return segments;
}

std::vector<CurveSegment> curveSegmentsFromJson(std::string_view text)
{
    const QList<CurveSegment> parsed = parseCurveSegments(text);
    return std::vector<CurveSegment>(parsed.begin(), parsed.end());
}

std::string curveSegmentsToJson(std::span<const CurveSegment> segments)
{
    if (segments.empty())
        return {};
    nlohmann::json array = nlohmann::json::array();
    for (const CurveSegment& s : segments) {
        array.push_back({ { "start", s.start }, { "length", s.length }, { "fromPoint", pointJson(s.fromPoint) },
            { "toPoint", pointJson(s.toPoint) }, { "controlPoint1", pointJson(s.controlPoint1) },
            { "controlPoint2", pointJson(s.controlPoint2) } });
    }
    return array.dump();
}

std::vector<CurvePoint> defaultCurveAnchors()
{
    return { { 0.0, 0.0 }, { 0.25, 0.25 }, { 0.5, 0.5 }, { 0.75, 0.75 }, { 1.0, 1.0 } };
}

std::vector<CurvePoint> straightCurveAnchors()
{
    return { { 0.0, 0.0 }, { 1.0, 1.0 } };
}

} // namespace kx
