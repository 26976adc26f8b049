#include "project/project/PageLanes.h"

#include "project/model/PageState.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kx {

namespace {

template <typename Item> bool compactPinnedLanes(std::vector<Item>& items)
{
    std::vector<std::int32_t> used;
    for (const Item& item : items) {
        if (item.lanePinned) {
            used.push_back(item.laneIndex);
        }
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    bool changed = false;
    for (Item& item : items) {
        if (!item.lanePinned) {
            continue;
        }
        const auto rank
            = static_cast<std::int32_t>(std::lower_bound(used.begin(), used.end(), item.laneIndex) - used.begin());
        if (rank != item.laneIndex) {
            item.laneIndex = rank;
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool normalizeTrackLanes(PageState& page)
{
    bool changed = false;
    for (std::size_t t = 1; t < page.videoTracks.size(); ++t) {
        changed = compactPinnedLanes(page.videoTracks[t].items) || changed;
    }
    for (AudioTrack& track : page.audioTracks) {
        changed = compactPinnedLanes(track.items) || changed;
    }
    for (SubtitleTrack& track : page.subtitleTracks) {
        changed = compactPinnedLanes(track.items) || changed;
    }
    return changed;
}

} // namespace kx
