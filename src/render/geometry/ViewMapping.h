#pragma once

// Mapping between the preview item (view) and the canvas it shows, letterboxed, and the layer
// text placement rules. Pure functions.

#include "render/geometry/LayerGeometry.h"

namespace kx {

struct ViewPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const ViewPoint&) const = default;
};

LayerRectF fitCanvasInView(int viewW, int viewH, int canvasW, int canvasH);
ViewPoint normalizedToViewPoint(double u, double v, int viewW, int viewH, int canvasW, int canvasH);
ViewPoint viewToNormalizedPoint(double px, double py, int viewW, int viewH, int canvasW, int canvasH);
LayerRectF canvasRectToView(const LayerRect& r, int viewW, int viewH, int canvasW, int canvasH);
// Point (u, v) given in half-extents from the centre of `r` (u = 1 right edge, v = 1 bottom
// edge), with `r` rotated by `angleDeg` about its centre.
ViewPoint rotatedRectPoint(const LayerRect& r, double u, double v, double angleDeg);

// What the text placement reads of a text style.
struct TextAnchorStyle {
    double posX = 0.5; // horizontal position, fraction
    double alignX = 0.5; // horizontal alignment fraction: 0 left edge, 0.5 centre, 1 right edge
    double posY = 0.5;
    std::int32_t verticalMode = 1; // 0 top, 2 bottom, otherwise the custom fraction
    double customVerticalFraction = 0.5;
};

LayerRect computeTextAnchorRect(int baseX, int baseY, int rasterW, int rasterH, const TextAnchorStyle& style,
    double boxW, double boxH, double offsetX, double offsetY);
LayerRect placeTextRectHorizontally(const LayerRect& r, double position, int canvasW, double boxW, double offsetX,
    double alignFraction, const LayerTransform& t);
LayerRect computeTextCanvasRect(const LayerRect& r, std::int32_t verticalMode, double position, int canvasH,
    double boxH, double offsetY, double alignFraction);

} // namespace kx
