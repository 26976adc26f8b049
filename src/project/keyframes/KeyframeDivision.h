#pragma once

// Division of an item's keyframes when the item is cut in two: each piece keeps the keyframes that
// fall in it, a boundary keyframe holding the state at the cut is added to both sides, and the
// eased segment crossed by the cut is divided into two custom curves that together reproduce it.
// Pure computation over keyframe records; no project access.

#include "project/model/Keyframe.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kx {

struct KeyframeDivision {
    std::vector<Keyframe> left;
    std::vector<Keyframe> right;
};

// State of the item at an offset (its base values with its keyframes interpolated there); the
// division stamps the time, the type and the easing of the boundary keyframes itself.
using KeyframeBoundaryState = std::function<Keyframe(std::int64_t offsetUs)>;

// Divides `list` at offset `cutUs`: keyframes before go left unchanged, keyframes after go right
// shifted by -cutUs, a keyframe exactly at the cut goes to neither. Boundary keyframes (of
// `boundaryType`: 0 for slices and music, 1 for text) are added only when both sides hold one.
KeyframeDivision splitKeyframeArray(std::span<const Keyframe> list, std::int64_t cutUs,
    const KeyframeBoundaryState& boundaryAt, std::int32_t boundaryType = 0);

// The keyframe state at an offset: the keyframe before it with its position, centre, scale, scale
// X and Y, panning scale, anchor point, offset, rotation, opacity and volume blended towards the
// next keyframe by that segment's easing; the first or last keyframe outside the keyed range;
// `base` for an empty list.
Keyframe interpolatedKeyframeAt(std::span<const Keyframe> list, std::int64_t offsetUs, const Keyframe& base = {});

// Divides the curve of the segment prev -> next crossed at cutUs between the left boundary
// keyframe and the first keyframe of the right piece; leaves both untouched when the curve can't
// be divided.
void splitKeyframeCurve(
    const Keyframe& prev, const Keyframe& next, std::int64_t cutUs, Keyframe& leftBoundary, Keyframe& rightFirst);

// The two custom curve texts of an easing (interpolateType, with curvePoints for a custom curve)
// divided at progress x; nothing when the easing is linear, x is within 1e-4 of an end, the curve
// is unknown, the division degenerates or a half overshoots beyond +-3.
std::optional<std::pair<std::string, std::string>> splitInterpolationCurve(
    std::int32_t interpolateType, const std::string& curvePoints, double x);

// De Casteljau division of a segment list at x, each half rescaled to the unit square.
std::optional<std::pair<std::vector<CurveSegment>, std::vector<CurveSegment>>> splitBezierCurveAt(
    std::span<const CurveSegment> segments, double x);

// Bezier parameter whose x coordinate is x (50 bisection probes).
double bezierParameterForX(double p0x, double p1x, double p2x, double p3x, double x);

// Every y of every point is finite and within -3..3.
bool curveWithinRange(std::span<const CurveSegment> segments);

} // namespace kx
