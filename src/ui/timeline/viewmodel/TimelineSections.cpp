#include "ui/timeline/viewmodel/TimelineSections.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr double kEpsilon = 0.000001;
constexpr double kSnapPx = 8.0;
constexpr double kCollapsedSnapPx = 14.0;
constexpr double kMinPartialLanePx = 20.0;
constexpr double kDemandSlackPx = 0.5;
constexpr int kMaxSnapPasses = 4;

double upperBound(double minH, double maxH)
{
    return std::max(minH, maxH);
}

double clampHeight(double h, double minH, double maxH)
{
    if (!std::isfinite(h))
        return minH;
    return std::clamp(h, minH, upperBound(minH, maxH));
}

double lowest(const SectionSpec& s)
{
    return std::min(s.floor, s.demand);
}

// The largest lane boundary not above `h`; the first lane's bottom is always a candidate.
double snapDownToUnit(double h, const SectionSpec& s)
{
    double best = s.units.front().second;
    for (std::size_t i = 1; i < s.units.size(); ++i) {
        const auto [top, bottom] = s.units[i];
        const double boundary = top + std::min(bottom - top, kMinPartialLanePx);
        if (boundary > h + kEpsilon)
            break;
        best = boundary;
    }
    return std::max(lowest(s), best);
}

double snapped(double h, const SectionSpec& s)
{
    if (h >= s.demand - kDemandSlackPx)
        return s.demand;
    return s.units.empty() ? h : snapDownToUnit(h, s);
}

double finiteOr0(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

double maxTimelineHeight(double available, double minH)
{
    return std::max(available - kTimelinePreviewMinHeight, minH);
}

double snapTimelineHeight(double h, double minH, double maxH, bool collapsed)
{
    const double v = clampHeight(h, minH, maxH);
    if (v - minH <= (collapsed ? kCollapsedSnapPx : kSnapPx))
        return minH;
    if (maxH - v >= 0.0 && maxH - v <= kSnapPx)
        return maxH;
    return v;
}

int alignmentStepPx(double dpr)
{
    for (int i = 1; i <= 20; ++i) {
        const double d = i * dpr;
        if (std::abs(d - std::round(d)) < kEpsilon)
            return i;
    }
    return 1;
}

double alignTimelineHeight(double h, double minH, double maxH, double dpr)
{
    const double v = clampHeight(h, minH, maxH);
    if (v == minH || v == upperBound(minH, maxH))
        return v;
    const int step = alignmentStepPx(dpr);
    return clampHeight(std::round(v / step) * step, minH, maxH);
}

double userTimelineHeight(double ratio, double available, double minH, double maxH, double demandH)
{
    const double want = ratio > 0.0 ? ratio * available : demandH;
    return clampHeight(want, minH, maxH);
}

double timelineHeightRatioFor(double h, double available)
{
    if (!(available > 0.0))
        return 0.0;
    const double r = h / available;
    return std::isfinite(r) ? std::clamp(r, 0.0, kTimelineMaxHeightRatio) : 0.0;
}

SectionSpec sectionSpecFromVariant(const QVariant& value)
{
    SectionSpec s;
    if (value.typeId() != QMetaType::QVariantMap && !value.canConvert<QVariantMap>())
        return s;
    const QVariantMap m = value.toMap();
    s.visible = m.value(QStringLiteral("visible")).toBool();
    s.weight = std::max(0.0, finiteOr0(m.value(QStringLiteral("weight")).toDouble()));
    s.demand = std::max(0.0, finiteOr0(m.value(QStringLiteral("demand")).toDouble()));
    s.floor = std::max(0.0, finiteOr0(m.value(QStringLiteral("floor")).toDouble()));
    const QVariantList units = m.value(QStringLiteral("units")).toList();
    for (qsizetype i = 0; i + 1 < units.size(); i += 2)
        s.units.emplace_back(finiteOr0(units[i].toDouble()), finiteOr0(units[i + 1].toDouble()));
    return s;
}

std::vector<double> distributeSectionBudget(double budget, const std::vector<SectionSpec>& specs)
{
    budget = std::max(0.0, finiteOr0(budget));
    std::vector<double> h(specs.size(), 0.0);
    double floors = 0.0;
    double totalWeight = 0.0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (!specs[i].visible)
            continue;
        h[i] = lowest(specs[i]);
        floors += h[i];
        totalWeight += specs[i].weight;
    }
    double left = std::max(0.0, budget - floors);
    const auto grow = [&](std::size_t i, double want) {
        const double g = std::clamp(want, 0.0, left);
        h[i] += g;
        left -= g;
    };
    if (totalWeight > 0.0) {
        for (std::size_t i = 0; i < specs.size(); ++i) {
            if (specs[i].visible)
                grow(i, std::min(budget * specs[i].weight / totalWeight, specs[i].demand) - h[i]);
        }
    }
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].visible)
            grow(i, specs[i].demand - h[i]);
    }

    bool grew = true;
    for (int pass = 0; pass < kMaxSnapPasses && grew; ++pass) {
        grew = false;
        double sum = 0.0;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            if (!specs[i].visible)
                continue;
            h[i] = snapped(h[i], specs[i]);
            sum += h[i];
        }
        double spare = std::max(0.0, budget - sum);
        for (std::size_t i = 0; i < specs.size() && spare > kEpsilon; ++i) {
            const SectionSpec& s = specs[i];
            if (!s.visible || h[i] >= s.demand)
                continue;
            const double candidate = snapped(h[i] + std::min(spare, s.demand - h[i]), s);
            if (candidate > h[i] + kEpsilon) {
                spare -= candidate - h[i];
                h[i] = candidate;
                grew = true;
            }
        }
    }

    double sum = 0.0;
    for (std::size_t i = 0; i < specs.size(); ++i)
        sum += specs[i].visible ? h[i] : 0.0;
    double spare = std::max(0.0, budget - sum);
    for (std::size_t i = 0; i < specs.size() && spare > kEpsilon; ++i) {
        if (specs[i].visible && h[i] < specs[i].demand) {
            const double g = std::min(spare, specs[i].demand - h[i]);
            h[i] += g;
            spare -= g;
        }
    }
    return h;
}

void alignSectionHeights(std::vector<double>& heights, double budget, const std::vector<SectionSpec>& specs, int step,
    const std::vector<int>& remainderOrder)
{
    step = std::max(step, 1);
    std::vector<bool> adjustable(specs.size(), false);
    double sum = 0.0;
    for (std::size_t i = 0; i < specs.size() && i < heights.size(); ++i) {
        const SectionSpec& s = specs[i];
        if (!s.visible) {
            heights[i] = 0.0;
            continue;
        }
        if (heights[i] >= s.demand - kDemandSlackPx) {
            heights[i] = s.demand;
        } else {
            heights[i] = std::max(std::floor(heights[i] / step) * step, lowest(s));
            adjustable[i] = true;
        }
        sum += heights[i];
    }
    double rest = finiteOr0(budget) - sum;
    for (int index : remainderOrder) {
        if (index < 0 || static_cast<std::size_t>(index) >= specs.size() || !adjustable[static_cast<std::size_t>(index)]
            || std::abs(rest) < kEpsilon)
            continue;
        const SectionSpec& s = specs[static_cast<std::size_t>(index)];
        double& h = heights[static_cast<std::size_t>(index)];
        const double next = std::clamp(h + rest, lowest(s), s.demand);
        rest -= next - h;
        h = next;
    }
}

} // namespace kx
