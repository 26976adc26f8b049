// The mask stage per mask type against a CPU reference of its coverage formulas, in place on an
// RGBA target and through the masked overlay variant (opacity, motion wipe, full preview).
#include "MaskFixture.h"

#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "support/LogCapture.h"

#include <string>

namespace kx::test {
namespace {

MaskPathPoint anchor(double x, double y)
{
    MaskPathPoint p;
    p.x = x;
    p.y = y;
    return p;
}

struct CoverageCase {
    const char* name;
    MaskModel mask;
    float extraRotationDeg = 0.0f;
    int aspectW = 0;
    int aspectH = 0;
};

MaskModel make(int type, double cx, double cy, double radius, double rotation, double spread, bool inverted = false)
{
    MaskModel m;
    m.type = type;
    m.centerX = cx;
    m.centerY = cy;
    m.radius = radius;
    m.rotation = rotation;
    m.spread = spread;
    m.isForward = inverted;
    return m;
}

std::vector<CoverageCase> coverageCases()
{
    std::vector<CoverageCase> cases;
    cases.push_back({ "linear", make(1, 0.5, 0.5, 0.4, 0.0, 0.1) });
    cases.push_back({ "linearHardQuarterTurn", make(1, 0.5, 0.5, 0.4, M_PI / 2, 0.0) });
    cases.push_back({ "linearInverted", make(1, 0.3, 0.6, 0.4, 0.4, 0.2, true) });
    cases.push_back({ "mirrorVertical", make(2, 0.5, 0.5, 0.2, M_PI / 2, 0.05) });
    cases.push_back({ "circle", make(3, 0.4, 0.6, 0.3, 0.0, 0.1) });
    cases.push_back({ "circleHard", make(3, 0.5, 0.5, 0.4, 0.0, 0.0) });
    MaskModel rect = make(4, 0.5, 0.45, 0.4, 0.3, 0.05);
    rect.areaWidth = 0.6;
    rect.areaHeight = 0.5;
    rect.cornerRadius = 0.5;
    cases.push_back({ "roundedRectangle", rect });
    rect.cornerRadius = 0.0;
    cases.push_back({ "sharpRectangle", rect });
    rect.spread = 0.8;
    cases.push_back({ "rectangleLargeSpread", rect });
    cases.push_back({ "circleOnTurnedLayer", make(3, 0.5, 0.5, 0.3, 0.0, 0.05), 30.0f, 70, 40 });
    MaskModel ignoring = make(3, 0.5, 0.5, 0.3, 0.0, 0.05);
    ignoring.ignoreLayerRotation = true;
    cases.push_back({ "circleIgnoringLayerRotation", ignoring, 30.0f, 70, 40 });
    MaskModel path = make(20001, 0.5, 0.5, 0.4, 0.2, 0.05);
    path.maskPath = MaskPath { { MaskSubpath { true, { anchor(0, 0.3), anchor(0.3, -0.3), anchor(-0.3, -0.3) } } } };
    cases.push_back({ "customTriangle", path });
    path.maskPath = MaskPath { { MaskSubpath {
        true, { anchor(-0.4, -0.3), anchor(0.4, 0.3), anchor(0.4, -0.3), anchor(-0.4, 0.3) } } } };
    path.flipHorizontal = true;
    cases.push_back({ "customBowTieFlipped", path });
    MaskModel noPath = make(20001, 0.5, 0.5, 0.4, 0.0, 0.0);
    cases.push_back({ "customWithoutPath", noPath });
    return cases;
}

TEST_F(MaskGl, CoverageMatchesReferencePerType)
{
    const int w = 96;
    const int h = 64;
    for (const CoverageCase& c : coverageCases()) {
        SCOPED_TRACE(c.name);
        OffscreenTarget target(w, h);
        fill(target, 1, 1, 1, 1);
        ASSERT_EQ(primitive->applyMaskToRgbaTexture(
                      target.texture(), w, h, 0, 0, w, h, c.mask, c.extraRotationDeg, c.aspectW, c.aspectH, false),
            0);
        const auto a = alpha(target);
        int worst = 0;
        int edges = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double u = (x + 0.5) / w;
                const double v = 1.0 - (y + 0.5) / h;
                const Coverage ref = referenceCoverage(c.mask, w, h, c.extraRotationDeg, c.aspectW, c.aspectH, u, v);
                if (ref.edge) {
                    ++edges;
                    continue;
                }
                const int diff = std::abs(a[y * w + x] - static_cast<int>(std::lround(ref.g * 255.0)));
                worst = std::max(worst, diff);
                if (diff > 2)
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << a[y * w + x] << " want " << ref.g * 255;
                if (diff > 2)
                    return;
            }
        }
        EXPECT_LE(worst, 2);
        EXPECT_LT(edges, w * h / 10);
    }
}

TEST_F(MaskGl, LinearKeepsUpperHalfAndQuarterTurnKeepsRightHalf)
{
    OffscreenTarget target(40, 40);
    fill(target, 1, 1, 1, 1);
    ASSERT_EQ(primitive->applyMaskToRgbaTexture(
                  target.texture(), 40, 40, 0, 0, 40, 40, make(1, 0.5, 0.5, 0.4, 0.0, 0.0), 0, 0, 0, false),
        0);
    EXPECT_EQ(target.pixel(20, 5) & 0xff, 0xffu);
    EXPECT_EQ(target.pixel(20, 35) & 0xff, 0x00u);
    fill(target, 1, 1, 1, 1);
    ASSERT_EQ(primitive->applyMaskToRgbaTexture(
                  target.texture(), 40, 40, 0, 0, 40, 40, make(1, 0.5, 0.5, 0.4, M_PI / 2, 0.0), 0, 0, 0, false),
        0);
    EXPECT_EQ(target.pixel(35, 20) & 0xff, 0xffu);
    EXPECT_EQ(target.pixel(5, 20) & 0xff, 0x00u);
}

TEST_F(MaskGl, RefusedTypesAndBadInputs)
{
    OffscreenTarget target(16, 16);
    for (int type : { 0, 25, 5000 }) {
        fill(target, 1, 1, 1, 1);
        LogCapture log;
        MaskModel m;
        m.type = type;
        EXPECT_EQ(primitive->applyMaskToRgbaTexture(target.texture(), 16, 16, 0, 0, 16, 16, m, 0, 0, 0, false), -7);
        EXPECT_TRUE(log.contains("leaving texture unmasked")) << type;
        EXPECT_TRUE(log.contains("type=" + std::to_string(type)));
        EXPECT_EQ(target.pixel(8, 8), 0xffffffffu); // untouched
    }
    LogCapture log;
    const MaskModel circle = make(3, 0.5, 0.5, 0.3, 0, 0);
    EXPECT_EQ(primitive->applyMaskToRgbaTexture(0, 16, 16, 0, 0, 16, 16, circle, 0, 0, 0, false), -1);
    EXPECT_EQ(primitive->applyMaskToRgbaTexture(target.texture(), 16, 16, 0, 0, 0, 16, circle, 0, 0, 0, false), -1);
    EXPECT_EQ(log.count("applyMaskToRgbaTexture: bad inputs"), 2);
    // A destination over the scratch limit.
    const std::vector<std::uint8_t> px(4, 255);
    LogCapture big;
    EXPECT_EQ(primitive->drawRgbaPremulOverlayMasked(
                  px.data(), 1, 1, 0, 0, 8193, 4, 16, 16, OverlayTransform {}, circle, nullptr, false),
        -2);
    EXPECT_TRUE(big.contains("scratch FBO alloc failed for 8193x4"));
}

TEST_F(MaskGl, RegionMaskInPlaceLeavesTheRestAlone)
{
    OffscreenTarget target(64, 48);
    fill(target, 1, 1, 1, 1);
    // Circle on the region (16, 8, 32x32); pixels outside the region are untouched.
    ASSERT_EQ(primitive->applyMaskToRgbaTexture(
                  target.texture(), 64, 48, 16, 8, 32, 32, make(3, 0.5, 0.5, 0.3, 0, 0.0), 0, 0, 0, false),
        0);
    EXPECT_EQ(target.pixel(2, 2), 0xffffffffu);
    EXPECT_EQ(target.pixel(60, 45), 0xffffffffu);
    EXPECT_EQ(target.pixel(32, 24), 0xffffffffu); // circle centre
    EXPECT_EQ(target.pixel(17, 9) & 0xff, 0u); // region corner, outside the circle
}

TEST_F(MaskGl, OverlayVariantAppliesOpacityOnceAndWipeMultiplies)
{
    const int w = 80;
    const int h = 48;
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(w) * h * 4, 255);
    const MaskModel circle = make(3, 0.5, 0.5, 0.45, 0, 0.1);
    MaskModel wipe = make(1, 0.5, 0.5, 0.4, -M_PI / 2, 0.2);
    wipe.ignoreLayerRotation = true;
    OffscreenTarget target(w, h);
    fill(target, 0, 0, 0, 0);
    primitive->setNextOpacity(0.5f);
    ASSERT_EQ(primitive->drawRgbaPremulOverlayMasked(
                  white.data(), w, h, 0, 0, w, h, w, h, OverlayTransform {}, circle, &wipe, false),
        0);
    EXPECT_FLOAT_EQ(primitive->impl().pending.opacity, 1.0f);
    const auto a = alpha(target);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Coverage ref = referenceCoverage(circle, w, h, 0, 0, 0, (x + 0.5) / w, 1.0 - (y + 0.5) / h, &wipe);
            worst = std::max(worst, std::abs(a[y * w + x] - static_cast<int>(std::lround(ref.g * 0.5 * 255.0))));
        }
    }
    EXPECT_LE(worst, 2);

    // Full preview dims the outside to a quarter.
    fill(target, 0, 0, 0, 0);
    const MaskModel hard = make(3, 0.5, 0.5, 0.2, 0, 0.0);
    ASSERT_EQ(primitive->drawRgbaPremulOverlayMasked(
                  white.data(), w, h, 0, 0, w, h, w, h, OverlayTransform {}, hard, nullptr, true),
        0);
    EXPECT_EQ(target.pixel(40, 24) & 0xff, 255u);
    EXPECT_NEAR(static_cast<int>(target.pixel(1, 1) & 0xff), 64, 1);
}

TEST_F(MaskGl, NamedShapesAndCustomSvg)
{
    const int w = 64;
    const int h = 64;
    OffscreenTarget target(w, h);
    for (int type = 5; type <= 24; ++type) {
        SCOPED_TRACE(type);
        fill(target, 1, 1, 1, 1);
        const MaskModel m = make(type, 0.5, 0.5, 0.6, 0.0, 0.0);
        ASSERT_EQ(primitive->applyMaskToRgbaTexture(target.texture(), w, h, 0, 0, w, h, m, 0, 0, 0, false), 0);
        const auto a = alpha(target);
        const int inside = static_cast<int>(std::count_if(a.begin(), a.end(), [](int v) { return v > 128; }));
        EXPECT_GT(inside, w * h / 20);
        EXPECT_LT(inside, w * h * 9 / 10);
        EXPECT_EQ(a[0], 0); // corners lie outside every shape
        EXPECT_NE(primitive->impl().maskShapeTextures.count(type), 0u);
    }
    // A square drawn by a custom SVG fills its middle; inverted it keeps the border.
    MaskModel svg = make(5001, 0.5, 0.5, 0.6, 0.0, 0.0);
    svg.customSVGContent = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50">)"
                           R"(<rect x="25" y="12.5" width="50" height="25" fill="white"/></svg>)";
    fill(target, 1, 1, 1, 1);
    ASSERT_EQ(primitive->applyMaskToRgbaTexture(target.texture(), w, h, 0, 0, w, h, svg, 0, 0, 0, false), 0);
    EXPECT_EQ(target.pixel(32, 32) & 0xff, 255u);
    EXPECT_EQ(target.pixel(4, 32) & 0xff, 0u);
    EXPECT_EQ(target.pixel(32, 4) & 0xff, 0u);
    const auto cached = primitive->impl().customMaskTextures.size();
    svg.isForward = true;
    fill(target, 1, 1, 1, 1);
    ASSERT_EQ(primitive->applyMaskToRgbaTexture(target.texture(), w, h, 0, 0, w, h, svg, 0, 0, 0, false), 0);
    EXPECT_EQ(target.pixel(32, 32) & 0xff, 0u);
    EXPECT_EQ(target.pixel(4, 32) & 0xff, 255u);
    EXPECT_EQ(primitive->impl().customMaskTextures.size(), cached); // one bake per text
}

TEST_F(MaskGl, BadCustomSvgHidesLayerWithWarning)
{
    OffscreenTarget target(32, 32);
    const std::string texts[] = { "not svg at all", "<svg", std::string(1 << 20, 'x') };
    for (const std::string& text : texts) {
        MaskModel m = make(5001, 0.5, 0.5, 0.5, 0, 0);
        m.customSVGContent = text;
        fill(target, 1, 1, 1, 1);
        LogCapture log;
        ASSERT_EQ(primitive->applyMaskToRgbaTexture(target.texture(), 32, 32, 0, 0, 32, 32, m, 0, 0, 0, false), 0);
        EXPECT_TRUE(log.contains("failed to parse custom mask SVG content (" + std::to_string(text.size())));
        EXPECT_EQ(target.pixel(16, 16) & 0xff, 0u);
    }
    // Empty text: no log, the fallback hides the layer; inverted it stays whole.
    MaskModel empty = make(5001, 0.5, 0.5, 0.5, 0, 0, true);
    fill(target, 1, 1, 1, 1);
    LogCapture log;
    ASSERT_EQ(primitive->applyMaskToRgbaTexture(target.texture(), 32, 32, 0, 0, 32, 32, empty, 0, 0, 0, false), 0);
    EXPECT_FALSE(log.contains("custom mask SVG"));
    EXPECT_EQ(target.pixel(16, 16), 0xffffffffu);
}

TEST_F(MaskGl, HugeCustomPathIsCappedWithWarning)
{
    MaskModel m = make(20001, 0.5, 0.5, 0.4, 0, 0.02);
    MaskSubpath ring;
    for (int i = 0; i < 10000; ++i) {
        const double a = i * 2.0 * M_PI / 10000.0;
        ring.points.push_back(anchor(0.3 * std::cos(a), 0.3 * std::sin(a)));
    }
    m.maskPath = MaskPath { { ring } };
    OffscreenTarget target(48, 48);
    fill(target, 1, 1, 1, 1);
    LogCapture log;
    ASSERT_EQ(primitive->applyMaskToRgbaTexture(target.texture(), 48, 48, 0, 0, 48, 48, m, 0, 0, 0, false), 0);
    EXPECT_TRUE(log.contains("CustomShape mask has 10000 vertices even at tolerance 4.096, subsampling to 128"));
    EXPECT_EQ(target.pixel(24, 24) & 0xff, 255u);
    EXPECT_EQ(target.pixel(1, 1) & 0xff, 0u);
    // The bounds are cached for the polygon just drawn.
    EXPECT_EQ(primitive->impl().maskPathCachePolygon.size(), 256u);
}

} // namespace
} // namespace kx::test
