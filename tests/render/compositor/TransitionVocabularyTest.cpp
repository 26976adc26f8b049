// Transition vocabulary: the registry against the model's family table, the variant and direction
// lookups, progress easing and washes, and the plate transition parameters per family.
#include "project/catalog/MatteCatalog.h"
#include "project/catalog/TransitionCatalog.h"
#include "render/compositor/DualClipPlateParams.h"
#include "render/compositor/LayerStack.h"
#include "render/compositor/TransitionProgress.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace {

namespace F = kx::TransitionShaderFamily;

class Registry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kx::registerTransitionShaders(); }
};

TEST_F(Registry, ListsExactlyTheModelsFamilyIds)
{
    EXPECT_EQ(kx::transitionShaderRegistry().size(), 42u);
    std::set<int> modelIds;
    for (int id = -5; id <= 2000; ++id)
        if (kx::transitionFamilyOf(id) != 0)
            modelIds.insert(id);
    std::set<int> registryIds;
    for (const auto& [id, family] : kx::transitionShaderRegistry())
        registryIds.insert(id);
    EXPECT_EQ(modelIds, registryIds);
}

TEST_F(Registry, FamiliesAndUnregisteredIds)
{
    const std::pair<int, int> cases[] = { { 110, F::Wipe }, { 9, F::Wipe }, { 10, F::Wipe }, { 100, F::Slide },
        { 73, F::Slide }, { 3, F::Dissolve }, { 4, F::Dissolve }, { 6, F::Blur }, { 7, F::Pixelate }, { 61, F::Circle },
        { 31, F::Zoom }, { 91, F::Rotate }, { 53, F::Shake }, { 1, F::Overlay }, { 8, F::Overlay }, { 300, F::Matte },
        { 301, F::Matte }, { 1000, 0 }, { 11, 0 }, { 200, 0 }, { 0, 0 }, { -1, 0 } };
    for (const auto& [type, family] : cases) {
        EXPECT_EQ(kx::shaderFamilyOf(type), family) << type;
        EXPECT_EQ(kx::isTransitionShaderRegistered(type), family != 0) << type;
    }
}

TEST_F(Registry, RegisteringAgainOverwritesAndLogsEachFamily)
{
    kx::test::LogCapture log;
    kx::registerTransitionShaders();
    EXPECT_EQ(kx::transitionShaderRegistry().size(), 42u);
    EXPECT_EQ(log.count(spdlog::level::trace, "TransitionShaderRegistry: registered"), 12);
    EXPECT_TRUE(log.contains("registered 1 blur-family entry (Blur omnidirectional, peak strength 0.01 UV)"));
}

TEST(TransitionLookups, Directions)
{
    struct Case {
        bool (*fn)(std::int32_t, float*, float*);
        int type;
        bool known;
        float x, y;
    };
    const Case cases[] = { { kx::wipeDirectionOf, 110, true, -1, 0 }, { kx::wipeDirectionOf, 111, true, 1, 0 },
        { kx::wipeDirectionOf, 112, true, 0, 1 }, { kx::wipeDirectionOf, 113, true, 0, -1 },
        { kx::wipeDirectionOf, 9, true, 0, 1 }, { kx::wipeDirectionOf, 10, true, 1, 0 },
        { kx::wipeDirectionOf, 100, false, 0, 0 }, { kx::slideDirectionOf, 102, true, 0, 1 },
        { kx::slideDirectionOf, 70, false, 0, 0 }, { kx::pushDirectionOf, 70, true, -1, 0 },
        { kx::pushDirectionOf, 73, true, 0, -1 }, { kx::pushDirectionOf, 100, false, 0, 0 } };
    for (const Case& c : cases) {
        float x = 9.f, y = 9.f;
        EXPECT_EQ(c.fn(c.type, &x, &y), c.known) << c.type;
        EXPECT_EQ(x, c.x) << c.type;
        EXPECT_EQ(y, c.y) << c.type;
    }
    EXPECT_EQ(kx::wipeCurtainModeOf(9), 1);
    EXPECT_EQ(kx::wipeCurtainModeOf(10), 2);
    EXPECT_EQ(kx::wipeCurtainModeOf(112), 0);
}

TEST(TransitionLookups, Variants)
{
    struct Case {
        bool (*fn)(std::int32_t, std::int32_t*);
        int type;
        int variant;
    };
    const Case cases[] = { { kx::dissolveVariantOf, 3, 0 }, { kx::dissolveVariantOf, 4, 1 },
        { kx::dissolveVariantOf, 5, -1 }, { kx::circleVariantOf, 61, 1 }, { kx::zoomVariantOf, 30, 2 },
        { kx::zoomVariantOf, 22, -1 }, { kx::rotateVariantOf, 91, 3 }, { kx::shakeVariantOf, 40, 0 },
        { kx::shakeVariantOf, 53, 7 }, { kx::shakeVariantOf, 44, -1 }, { kx::overlayVariantOf, 5, 2 },
        { kx::overlayVariantOf, 8, 3 }, { kx::overlayVariantOf, 3, -1 } };
    for (const Case& c : cases) {
        int v = 42;
        EXPECT_EQ(c.fn(c.type, &v), c.variant >= 0) << c.type;
        EXPECT_EQ(v, c.variant) << c.type;
        EXPECT_EQ(c.fn(c.type, nullptr), c.variant >= 0);
    }
}

TEST(TransitionProgress, WindowAndEasing)
{
    EXPECT_EQ(kx::windowProgress(100, 100, 200), 0.0);
    EXPECT_EQ(kx::windowProgress(200, 100, 200), 0.0);
    EXPECT_EQ(kx::windowProgress(150, 100, 200), 0.5);
    EXPECT_EQ(kx::windowProgress(150, 200, 100), 0.0);
    EXPECT_EQ(kx::windowProgress(150, 150, 150), 0.0);
    EXPECT_NEAR(kx::easeTransitionProgress(0.46), 0.5, 1e-12);
    EXPECT_EQ(kx::easeTransitionProgress(0.92), 1.0);
    EXPECT_EQ(kx::easeTransitionProgress(1.5), 1.0);
    EXPECT_EQ(kx::easeTransitionProgress(-0.1), 0.0);
    EXPECT_EQ(kx::easeTransitionProgress(std::nan("")), 0.0);
    EXPECT_NEAR(kx::easeMatteProgress(0.958333, 1000000, 41667), 1.0, 1e-6);
    EXPECT_LT(kx::easeMatteProgress(0.95, 1000000, 41667), 1.0);
    // Short window: lead capped at 8 % (8000 us of 100000).
    EXPECT_NEAR(kx::easeMatteProgress(0.46, 100000, 41667), 0.5, 1e-12);
    EXPECT_EQ(kx::easeMatteProgress(0.0, 100000, 41667), 0.0);
}

TEST(TransitionProgress, Washes)
{
    struct Case {
        int type;
        double p;
        int half;
        std::uint32_t wash;
    };
    const std::uint32_t black = 0xFF000000u;
    const std::uint32_t white = 0xFFFFFFFFu;
    const Case cases[] = {
        { 1, 0.5, 0, black }, { 1, 0.0, 0, 0 }, { 1, 1.0, 0, 0 }, { 2, 0.5, 0, white }, { 5, 0.5, 0, white },
        { 8, 0.2, 0, 0 }, { 8, 0.19, 0, black }, { 8, 0.5, 0, black }, { 8, 5.0 / 6.0 + 0.029, 0, black },
        { 8, 5.0 / 6.0 + 0.031, 0, 0 }, { 1, 0.0, 1, black }, { 2, 1.0, 2, white }, { 1, 1.0, 1, 0 }, { 5, 0.3, 1, 0 },
        { 3, 0.5, 0, 0 }, { 1, std::nan(""), 2, 0 }, { 1, 0.5, 7, black }, // other halves count as cross
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::transitionOverlayColor(c.type, c.p, c.half), c.wash) << c.type << " p=" << c.p << " h=" << c.half;
    const auto light = kx::transitionOverlayColor(5, 0.26, 0);
    EXPECT_EQ(kx::washAlpha(light), std::lround(std::exp(-2.0) * 255.0));
    EXPECT_EQ(kx::washRed(light), kx::washAlpha(light)) << "premultiplied white";
    EXPECT_EQ(kx::packWashColor(1.0 / 600.0, 255, 255, 255), 0u) << "alpha that rounds to 0";
    EXPECT_EQ(kx::packWashColor(std::nan(""), 1, 2, 3), 0u);
    EXPECT_EQ(kx::packWashColor(0.5, 255, 100, 0), (128u << 24) | (0u << 16) | (50u << 8) | 128u);
}

// Double-precision reference: bisection to the last bit.
double referenceBezier(double x, double x1, double y1, double x2, double y2)
{
    auto axis = [](double s, double p1, double p2) {
        const double u = 1.0 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (axis(mid, x1, x2) < x ? lo : hi) = mid;
    }
    return axis(0.5 * (lo + hi), y1, y2);
}

TEST(CubicBezierEase, MatchesBisectionOverAGrid)
{
    const double curves[][4] = { { 0.5, 0, 1, 0.5 }, { 0, 0.5, 0, 1 }, { 0.88, 0, 0.92, 0.68 }, { 0.8, 0, 0.2, 1 },
        { 0.25, 0.1, 0.25, 1 }, { 0, 0, 1, 1 }, { 1, 0, 0, 1 } };
    for (const auto& c : curves) {
        for (int i = 1; i < 200; ++i) {
            const double x = i / 200.0;
            // The solver stops at |Bx(s) - x| < 1e-5; where Bx is flat in s (x -> 0 on the
            // (0, 0.5, 0, 1) curve) that is worth up to 1.2e-4 in y.
            const double tolerance = x < 0.01 ? 2e-4 : 1e-4;
            EXPECT_NEAR(
                kx::cubicBezierEase(x, c[0], c[1], c[2], c[3]), referenceBezier(x, c[0], c[1], c[2], c[3]), tolerance)
                << "x=" << x << " curve " << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
        }
        EXPECT_EQ(kx::cubicBezierEase(0.0, c[0], c[1], c[2], c[3]), 0.0);
        EXPECT_EQ(kx::cubicBezierEase(-3.0, c[0], c[1], c[2], c[3]), 0.0);
        EXPECT_EQ(kx::cubicBezierEase(1.0, c[0], c[1], c[2], c[3]), 1.0);
        EXPECT_EQ(kx::cubicBezierEase(7.0, c[0], c[1], c[2], c[3]), 1.0);
    }
    EXPECT_EQ(kx::clampProgress01(std::nan("")), 0.0);
    EXPECT_EQ(kx::clampProgress01(INFINITY), 0.0);
    EXPECT_EQ(kx::clampProgress01(1.5), 1.0);
}

kx::LayerStackTransition transitionOf(int type, float progress)
{
    kx::LayerStackTransition t;
    t.active = true;
    t.type = type;
    t.progress = progress;
    return t;
}

TEST_F(Registry, PlateParamsPerFamily)
{
    struct Case {
        int type;
        bool accepted;
        int variant;
        float dx, dy;
        int curtain;
        bool push;
    };
    const Case cases[] = {
        { 110, true, 0, -1, 0, 0, false },
        { 9, true, 0, 0, 1, 1, false },
        { 10, true, 0, 1, 0, 2, false },
        { 102, true, 0, 0, 1, 0, false },
        { 71, true, 0, 1, 0, 0, true },
        { 4, true, 1, 0, 0, 0, false },
        { 6, true, 0, 0, 0, 0, false },
        { 7, true, 0, 0, 0, 0, false },
        { 61, true, 1, 0, 0, 0, false },
        { 21, true, 1, 0, 0, 0, false },
        { 90, true, 2, 0, 0, 0, false },
        { 52, true, 6, 0, 0, 0, false },
        { 2, true, 1, 0, 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto t = transitionOf(c.type, 0.25f);
        kx::DualClipPlateParams p;
        EXPECT_EQ(t.buildPlateParams(kx::shaderFamilyOf(c.type), &p), c.accepted);
        EXPECT_EQ(p.family, kx::shaderFamilyOf(c.type));
        EXPECT_EQ(p.progress, 0.25f);
        EXPECT_EQ(p.variant, c.variant);
        EXPECT_EQ(p.direction[0], c.dx);
        EXPECT_EQ(p.direction[1], c.dy);
        EXPECT_EQ(p.curtainMode, c.curtain);
        EXPECT_EQ(p.pushMode, c.push);
    }
    kx::DualClipPlateParams p;
    EXPECT_FALSE(transitionOf(5, 0.5f).buildPlateParams(F::Dissolve, &p)) << "dissolve outside its table";
    EXPECT_TRUE(transitionOf(5, 0.5f).buildPlateParams(F::Wipe, &p)) << "wipe accepts any type";
    EXPECT_FALSE(transitionOf(9, 0.5f).buildPlateParams(F::Slide, &p)) << "no slide nor push direction";
    EXPECT_FALSE(transitionOf(3, 0.5f).buildPlateParams(12, &p));
    EXPECT_FALSE(transitionOf(3, 0.5f).buildPlateParams(0, &p));
    EXPECT_FALSE(transitionOf(3, 0.5f).buildPlateParams(F::Dissolve, nullptr));
}

TEST(PlateParams, MatteAspectAndFallback)
{
    kx::transition_matte::Entry pack;
    pack.frameCount = 10;
    pack.rightInFront = true;
    kx::PlateSlot plate16x9 { 1, 2, 1920, 1080, true, 0 };
    kx::PlateSlot plateSquare { 1, 2, 500, 500, true, 0 };
    auto squareMatte = std::make_shared<kx::MatteFrame>(kx::MatteFrame { 1, 400, 400, {} });
    auto wideMatte = std::make_shared<kx::MatteFrame>(kx::MatteFrame { 2, 1280, 720, {} });

    struct Case {
        kx::PlateSlot* plate;
        std::shared_ptr<kx::MatteFrame> matte;
        float sx, sy;
    };
    const Case cases[] = {
        { &plate16x9, squareMatte, 1.0f, 0.5625f },
        { &plateSquare, wideMatte, 0.5625f, 1.0f },
        { &plateSquare, nullptr, 0.5625f, 1.0f }, // no frame: a 1280x720 matte is assumed
        { &plate16x9, nullptr, 1.0f, 1.0f },
        { nullptr, squareMatte, 1.0f, 1.0f },
    };
    for (const Case& c : cases) {
        auto t = transitionOf(300, 0.3f);
        t.matteSource = &pack;
        t.plateA = c.plate;
        t.matteFrame = c.matte;
        kx::DualClipPlateParams p;
        ASSERT_TRUE(t.buildPlateParams(F::Matte, &p));
        EXPECT_NEAR(p.matteScale[0], c.sx, 1e-6);
        EXPECT_NEAR(p.matteScale[1], c.sy, 1e-6);
        EXPECT_EQ(p.matteFrame, c.matte);
        EXPECT_TRUE(p.rightInFront);
        EXPECT_EQ(p.matteFallback, 0.0f) << "right in front before the middle";
    }
    auto t = transitionOf(301, 0.5f);
    t.matteSource = &pack;
    kx::DualClipPlateParams p;
    ASSERT_TRUE(t.buildMatteParams(&p));
    EXPECT_EQ(p.matteFallback, 1.0f);
    t.matteSource = nullptr;
    EXPECT_FALSE(t.buildMatteParams(&p));
    kx::transition_matte::Entry empty;
    t.matteSource = &empty;
    EXPECT_FALSE(t.buildMatteParams(&p));
}

TEST(PlateParams, MotionCurves)
{
    // At exactly 0.5 the curves are in their second half.
    kx::ZoomPlateBlock z;
    kx::computeZoomPlateParams(0, 0.5, &z, 1920, 1080);
    EXPECT_EQ(z.aScale, 1.0f);
    EXPECT_FLOAT_EQ(z.bScale, 2.0f);
    EXPECT_FLOAT_EQ(z.bBlurStep, 30.0f * 0.018f);
    // Zoom2 out in the first half, without plate A: shift factors 0.707.
    kx::computeZoomPlateParams(3, 0.25, &z, 0, 0);
    const double e = kx::cubicBezierEase(0.5, 0.5, 0, 1, 0.5);
    EXPECT_NEAR(z.aScale, 1.0 + 2.0 * e, 1e-6);
    EXPECT_NEAR(z.aRotRadFx, -e * std::numbers::pi / 4, 1e-6);
    EXPECT_NEAR(z.aSlabbyRad, 0.9 * z.aRotRadFx, 1e-6);
    EXPECT_NEAR(z.aSoulShift[0], -0.01 * e * 0.707, 1e-7);
    EXPECT_NEAR(z.aSoulShift[1], -0.01 * e * 0.707, 1e-7);
    kx::computeZoomPlateParams(2, 0.25, &z, 1600, 900);
    const double d = std::sqrt(1600.0 * 1600 + 900 * 900);
    EXPECT_NEAR(z.aSoulShift[0], 0.01 * e * d / 3200.0, 1e-7);
    EXPECT_NEAR(z.aSoulShift[1], 0.01 * e * d / 1800.0, 1e-7);
    kx::computeZoomPlateParams(9, 0.9, &z, 10, 10); // variant out of range counts as 0
    EXPECT_EQ(z.aRotRadFx, 0.0f);
    kx::computeZoomPlateParams(0, 0.5, nullptr, 1, 1);

    kx::RotatePlateBlock r;
    kx::computeRotatePlateParams(0, 0.0, &r);
    EXPECT_EQ(r.aAngleRad, 0.0f);
    kx::computeRotatePlateParams(1, 0.5, &r); // u = 1: e = 1
    EXPECT_NEAR(r.bAngleRad, std::numbers::pi - 2 * std::numbers::pi, 1e-6);
    EXPECT_NEAR(r.bScale, 2.8, 1e-6);
    EXPECT_NEAR(r.bBlurAngleRad, 0.1745329, 1e-6);
    kx::computeRotatePlateParams(2, 0.2, &r);
    EXPECT_EQ(r.rotPivot[1], 1.0f);
    EXPECT_EQ(r.aScale, 1.0f);
    EXPECT_LT(r.aAngleRad, 0.0f);

    kx::ShakePlateBlock s;
    kx::computeShakePlateParams(0, 0.25, &s); // Shake1 left: p = -0.7, q = -1
    const double g = kx::cubicBezierEase(0.25, 0.8, 0, 0.2, 1);
    EXPECT_NEAR(s.translateUV[0], 0.8 * g, 1e-6);
    EXPECT_NEAR(s.translateUV[1], 0.8 * g * -0.7, 1e-6);
    const double len = std::sqrt(0.49 + 1.0);
    EXPECT_NEAR(s.motionBlurOffsetUV[0], -1.0 / len * 0.25 * g, 1e-6);
    EXPECT_NEAR(s.motionBlurOffsetUV[1], 0.7 / len * 0.25 * g, 1e-6);
    kx::computeShakePlateParams(6, 0.75, &s); // Shake2 up, second half: g negative
    EXPECT_EQ(s.translateUV[0], 0.0f);
    EXPECT_LT(s.translateUV[1], 0.0f);
}

} // namespace
