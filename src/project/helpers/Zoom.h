#pragma once

// Zoom motion of a main-track slice (VideoSlice::mZoomType with its zoomIntensity): a slow zoom
// or pan of the crop window over the slice's length.

#include "project/model/SliceLook.h"

#include <cstdint>

namespace kx {

struct CompositionLayer;

// Easing of progress x (clamped to 0..1; NaN reads 1): kind 1 x^3, 2 1 - (1 - x)^3,
// 3 x^2 (3 - 2x), anything else x.
double easeProgress(std::int32_t kind, double x);

// The pan direction of types 1003..1006 as seen on screen after the slice's quarter turns and
// flips; other types come back unchanged.
std::int32_t zoomTypeForOrientation(std::int32_t zoomType, std::int32_t quarterTurns, bool mirror, bool flip);

// Crop window of a zoom type at progress c: with Z = max(1, 1 + 0.2 intensity), ZoomOut runs from
// the window zoomed by Z to the full rectangle, ZoomIn the other way, and the pans move a window
// zoomed by Z from one side to the other. Type 1000 (and Z = 1 for the zooms) keeps `rect`.
CropRectF zoomCropRect(std::int32_t zoomType, double intensity, double progress, const CropRectF& rect);

// The zoom of a layer at timeline time t: nothing for type 1000 or a layer of no length;
// otherwise the crop rectangle becomes zoomCropRect at the raw progress through the layer, with
// the pan direction adjusted to the layer's rotation and flips.
void evaluateSliceAnimationAt(CompositionLayer& layer, std::int64_t timelineTimeUs);

} // namespace kx
