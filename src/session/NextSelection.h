#pragma once

// Which item of a track becomes selected when the selected item is deleted: first one under the
// playhead on a higher, then on a lower lane; then the right, the left and the same-start
// neighbour on the deleted lane; then the item nearest the deleted start on any other lane.
// Reads only; callers run it while the deleted item is still in the project.

#include "project/model/Model.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {
namespace next_selection {

inline std::int64_t itemEnd(const VideoSlice& s)
{
    return s.startTimeUs + s.displayDurationUs;
}
inline std::int64_t itemEnd(const MusicItem& m)
{
    return m.startTimeUs + m.sliceDurationUs;
}
inline std::int64_t itemEnd(const SubtitleItem& t)
{
    return t.endTimeUs;
}

inline bool pickable(const VideoSlice& s)
{
    const std::int32_t type = s.mediaInfo.type;
    return type == media_type::Video || type == media_type::Photo || type == 4001 || type == 4002;
}
inline bool pickable(const MusicItem&)
{
    return true;
}
inline bool pickable(const SubtitleItem&)
{
    return true;
}

inline std::string short8(const std::string& s)
{
    return s.substr(0, 8);
}

} // namespace next_selection

template <typename Track>
std::string chooseNextSelectionOnTrack(const std::vector<Track>& tracks, const std::string& trackUuid,
    const std::string& deletedUuid, std::int32_t deletedLane, std::int64_t deletedStartUs, std::int64_t playheadUs)
{
    using namespace next_selection;
    const auto trackIt
        = std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.uuid == trackUuid; });
    if (trackIt == tracks.end()) {
        spdlog::warn("[DEL-SEL pick] track uuid '{}' NOT FOUND in track vector (picker scope check failed)", trackUuid);
        return {};
    }
    const auto& items = trackIt->items;
    const std::string track8 = short8(trackUuid);
    std::int32_t maxLane = deletedLane;
    for (const auto& it : items)
        if (it.uuid != deletedUuid)
            maxLane = std::max(maxLane, it.laneIndex);
    const auto candidate = [&](const auto& it) { return it.uuid != deletedUuid && pickable(it); };
    const auto containsPlayheadOn = [&](std::int32_t lane) -> const auto*
    {
        for (const auto& it : items)
            if (candidate(it) && it.laneIndex == lane && it.startTimeUs <= playheadUs && playheadUs < itemEnd(it))
                return &it;
        return static_cast<decltype(&items.front())>(nullptr);
    };

    for (std::int32_t lane = deletedLane + 1; lane <= maxLane; ++lane) {
        if (const auto* it = containsPlayheadOn(lane)) {
            spdlog::info("[DEL-SEL pick] step=1(up-contains) track={}... lane={} pickedLane={} uuid={}...", track8,
                deletedLane, lane, short8(it->uuid));
            return it->uuid;
        }
    }
    for (std::int32_t lane = deletedLane - 1; lane >= 0; --lane) {
        if (const auto* it = containsPlayheadOn(lane)) {
            spdlog::info("[DEL-SEL pick] step=2(down-contains) track={}... lane={} pickedLane={} uuid={}...", track8,
                deletedLane, lane, short8(it->uuid));
            return it->uuid;
        }
    }
    decltype(&items.front()) right = nullptr;
    decltype(&items.front()) left = nullptr;
    decltype(&items.front()) same = nullptr;
    for (const auto& it : items) {
        if (!candidate(it) || it.laneIndex != deletedLane)
            continue;
        if (it.startTimeUs > deletedStartUs && (!right || it.startTimeUs < right->startTimeUs))
            right = &it;
        if (it.startTimeUs < deletedStartUs && (!left || it.startTimeUs > left->startTimeUs))
            left = &it;
        if (it.startTimeUs == deletedStartUs && !same)
            same = &it;
    }
    if (right) {
        spdlog::info("[DEL-SEL pick] step=3(right-neighbour) track={}... lane={} uuid={}... startUs={}", track8,
            deletedLane, short8(right->uuid), right->startTimeUs);
        return right->uuid;
    }
    if (left) {
        spdlog::info("[DEL-SEL pick] step=4(left-neighbour) track={}... lane={} uuid={}... startUs={}", track8,
            deletedLane, short8(left->uuid), left->startTimeUs);
        return left->uuid;
    }
    if (same) {
        spdlog::info("[DEL-SEL pick] step=4.5(same-start-sibling) track={}... lane={} uuid={}...", track8, deletedLane,
            short8(same->uuid));
        return same->uuid;
    }
    for (std::int32_t lane = maxLane; lane >= 0; --lane) {
        if (lane == deletedLane)
            continue;
        decltype(&items.front()) nearest = nullptr;
        for (const auto& it : items) {
            if (!candidate(it) || it.laneIndex != lane)
                continue;
            const auto distance = [&](const auto& x) {
                const std::int64_t d = x.startTimeUs - deletedStartUs;
                return d < 0 ? -d : d;
            };
            if (!nearest || distance(it) < distance(*nearest))
                nearest = &it;
        }
        if (nearest) {
            spdlog::info("[DEL-SEL pick] step=5(other-lane) track={}... pickedLane={} uuid={}...", track8, lane,
                short8(nearest->uuid));
            return nearest->uuid;
        }
    }
    spdlog::info("[DEL-SEL pick] none track={}... deletedLane={} playheadUs={}", track8, deletedLane, playheadUs);
    return {};
}

} // namespace kx
