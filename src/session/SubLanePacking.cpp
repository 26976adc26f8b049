#include "session/SubLanePacking.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>

namespace kx {

namespace {

// Disjoint spans of one sub-lane, by start; touching spans are merged.
class LaneOccupancy {
public:
    void add(std::int64_t s, std::int64_t e)
    {
        auto it = m_spans.lower_bound(s);
        if (it != m_spans.begin()) {
            auto prev = std::prev(it);
            if (prev->second >= s) {
                s = prev->first;
                e = std::max(e, prev->second);
                it = m_spans.erase(prev);
            }
        }
        while (it != m_spans.end() && it->first <= e) {
            e = std::max(e, it->second);
            it = m_spans.erase(it);
        }
        m_spans.emplace(s, e);
    }

    // True when a stored span [x, y) has x < e and s < y. The spans are disjoint and sorted, so
    // their ends rise with their starts: the last span starting before e decides.
    bool overlaps(std::int64_t s, std::int64_t e) const
    {
        auto it = m_spans.lower_bound(e);
        if (it == m_spans.begin())
            return false;
        return s < std::prev(it)->second;
    }

private:
    std::map<std::int64_t, std::int64_t> m_spans;
};

} // namespace

SubLaneLayout packSubLanes(const std::vector<SubLaneItem>& items)
{
    SubLaneLayout layout;
    layout.lanes.assign(items.size(), 0);
    layout.concurrent.assign(items.size(), 1);
    if (items.empty())
        return layout;

    std::vector<LaneOccupancy> lanes;
    auto laneAt = [&](std::int32_t lane) -> LaneOccupancy& {
        if (static_cast<std::size_t>(lane) >= lanes.size())
            lanes.resize(static_cast<std::size_t>(lane) + 1);
        return lanes[static_cast<std::size_t>(lane)];
    };

    std::int32_t highest = 0;
    std::vector<std::size_t> free;
    free.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SubLaneItem& item = items[i];
        if (!item.pinned) {
            free.push_back(i);
            continue;
        }
        const std::int32_t lane = std::max<std::int32_t>(0, item.pinnedLane);
        laneAt(lane).add(item.start, item.end);
        layout.lanes[i] = lane;
        highest = std::max(highest, lane);
    }

    std::stable_sort(free.begin(), free.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].start != items[b].start)
            return items[a].start < items[b].start;
        return items[a].order < items[b].order;
    });
    for (std::size_t i : free) {
        const SubLaneItem& item = items[i];
        std::int32_t lane = 0;
        const auto count = static_cast<std::int32_t>(lanes.size());
        while (lane < count && lanes[static_cast<std::size_t>(lane)].overlaps(item.start, item.end))
            ++lane;
        laneAt(lane).add(item.start, item.end);
        layout.lanes[i] = lane;
        highest = std::max(highest, lane);
    }
    layout.laneCount = std::max(1, highest + 1);

    for (std::size_t i = 0; i < items.size(); ++i) {
        for (auto lane = static_cast<std::int32_t>(lanes.size()) - 1; lane >= 0; --lane) {
            if (lanes[static_cast<std::size_t>(lane)].overlaps(items[i].start, items[i].end)) {
                layout.concurrent[i] = lane + 1;
                break;
            }
        }
    }
    return layout;
}

} // namespace kx
