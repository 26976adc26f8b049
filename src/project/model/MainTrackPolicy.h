#pragma once

#include <cstdint>

namespace kx {

// How edits of the main track treat the time around a changed slice.
enum class MainTrackPolicy : std::int32_t {
    Quick = 0, // the main track stays packed: following slices always move
    ProAutoRipple = 1, // pro mode, auto ripple on: gaps give and take time, the rest moves
    ProManual = 2, // pro mode, auto ripple off: a shrinking slice leaves a gap
};

constexpr std::int32_t toInt(MainTrackPolicy p)
{
    return static_cast<std::int32_t>(p);
}

} // namespace kx
