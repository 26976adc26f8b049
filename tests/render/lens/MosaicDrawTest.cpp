// Mosaic cells against a reference lattice computed here, the shape mask and the refusals.
#include "LensTestSupport.h"

#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "support/LogCapture.h"

#include <cmath>

namespace {

using kx::test::Rgba;

constexpr int kW = 100;
constexpr int kH = 60;

// Capture colour: constant over 4 x 4 blocks, so a sample one texel off still reads the block.
Rgba block(int x, int y)
{
    return { (x / 4) * 8, (y / 4) * 8, 128, 255 };
}

struct Vec {
    double x, y;
};

Vec squareCentre(Vec p, double c)
{
    return { (std::floor(p.x / c) + 0.5) * c, (std::floor(p.y / c) + 0.5) * c };
}

double crossAt(Vec a, Vec b, Vec p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

Vec triangleCentre(Vec p, double c)
{
    const double h = c * std::sqrt(3.0) / 2.0;
    const double row = std::floor(p.y / h);
    const Vec local { p.x, p.y - row * h };
    const double half = c / 2.0;
    const double base = 2.0 * std::floor(std::floor(local.x / half) / 2.0) * half;
    const Vec apex { base + half, 0 }, left { base, h }, right { base + c, h };
    const double d1 = crossAt(apex, right, local), d2 = crossAt(right, left, local), d3 = crossAt(left, apex, local);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    if (!(neg && pos))
        return { (apex.x + left.x + right.x) / 3.0, row * h + (apex.y + left.y + right.y) / 3.0 };
    const double b = local.x >= base + half ? base + half : base - half;
    return { (b + half + b + b + c) / 3.0, row * h + h / 3.0 };
}

Vec hexagonCentre(Vec p, double c)
{
    const double size = c / 2.0;
    const double q = (p.x / size) * 2.0 / 3.0;
    const double r = p.y / (size * std::sqrt(3.0)) - q / 2.0;
    double x = q, y = -q - r, z = r;
    double rx = std::round(x), ry = std::round(y), rz = std::round(z);
    const double ex = std::abs(rx - x), ey = std::abs(ry - y), ez = std::abs(rz - z);
    if (ex > ey && ex > ez)
        rx = -ry - rz;
    else if (ey > ez)
        ry = -rx - rz;
    else
        rz = -rx - ry;
    return { size * 1.5 * rx, size * std::sqrt(3.0) * (rz + rx / 2.0) };
}

class MosaicDraw : public kx::test::LensFixture { };

TEST_F(MosaicDraw, CellsAgainstTheReferenceLattice)
{
    // Centres past the right or bottom edge clamp onto it, so the capture fills its texture here.
    const GLuint capture = makeCapture(kW, kH, kW, kH, block);
    struct Case {
        int style;
        double cell;
        Vec (*centre)(Vec, double);
    };
    const Case cases[] = { { 1, 20.0, squareCentre }, { 7, 20.0, squareCentre }, { 2, 17.0, triangleCentre },
        { 3, 13.0, hexagonCentre }, { 1, 0.3, squareCentre } };
    for (const Case& c : cases) {
        kx::test::OffscreenTarget target(kW, kH);
        clearTo(0, 0, 0, 0);
        ASSERT_EQ(primitive->drawMosaicPixelate(capture, kW, kH, 0, 0, kW, kH, kH, c.style, c.cell, 1.f, 0), 0);
        const auto out = target.readRgba();
        int mismatches = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double cell = std::max(c.cell, 1.0);
                const Vec centre = c.centre({ x + 0.5, y + 0.5 }, cell);
                const int cx = std::clamp(static_cast<int>(std::floor(centre.x)), 0, kW - 1);
                const int cy = std::clamp(static_cast<int>(std::floor(centre.y)), 0, kH - 1);
                const Rgba got = at(out, kW, x, y);
                ASSERT_EQ(got[3], 255) << "every fragment has a cell: " << x << "," << y << " style " << c.style;
                if (!near(got, block(cx, cy), 0))
                    ++mismatches;
            }
        // Fragments on a cell edge or a centre on a block edge may round the other way.
        EXPECT_LE(mismatches, kW * kH / 200) << "style " << c.style << " cell " << c.cell;
    }
}

TEST_F(MosaicDraw, TwentyPixelSquaresTakeTheCellCentre)
{
    const GLuint capture = makeCapture(kW, kH, kW, kH, [](int x, int y) { return Rgba { x * 2, y * 4, 7, 255 }; });
    kx::test::OffscreenTarget target(kW, kH);
    clearTo(0, 0, 0, 0);
    ASSERT_EQ(primitive->drawMosaicPixelate(capture, kW, kH, 0, 0, kW, kH, kH, 1, 20.0, 1.f, 0), 0);
    // (25, 5) takes the capture at (30, 10): sampled on the texel edge, so column 29 or 30, row 9 or 10.
    const Rgba got = at(target.readRgba(), kW, 25, 5);
    EXPECT_TRUE(got[0] == 58 || got[0] == 60) << got[0];
    EXPECT_TRUE(got[1] == 36 || got[1] == 40) << got[1];
    const auto out = target.readRgba();
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            ASSERT_EQ(at(out, kW, x, y), got) << x << "," << y;
}

TEST_F(MosaicDraw, ShapeMaskOpacityAndTheRectangle)
{
    const GLuint capture = makeCapture(40, 30, 64, 32, [](int, int) { return Rgba { 255, 0, 0, 255 }; });
    const GLuint mask = primitive->resolveMosaicMaskTexture(
        kx::test::svgShape("<rect x=\"0\" y=\"0\" width=\"500\" height=\"1000\" fill=\"#000\"/>"));
    ASSERT_NE(mask, 0u);
    kx::test::OffscreenTarget target(kW, kH);
    clearTo(0, 0, 1, 1);
    ASSERT_EQ(primitive->drawMosaicPixelate(capture, 64, 32, 10, 20, 40, 30, kH, 1, 5.0, 2.f, mask), 0);
    const auto out = target.readRgba();
    EXPECT_EQ(at(out, kW, 15, 30), (Rgba { 255, 0, 0, 255 })) << "inside the shape";
    EXPECT_EQ(at(out, kW, 45, 30), (Rgba { 0, 0, 255, 255 })) << "outside the shape: untouched";
    EXPECT_EQ(at(out, kW, 5, 30), (Rgba { 0, 0, 255, 255 })) << "outside the rectangle";
    EXPECT_EQ(at(out, kW, 15, 15), (Rgba { 0, 0, 255, 255 }));
    EXPECT_EQ(at(out, kW, 15, 55), (Rgba { 0, 0, 255, 255 }));

    clearTo(0, 0, 1, 1);
    ASSERT_EQ(primitive->drawMosaicPixelate(capture, 64, 32, 10, 20, 40, 30, kH, 1, 5.0, 0.5f, 0), 0);
    const Rgba half = at(target.readRgba(), kW, 45, 30);
    EXPECT_TRUE(near(half, { 128, 0, 128, 255 }, 2)) << half[0] << " " << half[2];
    GLboolean blend = GL_TRUE;
    glGetBooleanv(GL_BLEND, &blend);
    EXPECT_EQ(blend, GL_FALSE) << "blend state restored";
}

TEST_F(MosaicDraw, Refusals)
{
    const GLuint capture = makeCapture(4, 4, 4, 4, block);
    EXPECT_EQ(primitive->drawMosaicPixelate(0, 4, 4, 0, 0, 4, 4, 4, 1, 2.0, 1.f, 0), -2);
    EXPECT_EQ(primitive->drawMosaicPixelate(capture, 4, 4, 0, 0, 0, 4, 4, 1, 2.0, 1.f, 0), -2);
    kx::ProgramId id = kx::ProgramId::MosaicPixelate;
    kx::Shader empty;
    std::swap(primitive->impl().program(id), empty);
    EXPECT_EQ(primitive->drawMosaicPixelate(capture, 4, 4, 0, 0, 4, 4, 4, 1, 2.0, 1.f, 0), -7);
    std::swap(primitive->impl().program(id), empty);

    kx::test::LogCapture log;
    kx::GpuRasterPrimitive idle;
    EXPECT_EQ(idle.drawMosaicPixelate(capture, 4, 4, 0, 0, 4, 4, 4, 1, 2.0, 1.f, 0), -1);
    EXPECT_EQ(log.count(spdlog::level::err, "drawMosaicPixelate: not initialized"), 1);
}

TEST_F(MosaicDraw, SvgShapesBakeOnceAndBadTextsRetryQuietly)
{
    const std::string svg = kx::test::svgShape("<circle cx=\"500\" cy=\"500\" r=\"400\" fill=\"#fff\"/>");
    const GLuint a = primitive->resolveMosaicMaskTexture(svg);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(primitive->resolveMosaicMaskTexture(svg), a);
    EXPECT_EQ(primitive->impl().svgMaskTextures.size(), 1u);
    EXPECT_EQ(primitive->resolveMosaicMaskTexture(""), 0u);

    kx::test::LogCapture log;
    const std::string bad = "<svg this is not";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(primitive->resolveMosaicMaskTexture(bad), 0u);
        EXPECT_EQ(primitive->resolveMagnifierCoverTexture(bad), 0u);
        EXPECT_EQ(primitive->resolveMagnifierSdfTexture(bad), 0u);
    }
    EXPECT_EQ(primitive->impl().svgMaskTextures.size(), 1u);
    EXPECT_TRUE(primitive->impl().svgCoverTextures.empty());
    EXPECT_EQ(log.count(spdlog::level::warn, "failed to parse mosaic mask SVG content (16 bytes)"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "failed to parse Magnifier sdf-border SVG content (16 bytes)"), 1);
}

} // namespace
