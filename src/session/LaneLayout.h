#pragma once

// Display lanes of the items of one track, as the timeline draws them: pinned items keep their
// stored lane (a negative lane counts as 0); the others, pinned ones placed first and then in
// the given order, take the lowest lane where their interval overlaps no placed item, or a new
// lane above the others.

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct LaneItem {
    std::int64_t startUs = 0;
    std::int64_t endUs = 0; // exclusive
    bool lanePinned = false;
    std::int32_t laneIndex = 0;
    std::string uuid;
    int index = 0;
};

struct LaneLayout {
    std::vector<int> lanes; // display lane of each item, parallel to the input
    int laneCount = 0;
};

LaneLayout computeLaneLayout(const std::vector<LaneItem>& items);

} // namespace kx
