#pragma once

#include "project/model/MusicItem.h"
#include "project/model/SubtitleItem.h"
#include "project/model/VideoSlice.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Highest lane findFreeLane hands out.
inline constexpr int kMaxTrackLane = 64;

// A video lane: index 0 of the page's list is the main track, the others are overlay lanes.
struct VideoTrack {
    std::string uuid;
    std::int32_t zOrder = 0;
    bool muted = false;
    bool locked = false;
    std::vector<VideoSlice> items; // stored order

    // Lowest lane (0..kMaxTrackLane) on which no slice other than `ignoreUuid` overlaps
    // [startUs, endUs); 0 for an empty window.
    int findFreeLane(std::int64_t startUs, std::int64_t endUs, std::string_view ignoreUuid = {}) const;

    // Moves by deltaUs every video, photo and blank slice that starts at or after fromUs.
    void shiftSlicesFrom(std::int64_t fromUs, std::int64_t deltaUs);

    bool operator==(const VideoTrack&) const = default;
};

struct AudioTrack {
    std::string uuid;
    std::int32_t zOrder = 0;
    bool muted = false;
    bool locked = false;
    std::vector<MusicItem> items;

    bool operator==(const AudioTrack&) const = default;
};

struct SubtitleTrack {
    std::string uuid;
    std::int32_t zOrder = 0;
    bool muted = false;
    bool locked = false;
    std::vector<SubtitleItem> items;

    bool operator==(const SubtitleTrack&) const = default;
};

} // namespace kx
