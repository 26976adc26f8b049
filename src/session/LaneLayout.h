#pragma once

// Display lanes of the items of one track under the names the timeline's view code uses; a thin
// adaptor over the one sub-lane packing (session/SubLanePacking.h).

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
    int index = 0; // position in the track
};

struct LaneLayout {
    std::vector<int> lanes; // display lane of each item, parallel to the input
    int laneCount = 1; // at least 1
    // Per item, one more than the highest lane holding an item that overlaps it.
    std::vector<int> laneDepths;
};

LaneLayout computeLaneLayout(const std::vector<LaneItem>& items);

} // namespace kx
