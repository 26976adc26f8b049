#pragma once

// CPU side of the mask stage: the mask's parameters in the layer's aspect-normalised content
// space, the matrices that map destination UVs to the layer box and to shape-texture UVs, the
// polygon of a custom-shape path, and the on-canvas half extent of a shape. Pure functions.

#include "project/model/Mask.h"
#include "render/geometry/FxMatrices.h"

#include <array>
#include <vector>

namespace kx {

// Vertex cap of a custom-shape polygon; the mask shader's point array has this many entries.
inline constexpr int kMaxMaskPathPoints = 128;

struct MaskParams {
    float srcW = 1.0f;
    float srcH = 1.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    float angleDeg = 0.0f;
    float radius = 0.0f;
    float gradual = 0.0f;
    float rectHalfW = 0.0f;
    float rectHalfH = 0.0f;
    float cornerRadius = 0.0f;
};

// False for a type the stage does not draw (<= 0, or >= 25 other than CustomSVG and CustomShape).
bool computeMaskParams(const MaskModel& mask, int effW, int effH, int dstW, int dstH, MaskParams& out);

// Destination UV (bottom-up) -> UV of the layer's unrotated box; identity without a rotation.
Mat3f maskUvFixMatrix(float extraRotationDeg, int dstW, int dstH, int effW, int effH);
// Destination UV -> shape-texture UV, the shape's centre at (0.5, 0.5).
Mat3f computeMaskShapeMatrix(const MaskModel& mask, float srcW, float srcH, float extraRotationDeg, int dstW, int dstH,
    int effW, int effH);
// Shape-UV length of one destination pixel.
float shapeUvPerPixel(const Mat3f& m, int dstW, int dstH);
// Feather half-width of the shape types in pixels.
float maskShapeFeatherHalfPx(const MaskModel& mask, float srcW, float srcH, int effW);

// Half size of a mask's shape as fractions of dstW and dstH.
std::array<float, 2> maskShapeHalfExtent(const MaskModel& mask, int dstW, int dstH, int aspectW, int aspectH);

// Result of turning a custom-shape path into the shader's polygon.
struct MaskPathPolygon {
    std::vector<float> xy; // x, y pairs in content space; 0 or 3..128 vertices
    double tolerance = 0.0;
    std::size_t flattenedCount = 0; // vertices before subsampling
    bool subsampled = false;
    int vertexCount() const { return static_cast<int>(xy.size() / 2); }
};

// The polygon of mask.maskPath in content space (tolerance doubling, then even subsampling to the
// cap). Empty without a usable path. Logs the subsampling warning.
MaskPathPolygon buildMaskPathPolygon(const MaskModel& mask, float srcW, float srcH, float centerX, float centerY,
    float angleDeg);

// Bounding box (minX, minY, maxX, maxY) and an inscribed circle (cx, cy, r; r = 0 for none).
std::array<float, 7> computeMaskPathBounds(const std::vector<float>& xy);

} // namespace kx
