#include "project/catalog/SpeedCurveMap.h"

#include "project/catalog/SpeedCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx {

SpeedCurveMap SpeedCurveMap::build(std::span<const SpeedPoint> points, std::int64_t sourceLengthUs)
{
    SpeedCurveMap map;
    map.m_points.assign(points.begin(), points.end());
    map.m_sourceUs = std::max<std::int64_t>(0, sourceLengthUs);
    if (map.m_sourceUs == 0)
        return map;
    const int segments = points.size() < 2 ? 1 : kMaxSegments;
    const double source = static_cast<double>(map.m_sourceUs);
    map.m_sourceBounds.resize(static_cast<std::size_t>(segments) + 1);
    map.m_displayBounds.resize(static_cast<std::size_t>(segments) + 1);
    map.m_rates.resize(static_cast<std::size_t>(segments));
    double display = 0.0;
    for (int k = 0; k < segments; ++k) {
        const double x0 = static_cast<double>(k) / segments;
        const double x1 = static_cast<double>(k + 1) / segments;
        // Harmonic mean of the rate over the segment (Simpson's rule on 1 / speed).
        const double slowness = (1.0 / speedAtProgress(points, x0) + 4.0 / speedAtProgress(points, 0.5 * (x0 + x1))
                                    + 1.0 / speedAtProgress(points, x1))
            / 6.0;
        const auto i = static_cast<std::size_t>(k);
        map.m_rates[i] = 1.0 / slowness;
        map.m_sourceBounds[i] = source * x0;
        map.m_displayBounds[i] = display;
        display += (source * x1 - source * x0) * slowness;
    }
    map.m_sourceBounds.back() = source;
    map.m_displayBounds.back() = display;
    map.m_displayUs = std::llround(display);
    return map;
}

std::int64_t SpeedCurveMap::findDisplayDurationFor(std::span<const SpeedPoint> points, std::int64_t displayUs)
{
    if (displayUs <= 0)
        return 0;
    std::int64_t lo = 1;
    std::int64_t hi = std::max(displayUs * 10, displayUs + 1);
    for (int step = 0; step < 40 && lo < hi; ++step) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (build(points, mid).displayLengthUs() < displayUs)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::int64_t best = lo;
    std::int64_t bestError = -1;
    for (std::int64_t candidate = std::max<std::int64_t>(1, lo - 1); candidate <= lo + 1; ++candidate) {
        const std::int64_t error = std::llabs(build(points, candidate).displayLengthUs() - displayUs);
        if (bestError < 0 || error < bestError) {
            best = candidate;
            bestError = error;
        }
    }
    return best;
}

std::size_t SpeedCurveMap::segmentForDisplay(double displayUs) const
{
    const auto it = std::upper_bound(m_displayBounds.begin() + 1, m_displayBounds.end() - 1, displayUs);
    return static_cast<std::size_t>(it - m_displayBounds.begin()) - 1;
}

std::int64_t SpeedCurveMap::sourceOffsetAt(std::int64_t displayOffsetUs) const
{
    if (isEmpty())
        return 0;
    const double d = std::clamp(static_cast<double>(displayOffsetUs), 0.0, m_displayBounds.back());
    const std::size_t k = segmentForDisplay(d);
    const double source = m_sourceBounds[k] + (d - m_displayBounds[k]) * m_rates[k];
    return std::clamp<std::int64_t>(std::llround(source), 0, m_sourceUs);
}

std::int64_t SpeedCurveMap::displayOffsetAt(std::int64_t sourceOffsetUs) const
{
    if (isEmpty())
        return 0;
    const double s = std::clamp(static_cast<double>(sourceOffsetUs), 0.0, static_cast<double>(m_sourceUs));
    const auto it = std::upper_bound(m_sourceBounds.begin() + 1, m_sourceBounds.end() - 1, s);
    const std::size_t k = static_cast<std::size_t>(it - m_sourceBounds.begin()) - 1;
    const double display = m_displayBounds[k] + (s - m_sourceBounds[k]) / m_rates[k];
    return std::clamp<std::int64_t>(std::llround(display), 0, m_displayUs);
}

double SpeedCurveMap::speedAtDisplayOffset(std::int64_t displayOffsetUs) const
{
    if (isEmpty())
        return 1.0;
    const double d = std::clamp(static_cast<double>(displayOffsetUs), 0.0, m_displayBounds.back());
    return m_rates[segmentForDisplay(d)];
}

double SpeedCurveMap::averageSpeed() const
{
    if (isEmpty() || m_displayBounds.back() <= 0.0)
        return 1.0;
    return static_cast<double>(m_sourceUs) / m_displayBounds.back();
}

bool SpeedCurveMap::matches(std::span<const SpeedPoint> points, std::int64_t sourceLengthUs) const
{
    return std::max<std::int64_t>(0, sourceLengthUs) == m_sourceUs
        && std::equal(points.begin(), points.end(), m_points.begin(), m_points.end());
}

} // namespace kx
