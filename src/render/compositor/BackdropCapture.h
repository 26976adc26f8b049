#pragma once
// A scratch copy of a rectangle of the canvas being drawn, for the steps that must read what lies
// under them while drawing onto the same canvas (magnifier, mosaic, plates with a blend mode). A
// shader cannot sample the framebuffer it renders into, so the rectangle is blitted into a scratch
// RGBA texture first. The scratch only grows: one allocation serves every later capture of the
// same or a smaller size.
//
// After a capture of w x h the picture occupies the texture's lower-left w x h texels (rows
// bottom-up, as GL reads them); samplers scale their coordinates by w / scratchWidth and
// h / scratchHeight. Every operation needs the canvas's GL context current on the calling thread.
#include <cstdint>

namespace kx {

class BackdropCapture {
public:
    BackdropCapture() = default;
    ~BackdropCapture();
    BackdropCapture(const BackdropCapture&) = delete;
    BackdropCapture& operator=(const BackdropCapture&) = delete;

    // Copies the canvas rectangle (x, y, w, h; origin top-left, y downwards) of the framebuffer
    // bound for drawing into the scratch. Returns the scratch texture, or 0 on failure. The read
    // and draw framebuffer bindings are those of before the call afterwards.
    std::uint32_t capture(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t canvasHeight);
    // True when the scratch is at least w x h and its framebuffer complete; grows it if needed.
    bool ensureScratch(std::int32_t w, std::int32_t h);
    // Deletes both GL objects and zeroes every field.
    void release();

    std::uint32_t scratchFbo = 0;
    std::uint32_t scratchTexture = 0;
    std::int32_t scratchWidth = 0;
    std::int32_t scratchHeight = 0;

    static constexpr std::int32_t kMaxEdge = 8192;
};

} // namespace kx
