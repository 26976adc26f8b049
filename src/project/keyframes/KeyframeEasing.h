#pragma once

// Easing of keyframe intervals: the built-in formulas, and the evaluation of Bezier easing curves
// (custom curves and the keyframe-curve presets).

#include "project/model/Keyframe.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kx {

// Built-in easing of an interpolation type at progress p (clamped to 0..1):
//   1, 101, 104, 107, 110, 113            p^3
//   2, 102, 105, 108, 111, 114            1 - (1 - p)^3
//   3, 100, 103, 106, 109, 112            p^2 (3 - 2p)
//   115 / 116 / 117                       steps of 1/6, 1/4, 1/8 (floor)
//   10024 .. 10029                        damped wobble exp(-4p) sin(k p 2 pi) (1 - p) 0.18 + 1 - (1 - p)^3, k = 1..6
// any other type falls back to easingKind (1 cubic in, 2 cubic out, 3 smoothstep, else linear).
double fallbackEasing(std::int32_t interpolateType, std::int32_t easingKind, double p);

// Eased progress of a keyframe-curve: for 90000 the custom curve text (no value when it holds no
// valid segment); for any other type the built-in preset of that id (no value when there is none).
// p is clamped to 0..1; the segment holding p is read from a 1000-entry table of its Bezier curve.
std::optional<double> evaluateKeyframeCurve(std::int32_t interpolateType, std::string_view curveText, double p);

// Value of a custom curve text at x (clamped to 0..1); no value when the text holds no segment.
std::optional<double> evaluateCurvePointsJson(std::string_view curveText, double x);

// Value of a segment list at x, computed through the same tables (no caching); no value for an
// empty list.
std::optional<double> evaluateCurveSegments(std::span<const CurveSegment> segments, double x);

// Point of a segment's cubic Bezier at parameter t.
CurvePoint bezierPoint(const CurveSegment& segment, double t);

} // namespace kx
