#pragma once

// Keyframe easing curves as the curve editor handles them: anchor lists, the Bezier segments
// fitted through them, and their curve-points JSON text.

#include "project/model/Keyframe.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Limits of the curve space: x is the normalised time inside the keyframe interval, y the eased
// progress.
inline constexpr double kCurveMinY = -0.25;
inline constexpr double kCurveMaxY = 1.25;

// Anchors that describe the curve of an interpolation type: (0, 0), (1, 1) for type 0; otherwise
// 65 samples of the preset's curve (or of fallbackEasing when the catalogue lacks the type),
// thinned to at most 7 anchors that follow it within 0.02.
std::vector<CurvePoint> curveAnchorsForPreset(std::int32_t interpolateType);

// The first segment's fromPoint and every segment's toPoint; (0, 0), (1, 1) for an empty list.
std::vector<CurvePoint> curveAnchorsFromSegments(std::span<const CurveSegment> segments);

// One Bezier segment per neighbouring pair of the sanitised anchors, with tangents from the
// neighbouring chords (the curve editor's fitting).
std::vector<CurveSegment> curveSegmentsFromAnchors(std::span<const CurvePoint> anchors);

// The valid segments of a curve-points text (a JSON array of segment objects); empty for anything
// else. Never throws.
std::vector<CurveSegment> curveSegmentsFromJson(std::string_view text);

// Compact curve-points text of a segment list; "" for an empty list.
std::string curveSegmentsToJson(std::span<const CurveSegment> segments);

// (0, 0), (0.25, 0.25), (0.5, 0.5), (0.75, 0.75), (1, 1).
std::vector<CurvePoint> defaultCurveAnchors();
// (0, 0), (1, 1).
std::vector<CurvePoint> straightCurveAnchors();

} // namespace kx
