#include "project/storage/BeatRanges.h"

#include <algorithm>
#include <cmath>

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

void mergeInRange(BeatList& target, const BeatList& source, double a, double b)
{
    replaceInRange(target.manual, source.manual, a, b);
    if (source.hasDetectedBeats() && source.createTime > target.createTime) {
        target.original = source.original;
        target.createTime = source.createTime;
    }
    for (int i = 0; i < BeatList::kLevels; ++i) {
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

std::vector<std::int64_t> timelineBeatsUs(
    const std::vector<double>& list, std::int64_t startTimeUs, std::int64_t beginUs, std::int64_t sliceDurationUs)
{
    std::vector<std::int64_t> out;
    const __int128 windowEnd = static_cast<__int128>(beginUs) + sliceDurationUs;
    for (const double t : list) {
        const double scaled = t * 1000000.0;
        // Beyond the 64-bit range (or not a number) a beat cannot fall inside any window.
        if (!(std::fabs(scaled) < 9.0e18))
            continue;
        const std::int64_t d = std::llround(scaled);
        if (d < beginUs || static_cast<__int128>(d) >= windowEnd)
            continue;
        out.push_back(
            static_cast<std::int64_t>(static_cast<__int128>(startTimeUs) + (static_cast<__int128>(d) - beginUs)));
    }
    return out;
}

} // namespace kx::beats
