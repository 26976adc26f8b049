#pragma once
// A small fixed library of easing curves by integer id, for the keyframe tracks of the built-in
// basic video effects: the eased progress at a normalised time and its slope. Id 0, or an id not
// in the library, means linear. The overshooting curves (10024-10026) may exceed 1.
//
// This table is separate from the keyframe-curve presets of the project catalogue, which use some
// of the same ids for different curves. Pure functions over constant data; any thread.
#include <cstdint>
#include <optional>
#include <span>

namespace kx {

// A cubic Bezier segment from P0 to P3 with control points P1 and P2; x runs over [0, 1] across
// a curve's segments.
struct EasingSegment {
    float x0, y0, x1, y1, x2, y2, x3, y3;
};

struct EasingCurve {
    std::int32_t id;
    std::int32_t firstSegment; // index into the segment table
    std::int32_t segmentCount;
};

// The segments of a known curve; empty for 0 or an unknown id.
std::span<const EasingSegment> easingSegments(std::int32_t curveId);

// The eased progress at t (clamped to [0, 1] for known ids); t itself for 0 or an unknown id.
float evaluateEasing(std::int32_t curveId, float t);

// dy/dx at t; 1 for 0 or an unknown id and where dx/du is almost 0.
float easingSlope(std::int32_t curveId, float t);

} // namespace kx
