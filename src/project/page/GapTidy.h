#pragma once

namespace kx {

struct PageState;

// Whether the main track's gaps need tidying: it holds a gap and either the last slice is a gap,
// a gap is shorter than kMinGapUs or carries a transition, the slice after a gap carries a
// transition, or a gap is followed directly by another gap.
bool needsGapTidy(const PageState& page);

// Pro-mode tidy: removes gaps shorter than kMinGapUs (closing the hole on the main track only),
// merges gaps that touch, drops a trailing gap, and clears the transitions of gaps and of the
// slices right after them. Returns whether anything changed.
bool tidyMainTrackGaps(PageState& page);

// Quick-mode tidy: sorts the main track by start and removes a trailing gap. Returns whether it
// removed one.
bool dropTrailingGap(PageState& page);

} // namespace kx
