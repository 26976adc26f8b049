#include "project/storage/BeatRecord.h"

#include "project/storage/BeatRanges.h"

#include <algorithm>
#include <cmath>

namespace kx::beats {

int BeatFile::level() const
{
    return std::clamp(autoBeatsIntensity, 0, kLevels - 1);
}

const std::vector<double>& BeatFile::effectiveBeats() const
{
    if (!isAutoBeatsEnabled)
        return manual;
    const int l = level();
    return custom[l].empty() ? original[l] : custom[l];
}

std::vector<double>& BeatFile::editableBeats()
{
    if (!isAutoBeatsEnabled)
        return manual;
    const int l = level();
    if (custom[l].empty())
        custom[l] = original[l];
    return custom[l];
}

std::vector<double> cleanBeatList(std::vector<double> list)
{
    std::erase_if(list, [](double d) { return !std::isfinite(d) || d < 0.0; });
    std::sort(list.begin(), list.end());
    return list;
}

void BeatFile::setAutoBeats(const std::array<std::vector<double>, kLevels>& lists, double detectedAt)
{
    for (int i = 0; i < kLevels; ++i)
        original[i] = cleanBeatList(lists[kLevels - 1 - i]);
    createTime = detectedAt;
}

bool BeatFile::operator==(const BeatFile& other) const
{
    if (isAutoBeatsEnabled != other.isAutoBeatsEnabled || autoBeatsIntensity != other.autoBeatsIntensity)
        return false;
    if (!sameBeats(manual, other.manual))
        return false;
    for (int i = 0; i < kLevels; ++i) {
        if (!sameBeats(original[i], other.original[i]))
            return false;
        const auto& mine = custom[i].empty() ? original[i] : custom[i];
        const auto& theirs = other.custom[i].empty() ? other.original[i] : other.custom[i];
        if (!sameBeats(mine, theirs))
            return false;
    }
    return std::fabs(createTime - other.createTime) < 1.0;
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

bool BeatFile::hasCustomEditsInRange(double a, double b) const
{
    for (int i = 0; i < kLevels; ++i) {
        if (custom[i].empty())
            continue;
        if (!sameBeats(window(original[i], a, b), window(custom[i], a, b)))
            return true;
    }
    return false;
}

bool BeatFile::hasDetectedBeats() const
{
    return std::any_of(original.begin(), original.end(), [](const auto& l) { return !l.empty(); });
}

bool BeatFile::isDetectionFresh(double nowSec) const
{
    constexpr double kThreeDaysSec = 259200.0;
    return hasDetectedBeats() && createTime > 0.0 && nowSec - createTime < kThreeDaysSec;
}

void BeatFile::resetRange(double a, double b)
{
    if (!isAutoBeatsEnabled) {
        std::erase_if(manual, [&](double v) { return v >= a && v < b; });
        return;
    }
    for (int i = 0; i < kLevels; ++i) {
        if (custom[i].empty())
            continue;
        replaceInRange(custom[i], original[i], a, b);
        if (sameBeats(custom[i], original[i]))
            custom[i].clear();
    }
}

} // namespace kx::beats
