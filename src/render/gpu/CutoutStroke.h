#pragma once
// Cutout stroke styles, their settings table and the conversions of slider units to canvas pixels.
#include "project/model/Cutout.h"

#include <array>

namespace kx {

// Style ids: kx::CutoutStrokeType of the project model.

// Slider ranges and defaults of one stroke style; sizeScale and distanceScale turn slider units
// into canvas pixels on a 375-pixel-wide reference.
struct CutoutStrokeSettings {
    bool sizeAdjustable = false;
    bool distanceAdjustable = false;
    float sizeMin = 0.f;
    float sizeMax = 0.f;
    float distanceMin = 0.f;
    float distanceMax = 0.f;
    float defaultSize = 0.f;
    float defaultDistance = 0.f;
    float sizeScale = 0.f;
    float distanceScale = 0.f;
};

// The settings of a style id; every id without a stroke (0, 2, 4, 9 and unknown) gives all zeros.
CutoutStrokeSettings cutoutStrokeSettings(int style);

// The style a draw uses: ids 2, 4 and any id outside 0..9 count as 0.
int effectiveCutoutStrokeStyle(int style);

// Stroke width, distance and the distance-field reach in pixels of a destination W pixels wide.
float cutoutStrokeSizePx(int style, float size, float width);
float cutoutStrokeDistancePx(int style, float distance, float width, float feather, float expand);
float cutoutStrokeMaxDistancePx(int style, float width);

// Texel radii of the matte passes: feather x 32 and |expand| x 32, rounded half away from zero,
// clamped to 0..32.
int cutoutFeatherRadius(float feather);
int cutoutExpandRadius(float expand);

// Crop of a clip cut in place: source rectangle (fractions) and crop angle.
struct CutoutCrop {
    float left = 0.f;
    float top = 0.f;
    float right = 1.f;
    float bottom = 1.f;
    float angleRad = 0.f;
};

// Jump-flooding raster of a distance field: at most this many texels on the longer side.
inline constexpr int kStrokeSdfComputeMaxSize = 720;

struct CutoutSdfPlan {
    int width = 1;
    int height = 1;
    float pxPerTexel = 1.f;
    int firstStep = 1; // the flood steps are firstStep, firstStep / 2, ..., 1
    int passes = 1;
};
CutoutSdfPlan planCutoutSdf(int width, int height, float maxDistancePx);

} // namespace kx
