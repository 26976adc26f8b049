// YUV frames drawn by the picture programs against a CPU reference of the decode and tone map.
#include "ColourReference.h"

#include "render/gpu/GpuRasterPrimitive.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/ImageCompare.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using kx::VideoFrameYuv420;
using Layout = VideoFrameYuv420::Layout;

// Test signals in 0..1: a fine ramp in luma; chroma constant over blocks of kBlock x kBlock chroma
// texels, so that pixels away from block edges sample exact chroma values. HDR transfers amplify
// the rounding of filtered chroma far beyond a few steps near saturated colours, so the decode is
// compared on those interior pixels.
constexpr int kBlock = 8;
float lumaAt(int x, int y, int w, int h)
{
    return 0.06f + 0.88f * (0.7f * float(x) / float(w) + 0.3f * float(y) / float(h));
}
float uAt(int x, int y, int w, int h)
{
    return 0.5f + 0.4f * std::sin(6.2831853f * float(x) / float(w)) * std::cos(3.1415927f * float(y) / float(h));
}
float vAt(int x, int y, int w, int h)
{
    return 0.5f + 0.4f * std::cos(6.2831853f * float(y) / float(h) + float(x) / float(w));
}

struct Planes {
    // Samples as the shader reads them, in 0..1 (before the 10-bit correction for P010).
    std::vector<float> y, u, v;
    int cw = 0, ch = 0;
};

// Builds a frame whose rows are padded (stride > row) with bytes that would show as stripes if
// the padding were read, and keeps the quantised samples for the reference.
VideoFrameYuv420 makeFrame(Layout layout, int w, int h, Planes& planes)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.layout = layout;
    const int cw = w / 2, ch = h / 2;
    planes.cw = cw;
    planes.ch = ch;
    planes.y.resize(std::size_t(w) * h);
    planes.u.resize(std::size_t(cw) * ch);
    planes.v.resize(std::size_t(cw) * ch);
    const int bytes = layout == Layout::P010 ? 2 : 1;
    const auto quantise = [&](float value) -> std::uint32_t {
        if (bytes == 1)
            return std::uint32_t(std::lround(value * 255.f));
        return std::uint32_t(std::lround(value * 1023.f)) << 6;
    };
    const auto norm = [&](std::uint32_t q) { return bytes == 1 ? float(q) / 255.f : float(q) / 65535.f; };
    const auto put = [&](std::vector<std::uint8_t>& plane, std::size_t offset, std::uint32_t q) {
        plane[offset] = std::uint8_t(q & 0xff);
        if (bytes == 2)
            plane[offset + 1] = std::uint8_t(q >> 8);
    };
    f.strideY = w * bytes + (bytes == 2 ? 38 : 37);
    f.y.assign(std::size_t(f.strideY) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t q = quantise(lumaAt(x, y, w, h));
            put(f.y, std::size_t(y) * f.strideY + std::size_t(x) * bytes, q);
            planes.y[std::size_t(y) * w + x] = norm(q);
        }
    const bool interleaved = layout != Layout::I420;
    f.strideU = cw * bytes * (interleaved ? 2 : 1) + 12;
    f.u.assign(std::size_t(f.strideU) * ch, 0xEE);
    if (!interleaved) {
        f.strideV = cw + 20;
        f.v.assign(std::size_t(f.strideV) * ch, 0xEE);
    }
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const int bx = (x / kBlock) * kBlock + kBlock / 2, by = (y / kBlock) * kBlock + kBlock / 2;
            const std::uint32_t qu = quantise(uAt(bx, by, cw, ch));
            const std::uint32_t qv = quantise(vAt(bx, by, cw, ch));
            planes.u[std::size_t(y) * cw + x] = norm(qu);
            planes.v[std::size_t(y) * cw + x] = norm(qv);
            if (interleaved) {
                const std::size_t o = std::size_t(y) * f.strideU + std::size_t(x) * 2 * bytes;
                put(f.u, o, qu);
                put(f.u, o + bytes, qv);
            } else {
                put(f.u, std::size_t(y) * f.strideU + x, qu);
                put(f.v, std::size_t(y) * f.strideV + x, qv);
            }
        }
    return f;
}

// GL_LINEAR sampling with clamp-to-edge at normalised (s, t) of a w x h plane.
float bilinear(const std::vector<float>& p, int w, int h, float s, float t)
{
    const float x = s * float(w) - 0.5f, y = t * float(h) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const auto at = [&](int xi, int yi) {
        xi = std::clamp(xi, 0, w - 1);
        yi = std::clamp(yi, 0, h - 1);
        return p[std::size_t(yi) * w + xi];
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy)
        + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// Pixels whose chroma sample lies wholly inside one chroma block.
std::vector<std::uint8_t> interiorMask(int w, int h)
{
    const int cw = w / 2, ch = h / 2;
    const auto inside = [](float coord, int size) {
        const int t0 = std::clamp(int(std::floor(coord)), 0, size - 1);
        const int t1 = std::clamp(int(std::floor(coord)) + 1, 0, size - 1);
        return t0 / kBlock == t1 / kBlock;
    };
    std::vector<std::uint8_t> mask(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = (float(x) + 0.5f) / float(w) * float(cw) - 0.5f;
            const float fy = (float(y) + 0.5f) / float(h) * float(ch) - 0.5f;
            mask[std::size_t(y) * w + x] = inside(fx, cw) && inside(fy, ch) ? 1 : 0;
        }
    return mask;
}

std::vector<std::uint8_t> reference(
    const Planes& planes, int w, int h, bool p010, bool bt2020, bool full, int transfer, float opacity)
{
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    const float scale = p010 ? 65535.f / 65472.f : 1.f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float s = (float(x) + 0.5f) / float(w), t = (float(y) + 0.5f) / float(h);
            const float yy = planes.y[std::size_t(y) * w + x] * scale;
            const float uu = bilinear(planes.u, planes.cw, planes.ch, s, t) * scale;
            const float vv = bilinear(planes.v, planes.cw, planes.ch, s, t) * scale;
            const kx::test::Rgb rgb = kx::test::toneMap(kx::test::decodeYuv(yy, uu, vv, bt2020, full), transfer);
            std::uint8_t* o = &out[(std::size_t(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c)
                o[c] = std::uint8_t(std::lround(std::clamp(rgb[c] * opacity, 0.f, 1.f) * 255.f));
            o[3] = std::uint8_t(std::lround(opacity * 255.f));
        }
    return out;
}

class YuvDecode : public kx::test::PrimitiveGlTest<YuvDecode> { };

struct DecodeCase {
    const char* name;
    Layout layout;
    int primaries; // FFmpeg code: 9 = BT.2020
    int range; // 2 = full
    int transfer; // FFmpeg code: 16 = PQ, 18 = HLG
    float opacity;
};

TEST_F(YuvDecode, MatchesTheCpuReferenceOnOddStridedFrames)
{
    const int w = 1921, h = 1081;
    const DecodeCase cases[] = {
        { "i420_bt709_limited", Layout::I420, 1, 1, 1, 1.f },
        { "i420_bt709_full_half_opacity", Layout::I420, 1, 2, 1, 0.5f },
        { "i420_bt2020_limited", Layout::I420, 9, 1, 1, 1.f },
        { "nv12_bt709_limited", Layout::NV12, 1, 0, 2, 1.f },
        { "nv12_bt2020_full_hlg", Layout::NV12, 9, 2, 18, 1.f },
        { "i420_bt2020_pq", Layout::I420, 9, 1, 16, 1.f },
        { "p010_bt2020_pq", Layout::P010, 9, 1, 16, 1.f },
        { "p010_bt2020_hlg", Layout::P010, 9, 1, 18, 1.f },
        { "p010_bt709_sdr", Layout::P010, 1, 1, 1, 1.f },
    };
    kx::test::OffscreenTarget target(w, h);
    const std::vector<std::uint8_t> mask = interiorMask(w, h);
    for (const DecodeCase& c : cases) {
        Planes planes;
        VideoFrameYuv420 frame = makeFrame(c.layout, w, h, planes);
        frame.colorPrimaries = c.primaries;
        frame.colorRange = c.range;
        frame.colorTrc = c.transfer;
        frame.peakLuminanceNits = 1000.f;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        primitive->setNextOpacity(c.opacity);
        ASSERT_EQ(primitive->drawYuvFullscreen(frame, 0, w, h, {}), 0) << c.name;
        const int transfer = c.transfer == 16 ? 1 : (c.transfer == 18 ? 2 : 0);
        const auto expected
            = reference(planes, w, h, c.layout == Layout::P010, c.primaries == 9, c.range == 2, transfer, c.opacity);
        kx::test::ImageCompareOptions options;
        options.tolerance = 3;
        options.border = 2;
        options.mask = &mask;
        options.name = c.name;
        const auto result = kx::test::compareImages(target.readRgba(), expected, w, h, options);
        EXPECT_TRUE(result.ok) << result.report;
    }
}

TEST_F(YuvDecode, ReferencePointsOfTheDecode)
{
    // Limited black and white decode exactly with both matrices; full-range too.
    for (bool bt2020 : { false, true }) {
        const auto black = kx::test::decodeYuv(16.f / 255.f, 128.f / 255.f, 128.f / 255.f, bt2020, false);
        const auto white = kx::test::decodeYuv(235.f / 255.f, 128.f / 255.f, 128.f / 255.f, bt2020, false);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(black[c], 0.f, 1e-6f);
            EXPECT_NEAR(white[c], 1.f, 1e-6f);
        }
    }
    // PQ SDR white (100 cd/m2) maps to hable(1)/hable(11.2) before the gamma, not to 1.
    const float pqWhite = 0.50807842f; // PQ signal of 100 cd/m2
    const auto mapped = kx::test::toneMap({ pqWhite, pqWhite, pqWhite }, 1);
    const float expected = std::pow(kx::test::hableCore(1.f) / kx::test::hableCore(11.2f), 1.f / 2.2f);
    EXPECT_NEAR(mapped[1], expected, 2e-3f);
    EXPECT_NEAR(kx::test::toneMap({ 0.f, 0.f, 0.f }, 1)[0], 0.f, 1.f / 255.f);

    // The same points through the GPU: a 4x2 limited-range frame of white over black.
    VideoFrameYuv420 f;
    f.width = 4;
    f.height = 2;
    f.strideY = 4;
    f.strideU = f.strideV = 2;
    f.y = { 235, 235, 235, 235, 16, 16, 16, 16 };
    f.u = { 128, 128 };
    f.v = { 128, 128 };
    kx::test::OffscreenTarget target(4, 2);
    ASSERT_EQ(primitive->drawYuvFullscreen(f, 0, 4, 2, {}), 0);
    EXPECT_EQ(target.pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(target.pixel(1, 1), 0x000000FFu);
}

} // namespace
