#pragma once
// Hand-built YUV frames of the drawing tests.
#include "core/media/VideoFrameYuv420.h"

#include <cstddef>
#include <cstdint>

namespace kx::test {

// A single-colour I420 frame (limited range, BT.709 unless the caller changes it); the chroma
// planes are (w / 2) x (h / 2).
inline VideoFrameYuv420 solidI420Frame(int w, int h, std::uint8_t y, std::uint8_t u = 128, std::uint8_t v = 128)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = f.strideV = w / 2;
    f.y.assign(static_cast<std::size_t>(w) * h, y);
    f.u.assign(static_cast<std::size_t>(w / 2) * (h / 2), u);
    f.v.assign(f.u.size(), v);
    return f;
}

} // namespace kx::test
