#pragma once

// The audio fade length rule of slices and music items: requested lengths in 100 ms steps, at most
// half of the item less 10 ms and never above 10 s.

#include <cstdint>

namespace kx {

// Seconds from QML to microseconds: 0 at or below 0 (and for a value that is not finite), else
// rounded half up.
std::int64_t fadeSecondsToUs(double seconds);

// The longest fade an item of that length takes: 0 at 10 ms or less, else half of (length - 10 ms)
// rounded down to 100 ms, at most 10 s.
std::int64_t maxFadeDurationUs(std::int64_t itemDurationUs);

// A requested fade rounded down to 100 ms and limited by maxFadeDurationUs; 0 for a request at or
// below 0.
std::int64_t clampFadeDurationUs(std::int64_t itemDurationUs, std::int64_t requestedUs);

} // namespace kx
