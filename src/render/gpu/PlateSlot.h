#pragma once

#include <cstdint>

namespace kx {

// One plate: an offscreen premultiplied-RGBA framebuffer that one layer of a frame is drawn into
// with all of its per-clip effects before it is placed on the canvas. The plate pool owns the GL
// objects; a slot handed out by the pool is lent to the caller until it is released.
struct PlateSlot {
    std::uint32_t fbo = 0; // GL framebuffer name; 0 = none
    std::uint32_t texture = 0; // colour attachment texture name; 0 = none
    std::int32_t width = 0; // allocated size in pixels (0 when not allocated)
    std::int32_t height = 0;
    bool allocated = false; // storage and framebuffer complete and usable
    std::uint64_t contentKey = 0; // key of the picture the plate holds; 0 = nothing reusable
};

using PlateRef = PlateSlot;

} // namespace kx
