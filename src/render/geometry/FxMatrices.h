#pragma once

// Small numeric helpers of the GPU draws: the model matrices of the basic fx draw, the scale of a
// mask transform and signed distance fields of two-level masks. Pure functions, float precision.

#include <array>
#include <cstdint>
#include <vector>

namespace kx {

// 4x4 matrix, column by column: element (row, column) at index column * 4 + row.
using Mat4f = std::array<float, 16>;
// 3x3 matrix, row by row.
using Mat3f = std::array<float, 9>;

// Evaluated transform of the basic fx draw; centre and pivot in unit coordinates.
struct FxTransformParams {
    float centerX = 0.5f;
    float centerY = 0.5f;
    float scale = 1.0f;
    float rotationTurns = 0.0f;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
};

// Scales about the clip-space centre point; keeps that point in place for scale >= 1.
Mat4f fxZoomMatrix(const FxTransformParams& params);
// Rotates and scales about the pivot (aspect-correct for width x height) and moves it to the centre.
Mat4f fxTransformMatrix(const FxTransformParams& params, std::int32_t width, std::int32_t height);

// Linear scale of a mask transform's upper-left 2x2 block per pixel of a width x height target;
// 1 when either side is below 1.
float maskTransformScale(const Mat3f& transform, std::int32_t width, std::int32_t height);

// Signed Euclidean distance (8SSEDT) of a byte mask (inside >= 128), negative inside, rows in
// order; empty for a non-positive size or null bytes.
std::vector<float> signedDistanceField(const std::uint8_t* bytes, std::int32_t width, std::int32_t height);
// The distance field of the alpha channel of an n x n RGBA image, in units of the side n.
std::vector<float> alphaDistanceField(const std::uint8_t* rgba, std::int32_t n);
// The distance field of a shape texture: signedDistanceField of n x n bytes divided by n.
std::vector<float> shapeDistanceField(const std::uint8_t* bytes, std::int32_t n);

} // namespace kx
