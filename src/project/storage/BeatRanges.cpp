#include "project/storage/BeatRanges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx::beats {

std::size_t countInRange(const std::vector<double>& list, double a, double b)
{
    return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](double v) { return v >= a && v < b; }));
}

int nearestIndex(const std::vector<double>& list, double t, double tolerance)
{
    int best = -1;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double d = std::fabs(list[i] - t);
        if (!(d <= tolerance + 0.000001))
            continue;
        if (best < 0 || d <= bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

std::size_t insertSorted(std::vector<double>& list, double x)
{
    const auto it = std::lower_bound(list.begin(), list.end(), x);
    const auto index = static_cast<std::size_t>(it - list.begin());
    list.insert(it, x);
    return index;
}

void replaceInRange(std::vector<double>& list, const std::vector<double>& source, double a, double b)
{
    std::erase_if(list, [&](double v) { return v >= a && v < b; });
    for (const double v : source) {
        if (v >= a && v < b)
            list.push_back(v);
    }
    std::sort(list.begin(), list.end());
}

bool sameBeats(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(std::fabs(x[i] - y[i]) <= 0.001))
            return false;
    }
    return true;
}

void mergeBeatRange(BeatFile& target, const BeatFile& source, double a, double b)
{
    replaceInRange(target.manual, source.manual, a, b);
    if (source.hasDetectedBeats() && source.createTime > target.createTime) {
        target.original = source.original;
        target.createTime = source.createTime;
    }
    for (int i = 0; i < BeatFile::kLevels; ++i) {
        if (target.custom[i].empty() && source.custom[i].empty())
            continue;
        if (target.custom[i].empty())
            target.custom[i] = target.original[i];
        const std::vector<double>& from = source.custom[i].empty() ? source.original[i] : source.custom[i];
        replaceInRange(target.custom[i], from, a, b);
        if (sameBeats(target.custom[i], target.original[i]))
            target.custom[i].clear();
    }
    target.isAutoBeatsEnabled = source.isAutoBeatsEnabled;
    target.autoBeatsIntensity = source.level();
}

std::vector<double> beatsInRange(const std::vector<double>& list, double from, double to)
{
    std::vector<double> out;
    for (const double b : list) {
        if (b >= from && b < to)
            out.push_back(b);
    }
    return out;
}

namespace {
constexpr double kMinBeatSpacing = 0.05;
// Slightly below the spacing so that a beat exactly 0.05 s away is still allowed.
constexpr double kPlaceThreshold = 0.049999;
} // namespace

bool canPlaceBeat(const std::vector<double>& list, double t, double lo, double hi)
{
    if (t - lo < kPlaceThreshold || hi - t < kPlaceThreshold)
        return false;
    return std::none_of(list.begin(), list.end(), [t](double b) { return std::fabs(b - t) < kPlaceThreshold; });
}

std::int32_t clampIntensity(std::int32_t level)
{
    return std::clamp(level, 0, BeatFile::kLevels - 1);
}

double moveBeatTarget(const std::vector<double>& list, int index, double delta, double lo, double hi)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return 0.0;
    const auto i = static_cast<std::size_t>(index);
    double start = lo + kMinBeatSpacing;
    double end = hi - kMinBeatSpacing;
    if (i > 0)
        start = std::max(start, list[i - 1] + kMinBeatSpacing);
    if (i + 1 < list.size())
        end = std::min(end, list[i + 1] - kMinBeatSpacing);
    if (start > end)
        return list[i];
    return std::clamp(list[i] + delta, start, end);
}

std::vector<std::int64_t> beatsInWindowUs(const std::vector<double>& list, std::int64_t beginUs, std::int64_t lengthUs)
{
    std::vector<std::int64_t> out;
    if (lengthUs <= 0)
        return out;
    for (const double t : list) {
        const double scaled = t * 1000000.0;
        // Beyond the 64-bit range (or not a number) a beat cannot fall inside any window.
        if (!(std::fabs(scaled) < 9.0e18))
            continue;
        const std::int64_t r = std::llround(scaled);
        if (r < beginUs)
            continue;
        // r >= beginUs, so the unsigned difference is exact.
        const std::uint64_t offset = static_cast<std::uint64_t>(r) - static_cast<std::uint64_t>(beginUs);
        if (offset >= static_cast<std::uint64_t>(lengthUs))
            continue;
        out.push_back(static_cast<std::int64_t>(offset));
    }
    return out;
}

std::vector<std::int64_t> beatsInTimelineWindowUs(
    const std::vector<double>& list, std::int64_t startTimeUs, std::int64_t beginUs, std::int64_t sliceDurationUs)
{
    std::vector<std::int64_t> out = beatsInWindowUs(list, beginUs, sliceDurationUs);
    // Positions past the 64-bit range are dropped rather than wrapped.
    std::erase_if(out, [startTimeUs](std::int64_t offset) {
        return startTimeUs > 0 && offset > std::numeric_limits<std::int64_t>::max() - startTimeUs;
    });
    for (std::int64_t& v : out)
        v += startTimeUs;
    return out;
}

} // namespace kx::beats
