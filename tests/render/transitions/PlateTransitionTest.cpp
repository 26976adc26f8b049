// Plate transitions: every family against a CPU reference of its formula at pixel centres, the
// result codes and the GL state around the draw, and the matte mask texture.
#include "TransitionFixtures.h"

#include "render/compositor/DualClipPlateParams.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "support/LogCapture.h"

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace kx::test;
using kx::DualClipPlateParams;

constexpr int kW = 96;
constexpr int kH = 54;

Rgb rampA(double u, double v)
{
    return { 0.2 + 0.6 * u, 0.3 + 0.2 * v, 0.1 };
}
Rgb rampB(double u, double v)
{
    return { 0.1 + 0.1 * u, 0.2 + 0.6 * v, 0.8 };
}

bool insideUnit(double u, double v)
{
    return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

double wipeFactor(double u, double v, double dx, double dy, double p, double s)
{
    const double d0 = dx, d1 = -dy;
    const double t
        = u * std::max(d0, 0.0) + v * std::max(d1, 0.0) + (1 - u) * std::max(-d0, 0.0) + (1 - v) * std::max(-d1, 0.0);
    const double boundary = -s + (1 + 2 * s) * p;
    return 1 - smoothstep(boundary - s, boundary + s, t);
}

class PlateTransitions : public TransitionGl {
protected:
    void SetUp() override
    {
        TransitionGl::SetUp();
        if (IsSkipped())
            return;
        plateA = std::make_unique<TestPlate>(kW, kH, rampA);
        plateB = std::make_unique<TestPlate>(kW, kH, rampB);
        target = std::make_unique<OffscreenTarget>(kW, kH);
        clearTarget(*target);
    }
    int draw(const DualClipPlateParams& p)
    {
        target->bind();
        return primitive->drawDualClipFromPlates(plateA->slot(), plateB->slot(), kW, kH, p);
    }
    std::unique_ptr<TestPlate> plateA;
    std::unique_ptr<TestPlate> plateB;
    std::unique_ptr<OffscreenTarget> target;
};

DualClipPlateParams family(int id, float progress)
{
    DualClipPlateParams p;
    p.family = id;
    p.progress = progress;
    p.direction[0] = 1.0f;
    return p;
}

TEST_F(PlateTransitions, EveryFamilyShowsPlateAAtZeroAndPlateBAtOne)
{
    // The matte family with a fallback following the progress and the mask revealing B.
    for (int id = 1; id <= 11; ++id) {
        if (id == 10)
            continue; // one plate only; covered below
        for (float progress : { 0.0f, 1.0f }) {
            DualClipPlateParams p = family(id, progress);
            p.rightInFront = true;
            p.matteFallback = progress;
            clearTarget(*target);
            ASSERT_EQ(draw(p), 0) << "family " << id;
            const Reference ref = progress == 0.0f ? Reference(rampA) : Reference(rampB);
            expectMatches(*target, ref, "family " + std::to_string(id) + " at " + std::to_string(progress), 2);
        }
    }
}

TEST_F(PlateTransitions, MidProgressMatchesTheFormulas)
{
    struct Case {
        std::string name;
        std::function<void(DualClipPlateParams&)> set;
        Reference ref;
    };
    const auto mixAB = [](double u, double v, double t) { return mixRgb(rampA(u, v), rampB(u, v), t); };
    const Case cases[] = {
        { "wipe right 0.5",
            [](auto& p) {
                p.family = 1;
                p.progress = 0.5f;
                p.direction[0] = 1;
            },
            [&](double u, double v) { return mixAB(u, v, wipeFactor(u, v, 1, 0, 0.5, 0.02)); } },
        { "wipe up 0.3 soft 0.1",
            [](auto& p) {
                p.family = 1;
                p.progress = 0.3f;
                p.direction[0] = 0;
                p.direction[1] = 1;
                p.softness = 0.1f;
            },
            [&](double u, double v) { return mixAB(u, v, wipeFactor(u, v, 0, 1, 0.3, 0.1)); } },
        { "curtain top and bottom 0.25",
            [](auto& p) {
                p.family = 1;
                p.progress = 0.25f;
                p.direction[1] = 1;
                p.curtainMode = 1;
            },
            [&](double u, double v) {
                const double bar = 1 - smoothstep(0.25, 0.29, std::min(v, 1 - v));
                return mixRgb(rampA(u, v), { 0, 0, 0 }, bar);
            } },
        { "curtain left and right 0.75",
            [](auto& p) {
                p.family = 1;
                p.progress = 0.75f;
                p.direction[0] = 1;
                p.curtainMode = 2;
            },
            [&](double u, double v) {
                const double bar = 1 - smoothstep(0.25, 0.29, std::min(u, 1 - u));
                return mixRgb(rampB(u, v), { 0, 0, 0 }, bar);
            } },
        { "slide left 0.4",
            [](auto& p) {
                p.family = 2;
                p.progress = 0.4f;
                p.direction[0] = -1;
            },
            [&](double u, double v) {
                const double bu = u - 0.6;
                return insideUnit(bu, v) ? rampB(bu, v) : rampA(u, v);
            } },
        { "push left 0.5",
            [](auto& p) {
                p.family = 2;
                p.progress = 0.5f;
                p.direction[0] = -1;
                p.pushMode = true;
            },
            [&](double u, double v) { return u + 0.5 <= 1 ? rampA(u + 0.5, v) : rampB(u - 0.5, v); } },
        { "push up 0.3",
            [](auto& p) {
                p.family = 2;
                p.progress = 0.3f;
                p.direction[1] = 1;
                p.pushMode = true;
            },
            // Up is -v on the texture: A moves up by 0.3, B follows from below.
            [&](double u, double v) { return v + 0.3 <= 1 ? rampA(u, v + 0.3) : rampB(u, v - 0.7); } },
        { "dissolve 0.3",
            [](auto& p) {
                p.family = 3;
                p.progress = 0.3f;
            },
            [&](double u, double v) { return mixAB(u, v, 0.3); } },
        { "colour-difference dissolve 0.5",
            [](auto& p) {
                p.family = 3;
                p.progress = 0.5f;
                p.variant = 1;
            },
            [&](double u, double v) {
                // The plates hold 8-bit colours; the steep mask follows them.
                const auto q8 = [](Rgb c) {
                    for (double& x : c)
                        x = std::round(x * 255) / 255;
                    return c;
                };
                const Rgb a = q8(rampA(u, v)), b = q8(rampB(u, v));
                const double delta = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                                         + (a[2] - b[2]) * (a[2] - b[2]))
                    / 1.7320508;
                return mixAB(u, v, smoothstep(delta - 0.05, delta + 0.05, 0.5));
            } },
        { "circle in 0.5",
            [](auto& p) {
                p.family = 6;
                p.progress = 0.5f;
            },
            [&](double u, double v) {
                const double r = std::hypot(u - 0.5, v - 0.5);
                const double radius = -0.005 + (0.7071067811865476 + 0.01) * 0.5;
                return mixRgb(rampB(u, v), rampA(u, v), smoothstep(radius - 0.005, radius + 0.005, r));
            } },
        { "circle out 0.4 (variant 5 as 0)",
            [](auto& p) {
                p.family = 6;
                p.progress = 0.4f;
                p.variant = 5;
            },
            [&](double u, double v) {
                const double r = std::hypot(u - 0.5, v - 0.5);
                const double radius = -0.005 + (0.7071067811865476 + 0.01) * 0.4;
                return mixRgb(rampB(u, v), rampA(u, v), smoothstep(radius - 0.005, radius + 0.005, r));
            } },
        { "pixelate 0.5 with 8 blocks",
            [](auto& p) {
                p.family = 5;
                p.progress = 0.5f;
                p.blockMax = 8;
            },
            [&](double u, double v) {
                const double qu = (std::floor(u * 8) + 0.5) / 8, qv = (std::floor(v * 8) + 0.5) / 8;
                return mixRgb(rampA(qu, qv), rampB(qu, qv), 0.5);
            } },
        { "matte fallback 0.25, mask reveals A",
            [](auto& p) {
                p.family = 11;
                p.progress = 0.6f;
                p.matteFallback = 0.25f;
            },
            [&](double u, double v) { return mixRgb(rampB(u, v), rampA(u, v), 0.25); } },
    };
    for (const Case& c : cases) {
        DualClipPlateParams p;
        c.set(p);
        clearTarget(*target);
        ASSERT_EQ(draw(p), 0) << c.name;
        expectMatches(*target, c.ref, c.name);
    }
}

TEST_F(PlateTransitions, MatteMaskWithTheRightInFrontRule)
{
    // Left half white, right half black, twice the canvas resolution.
    auto frame = std::make_shared<kx::MatteFrame>();
    frame->id = 9001;
    frame->width = kW * 2;
    frame->height = kH * 2;
    frame->pixels.resize(std::size_t(frame->width) * frame->height);
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x)
            frame->pixels[std::size_t(y) * frame->width + x] = x < frame->width / 2 ? 255 : 0;
    for (bool right : { true, false }) {
        DualClipPlateParams p = family(11, 0.5f);
        p.matteFrame = frame;
        p.rightInFront = right;
        p.matteFallback = 0.0f;
        clearTarget(*target);
        ASSERT_EQ(draw(p), 0);
        expectMatches(
            *target,
            [&](double u, double v) {
                const bool white = u < 0.5;
                return white == right ? rampB(u, v) : rampA(u, v);
            },
            right ? "matte reveals B" : "matte reveals A");
    }
    // The same frame again is not uploaded again; another size re-specifies the texture; a
    // short frame falls back to the fallback value.
    kx::GpuRasterPrimitiveImpl& impl = primitive->impl();
    EXPECT_EQ(impl.plateMatteKey, 9001u);
    EXPECT_EQ(impl.plateMatteWidth, kW * 2);
    auto small = std::make_shared<kx::MatteFrame>(*frame);
    small->id = 9002;
    small->width = kW;
    small->height = kH;
    small->pixels.assign(std::size_t(kW) * kH, 255);
    DualClipPlateParams p = family(11, 0.5f);
    p.matteFrame = small;
    ASSERT_EQ(draw(p), 0);
    EXPECT_EQ(impl.plateMatteKey, 9002u);
    EXPECT_EQ(impl.plateMatteWidth, kW);
    EXPECT_EQ(impl.plateMatteHeight, kH);
    expectMatches(*target, rampA, "all-white mask reveals A");

    auto shortFrame = std::make_shared<kx::MatteFrame>(*small);
    shortFrame->id = 9003;
    shortFrame->pixels.resize(10);
    p.matteFrame = shortFrame;
    p.matteFallback = 0.0f;
    clearTarget(*target);
    ASSERT_EQ(draw(p), 0);
    EXPECT_EQ(impl.plateMatteKey, 9002u) << "a short frame is never uploaded";
    expectMatches(*target, rampB, "short mask takes the fallback");
}

TEST_F(PlateTransitions, OverlayFamilyNeedsPlateAOnly)
{
    const kx::PlateSlot absent;
    struct Case {
        int variant;
        float progress;
        Rgb expected;
    };
    const Case cases[] = {
        { 0, 0.5f, { 0, 0, 0 } },
        { 1, 0.5f, { 1, 1, 1 } },
        { 7, 0.5f, { 0, 0, 0 } }, // sent as Black
        { 3, 0.5f, { 0, 0, 0 } },
    };
    const auto solid = [](double, double) { return Rgb { 0.5, 0.4, 0.3 }; };
    TestPlate a(kW, kH, solid);
    for (const Case& c : cases) {
        DualClipPlateParams p = family(10, c.progress);
        p.variant = c.variant;
        clearTarget(*target);
        target->bind();
        ASSERT_EQ(primitive->drawDualClipFromPlates(a.slot(), absent, kW, kH, p), 0);
        const auto px = target->readRgba();
        EXPECT_LE(pixelDiff(px, kW, kW / 2, kH / 2, c.expected), 2) << "variant " << c.variant;
    }
    for (float progress : { 0.0f, 1.0f }) {
        for (int variant = 0; variant <= 3; ++variant) {
            DualClipPlateParams p = family(10, progress);
            p.variant = variant;
            clearTarget(*target);
            ASSERT_EQ(primitive->drawDualClipFromPlates(a.slot(), absent, kW, kH, p), 0);
            // The Blink lids keep a soft edge on the outermost rows even when open.
            expectMatches(*target, solid, "overlay variant " + std::to_string(variant) + " at an end", 2, 2);
        }
    }
}

TEST_F(PlateTransitions, ResultCodesAndStateAround)
{
    const kx::PlateSlot absent;
    LogCapture log;
    for (int id : { 0, 12 }) {
        EXPECT_EQ(draw(family(id, 0.5f)), -7);
    }
    EXPECT_TRUE(log.lines().empty()) << log.dump();
    target->bind();
    for (int id = 1; id <= 11; ++id) {
        if (id == 10)
            continue;
        EXPECT_EQ(primitive->drawDualClipFromPlates(plateA->slot(), absent, kW, kH, family(id, 0.5f)), -7) << id;
    }
    EXPECT_EQ(log.count(spdlog::level::debug,
                  "drawDualClipFromPlates(id=11): plateB missing; caller falls back to legacy YUV path"),
        1);
    EXPECT_EQ(primitive->drawDualClipFromPlates(absent, plateB->slot(), kW, kH, family(3, 0.5f)), -2);
    EXPECT_TRUE(log.contains("drawDualClipFromPlates: plateA invalid"));
    EXPECT_EQ(primitive->drawDualClipFromPlates(plateA->slot(), plateB->slot(), 0, kH, family(3, 0.5f)), -3);
    EXPECT_TRUE(log.contains("drawDualClipFromPlates: bad canvas 0x54"));
    const auto untouched = target->readRgba();
    for (std::uint8_t b : untouched)
        ASSERT_EQ(b, 0) << "nothing drawn by a refused call";

    // Blending off before stays off, the factors and the viewport come back exactly, and the
    // pending per-draw values are cleared.
    glDisable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_COLOR);
    target->bind();
    glViewport(3, 4, 20, 10);
    primitive->setNextOpacity(0.3f);
    ASSERT_EQ(primitive->drawDualClipFromPlates(plateA->slot(), plateB->slot(), kW, kH, family(3, 1.4f)), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint f[4] = {}, vp[4] = {};
    glGetIntegerv(GL_BLEND_SRC_RGB, &f[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &f[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &f[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &f[3]);
    EXPECT_EQ(f[0], GL_SRC_ALPHA);
    EXPECT_EQ(f[1], GL_ONE);
    EXPECT_EQ(f[2], GL_ZERO);
    EXPECT_EQ(f[3], GL_DST_COLOR);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 3);
    EXPECT_EQ(vp[2], 20);
    EXPECT_FLOAT_EQ(primitive->impl().pending.opacity, 1.0f);
    glViewport(0, 0, kW, kH);
    expectMatches(*target, rampB, "progress 1.4 drawn as 1", 2);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    ASSERT_EQ(draw(family(3, -0.2f)), 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glDisable(GL_BLEND);
    expectMatches(*target, rampA, "progress -0.2 drawn as 0", 2);
}

TEST_F(PlateTransitions, TransparentOutputLetsTheCanvasShow)
{
    // Half-transparent plates over an opaque grey canvas: premultiplied source-over.
    TestPlate a(
        kW, kH,
        [](double, double) {
            return Rgb { 1, 0, 0 };
        },
        0.5);
    TestPlate b(
        kW, kH,
        [](double, double) {
            return Rgb { 0, 0, 1 };
        },
        0.5);
    clearTarget(*target, 0.2f, 0.2f, 0.2f, 1.0f);
    ASSERT_EQ(primitive->drawDualClipFromPlates(a.slot(), b.slot(), kW, kH, family(3, 0.0f)), 0);
    const auto px = target->readRgba();
    EXPECT_LE(pixelDiff(px, kW, kW / 2, kH / 2, { 0.6, 0.1, 0.1 }), 2);
}

} // namespace
