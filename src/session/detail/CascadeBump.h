#pragma once

// Lane bumps that make room for an item dropped or inserted onto a lane of a non-main track.
// Pure: reads the track's items and their lanes, never touches project state, any thread.

#include "session/LaneLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx::detail {

// One decided lane change: the item moves from `fromLane` to `toLane` (= fromLane + 1).
struct CascadeBump {
    std::string uuid;
    std::int32_t fromLane = 0;
    std::int32_t toLane = 0;
    bool lanePinned = false; // the item's flag before the move (restored on undo)

    bool operator==(const CascadeBump&) const = default;
};

// Most rounds of a cascade; items pushed beyond finalLane + kCascadeRoundCap stay put.
inline constexpr int kCascadeRoundCap = 32;

// Items overlapping [newBeginUs, newEndUs) on `finalLane` move one lane up; each moved item may
// push the items it overlaps on its new lane, round by round (at most kCascadeRoundCap rounds).
// `lanes` runs parallel to `items`. The item `dragId` is never bumped. The result is ordered by
// `toLane`, highest first, so applying it in order always moves onto a vacated lane. Empty when
// `cascadeEnabled` is false or there are no items.
std::vector<CascadeBump> computeCascadeBumps(const std::vector<LaneItem>& items, const std::vector<std::int32_t>& lanes,
    const std::string& dragId, std::int32_t finalLane, std::int64_t newBeginUs, std::int64_t newEndUs,
    bool cascadeEnabled);

} // namespace kx::detail
