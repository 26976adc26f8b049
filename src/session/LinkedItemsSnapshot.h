#pragma once

// What deleting one main-track clip does to the secondary items anchored to the main track (overlay
// slices, audio items, text items), recorded before the delete with the items' times at that moment.
// Applying the record with a shift of minus the clip's length moves and trims the items for the
// delete; applying it with 0 puts every recorded time back (the undo). Items are found through
// their section pins (PinManager), so the pins must be current when the record is taken.
// Pure functions over one page; no signals.

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct PageState;

namespace linked_kind {
inline constexpr std::int32_t Overlay = 0; // a video or photo slice on a video track after the first
inline constexpr std::int32_t Audio = 1;
inline constexpr std::int32_t Text = 2;
} // namespace linked_kind

struct LinkedItemsSnapshot {
    // Starts on the deleted clip: goes with it.
    struct Removed {
        std::string uuid;
        std::int32_t kind = 0;
        bool operator==(const Removed&) const = default;
    };
    // Lies behind the deleted clip: moves by the shift.
    struct Shifted {
        std::string trackUuid;
        std::string uuid;
        std::int32_t kind = 0;
        std::int64_t startUs = 0;
        std::int64_t endUs = 0; // text items only
        bool operator==(const Shifted&) const = default;
    };
    // Starts on an earlier clip and reaches past the deleted one: loses the shift from its length.
    struct Spanning {
        std::string uuid;
        std::int32_t kind = 0;
        std::int64_t endUs = 0; // text items only
        std::int64_t durationUs = 0; // overlays only
        std::int64_t mainStartUs = 0;
        bool operator==(const Spanning&) const = default;
    };
    // A text item starting on the deleted clip and ending on a later one: starts at the clip's start.
    struct Tail {
        std::string uuid;
        std::int32_t kind = linked_kind::Text;
        std::int64_t startUs = 0;
        std::int64_t endUs = 0;
        std::int64_t lengthUs = 0; // always 0 for text items
        std::int64_t offsetUs = 0; // start minus the clip's start
        bool operator==(const Tail&) const = default;
    };

    std::vector<Removed> removed;
    std::vector<Shifted> shifted;
    std::vector<Spanning> spanning;
    std::vector<Tail> tails;

    bool empty() const { return removed.empty() && shifted.empty() && spanning.empty() && tails.empty(); }
    bool operator==(const LinkedItemsSnapshot&) const = default;
};

// The record for deleting main-track clip `mainClipIndex`; lists keep page order (overlay tracks,
// then audio tracks, then subtitle tracks). Unpinned items are never listed.
LinkedItemsSnapshot snapshotLinkedItems(const PageState& page, std::int32_t mainClipIndex);

// Moves the listed items by shiftUs (trimming spanning and tail items), or with 0 restores the
// recorded times. Items no longer on the page are skipped.
void applyLinkedItemsSnapshot(PageState& page, const LinkedItemsSnapshot& snapshot, std::int64_t shiftUs);

} // namespace kx
