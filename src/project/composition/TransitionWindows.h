#pragma once

#include "project/composition/CompositionFrame.h"

#include <cstdint>
#include <vector>

namespace kx {

struct PageState;

// The transition windows of a page's main track, in timeline order:
//   head (placement 1) when the head transition's type is not 1000 and its interval d > 0:
//       [first start, first start + d), incoming = the first slice, audio mode FadeIn;
//   one per main-track slice after the first whose transition type is not 1000 and d > 0:
//       [start - d/2, start + d/2), outgoing = the previous slice, incoming = this slice, mode Dip;
//   tail (placement 2) when the tail type is not 1000 and d > 0: [end - d, end) at the main
//       track's end, outgoing = the last slice, mode FadeOut.
// Matte types (300, 301) carry their script uuid in matteName. Slices are taken in timeline order.
std::vector<TransitionWindow> buildTransitionWindows(const PageState& page);

// Fills `out` from the first window that contains t: its fields, progress = (t - start) /
// (end - start) (0 for a window shorter than 1 us) and active = true. False, `out` unchanged,
// when no window contains t.
bool findTransitionAt(const std::vector<TransitionWindow>& windows, std::int64_t t, TransitionWindow& out);

} // namespace kx
