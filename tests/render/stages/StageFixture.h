#pragma once
// Shared EGL context and primitive of the per-clip stage tests, plus small picture helpers.
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace kx::test {

// Premultiplied RGBA picture, rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Picture(int w, int h)
        : width(w)
        , height(h)
        , rgba(static_cast<std::size_t>(w) * h * 4, 0)
    {
    }
    std::uint8_t* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    void set(int x, int y, int r, int g, int b, int a)
    {
        std::uint8_t* p = at(x, y);
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(b);
        p[3] = static_cast<std::uint8_t>(a);
    }
    void fill(int r, int g, int b, int a)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, r, g, b, a);
    }
};

// A full-range grey frame whose luma is the matte (0 = cut away, 255 = kept).
inline VideoFrameYuv420 matteFrame(int w, int h, const std::function<int(int x, int y)>& value)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.colorRange = 2;
    f.strideY = w;
    f.strideU = f.strideV = (w + 1) / 2;
    f.y.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.y[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(value(x, y));
    f.u.assign(static_cast<std::size_t>(f.strideU) * ((h + 1) / 2), 128);
    f.v = f.u;
    return f;
}

class StageTest : public PrimitiveGlTest<StageTest> {
protected:
    GpuRasterPrimitive& prim() { return *primitive; }
    GpuRasterPrimitiveImpl& impl() { return primitive->impl(); }

    // Inner draw of a stage that draws `picture` plainly at the rectangle it is given.
    GpuRasterPrimitive::StageInnerDraw drawPicture(const Picture& picture)
    {
        return [this, &picture](int x, int y, int w, int h, int cw, int ch) {
            return primitive->drawRgbaPremulOverlay(
                picture.rgba.data(), picture.width, picture.height, x, y, w, h, cw, ch, OverlayTransform {});
        };
    }

    static void clearTarget(const OffscreenTarget& target)
    {
        target.bind();
        glViewport(0, 0, target.width(), target.height());
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace kx::test
