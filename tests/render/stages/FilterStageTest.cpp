// Filter stage: LUT files through the tile texture, intensity and opacity, failed LUTs, the
// adjustments (exposure, temperature, HSL bands) and the in-place entry.
#include "StageFixture.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/log/WarnOnce.h"

#include <QImage>

#include <cmath>
#include <fstream>

namespace {

using kx::test::OffscreenTarget;
using kx::test::Picture;
using kx::test::StageTest;

class FilterStage : public StageTest {
protected:
    void TearDown() override
    {
        if (primitive)
            impl().filterLut.clear();
    }

    // Runs the stage over `clip` drawn at the full target and returns the target's pixels.
    std::vector<std::uint8_t> filtered(const Picture& clip, const std::string& lutPath, int expectedRc = 0)
    {
        OffscreenTarget target(clip.width, clip.height);
        clearTarget(target);
        EXPECT_EQ(prim().applyFilteredOverlay(
                      0, 0, clip.width, clip.height, clip.width, clip.height, lutPath, drawPicture(clip)),
            expectedRc);
        return target.readRgba();
    }

    void stage(std::int64_t id, float intensity, std::array<float, 12> adjustments = {}, std::array<float, 24> hsl = {})
    {
        prim().setFilterParams(id, intensity, adjustments.data(), hsl.data());
    }

    kx::test::TempDir dir { "kx-filter-stage" };
};

void writeCube(const std::filesystem::path& path, int n, bool invert)
{
    std::ofstream out(path);
    out << "LUT_3D_SIZE " << n << "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const double v[3] = { double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1) };
                for (const double c : v)
                    out << (invert ? 1.0 - c : c) << ' ';
                out << '\n';
            }
}

// Every combination of a few levels, opaque.
Picture colourRamp()
{
    Picture p(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            p.set(x, y, x * 8 + 4, y * 16 + 8, ((x + y) * 37) % 256, 255);
    return p;
}

TEST_F(FilterStage, IdentityLutsReproduceTheClipThroughTheTileLayout)
{
    const Picture clip = colourRamp();
    int id = 100;
    for (const int n : { 2, 17, 33, 64 }) {
        SCOPED_TRACE(n);
        const auto path = dir / ("identity" + std::to_string(n) + ".cube");
        writeCube(path, n, false);
        stage(++id, 1.f);
        const auto out = filtered(clip, path.string());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], clip.rgba[i], 1) << "byte " << i;
    }
    // A square PNG in the tile layout, loaded by the image reader under an extension in capitals.
    QImage tiles(512, 512, QImage::Format_RGBA8888);
    for (int b = 0; b < 64; ++b)
        for (int g = 0; g < 64; ++g)
            for (int r = 0; r < 64; ++r)
                tiles.setPixel(
                    (b % 8) * 64 + r, (b / 8) * 64 + g, qRgba(r * 255 / 63, g * 255 / 63, b * 255 / 63, 255));
    const auto png = dir / "identity.PNG";
    ASSERT_TRUE(tiles.save(QString::fromStdString(png.string()), "PNG"));
    stage(++id, 1.f);
    const auto out = filtered(clip, png.string());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], clip.rgba[i], 2) << "byte " << i;
}

TEST_F(FilterStage, LutIntensityBlendsAndOpacityIsAppliedOnce)
{
    const auto path = dir / "invert.CUBE";
    writeCube(path, 2, true);
    Picture clip(4, 4);
    clip.fill(200, 100, 20, 255);
    prim().setNextOpacity(0.5f);
    stage(0, 0.4f);
    const auto out = filtered(clip, path.string());
    const int source[3] = { 200, 100, 20 };
    for (int c = 0; c < 3; ++c) {
        const double mixed = source[c] / 255.0 * 0.6 + (1.0 - source[c] / 255.0) * 0.4;
        EXPECT_NEAR(out[c], mixed * 0.5 * 255, 1.5) << c;
    }
    EXPECT_NEAR(out[3], 128, 1);
    EXPECT_EQ(impl().pending.opacity, 1.f);
    EXPECT_EQ(impl().filter.filterId, -1);
}

TEST_F(FilterStage, AFailedLutWarnsOncePerPathIsReadOnceAndTheAdjustmentsStillApply)
{
    kx::resetWarnOnceKeys();
    const auto path = dir / "broken.cube";
    std::ofstream(path) << "LUT_3D_SIZE 2\n0 0 0\n";
    Picture clip(4, 4);
    clip.fill(100, 60, 20, 255);
    kx::test::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        std::array<float, 12> adjustments {};
        adjustments[0] = 0.5f; // exposure: x 2^0.5
        stage(77, 1.f, adjustments);
        const auto out = filtered(clip, path.string());
        EXPECT_NEAR(out[0], 100 * std::sqrt(2.0), 1.5);
        EXPECT_NEAR(out[1], 60 * std::sqrt(2.0), 1.5);
        EXPECT_EQ(out[3], 255);
    }
    EXPECT_EQ(log.count("FilterLut: .cube parse failed size=2 entries=1"), 1);
    EXPECT_EQ(log.count("LUT texture load failed for filterId=77"), 1);
}

TEST_F(FilterStage, NothingToDoDoesNotApplyAndResetsTheStagedFilter)
{
    Picture clip(4, 4);
    clip.fill(10, 20, 30, 255);
    stage(12, 0.7f);
    filtered(clip, "", -7);
    EXPECT_EQ(impl().filter.filterId, -1);
    EXPECT_EQ(impl().filter.lutIntensity, 1.f);

    std::array<float, 12> adjustments {};
    adjustments[2] = 0.3f;
    stage(-1, 1.f, adjustments);
    OffscreenTarget target(8, 8);
    clearTarget(target);
    EXPECT_EQ(prim().applyFilteredOverlay(20, 0, 4, 4, 8, 8, "", drawPicture(clip)), 0); // off canvas
    EXPECT_EQ(impl().filter.adjustments[2], 0.f);
    EXPECT_EQ(target.pixel(1, 1), 0u);
}

// Temperature on one channel value: the warm overlay blended by t.
double temperatureReference(double c, double f, double v)
{
    const double kelvin = v < 0 ? v * (5000 - 3700) + 5000 : v * (17500 - 5000) + 5000;
    const double t = kelvin < 5000 ? 0.0004 * (kelvin - 5000) : 0.00006 * (kelvin - 5000);
    const double warm = c < 0.5 ? 2 * c * f : 1 - 2 * (1 - c) * (1 - f);
    return std::clamp(c + (warm - c) * t, 0.0, 1.0);
}

TEST_F(FilterStage, TemperatureFollowsTheWarmFilterAtBothEnds)
{
    Picture clip(2, 1);
    clip.set(0, 0, 64, 128, 200, 255);
    clip.set(1, 0, 230, 30, 120, 255);
    const double filter[3] = { 0.93, 0.54, 0.0 };
    for (const float v : { -1.f, 1.f, 0.5f }) {
        SCOPED_TRACE(v);
        std::array<float, 12> adjustments {};
        adjustments[5] = v;
        stage(-1, 1.f, adjustments);
        const auto out = filtered(clip, "");
        for (int px = 0; px < 2; ++px)
            for (int c = 0; c < 3; ++c) {
                const double in = clip.rgba[static_cast<std::size_t>(px) * 4 + c] / 255.0;
                EXPECT_NEAR(
                    out[static_cast<std::size_t>(px) * 4 + c], temperatureReference(in, filter[c], v) * 255, 1.5);
            }
    }
}

// Hue in degrees of an 8-bit colour.
double hueOf(const std::uint8_t* p)
{
    const double r = p[0], g = p[1], b = p[2];
    const double mx = std::max({ r, g, b }), mn = std::min({ r, g, b });
    if (mx - mn < 1)
        return 0;
    double h;
    if (mx == r)
        h = std::fmod((g - b) / (mx - mn), 6.0);
    else if (mx == g)
        h = (b - r) / (mx - mn) + 2;
    else
        h = (r - g) / (mx - mn) + 4;
    return std::fmod(h * 60 + 360, 360);
}

TEST_F(FilterStage, HslBandsWeighAPixelOfHueTenDegreesByTwoThirds)
{
    Picture clip(1, 1);
    clip.set(0, 0, 255, 43, 0, 255); // hue 10 degrees, saturation 1, lightness 0.5
    ASSERT_NEAR(hueOf(clip.at(0, 0)), 10.1, 0.1);
    struct Band {
        int index;
        double hueScale;
    };
    for (const Band band : { Band { 0, 25.0 }, Band { 1, 15.0 } }) { // red falling edge, orange wrapping rising edge
        SCOPED_TRACE(band.index);
        std::array<float, 24> hsl {};
        hsl[static_cast<std::size_t>(band.index) * 3] = 0.6f;
        stage(-1, 1.f, {}, hsl);
        const auto out = filtered(clip, "");
        const double h = 10.12;
        const double weight = band.index == 0 ? (20 - h) / (20 - 5) : (h + 360 - 350) / (20 + 360 - 350);
        EXPECT_NEAR(weight, 2.0 / 3.0, 0.01);
        EXPECT_NEAR(hueOf(out.data()), h + 0.6 * band.hueScale * weight, 0.6);
    }
}

TEST_F(FilterStage, TransparentPixelsStayTransparent)
{
    const auto path = dir / "invert.cube";
    writeCube(path, 2, true);
    Picture clip(4, 1);
    clip.set(0, 0, 0, 0, 0, 0);
    clip.set(1, 0, 50, 50, 50, 128);
    std::array<float, 12> adjustments { 0.5f, 0.2f, 0.3f, 0.1f, 0.4f, 0.5f, 0.f, 0.5f, 0.3f, 0.5f, 0.5f, 0.5f };
    std::array<float, 24> hsl {};
    hsl.fill(0.3f);
    stage(0, 1.f, adjustments, hsl);
    const auto out = filtered(clip, path.string());
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    EXPECT_EQ(out[7], 128);
    EXPECT_LE(out[4], 128);
}

TEST_F(FilterStage, InPlaceEntryGradesTheTextureOrRefusesBadInputs)
{
    OffscreenTarget target(6, 4);
    clearTarget(target);
    glClearColor(0.2f, 0.4f, 0.1f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    kx::test::LogCapture log;
    std::array<float, 12> adjustments {};
    adjustments[0] = 1.f; // exposure x 2
    stage(-1, 1.f, adjustments);
    EXPECT_EQ(prim().applyFilterToRgbaTexture(0, 6, 4, ""), -1);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::applyFilterToRgbaTexture: bad inputs"));
    EXPECT_EQ(impl().filter.adjustments[0], 1.f); // kept
    ASSERT_EQ(prim().applyFilterToRgbaTexture(target.texture(), 6, 4, ""), 0);
    const std::uint32_t p = target.pixel(3, 2);
    EXPECT_NEAR(static_cast<int>(p >> 24), 102, 1);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xff), 204, 1);
    EXPECT_EQ(p & 0xff, 255u);
    EXPECT_EQ(impl().filter.adjustments[0], 0.f);
    EXPECT_EQ(prim().applyFilterToRgbaTexture(target.texture(), 6, 4, ""), -7);
}

TEST_F(FilterStage, ImageLutsMustBeSquareAndAreUploadedAtTheirOwnSize)
{
    QImage wide(512, 256, QImage::Format_RGBA8888);
    wide.fill(Qt::red);
    QImage small(256, 256, QImage::Format_RGBA8888);
    small.fill(Qt::blue);
    const auto widePath = dir / "wide.png";
    const auto smallPath = dir / "small";
    ASSERT_TRUE(wide.save(QString::fromStdString(widePath.string()), "PNG"));
    ASSERT_TRUE(small.save(QString::fromStdString(smallPath.string()), "PNG"));
    kx::test::LogCapture log;
    EXPECT_EQ(impl().filterLut.textureFor(0, widePath.string()), 0u);
    EXPECT_TRUE(log.contains("FilterLut: PNG is not square (512x256)"));
    const std::uint32_t texture = impl().filterLut.textureFor(0, smallPath.string()); // no extension: an image
    ASSERT_NE(texture, 0u);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(impl().filterLut.textureFor(0, smallPath.string()), texture);
    EXPECT_EQ(impl().filterLut.textureFor(0, (dir / "missing.3dl").string()), 0u);
    EXPECT_TRUE(log.contains("FilterLut: cannot open .3dl"));
}

} // namespace
