#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct PageState;

// Timing of one overlay slice or text item (a snapshot to restore after a ripple).
struct ItemSpan {
    std::string uuid;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    bool isSubtitle = false;

    bool operator==(const ItemSpan&) const = default;
};

// Timing of the overlay slices, then the text items, that overlap (fromUs, toUs).
std::vector<ItemSpan> collectOverlaySpans(const PageState& page, std::int64_t fromUs, std::int64_t toUs);

// Gives every item named in `spans` its recorded timing; unknown uuids are ignored.
void restoreOverlaySpans(PageState& page, const std::vector<ItemSpan>& spans);

// Linked-layer ripple: the items that follow the main track (section-pinned, or starting at or
// after its end) move by deltaUs when they start at or after atUs; items spanning atUs grow by
// deltaUs, except video overlays and audio items, which keep their length. Returns the main-track
// end before the shift.
std::int64_t shiftPinnedItemsAfter(PageState& page, std::int64_t atUs, std::int64_t deltaUs);

// Ripple of an insertion (or removal, deltaUs < 0) on the main track at atUs: with shiftOthers the
// linked items move first (shiftPinnedItemsAfter), then the main track's slices at or after atUs.
void rippleMainTrackInsert(PageState& page, std::int64_t atUs, std::int64_t deltaUs, bool shiftOthers);

} // namespace kx
