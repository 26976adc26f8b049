#include "session/LaneLayout.h"

#include "session/SubLanePacking.h"

namespace kx {

LaneLayout computeLaneLayout(const std::vector<LaneItem>& items)
{
    std::vector<SubLaneItem> packed;
    packed.reserve(items.size());
    for (const LaneItem& item : items)
        packed.push_back({ item.startUs, item.endUs, item.lanePinned, item.laneIndex, item.uuid, item.index });
    SubLaneLayout sub = packSubLanes(packed);
    LaneLayout layout;
    layout.lanes.assign(sub.lanes.begin(), sub.lanes.end());
    layout.laneCount = sub.laneCount;
    layout.laneDepths.assign(sub.concurrent.begin(), sub.concurrent.end());
    return layout;
}

} // namespace kx
