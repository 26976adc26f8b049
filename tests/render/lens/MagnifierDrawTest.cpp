// Magnifier lens, border and cover passes against references computed here.
#include "LensTestSupport.h"

#include "render/geometry/SignedDistanceField.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "support/LogCapture.h"

#include <cmath>

namespace {

using kx::test::Rgba;

constexpr int kW = 100;
constexpr int kH = 80;

// A capture whose red and green grow linearly with x and y (top-down), sampled linearly.
Rgba ramp(int x, int y)
{
    return { x * 2, y * 3, 50, 255 };
}

// The ramp read with linear filtering at a top-down content position (texel centres at .5).
Rgba rampAt(double u, double v)
{
    const double tx = std::clamp(u - 0.5, 0.0, kW - 1.0);
    const double ty = std::clamp(v - 0.5, 0.0, kH - 1.0);
    return { static_cast<int>(std::lround(tx * 2)), static_cast<int>(std::lround(ty * 3)), 50, 255 };
}

class MagnifierDraw : public kx::test::LensFixture {
protected:
    GLuint capture() { return makeCapture(kW, kH, 128, 128, ramp, GL_LINEAR); }
};

TEST_F(MagnifierDraw, ZoomEnlargesAboutTheCentreAndNeverShrinks)
{
    const GLuint cap = capture();
    struct Case {
        double zoom;
        double effective;
    };
    for (const Case c : { Case { 2.0, 2.0 }, Case { 0.5, 1.0 }, Case { 1.0, 1.0 }, Case { 3.5, 3.5 } }) {
        kx::test::OffscreenTarget target(kW, kH);
        clearTo(0, 0, 0, 0);
        ASSERT_EQ(primitive->drawMagnifier(cap, 128, 128, 0, 0, kW, kH, kH, c.zoom, 1.f, 0, true, 1, 0, 0, 1, 1.2, {}),
            0);
        const auto out = target.readRgba();
        int bad = 0;
        for (int y = 0; y < kH; y += 3)
            for (int x = 0; x < kW; x += 3) {
                const double u = ((x + 0.5) / kW - 0.5) / c.effective + 0.5;
                const double v = ((y + 0.5) / kH - 0.5) / c.effective + 0.5;
                if (!near(at(out, kW, x, y), rampAt(u * kW, v * kH), 2))
                    ++bad;
            }
        EXPECT_EQ(bad, 0) << "zoom " << c.zoom;
    }
}

TEST_F(MagnifierDraw, ShapeZoomBorderOpacityAndWhatLiesOutside)
{
    const GLuint cap = makeCapture(40, 40, 64, 64, [](int, int) { return Rgba { 0, 255, 0, 255 }; });
    const GLuint mask = primitive->resolveMosaicMaskTexture(
        kx::test::svgShape("<circle cx=\"500\" cy=\"500\" r=\"300\" fill=\"#000\"/>"));
    ASSERT_NE(mask, 0u);
    kx::test::OffscreenTarget target(kW, kH);
    clearTo(0, 0, 1, 1);
    // Lens 40 x 40 at (30, 20): shape radius 12 px, border (ratio 1.5) out to 18 px.
    ASSERT_EQ(primitive->drawMagnifier(cap, 64, 64, 30, 20, 40, 40, kH, 2.0, 1.f, mask, true, 1, 0, 0, 1, 1.5, {}), 0);
    auto out = target.readRgba();
    const int cx = 50, cy = 40;
    EXPECT_EQ(at(out, kW, cx, cy), (Rgba { 0, 255, 0, 255 })) << "content inside the shape";
    EXPECT_EQ(at(out, kW, cx + 15, cy), (Rgba { 255, 0, 0, 255 })) << "border ring";
    EXPECT_EQ(at(out, kW, cx, cy - 15), (Rgba { 255, 0, 0, 255 })) << "border ring";
    EXPECT_EQ(at(out, kW, cx + 19, cy + 1), (Rgba { 0, 0, 255, 255 })) << "outside the border";
    EXPECT_EQ(at(out, kW, 10, 10), (Rgba { 0, 0, 255, 255 })) << "outside the rectangle";

    // Border off (and a ratio of 0 raised, not dividing by zero): the ring shows what lay beneath.
    clearTo(0, 0, 1, 1);
    ASSERT_EQ(primitive->drawMagnifier(cap, 64, 64, 30, 20, 40, 40, kH, 2.0, 1.f, mask, false, 1, 0, 0, 1, 0.0, {}), 0);
    out = target.readRgba();
    EXPECT_EQ(at(out, kW, cx + 15, cy), (Rgba { 0, 0, 255, 255 }));
    EXPECT_EQ(at(out, kW, cx, cy), (Rgba { 0, 255, 0, 255 }));

    // Opacity is clamped: 7 draws as 1, -1 draws nothing.
    clearTo(0, 0, 1, 1);
    ASSERT_EQ(primitive->drawMagnifier(cap, 64, 64, 30, 20, 40, 40, kH, 2.0, 7.f, mask, false, 1, 0, 0, 1, 1.0, {}), 0);
    EXPECT_EQ(at(target.readRgba(), kW, cx, cy), (Rgba { 0, 255, 0, 255 }));
    clearTo(0, 0, 1, 1);
    ASSERT_EQ(primitive->drawMagnifier(cap, 64, 64, 30, 20, 40, 40, kH, 2.0, -1.f, mask, false, 1, 0, 0, 1, 1.0, {}), 0);
    EXPECT_EQ(at(target.readRgba(), kW, cx, cy), (Rgba { 0, 0, 255, 255 }));
}

TEST_F(MagnifierDraw, RotatedLensTurnsItsShapeButNotTheContent)
{
    const GLuint cap = capture();
    const GLuint leftHalf = primitive->resolveMosaicMaskTexture(
        kx::test::svgShape("<rect x=\"0\" y=\"0\" width=\"500\" height=\"1000\" fill=\"#000\"/>"));
    kx::OverlayTransform turned;
    turned.rotationDeg = 180.f;
    kx::test::OffscreenTarget target(kW, kH);
    clearTo(0, 0, 0, 0);
    ASSERT_EQ(
        primitive->drawMagnifier(cap, 128, 128, 0, 0, kW, kH, kH, 1.0, 1.f, leftHalf, false, 0, 0, 0, 0, 1.0, turned),
        0);
    const auto out = target.readRgba();
    EXPECT_EQ(at(out, kW, 20, 40)[3], 0) << "the shape's left half now lies on the right";
    EXPECT_TRUE(near(at(out, kW, 80, 30), ramp(80, 30), 2)) << "content stays upright";
}

TEST_F(MagnifierDraw, CoverAndRefusals)
{
    const GLuint cover = primitive->resolveMagnifierCoverTexture(
        kx::test::svgShape("<rect x=\"0\" y=\"0\" width=\"1000\" height=\"1000\" fill=\"#ff0000\"/>"));
    ASSERT_NE(cover, 0u);
    EXPECT_EQ(primitive->resolveMagnifierCoverTexture(
                  kx::test::svgShape("<rect x=\"0\" y=\"0\" width=\"1000\" height=\"1000\" fill=\"#ff0000\"/>")),
        cover);
    kx::test::OffscreenTarget target(kW, kH);
    clearTo(0, 0, 0, 1);
    ASSERT_EQ(primitive->drawMagnifierCover(cover, kH, 10, 10, 20, 20, 0.5f, {}), 0);
    const auto out = target.readRgba();
    EXPECT_TRUE(near(at(out, kW, 15, 15), { 128, 0, 0, 255 }, 1));
    EXPECT_EQ(at(out, kW, 35, 15), (Rgba { 0, 0, 0, 255 }));

    const GLuint cap = capture();
    EXPECT_EQ(primitive->drawMagnifier(0, 1, 1, 0, 0, 5, 5, 5, 2.0, 1.f, 0, false, 0, 0, 0, 0, 1.0, {}), -2);
    EXPECT_EQ(primitive->drawMagnifier(cap, 1, 1, 0, 0, 5, 0, 5, 2.0, 1.f, 0, false, 0, 0, 0, 0, 1.0, {}), -2);
    EXPECT_EQ(primitive->drawMagnifierSdfBorder(0, 5, 0, 0, 5, 5, 1.f, 0, 0, 0, 1, 1.f, {}), -2);
    EXPECT_EQ(primitive->drawMagnifierCover(cover, 5, 0, 0, 0, 5, 1.f, {}), -2);
    const kx::ProgramId ids[] = { kx::ProgramId::Magnifier, kx::ProgramId::MagnifierSdfBorder,
        kx::ProgramId::MagnifierCover };
    std::array<kx::Shader, 3> parked;
    for (int i = 0; i < 3; ++i)
        std::swap(primitive->impl().program(ids[i]), parked[i]);
    EXPECT_EQ(primitive->drawMagnifier(cap, 1, 1, 0, 0, 5, 5, 5, 2.0, 1.f, 0, false, 0, 0, 0, 0, 1.0, {}), -7);
    EXPECT_EQ(primitive->drawMagnifierSdfBorder(cover, 5, 0, 0, 5, 5, 1.f, 0, 0, 0, 1, 1.f, {}), -7);
    EXPECT_EQ(primitive->drawMagnifierCover(cover, 5, 0, 0, 5, 5, 1.f, {}), -7);
    for (int i = 0; i < 3; ++i)
        std::swap(primitive->impl().program(ids[i]), parked[i]);

    kx::test::LogCapture log;
    kx::GpuRasterPrimitive idle;
    EXPECT_EQ(idle.drawMagnifier(cap, 1, 1, 0, 0, 5, 5, 5, 2.0, 1.f, 0, false, 0, 0, 0, 0, 1.0, {}), -1);
    EXPECT_EQ(idle.drawMagnifierSdfBorder(cover, 5, 0, 0, 5, 5, 1.f, 0, 0, 0, 1, 1.f, {}), -1);
    EXPECT_EQ(idle.drawMagnifierCover(cover, 5, 0, 0, 5, 5, 1.f, {}), -1);
    for (const char* m : { "drawMagnifier: not initialized", "drawMagnifierSdfBorder: not initialized",
             "drawMagnifierCover: not initialized" })
        EXPECT_EQ(log.count(spdlog::level::err, m), 1) << m;
}

// Reads an R8 texture of side n through a framebuffer.
std::vector<std::uint8_t> readRed(GLuint texture, int n)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(n) * n * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    std::vector<std::uint8_t> red(static_cast<std::size_t>(n) * n);
    for (std::size_t i = 0; i < red.size(); ++i)
        red[i] = rgba[i * 4];
    return red;
}

TEST_F(MagnifierDraw, SdfBakeAndBorderBand)
{
    // Circle of radius 400 shape units: 341.3 texels in the 1024 field, centred at 512.
    const std::string circle = kx::test::svgShape("<circle cx=\"500\" cy=\"500\" r=\"400\" fill=\"#000\"/>");
    const GLuint sdf = primitive->resolveMagnifierSdfTexture(circle);
    ASSERT_NE(sdf, 0u);
    EXPECT_EQ(primitive->resolveMagnifierSdfTexture(circle), sdf);
    const auto field = readRed(sdf, 1024);
    const auto value = [&](int x, int y) { return static_cast<int>(field[static_cast<std::size_t>(y) * 1024 + x]); };
    EXPECT_EQ(value(512, 512), 0) << "deep inside clamps to -160";
    EXPECT_EQ(value(2, 2), 255) << "far outside clamps to +160";
    EXPECT_NEAR(value(512 + 341, 512), 128, 2) << "outline";
    EXPECT_NEAR(value(512 + 341 + 80, 512), 128 + 64, 3) << "80 texels outside";

    // Stroke half width 10 shape units: 8.53 texels each side of the outline (2 px on a 240 px lens).
    kx::test::OffscreenTarget target(240, 240);
    clearTo(0, 0, 0, 0);
    ASSERT_EQ(primitive->drawMagnifierSdfBorder(sdf, 240, 0, 0, 240, 240, 10.f, 1, 1, 0, 1, 1.f, {}), 0);
    const auto out = target.readRgba();
    const auto alphaAt = [&](int x, int y) { return at(out, 240, x, y)[3]; };
    // Outline radius: 400 units of 1000 over 240 px = 96 px from the centre (120, 120).
    EXPECT_EQ(alphaAt(120 + 96, 120), 255);
    EXPECT_EQ(alphaAt(120, 120 - 96), 255);
    EXPECT_EQ(alphaAt(120 + 96 + 5, 120), 0) << "beyond the band";
    EXPECT_EQ(alphaAt(120 + 90, 120), 0) << "inside, beyond the band";
    EXPECT_EQ(alphaAt(120, 120), 0);
    EXPECT_EQ(at(out, 240, 120 + 96, 120), (Rgba { 255, 255, 0, 255 }));

    // A turned lens: corners of the bounding box fall outside the lens frame and stay clear.
    kx::OverlayTransform turned;
    turned.rotationDeg = 45.f;
    clearTo(0, 0, 0, 0);
    ASSERT_EQ(primitive->drawMagnifierSdfBorder(sdf, 240, 0, 0, 240, 240, 600.f, 1, 1, 0, 1, 1.f, turned), 0);
    const auto wide = target.readRgba();
    EXPECT_EQ(at(wide, 240, 1, 1)[3], 0);
    EXPECT_EQ(at(wide, 240, 120, 5)[3], 255) << "inside the turned frame a wide stroke covers everything";
}

TEST(SignedDistanceField, SmallGrids)
{
    std::vector<std::uint8_t> grid(25, 0);
    grid[12] = 200;
    const auto f = kx::computeSignedDistanceField(grid.data(), 5, 5);
    ASSERT_EQ(f.size(), 25u);
    EXPECT_FLOAT_EQ(f[12], -1.f);
    EXPECT_FLOAT_EQ(f[7], 1.f);
    EXPECT_FLOAT_EQ(f[6], std::sqrt(2.f));
    EXPECT_FLOAT_EQ(f[0], std::sqrt(8.f));
    EXPECT_FLOAT_EQ(f[2], 2.f);

    std::vector<std::uint8_t> half(8 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            half[y * 8 + x] = 128;
    const auto g = kx::computeSignedDistanceField(half.data(), 8, 4);
    for (int x = 0; x < 8; ++x)
        EXPECT_FLOAT_EQ(g[8 + x], x < 4 ? -(4.f - x) : static_cast<float>(x - 3)) << x;

    EXPECT_TRUE(kx::computeSignedDistanceField(grid.data(), 0, 5).empty());
    EXPECT_TRUE(kx::computeSignedDistanceField(grid.data(), 5, -1).empty());
}

} // namespace
