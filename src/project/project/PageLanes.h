#pragma once

namespace kx {

struct PageState;

// Closes the holes that removing items leaves in the lane numbers of the non-main tracks (overlay
// video tracks, audio tracks, subtitle tracks): on each track the lanes used by lane-pinned items
// are renumbered 0, 1, 2, ... keeping their order. Items that are not pinned keep their stored
// lane (the timeline places them anyway). Returns whether any lane changed.
bool normalizeTrackLanes(PageState& page);

} // namespace kx
