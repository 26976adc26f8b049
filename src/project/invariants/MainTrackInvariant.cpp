#include "project/invariants/MainTrackInvariant.h"

#include "project/model/PageState.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace kx {

namespace {

// Damaged files can carry times near the limits of int64; saturate instead of overflowing.
int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

} // namespace

bool checkMainTrackContiguity(const PageState& page, std::string_view tag)
{
    if (page.videoTracks.empty()) {
        return true;
    }
    const std::vector<VideoSlice>& slices = page.videoTracks.front().items;
    if (slices.size() < 2) {
        return true;
    }

    // Sort references, not records: this runs on every save and auto-save.
    std::vector<std::reference_wrapper<const VideoSlice>> sorted(slices.begin(), slices.end());
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const VideoSlice& a, const VideoSlice& b) { return a.startTimeUs < b.startTimeUs; });

    bool contiguous = true;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const VideoSlice& previous = sorted[i - 1];
        const VideoSlice& current = sorted[i];
        const int64_t previousEnd = saturatingAdd(previous.startTimeUs, previous.displayDurationUs);
        if (current.startTimeUs == previousEnd) {
            continue;
        }
        // Exact even when the difference does not fit in int64 (two's complement, modulo 2^64).
        const bool gap = current.startTimeUs > previousEnd;
        const uint64_t magnitude = gap
            ? static_cast<uint64_t>(current.startTimeUs) - static_cast<uint64_t>(previousEnd)
            : static_cast<uint64_t>(previousEnd) - static_cast<uint64_t>(current.startTimeUs);
        SPDLOG_WARN("checkMainTrackContiguity[{}]: {} of {} us at junction {} -- '{}' ends at {} but '{}' starts at {}",
            tag, gap ? "gap" : "overlap", magnitude, i, previous.uuid, previousEnd, current.uuid, current.startTimeUs);
        contiguous = false;
    }
    return contiguous;
}

} // namespace kx
