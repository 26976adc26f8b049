#include "project/storage/BeatList.h"

#include "project/storage/BeatRanges.h"

#include <algorithm>

namespace kx {

int BeatList::level() const
{
    return std::clamp(autoBeatsIntensity, 0, kLevels - 1);
}

const std::vector<double>& BeatList::beats() const
{
    if (!isAutoBeatsEnabled)
        return manual;
    const int l = level();
    return custom[l].empty() ? original[l] : custom[l];
}

std::vector<double>& BeatList::editableBeats()
{
    if (!isAutoBeatsEnabled)
        return manual;
    const int l = level();
    if (custom[l].empty())
        custom[l] = original[l];
    return custom[l];
}

namespace {

std::vector<double> window(const std::vector<double>& list, double a, double b)
{
    std::vector<double> out;
    for (const double v : list) {
        if (v >= a && v < b)
            out.push_back(v);
    }
    return out;
}

} // namespace

bool BeatList::hasCustomEditsInRange(double a, double b) const
{
    for (int i = 0; i < kLevels; ++i) {
        if (custom[i].empty())
            continue;
        if (!beats::sameBeats(window(original[i], a, b), window(custom[i], a, b)))
            return true;
    }
    return false;
}

bool BeatList::hasDetectedBeats() const
{
    return std::any_of(original.begin(), original.end(), [](const auto& l) { return !l.empty(); });
}

bool BeatList::isDetectionFresh(double nowSec) const
{
    constexpr double kThreeDaysSec = 259200.0;
    return hasDetectedBeats() && createTime > 0.0 && nowSec - createTime < kThreeDaysSec;
}

void BeatList::resetRange(double a, double b)
{
    if (!isAutoBeatsEnabled) {
        std::erase_if(manual, [&](double v) { return v >= a && v < b; });
        return;
    }
    for (int i = 0; i < kLevels; ++i) {
        if (custom[i].empty())
            continue;
        beats::replaceInRange(custom[i], original[i], a, b);
        if (beats::sameBeats(custom[i], original[i]))
            custom[i].clear();
    }
}

} // namespace kx
