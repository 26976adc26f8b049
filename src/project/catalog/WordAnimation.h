#pragma once

// Word (caption highlight) animation kinds of a text item's subtitleAnimation record.

#include <cstdint>

namespace kx {

// True for the kinds whose per-word timing is set by an interval: 1, 6, 10, 11, 13 and 14.
bool wordAnimationUsesInterval(std::int32_t kind);

} // namespace kx
