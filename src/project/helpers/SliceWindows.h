#pragma once

// Windows of a video slice as the timeline draws them: the part of the source that actually
// plays and the effect window relative to the slice's start.

#include <cstdint>
#include <utility>

namespace kx {

struct VideoSlice;

// [beginUs, endUs) kept inside a media of mediaDurationUs (0 or less: unknown, unchanged). A window
// whose end is not after its begin runs to the media's end; a window that begins past the media's
// end keeps its length and ends there (or shrinks to the last microsecond when it is longer).
std::pair<std::int64_t, std::int64_t> clampSourceWindow(
    std::int64_t beginUs, std::int64_t endUs, std::int64_t mediaDurationUs);

// The clamped source window cut to what a constant-speed slice plays in its displayed length
// (its tail, for a reversed slice); a window at most 1 ms longer stays whole.
std::pair<std::int64_t, std::int64_t> playedSourceWindow(const VideoSlice& slice);

// (local start, length) of the slice's effect in milliseconds from its timeline start; a length of
// 0 means the slice carries no effect.
std::pair<double, double> fxWindowMs(const VideoSlice& slice);

} // namespace kx
