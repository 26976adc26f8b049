#pragma once

// Where layers go on the canvas: the main-track video, picture-in-picture videos, photos, and
// the fits they are built from. Every rounding rule is part of the contract: preview, export and
// the on-canvas handles call these same functions so that they agree to the pixel. Pure
// functions, callable from any thread.
//
// Slice scale modes: 1000 contain, 1001 cover, 1002 placed like contain.

#include "project/model/SliceLook.h"
#include "render/geometry/LayerTransform.h"

#include <cstdint>

namespace kx {

struct LayerRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool operator==(const LayerRect&) const = default;
};

struct LayerRectF {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool operator==(const LayerRectF&) const = default;
};

inline constexpr std::int32_t kSliceScaleContain = 1000;
inline constexpr std::int32_t kSliceScaleCover = 1001;
inline constexpr std::int32_t kSliceScaleThird = 1002;

// b > 0 and |a / b - 1| <= 0.02: fits snap to the full target.
bool aspectsNearlyEqual(double a, double b);

LayerRect fitRectAspect(int targetW, int targetH, int sourceW, int sourceH);
LayerRect scaleRectToPlate(const LayerRect& r, int sourceW, int sourceH);
LayerRect coverAspectInRect(const LayerRect& r, int sourceW, int sourceH);
LayerRect containRectByAspect(const LayerRect& r, double aspect);
LayerRect coverRectByAspect(const LayerRect& r, double aspect);
LayerRect photoLayerPixelSize(const LayerRect& r, std::int32_t scaleMode, double aspect);
LayerRect containSizeInRect(const LayerRect& r, int sourceW, int sourceH);

// Base rectangle of a slice on the canvas, before its transform.
LayerRect computeSliceCanvasRect(int canvasW, int canvasH, int sourceW, int sourceH, std::int32_t scaleMode,
    const CropRectF& crop, const LayerTransform& t);
// The base rectangle after the transform (unrotated); only the base's size is used.
LayerRect layerTransformToCanvasQuad(const LayerRect& canvas, const LayerRect& base, const LayerTransform& t);
LayerRectF applyLayerTransformF(const LayerRect& canvas, const LayerRect& base, const LayerTransform& t);

struct MainVideoLayout {
    LayerRect rect; // bounding box on the canvas (rotated when the layer is rotated)
    bool rotatedOrCropped = false;
    std::int32_t contentWidth = 0; // unrotated size when rotated or cropped
    std::int32_t contentHeight = 0;
    LayerRectF exactRect; // unrounded rectangle when not rotated
};

MainVideoLayout computeMainVideoLayout(
    int canvasW, int canvasH, int sourceW, int sourceH, const LayerTransform& t, const CropRectF& crop, bool cover);

// A photo's rectangle; a new photo that is not the canvas base is a centred square of a quarter
// of the shorter canvas edge, shifted diagonally by `*cascade` steps (incremented when given).
LayerRect computePhotoCanvasRect(
    bool canvasBase, std::int32_t scaleMode, int canvasW, int canvasH, double aspect, int* cascade = nullptr);
LayerRect computePipCanvasRect(const LayerRect& r, int sourceW, int sourceH, std::int32_t scaleMode);
// Default square of a new picture-in-picture in the top-right corner of `r`.
LayerRect computePipCanvasRectForSize(const LayerRect& r, int index);

// The layer must be drawn through a plate (transformed, cropped, bordered or blurred).
bool layerNeedsPlate(const LayerTransform& t, const CropRectF& crop, double borderWidth, std::int32_t blurType);

} // namespace kx
