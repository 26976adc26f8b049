#pragma once

// Geometry of custom-shape mask paths: flattening to a polygon, the placement transform of the
// mask's unit space onto the layer and back, and the signed distance to the polygon. Pure
// functions, double precision.

#include "project/model/Mask.h"

#include <vector>

namespace kx {

struct MaskVec2 {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const MaskVec2&) const = default;
};

// A polygon, implicitly closed.
struct MaskPolygon {
    std::vector<MaskVec2> points;

    // Distance to the outline, positive inside (non-zero winding), negative outside; -1 for fewer
    // than 3 vertices.
    double signedDistance(double x, double y) const;
};

// Scale, rotation (radians), translation and mirror flags that place a path on the layer.
struct MaskPlacement {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double translateX = 0.0;
    double translateY = 0.0;
    double angle = 0.0;
    bool flipX = false;
    bool flipY = false;
};

// Flattens the first subpath, always closed, into a polygon that starts at the point after the
// first anchor and ends with the first anchor; empty for no subpath or fewer than 3 anchors.
MaskPolygon flattenMaskPath(const MaskPath& path, double tolerance);
MaskPolygon flattenMaskPath(const std::vector<MaskSubpath>& paths, double tolerance);

// Appends the cubic (p0, c1, c2, p3) without p0, split at t = 0.5 until its handles lie within
// `tolerance` of the chord or 16 levels deep.
void flattenCubic(MaskVec2 p0, MaskVec2 c1, MaskVec2 c2, MaskVec2 p3, double tolerance, int depth,
    std::vector<MaskVec2>& out);

double distanceToSegment(MaskVec2 p, MaskVec2 a, MaskVec2 b);

// Flips, then rotates, then scales, then translates every point.
std::vector<MaskVec2> transformMaskPoints(const std::vector<MaskVec2>& points, double scaleX, double scaleY,
    double translateX, double translateY, double angle, bool flipX, bool flipY);
std::vector<MaskVec2> transformMaskPoints(const std::vector<MaskVec2>& points, const MaskPlacement& placement);
// The inverse of transformMaskPoints for one point (a zero scale maps its axis to 0).
MaskVec2 maskPointToLocal(double x, double y, double scaleX, double scaleY, double translateX, double translateY,
    double angle, bool flipX, bool flipY);

} // namespace kx
