#pragma once

#include "project/model/MediaInfo.h"

namespace kx {

// One point of a speed curve: x is the position in the slice (0..1), y the curve value
// (0 = normal speed, above 0 faster, below 0 slower).
struct SpeedPoint {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const SpeedPoint&) const = default;
};

// Constant-speed state of a slice as it was before a speed curve was applied; handed back whole to
// restore it.
struct SliceFlatSpeedState {
    double mSpeed = 1.0;
    bool isReverse = false;
    bool audioMuted = false;
    double volume = 1.0;
    ReverseInfo reverseInfo; // its validity flag is the presence flag

    bool operator==(const SliceFlatSpeedState&) const = default;
};

} // namespace kx
