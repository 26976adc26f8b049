#pragma once

#include "project/model/SliceLook.h"

#include <cstdint>

namespace kx {

// An integer rectangle in canvas pixels.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const PixelRect&) const = default;
};

// Where an item of base size `base` lands on the canvas `canvas` under `transform`: the base
// rectangle for a neutral transform or an empty canvas; the whole canvas at the item's position
// when its scale equals the larger canvas side; otherwise the base size scaled by scale, scaleX or
// scaleY and panningScaleCommitted (at least 1, at most four times the larger canvas side),
// placed by position, anchor and offsets (in canvas width / 375).
PixelRect transformedCanvasRect(const PixelRect& canvas, const PixelRect& base, const SliceTransform& transform);

} // namespace kx
