#include "session/DropDestinations.h"

namespace kx {

DropAvailability computeDropDestinations(bool onMainTrack, std::int64_t p, std::int64_t s, std::int64_t e,
    std::int64_t prevEnd, std::int64_t nextStart, int fileCount, bool targetIsGap)
{
    DropAvailability out {};
    const bool many = fileCount > 1;
    const bool inside = s <= p && p < e;
    const bool clear = p - s >= kDropEdgeMarginUs && e - p >= kDropEdgeMarginUs;
    auto set = [&](DropDestination d, bool v) { out[static_cast<std::size_t>(d)] = v; };
    if (onMainTrack && targetIsGap) {
        set(DropDestination::InsertBefore, true);
        set(DropDestination::InsertAfter, true);
        set(DropDestination::InsertAtCursor, true);
        set(DropDestination::Over, true);
        set(DropDestination::Replace, !many);
        set(DropDestination::ReplaceFromCursor, !many && inside);
        return out;
    }
    if (onMainTrack) {
        set(DropDestination::InsertBefore, true);
        set(DropDestination::InsertAfter, true);
        set(DropDestination::InsertAtCursor, !(inside && !clear));
        set(DropDestination::Over, true);
        set(DropDestination::Replace, !many && inside);
        set(DropDestination::ReplaceFromCursor, !many && inside && clear);
        return out;
    }
    // Free stretches on the target's lane; overflow-safe for the "none" sentinels.
    const bool roomBefore = prevEnd == kNoPreviousEndUs ? s >= kDropEdgeMarginUs : s - prevEnd >= kDropEdgeMarginUs;
    const bool roomAfter = nextStart == kNoNextStartUs || nextStart - e >= kDropEdgeMarginUs;
    set(DropDestination::InsertBefore, roomBefore);
    set(DropDestination::InsertAfter, roomAfter);
    set(DropDestination::InsertAtCursor, inside && clear && roomAfter);
    set(DropDestination::Over, true);
    set(DropDestination::Replace, !many && e - s >= kDropEdgeMarginUs);
    set(DropDestination::ReplaceFromCursor, !many && inside && clear);
    return out;
}

} // namespace kx
