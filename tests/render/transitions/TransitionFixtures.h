#pragma once
// Shared fixture of the transition pixel tests: one EGL context and one primitive for the suite,
// synthetic frames and plates, and small colour helpers.
#include "core/media/VideoFrameYuv420.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/PlateSlot.h"
#include "support/EglContext.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx::test {

using Rgb = std::array<double, 3>; // 0..1

// Limited-range BT.709 Y, U, V bytes of an RGB colour.
inline std::array<std::uint8_t, 3> limitedYuv(const Rgb& c)
{
    const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    auto byte = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
    return { byte(16 + 219 * y), byte(128 + 224 * (c[2] - y) / 1.8556), byte(128 + 224 * (c[0] - y) / 1.5748) };
}

// An I420 frame painted by colourAt(x / w, y / h) per luma pixel and per chroma pixel centre.
inline VideoFrameYuv420 paintedFrame(int w, int h, const std::function<Rgb(double, double)>& colourAt)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = f.strideV = w / 2;
    f.y.resize(std::size_t(w) * h);
    f.u.resize(std::size_t(w / 2) * (h / 2));
    f.v.resize(f.u.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.y[std::size_t(y) * w + x] = limitedYuv(colourAt((x + 0.5) / w, (y + 0.5) / h))[0];
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            const auto yuv = limitedYuv(colourAt((x + 0.5) / (w / 2), (y + 0.5) / (h / 2)));
            f.u[std::size_t(y) * (w / 2) + x] = yuv[1];
            f.v[std::size_t(y) * (w / 2) + x] = yuv[2];
        }
    return f;
}

inline VideoFrameYuv420 solidFrame(int w, int h, const Rgb& c)
{
    return paintedFrame(w, h, [&](double, double) { return c; });
}

// A plate texture (rows bottom first, as a framebuffer texture) of w x h painted by
// colourAt(u, v) with (0, 0) at the top left; premultiplied by `alpha`.
class TestPlate {
public:
    TestPlate(int w, int h, const std::function<Rgb(double, double)>& colourAt, double alpha = 1.0)
    {
        std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb c = colourAt((x + 0.5) / w, (y + 0.5) / h);
                std::uint8_t* p = &px[(std::size_t(h - 1 - y) * w + x) * 4];
                for (int k = 0; k < 3; ++k)
                    p[k] = std::uint8_t(std::lround(c[k] * alpha * 255));
                p[3] = std::uint8_t(std::lround(alpha * 255));
            }
        glGenTextures(1, &m_slot.texture);
        glBindTexture(GL_TEXTURE_2D, m_slot.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_slot.width = w;
        m_slot.height = h;
        m_slot.allocated = true;
    }
    ~TestPlate() { glDeleteTextures(1, &m_slot.texture); }
    TestPlate(const TestPlate&) = delete;
    TestPlate& operator=(const TestPlate&) = delete;
    const PlateSlot& slot() const { return m_slot; }

private:
    PlateSlot m_slot;
};

inline void clearTarget(const OffscreenTarget& t, float r = 0, float g = 0, float b = 0, float a = 0)
{
    t.bind();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The largest per-channel difference (0..255) of the pixel at (x, y from the top) from c.
inline int pixelDiff(const std::vector<std::uint8_t>& rgba, int width, int x, int y, const Rgb& c)
{
    const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
    int d = 0;
    for (int k = 0; k < 3; ++k)
        d = std::max(d, std::abs(int(p[k]) - int(std::lround(c[k] * 255))));
    return d;
}

inline Rgb mixRgb(const Rgb& a, const Rgb& b, double t)
{
    return { a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t };
}

inline double smoothstep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Distinct colours of clips A and B, away from the range limits so the YUV round trip is exact
// to about a step.
inline const Rgb kColourA { 0.8, 0.2, 0.1 };
inline const Rgb kColourB { 0.1, 0.3, 0.9 };

using Reference = std::function<Rgb(double, double)>;

// Compares the target with the reference at every pixel centre (leaving `border` pixels along
// each edge out), skipping pixels next to a discontinuity of the reference, where a sub-pixel
// offset changes the answer.
inline void expectMatches(
    const OffscreenTarget& target, const Reference& ref, const std::string& name, int tolerance = 3, int border = 0)
{
    const int w = target.width(), h = target.height();
    const auto px = target.readRgba();
    int compared = 0, worst = 0, worstX = -1, worstY = -1;
    for (int y = border; y < h - border; ++y)
        for (int x = border; x < w - border; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            const Rgb c = ref(u, v);
            bool edge = false;
            for (auto [ox, oy] : { std::pair { 0.75, 0.0 }, { -0.75, 0.0 }, { 0.0, 0.75 }, { 0.0, -0.75 } }) {
                const Rgb n = ref(u + ox / w, v + oy / h);
                for (int k = 0; k < 3; ++k)
                    edge = edge || std::abs(n[k] - c[k]) > 0.02;
            }
            if (edge)
                continue;
            ++compared;
            const int d = pixelDiff(px, w, x, y, c);
            if (d > worst) {
                worst = d;
                worstX = x;
                worstY = y;
            }
        }
    EXPECT_GT(compared, (w - 2 * border) * (h - 2 * border) / 2) << name;
    EXPECT_LE(worst, tolerance) << name << " worst at " << worstX << "," << worstY;
}

class TransitionGl : public PrimitiveGlTest<TransitionGl> { };

} // namespace kx::test
