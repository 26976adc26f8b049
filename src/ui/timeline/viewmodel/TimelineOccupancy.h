#pragma once

// What the playhead stands on: the visual slices under it (every video track's video, blank and
// effect slices, and the main track's photos), the range of the first one and the main-lane
// occupant; and the main-track slice covering a time, which the scrub throttle compares. Pure
// functions over the page's video tracks; the timeline view model calls them.

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct VideoSlice;
struct VideoTrack;

struct PlayheadOccupancy {
    QStringList ids; // sorted ascending
    std::int64_t firstStartMs = 0; // range of the first occupant found; 0 and -1 without one
    std::int64_t firstEndMs = -1;
    QString mainLaneOccupant; // empty when no main-track slice is under the playhead
};

// `tracks` in page order (the first is the main track); `playheadMs` below 1 counts as 0. On the
// main track the last slice stays occupied while the playhead rests exactly at its end.
PlayheadOccupancy computePlayheadOccupancy(const std::vector<VideoTrack*>& tracks, std::int64_t playheadMs);

// Uuid of the first slice of `mainSlices` (any kind) with start <= t < end; empty when none.
std::string mainSliceCoveringMs(const std::vector<VideoSlice>& mainSlices, std::int64_t ms);

// Whether a scrub step from the last issued position to `pendingMs` needs a decoder seek: not for
// the same position, and not for a forward step of under one second inside one main-track slice.
bool scrubStepNeedsSeek(const std::vector<VideoSlice>& mainSlices, std::int64_t lastIssuedMs, std::int64_t pendingMs);

} // namespace kx
