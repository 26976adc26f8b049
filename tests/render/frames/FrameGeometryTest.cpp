// Placement of frames and pictures: fit viewports, rotation, flips, crop, straighten, opacity,
// sub-pixel rectangles and premultiplied RGBA compositing.
#include "render/gpu/GpuRasterPrimitive.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using kx::OverlayTransform;
using kx::VideoFrameYuv420;

enum Colour { Red, Green, Blue, White, Clear };
const std::array<std::array<int, 3>, 4> kPalette { { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 } } };

std::array<std::uint8_t, 3> limitedYuv(const std::array<int, 3>& rgb)
{
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return { std::uint8_t(std::lround(16 + 219 * y)), std::uint8_t(std::lround(128 + 224 * (b - y) / 1.8556)),
        std::uint8_t(std::lround(128 + 224 * (r - y) / 1.5748)) };
}

// A frame in four quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
VideoFrameYuv420 quadrantFrame(int w, int h)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = f.strideV = w / 2;
    f.y.resize(std::size_t(w) * h);
    f.u.resize(std::size_t(w / 2) * (h / 2));
    f.v.resize(f.u.size());
    const auto colourAt
        = [&](int x, int y, int cw, int ch) { return kPalette[(y >= ch / 2 ? 2 : 0) + (x >= cw / 2 ? 1 : 0)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.y[std::size_t(y) * w + x] = limitedYuv(colourAt(x, y, w, h))[0];
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            const auto yuv = limitedYuv(colourAt(x, y, w / 2, h / 2));
            f.u[std::size_t(y) * (w / 2) + x] = yuv[1];
            f.v[std::size_t(y) * (w / 2) + x] = yuv[2];
        }
    return f;
}

Colour classify(std::uint32_t rgba)
{
    if ((rgba & 0xff) == 0)
        return Clear;
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = int((rgba >> (24 - 8 * c)) & 0xff) - kPalette[i][c];
            d += v * v;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return Colour(best);
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
};

Box opaqueBox(const kx::test::OffscreenTarget& t)
{
    const auto pixels = t.readRgba();
    Box b;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x)
            if (pixels[(std::size_t(y) * t.width() + x) * 4 + 3] != 0) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

void clear(const kx::test::OffscreenTarget& t)
{
    t.bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

class FrameGeometry : public kx::test::PrimitiveGlTest<FrameGeometry> { };

TEST_F(FrameGeometry, ViewportTable)
{
    struct Case {
        const char* name;
        int frameW, frameH, canvasW, canvasH, mode;
        float rotation;
        bool overlay;
        int dstX, dstY, dstW, dstH;
        Box expected;
    };
    const Case cases[] = {
        { "pillarbox", 32, 32, 64, 36, 0, 0.f, false, 0, 0, 0, 0, { 14, 0, 49, 35 } },
        { "letterbox", 64, 18, 64, 36, 0, 0.f, false, 0, 0, 0, 0, { 0, 9, 63, 26 } },
        { "within 2 % fills", 65, 36, 64, 36, 0, 0.f, false, 0, 0, 0, 0, { 0, 0, 63, 35 } },
        { "fill covers", 32, 32, 64, 36, 1, 0.f, false, 0, 0, 0, 0, { 0, 0, 63, 35 } },
        { "stretch covers", 32, 32, 64, 36, 2, 0.f, false, 0, 0, 0, 0, { 0, 0, 63, 35 } },
        { "quarter turn fills portrait", 64, 36, 36, 64, 0, 90.f, false, 0, 0, 0, 0, { 0, 0, 35, 63 } },
        { "unturned landscape in portrait", 64, 36, 36, 64, 0, 0.f, false, 0, 0, 0, 0, { 0, 22, 35, 41 } },
        { "overlay fitted in its rectangle", 32, 32, 64, 36, 0, 0.f, true, 10, 4, 20, 10, { 15, 4, 24, 13 } },
        { "overlay stretched", 32, 32, 64, 36, 2, 0.f, true, 10, 4, 20, 10, { 10, 4, 29, 13 } },
    };
    for (const Case& c : cases) {
        kx::test::OffscreenTarget target(c.canvasW, c.canvasH);
        clear(target);
        OverlayTransform t;
        t.rotationDeg = c.rotation;
        const VideoFrameYuv420 frame = quadrantFrame(c.frameW, c.frameH);
        const int rc = c.overlay
            ? primitive->drawYuvOverlay(frame, c.mode, c.dstX, c.dstY, c.dstW, c.dstH, c.canvasW, c.canvasH, t)
            : primitive->drawYuvFullscreen(frame, c.mode, c.canvasW, c.canvasH, t);
        ASSERT_EQ(rc, 0) << c.name;
        const Box b = opaqueBox(target);
        EXPECT_EQ(b, c.expected) << c.name << ": got " << b.left << "," << b.top << " - " << b.right << "," << b.bottom;
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.canvasW) << c.name << ": viewport restored";
    }
}

TEST_F(FrameGeometry, OrientationTable)
{
    // Quadrant centres of the output, top-left, top-right, bottom-left, bottom-right.
    struct Case {
        const char* name;
        bool flipX, flipY;
        float rotation;
        bool unrot; // overlay with the unrotated size given
        std::array<Colour, 4> expected;
    };
    const Case cases[] = {
        { "upright", false, false, 0.f, false, { Red, Green, Blue, White } },
        { "flip x", true, false, 0.f, false, { Green, Red, White, Blue } },
        { "flip y", false, true, 0.f, false, { Blue, White, Red, Green } },
        { "half turn", false, false, 180.f, false, { White, Blue, Green, Red } },
        // Without the unrotated size the sampling point turns by +angle about the centre.
        { "quarter turn", false, false, 90.f, false, { Green, White, Red, Blue } },
        { "quarter turn then flip x", true, false, 90.f, false, { Red, Blue, Green, White } },
        // With it the offset from the pivot turns by -angle: the picture turns clockwise.
        { "quarter turn about the pivot", false, false, 90.f, true, { Blue, Red, White, Green } },
    };
    kx::test::OffscreenTarget target(32, 32);
    const VideoFrameYuv420 frame = quadrantFrame(32, 32);
    for (const Case& c : cases) {
        clear(target);
        OverlayTransform t;
        t.flipX = c.flipX;
        t.flipY = c.flipY;
        t.rotationDeg = c.rotation;
        if (c.unrot) {
            t.unrotWidth = 32;
            t.unrotHeight = 32;
        }
        ASSERT_EQ(primitive->drawYuvOverlay(frame, 0, 0, 0, 32, 32, 32, 32, t), 0) << c.name;
        const std::array<Colour, 4> got { classify(target.pixel(8, 8)), classify(target.pixel(24, 8)),
            classify(target.pixel(8, 24)), classify(target.pixel(24, 24)) };
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(FrameGeometry, RotatedCornersStayUntouched)
{
    kx::test::OffscreenTarget target(32, 32);
    clear(target);
    OverlayTransform t;
    t.rotationDeg = 30.f;
    ASSERT_EQ(primitive->drawYuvFullscreen(quadrantFrame(32, 32), 2, 32, 32, t), 0);
    EXPECT_EQ(classify(target.pixel(0, 0)), Clear);
    EXPECT_EQ(classify(target.pixel(31, 31)), Clear);
    EXPECT_NE(classify(target.pixel(16, 16)), Clear);
}

TEST_F(FrameGeometry, CropStraightenAndOpacityApplyOnce)
{
    kx::test::OffscreenTarget target(32, 32);
    const VideoFrameYuv420 frame = quadrantFrame(32, 32);
    clear(target);
    primitive->setNextSrcRect(0.f, 0.f, 0.5f, 0.5f);
    ASSERT_EQ(primitive->drawYuvFullscreen(frame, 0, 32, 32, {}), 0);
    for (const auto& [x, y] : { std::pair { 2, 2 }, { 29, 2 }, { 2, 29 }, { 29, 29 } })
        EXPECT_EQ(classify(target.pixel(x, y)), Red) << x << "," << y;

    // Straightening by half a turn about the texture centre.
    primitive->setNextCropAngle(3.1415927f);
    ASSERT_EQ(primitive->drawYuvFullscreen(frame, 0, 32, 32, {}), 0);
    EXPECT_EQ(classify(target.pixel(8, 8)), White);
    EXPECT_EQ(classify(target.pixel(24, 8)), Blue);

    // Limited white at half opacity comes out premultiplied; the next draw is opaque again.
    VideoFrameYuv420 white = quadrantFrame(2, 2);
    white.y.assign(4, 235);
    white.u = { 128 };
    white.v = { 128 };
    primitive->setNextOpacity(0.5f);
    ASSERT_EQ(primitive->drawYuvFullscreen(white, 2, 32, 32, {}), 0);
    const std::uint32_t half = target.pixel(16, 16);
    for (int shift : { 24, 16, 8, 0 })
        EXPECT_NEAR(int((half >> shift) & 0xff), 128, 1);
    ASSERT_EQ(primitive->drawYuvFullscreen(white, 2, 32, 32, {}), 0);
    EXPECT_EQ(target.pixel(16, 16), 0xFFFFFFFFu);
}

TEST_F(FrameGeometry, SubpixelRectanglePlacesTheQuadBetweenPixels)
{
    kx::test::OffscreenTarget target(64, 36);
    clear(target);
    VideoFrameYuv420 frame = quadrantFrame(40, 20);
    primitive->setNextSubpixelRect(10.5, 5.25, 20.0, 10.0);
    ASSERT_EQ(primitive->drawYuvOverlay(frame, 0, 0, 0, 64, 36, 64, 36, {}), 0);
    EXPECT_EQ(opaqueBox(target), (Box { 10, 5, 29, 14 })); // a left edge through a pixel centre covers it
    // The quad offset is put back: a plain overlay draw lands on its integer rectangle.
    clear(target);
    ASSERT_EQ(primitive->drawYuvOverlay(frame, 2, 2, 3, 10, 6, 64, 36, {}), 0);
    EXPECT_EQ(opaqueBox(target), (Box { 2, 3, 11, 8 }));
}

TEST_F(FrameGeometry, PremultipliedPicturesCompositeSourceOver)
{
    kx::test::OffscreenTarget target(16, 8);
    target.bind();
    glClearColor(0.f, 0.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A 2x1 picture: half-transparent red (premultiplied 128) on the left, opaque green on the right.
    const std::uint8_t pixels[8] = { 128, 0, 0, 128, 0, 255, 0, 255 };
    ASSERT_EQ(primitive->drawRgbaPremulOverlay(pixels, 2, 1, 4, 2, 8, 4, 16, 8, {}), 0);
    const std::uint32_t left = target.pixel(5, 3);
    EXPECT_NEAR(int(left >> 24), 128, 1);
    EXPECT_NEAR(int((left >> 8) & 0xff), 127, 1); // blue behind at 1 - 0.5
    EXPECT_EQ(target.pixel(10, 3), 0x00FF00FFu);
    EXPECT_EQ(target.pixel(2, 3), 0x0000FFFFu);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // The texture draw places the same picture by its top-left corner, flipped.
    const std::uint32_t texture = kx::GpuRasterPrimitive::createRgbaTexture(pixels, 2, 1);
    OverlayTransform flip;
    flip.flipX = true;
    ASSERT_EQ(primitive->drawRgbaPremulFromTex(texture, 0, 0, 4, 2, 8, flip), 0);
    EXPECT_EQ(target.pixel(0, 0), 0x00FF00FFu);
    EXPECT_EQ(target.pixel(0, 2), 0x0000FFFFu);
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

} // namespace
