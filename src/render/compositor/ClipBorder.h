#pragma once

// A clip's coloured border: four bars laid around the picture's content rectangle and rotated
// with the clip about the rectangle's centre. The plate renderer draws them into a plate, the
// frame compositor onto the canvas, each bar as a 1 x 1 premultiplied pixel stretched over it.

#include "render/compositor/OverlayPlacement.h"

#include <array>
#include <cstdint>

namespace kx {

// Border thickness in pixels for a border width setting on a w x h picture: 50 is 80 pixels on a
// 540-pixel short edge; 0 for a setting or size <= 0.
std::int32_t borderThicknessPx(double setting, std::int32_t w, std::int32_t h);

struct ClipBorderBar {
    std::int32_t x = 0; // destination of the rotated bar's bounding box, canvas pixels
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    OverlayPlacement placement {}; // the rotation, with the unrotated bar size as content size
};

struct ClipBorderPlan {
    std::array<std::uint8_t, 4> rgba {}; // premultiplied colour of every bar
    std::array<ClipBorderBar, 4> bars {}; // top, bottom, left, right
    int count = 0; // bars with a positive size, in that order
};

// Lays out the border of a picture in (x, y, w, h); false when there is nothing to draw.
bool planClipBorder(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, double setting, std::uint32_t argb,
    const OverlayPlacement& placement, float opacity, ClipBorderPlan* plan);

// Draws the border bar by bar through `drawBar(const std::uint8_t* rgba1x1, const ClipBorderBar&)`,
// which returns 0 or a failure code. Returns 0 or the first non-zero code.
template <class DrawBar>
int drawClipBorder(DrawBar&& drawBar, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, double setting,
    std::uint32_t argb, const OverlayPlacement& placement, float opacity)
{
    ClipBorderPlan plan;
    if (!planClipBorder(x, y, w, h, setting, argb, placement, opacity, &plan))
        return 0;
    for (int i = 0; i < plan.count; ++i) {
        const int rc = drawBar(plan.rgba.data(), plan.bars[static_cast<std::size_t>(i)]);
        if (rc != 0)
            return rc;
    }
    return 0;
}

} // namespace kx
