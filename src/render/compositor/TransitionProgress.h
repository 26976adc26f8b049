#pragma once

// Transition progress inside a window, its easing, and the colour washes of the overlay
// transitions (fade through black or white, light flash, blink). Pure functions.

#include <cstdint>

namespace kx {

// Which clips of a transition window are present.
enum class TransitionHalf : std::int32_t {
    Cross = 0, // outgoing and incoming
    Incoming = 1, // only the incoming clip: the window's second half is shown
    Outgoing = 2, // only the outgoing clip: the first half is shown
};

// Wash colour: bytes red, green, blue, alpha from the least significant up, colour premultiplied
// by alpha; 0 means no wash.
using WashColor = std::uint32_t;

// (time - start) / (end - start) strictly inside the window; 0 otherwise (the end gives 0).
double windowProgress(std::int64_t timeUs, std::int64_t startUs, std::int64_t endUs);
// The transition completes at 92 % of its window.
double easeTransitionProgress(double p);
// Matte transitions complete one output frame before the window ends (92 % for short windows).
double easeMatteProgress(double p, double windowUs, double frameUs);
WashColor transitionOverlayColor(std::int32_t type, double progress, std::int32_t half);
WashColor packWashColor(double alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

inline std::uint8_t washRed(WashColor c)
{
    return static_cast<std::uint8_t>(c & 0xFFu);
}
inline std::uint8_t washGreen(WashColor c)
{
    return static_cast<std::uint8_t>((c >> 8) & 0xFFu);
}
inline std::uint8_t washBlue(WashColor c)
{
    return static_cast<std::uint8_t>((c >> 16) & 0xFFu);
}
inline std::uint8_t washAlpha(WashColor c)
{
    return static_cast<std::uint8_t>((c >> 24) & 0xFFu);
}

} // namespace kx
