#pragma once
// How far apart the slots of a filmstrip may lie before it misleads: the gap limit shared by the
// atlas builder (when it picks keyframe anchors) and the registry (when it judges a sidecar).
#include <cstdint>
#include <vector>

namespace kx {

inline constexpr std::int64_t kAtlasGapLimitMinUs = 1500000;
inline constexpr std::int64_t kAtlasGapLimitMaxUs = 30000000;

// durationUs / 40, clamped to 1.5 s .. 30 s.
std::int64_t atlasGapLimitUs(std::int64_t durationUs);

// True when the anchors cover [0, durationUs] without a gap above the limit: the first anchor at
// most the limit after 0, the last at most the limit before the end, and no two neighbours more
// than the limit apart. False for an empty list or a duration of 0 or less.
bool atlasAnchorGapsWithinLimit(const std::vector<std::int64_t>& anchors, std::int64_t durationUs);

} // namespace kx
