#pragma once

// The pure rules of the transition and effect clamps: an effect window fitted to a trimmed slice,
// the in and out animation length limit and the matte script look-up.

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace kx {

namespace transition_matte {
struct Entry;
}

// An effect window (seconds from the slice start) after a head trim of headTrimUs, inside a
// slice now newDisplayDurationUs long, with both ends on whole milliseconds; empty when less
// than 0.2 s of it is left.
std::optional<std::pair<double, double>> clampFxWindowForTrim(
    double localStartSec, double lengthSec, std::int64_t headTrimUs, std::int64_t newDisplayDurationUs);

// Length of an in (0) or out (1) animation, or the overall one (2), in a slice of that length:
// 0 for in and out below a 0.2 s slice; otherwise within [0.1 s, max(half the slice, 0.1 s)].
double clampAnimationInterval(int position, double intervalSec, std::int64_t displayDurationUs);
inline double clampAnimationIntervalSec(int position, double intervalSec, std::int64_t displayDurationUs)
{
    return clampAnimationInterval(position, intervalSec, displayDurationUs);
}

// The matte script of the built-in catalogue with that uuid; null (logged under callerName) when
// there is none.
const transition_matte::Entry* findMatteScript(const QString& scriptUuid, const char* callerName);

} // namespace kx
