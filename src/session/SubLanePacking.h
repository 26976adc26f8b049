#pragma once

// Sub-lane packing of the items of one track: the overlapping items are spread over stacked
// sub-lanes. Pinned items keep their stored lane (a negative lane counts as 0) whatever they
// overlap; the others, by ascending start and then ascending order, take the lowest sub-lane
// where their half-open span overlaps nothing placed before (a new sub-lane when none is free).
// Every timeline list model, the timeline view model, the drag controller and the session share
// this one packing.

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct SubLaneItem {
    std::int64_t start = 0; // microseconds
    std::int64_t end = 0; // microseconds, exclusive
    bool pinned = false;
    std::int32_t pinnedLane = 0;
    std::string uuid;
    std::int32_t order = 0; // position in the track; breaks ties of equal starts
};

struct SubLaneLayout {
    std::vector<std::int32_t> lanes; // per input item, in input order
    std::int32_t laneCount = 1; // at least 1
    // Per input item: one more than the highest sub-lane holding anything that overlaps it.
    std::vector<std::int32_t> concurrent;
};

SubLaneLayout packSubLanes(const std::vector<SubLaneItem>& items);

} // namespace kx
