#pragma once

// The arithmetic of the body-effect plate stage, kept apart from its GL work.

#include "render/compositor/BodyFxInterfaces.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/gpu/DrawTypes.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kx::bodyfx_stage {

// Processing size of a frame of frameW x frameH turned by q quarter turns, given the layer's
// nominal size: the nominal size when its aspect matches the oriented frame (within 2 %), else the
// oriented frame size (warning once through *warned); then capped to 1920 on the longer side.
BodyFxSize processingSize(std::int32_t nominalW, std::int32_t nominalH, std::int32_t frameW, std::int32_t frameH, int q,
    std::atomic<bool>* warned);

// Multiplies RGBA rows as read back (bottom row first, w x h) by an 8-bit matte of mw x mh with
// row stride `stride`, sampled in the frame's orientation q: (c x m + 127) / 255 per byte.
void multiplyByMatte(std::uint8_t* pixels, int w, int h, const std::uint8_t* matte, int mw, int mh, int stride, int q);

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool operator==(const Rect&) const = default;
};

// Where the runtime's output goes on a plate of plateW x plateH.
Rect outputRect(std::int32_t plateW, std::int32_t plateH, const PlateDrawParams& params, int q);

// The crop corners (x0, y0, x1, y1) turned by q into the output's orientation.
std::array<float, 4> turnCrop(const std::array<float, 4>& crop, int q);

// Placement of the output: flips swapped for odd q, content size swapped, rotation less q x 90.
OverlayTransform outputPlacement(const PlateDrawParams& params, int q);

} // namespace kx::bodyfx_stage
