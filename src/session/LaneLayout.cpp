#include "session/LaneLayout.h"

#include <algorithm>

namespace kx {

LaneLayout computeLaneLayout(const std::vector<LaneItem>& items)
{
    LaneLayout layout;
    layout.lanes.assign(items.size(), 0);
    // Intervals placed in each lane so far.
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> placed;
    auto place = [&](int lane, const LaneItem& item) {
        if (lane >= static_cast<int>(placed.size()))
            placed.resize(static_cast<std::size_t>(lane) + 1);
        placed[static_cast<std::size_t>(lane)].emplace_back(item.startUs, item.endUs);
    };
    auto fits = [&](int lane, const LaneItem& item) {
        if (lane >= static_cast<int>(placed.size()))
            return true;
        for (const auto& [s, e] : placed[static_cast<std::size_t>(lane)])
            if (item.startUs < e && s < item.endUs)
                return false;
        return true;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].lanePinned)
            continue;
        const int lane = std::max<std::int32_t>(items[i].laneIndex, 0);
        layout.lanes[i] = lane;
        place(lane, items[i]);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].lanePinned)
            continue;
        int lane = 0;
        while (!fits(lane, items[i]))
            ++lane;
        layout.lanes[i] = lane;
        place(lane, items[i]);
    }
    layout.laneCount = static_cast<int>(placed.size());
    return layout;
}

} // namespace kx
