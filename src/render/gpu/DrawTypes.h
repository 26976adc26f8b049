#pragma once

#include "project/model/VideoSlice.h"

#include <array>
#include <cstdint>

namespace kx {

// Placement of one overlay draw, built by the compositor and passed by const reference.
struct OverlayTransform {
    bool flipX = false; // mirror horizontally
    bool flipY = false; // mirror vertically
    float rotationDeg = 0.0f; // clockwise layer rotation
    std::int32_t unrotWidth = 0; // unrotated content size when the destination is the rotated
    std::int32_t unrotHeight = 0; // bounding box; 0 when not given
    std::array<float, 2> rotPivot01 { 0.5f, 0.5f }; // pivot as a fraction of the destination
    std::array<float, 2> anchorPoint01 { 0.5f, 0.5f }; // the same pivot in the unrotated content
    std::array<float, 2> compositorPair { 0.0f, 0.0f }; // carried for the compositor, not read here
    std::int32_t quarterTurns = 0; // 90-degree turns contained in rotationDeg (mask variants)
};

// How a picture is fitted into its destination.
enum class FitMode : int {
    Fit = 0, // inside the destination, letterboxed
    Fill = 1, // covering the destination, overflowing it
    Stretch = 2, // to the destination's aspect
};

// Blend modes of a layer: kx::BlendMode of the project model (sixteen modes, 0 = Normal).

// Staged settings of the per-clip stages, consumed by the next draw that runs the stage.
struct ChromaKeyParams {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float intensity = 0.0f;
    float spill = 0.0f;
};

struct FilterParams {
    std::int64_t filterId = -1; // -1 = no filter
    float lutIntensity = 1.0f;
    // exposure, contrast, brightness, saturation, vibrance, tempture, vignette, sharpness, hue,
    // highlight, shadow, noiseReduction
    std::array<float, 12> adjustments {};
    std::array<float, 24> hsl {}; // 8 colour bands x (hue, saturation, lightness)
};

struct CutoutStrokeParams {
    std::int32_t style = 0; // a cutout stroke style id
    float size = 0.0f;
    float distance = 0.0f;
    std::array<float, 4> color { 1.0f, 1.0f, 1.0f, 1.0f }; // straight alpha
};

} // namespace kx
