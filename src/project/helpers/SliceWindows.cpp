#include "project/helpers/SliceWindows.h"

#include "project/model/VideoSlice.h"

#include <algorithm>

namespace kx {

std::pair<std::int64_t, std::int64_t> clampSourceWindow(
    std::int64_t beginUs, std::int64_t endUs, std::int64_t mediaDurationUs)
{
    if (beginUs >= endUs)
        endUs = mediaDurationUs;
    if (mediaDurationUs <= 0)
        return { beginUs, endUs };
    if (mediaDurationUs < beginUs) {
        const std::int64_t len = endUs - beginUs;
        if (len > 0 && len <= mediaDurationUs)
            return { mediaDurationUs - len, mediaDurationUs };
        return { mediaDurationUs - 1, mediaDurationUs };
    }
    return { beginUs, std::min(endUs, mediaDurationUs) };
}

std::pair<std::int64_t, std::int64_t> playedSourceWindow(const VideoSlice& slice)
{
    auto [begin, end] = clampSourceWindow(slice.beginUs, slice.endUs, slice.mediaInfo.durationUs);
    if (slice.speedPoints.empty() && slice.mSpeed > 0.0) {
        const auto played = static_cast<std::int64_t>(static_cast<double>(slice.displayDurationUs) * slice.mSpeed);
        if (played > 0 && played + 1000 < end - begin) {
            if (slice.isReverse)
                begin = end - played;
            else
                end = begin + played;
        }
    }
    return { begin, end };
}

std::pair<double, double> fxWindowMs(const VideoSlice& slice)
{
    if (!slice.fxParametersArray.empty()) {
        const FxParameters& fx = slice.fxParametersArray.front();
        return { fx.localStart * 1000.0, fx.length * 1000.0 };
    }
    if (slice.aiEffectInfo) {
        const double length = slice.aiEffectInfo->length > 0.0 ? slice.aiEffectInfo->length * 1000.0
                                                               : static_cast<double>(slice.displayDurationUs) / 1000.0;
        return { slice.aiEffectInfo->localStart * 1000.0, length };
    }
    return { 0.0, 0.0 };
}

} // namespace kx
