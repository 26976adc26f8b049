#include "core/atlas/AtlasGaps.h"

#include <algorithm>

namespace kx {

std::int64_t atlasGapLimitUs(std::int64_t durationUs)
{
    return std::clamp<std::int64_t>(durationUs / 40, kAtlasGapLimitMinUs, kAtlasGapLimitMaxUs);
}

bool atlasAnchorGapsWithinLimit(const std::vector<std::int64_t>& anchors, std::int64_t durationUs)
{
    if (anchors.empty() || durationUs <= 0) {
        return false;
    }
    const std::int64_t limit = atlasGapLimitUs(durationUs);
    if (anchors.front() > limit || durationUs - anchors.back() > limit) {
        return false;
    }
    for (std::size_t i = 1; i < anchors.size(); ++i) {
        if (anchors[i] - anchors[i - 1] > limit) {
            return false;
        }
    }
    return true;
}

} // namespace kx
