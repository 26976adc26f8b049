#pragma once

// Helpers shared by the edits that place a new item beside existing ones (duplicate, paste, media
// import, voice recording).

#include "project/model/MusicItem.h"
#include "project/model/SubtitleItem.h"
#include "project/model/VideoSlice.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <string>

namespace kx::session_detail {

// The lowest lane above `sourceLane` of track `trackUuid` that no item other than `excludeUuid`
// occupies over the half-open window [windowStartUs, windowEndUs); an item that only touches the
// window does not block. Without a free existing lane: one above the highest lane in use. A
// missing track gives sourceLane + 1. `tracks` is a list of tracks whose `items` carry `uuid` and
// `laneIndex`; startOf / endOf give an item's place on the timeline.
template <typename Tracks, typename StartOf, typename EndOf>
int findFreeLaneAbove(const Tracks& tracks, const std::string& trackUuid, const std::string& excludeUuid,
    int sourceLane, std::int64_t windowStartUs, std::int64_t windowEndUs, StartOf startOf, EndOf endOf)
{
    const std::string tag = trackUuid.substr(0, 8);
    const auto* track = static_cast<const typename Tracks::value_type*>(nullptr);
    for (const auto& t : tracks)
        if (t.uuid == trackUuid) {
            track = &t;
            break;
        }
    if (!track) {
        SPDLOG_TRACE("[DUP-NONMAIN] search track={}... NOT FOUND, falling back to lane={}", tag, sourceLane + 1);
        return sourceLane + 1;
    }
    int maxStoredLane = sourceLane;
    for (const auto& item : track->items)
        if (item.uuid != excludeUuid && item.laneIndex > maxStoredLane)
            maxStoredLane = item.laneIndex;
    SPDLOG_TRACE("[DUP-NONMAIN] search track={}... srcLane={} maxStoredLane={} window=[{},{})", tag, sourceLane,
        maxStoredLane, windowStartUs, windowEndUs);
    for (int lane = sourceLane + 1; lane <= maxStoredLane; ++lane) {
        const std::string* blocker = nullptr;
        for (const auto& item : track->items) {
            if (item.laneIndex != lane || item.uuid == excludeUuid)
                continue;
            if (startOf(item) < windowEndUs && endOf(item) > windowStartUs) {
                blocker = &item.uuid;
                break;
            }
        }
        SPDLOG_TRACE("[DUP-NONMAIN] search   lane={} occupied={} blocker={}", lane, blocker != nullptr,
            blocker ? blocker->substr(0, 8) : std::string("-"));
        if (!blocker) {
            SPDLOG_TRACE("[DUP-NONMAIN] search   -> picked existing freeLane={}", lane);
            return lane;
        }
    }
    SPDLOG_TRACE("[DUP-NONMAIN] search   -> no free lane above; creating new top lane={}", maxStoredLane + 1);
    return maxStoredLane + 1;
}

// Where an item ends on the timeline.
inline std::int64_t itemEndUs(const VideoSlice& s)
{
    return s.startTimeUs + s.displayDurationUs;
}
inline std::int64_t itemEndUs(const MusicItem& m)
{
    return m.startTimeUs + m.sliceDurationUs;
}
inline std::int64_t itemEndUs(const SubtitleItem& t)
{
    return t.endTimeUs;
}

// The same search with the timeline accessors of the three item kinds.
template <typename Tracks>
int findFreeLaneAbove(const Tracks& tracks, const std::string& trackUuid, const std::string& excludeUuid,
    int sourceLane, std::int64_t windowStartUs, std::int64_t windowEndUs)
{
    return findFreeLaneAbove(
        tracks, trackUuid, excludeUuid, sourceLane, windowStartUs, windowEndUs,
        [](const auto& i) { return i.startTimeUs; }, [](const auto& i) { return itemEndUs(i); });
}

// A fresh random uuid as 36 lower-case hex digits with hyphens, without braces.
std::string newLowerUuid();

} // namespace kx::session_detail
