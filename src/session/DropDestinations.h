#pragma once

// Which of the six drop destinations of the preview are open for files dragged over a slice.
// Pure function of the slice's place; callable from any thread.

#include <array>
#include <cstdint>
#include <limits>

namespace kx {

// Index of each destination in the availability list.
enum class DropDestination : int {
    InsertBefore = 0,
    InsertAfter = 1,
    InsertAtCursor = 2,
    Over = 3, // as an overlay
    Replace = 4,
    ReplaceFromCursor = 5,
};

using DropAvailability = std::array<bool, 6>;

// Closer than this to a slice edge (or a shorter free stretch) closes a destination.
inline constexpr std::int64_t kDropEdgeMarginUs = 50000;
inline constexpr std::int64_t kNoPreviousEndUs = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kNoNextStartUs = std::numeric_limits<std::int64_t>::max();

// The target spans [startUs, endUs); prevEndUs / nextStartUs are its neighbours on its lane
// (kNoPreviousEndUs / kNoNextStartUs when there are none).
DropAvailability computeDropDestinations(bool onMainTrack, std::int64_t playheadUs, std::int64_t startUs,
    std::int64_t endUs, std::int64_t prevEndUs, std::int64_t nextStartUs, int fileCount, bool targetIsGap);

} // namespace kx
