#pragma once

// A layer's placement on the canvas as the editing side stores it, and its resolution against a
// target size.

#include "project/model/SliceLook.h"

namespace kx {

struct LayerTransform {
    double posXNorm = 0.5; // anchor position, fraction of the canvas
    double posYNorm = 0.5;
    double scale = 1.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotationDeg = 0.0;
    double anchorX = 0.5; // anchor inside the layer, fraction of its size
    double anchorY = 0.5;
    double offsetX = 0.0; // units of canvas width / 375, both axes
    double offsetY = 0.0;
    double reserved0 = 0.0; // carried, not read by the geometry
    double zoomScale = 1.0; // extra scale on both axes
    double reserved1 = 0.0;

    // Position, scales, anchor, offsets and zoom at their identity values (exact comparison);
    // rotation is not part of it.
    bool isIdentityPlacement() const
    {
        return posXNorm == 0.5 && posYNorm == 0.5 && scale == 1.0 && scaleX == 1.0 && scaleY == 1.0 && anchorX == 0.5
            && anchorY == 0.5 && offsetX == 0.0 && offsetY == 0.0 && zoomScale == 1.0;
    }
    bool isIdentity() const { return isIdentityPlacement() && rotationDeg == 0.0; }
};

// A transform resolved against a W x H target: sane scales (1 when not finite or <= 0, capped at
// max(W, H)), a sane anchor and the anchor position in pixels.
struct ResolvedLayerTransform {
    double scale = 1.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double zoomScale = 1.0;
    double anchorX = 0.5;
    double anchorY = 0.5;
    double px = 0.0;
    double py = 0.0;
};

ResolvedLayerTransform resolveLayerTransform(const LayerTransform& t, double width, double height);

// |left|, |top|, |right - 1|, |bottom - 1| and |angle| all below 0.0005.
bool isFullCrop(const CropRectF& crop);

} // namespace kx
