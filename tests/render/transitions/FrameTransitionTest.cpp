// Two-clip transitions from decoded frames: both ends of every kind, mid-progress formulas,
// orientation and fit of clip A, refused inputs, plane textures and the pending per-draw state.
#include "TransitionFixtures.h"

#include "render/compositor/DualClipPlateParams.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/TransitionCommon.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace kx::test;
using kx::OverlayTransform;
using kx::VideoFrameYuv420;

constexpr int kW = 96;
constexpr int kH = 54;

Rgb rampA(double u, double v)
{
    return { 0.2 + 0.6 * u, 0.3 + 0.2 * v, 0.15 };
}
Rgb rampB(double u, double v)
{
    return { 0.15 + 0.1 * u, 0.2 + 0.6 * v, 0.8 };
}
const Rgb kBlack { 0, 0, 0 };

bool insideUnit(double u, double v)
{
    return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

enum class Kind { Wipe, Slide, Dissolve, Blur, Pixelate, Circle, Zoom, Rotate, Shake, Overlay };

struct Args {
    float dirX = 1, dirY = 0, softness = 0.02f, strength = 0.01f, blockMax = 50;
    int curtain = 0, variant = 0;
    bool push = false;
};

class FrameTransitions : public TransitionGl {
protected:
    void SetUp() override
    {
        TransitionGl::SetUp();
        if (IsSkipped())
            return;
        frameA = paintedFrame(kW, kH, rampA);
        frameB = paintedFrame(kW, kH, rampB);
        target = std::make_unique<OffscreenTarget>(kW, kH);
        clearTarget(*target);
    }
    int draw(Kind kind, float progress, const Args& x = {}, const VideoFrameYuv420* a = nullptr,
        const VideoFrameYuv420* b = nullptr, const OverlayTransform& ta = {}, const OverlayTransform& tb = {},
        int fitMode = 1, int cw = kW, int ch = kH)
    {
        const VideoFrameYuv420& fa = a ? *a : frameA;
        const VideoFrameYuv420& fb = b ? *b : frameB;
        auto& p = *primitive;
        switch (kind) {
        case Kind::Wipe:
            return p.drawWipeDualClip(fa, fb, fitMode, ta, tb, cw, ch, x.dirX, x.dirY, progress, x.softness, x.curtain);
        case Kind::Slide:
            return p.drawSlideDualClip(fa, fb, fitMode, ta, tb, cw, ch, x.dirX, x.dirY, progress, x.push);
        case Kind::Dissolve:
            return p.drawDissolveDualClip(fa, fb, fitMode, ta, tb, cw, ch, x.variant, progress);
        case Kind::Blur:
            return p.drawBlurDualClip(fa, fb, fitMode, ta, tb, cw, ch, progress, x.strength);
        case Kind::Pixelate:
            return p.drawPixelateDualClip(fa, fb, fitMode, ta, tb, cw, ch, progress, x.blockMax);
        case Kind::Circle:
            return p.drawCircleDualClip(fa, fb, fitMode, ta, tb, cw, ch, x.variant, progress);
        case Kind::Zoom:
            return p.drawZoomDualClip(fa, fb, fitMode, ta, tb, cw, ch, x.variant, progress);
        case Kind::Rotate:
            return p.drawRotateDualClip(fa, fb, fitMode, ta, tb, cw, ch, x.variant, progress);
        case Kind::Shake:
            return p.drawShakeDualClip(fa, fb, fitMode, ta, tb, cw, ch, x.variant, progress);
        case Kind::Overlay:
            return p.drawOverlayDualClip(fa, fitMode, ta, cw, ch, x.variant, progress);
        }
        return 99;
    }
    VideoFrameYuv420 frameA;
    VideoFrameYuv420 frameB;
    std::unique_ptr<OffscreenTarget> target;
};

TEST_F(FrameTransitions, EveryKindShowsClipAAtZeroAndClipBAtOne)
{
    struct Case {
        const char* name;
        Kind kind;
        Args args;
    };
    Args zoom2;
    zoom2.variant = 3;
    Args rotate2;
    rotate2.variant = 2;
    Args shake2;
    shake2.variant = 5;
    Args curtain;
    curtain.curtain = 1;
    Args push;
    push.push = true;
    push.dirX = -1;
    Args diff;
    diff.variant = 1;
    Args circleOut;
    circleOut.variant = 1;
    const Case cases[] = {
        { "wipe", Kind::Wipe, {} },
        { "curtain", Kind::Wipe, curtain },
        { "slide", Kind::Slide, {} },
        { "push", Kind::Slide, push },
        { "dissolve", Kind::Dissolve, {} },
        { "colour-difference dissolve", Kind::Dissolve, diff },
        { "blur", Kind::Blur, {} },
        { "pixelate", Kind::Pixelate, {} },
        { "circle in", Kind::Circle, {} },
        { "circle out", Kind::Circle, circleOut },
        { "zoom", Kind::Zoom, {} },
        { "zoom2 out", Kind::Zoom, zoom2 },
        { "rotate", Kind::Rotate, {} },
        { "rotate2 spin", Kind::Rotate, rotate2 },
        { "shake", Kind::Shake, {} },
        { "shake2", Kind::Shake, shake2 },
    };
    for (const Case& c : cases)
        for (float progress : { 0.0f, 1.0f }) {
            clearTarget(*target);
            ASSERT_EQ(draw(c.kind, progress, c.args), 0) << c.name;
            // The wipe's soft band straddles the starting edge: 2 % of the width.
            expectMatches(*target, progress == 0.0f ? Reference(rampA) : Reference(rampB),
                std::string(c.name) + " at " + std::to_string(progress), 3, 3);
        }
    for (int variant = 0; variant <= 3; ++variant)
        for (float progress : { 0.0f, 1.0f }) {
            Args x;
            x.variant = variant;
            clearTarget(*target);
            ASSERT_EQ(draw(Kind::Overlay, progress, x), 0);
            expectMatches(*target, rampA, "overlay " + std::to_string(variant) + " at an end", 3, 3);
        }
}

TEST_F(FrameTransitions, MidProgressMatchesTheFormulas)
{
    const auto wipe = [](double dx, double dy, double p, double s) {
        return [=](double u, double v) {
            const double d0 = dx, d1 = -dy;
            const double t = u * std::max(d0, 0.0) + v * std::max(d1, 0.0) + (1 - u) * std::max(-d0, 0.0)
                + (1 - v) * std::max(-d1, 0.0);
            return mixRgb(rampA(u, v), rampB(u, v), smoothstep(t - s, t + s, p));
        };
    };
    struct Case {
        std::string name;
        Kind kind;
        float progress;
        Args args;
        Reference ref;
    };
    Args right;
    Args down;
    down.dirX = 0;
    down.dirY = -1;
    down.softness = 0.1f;
    Args wideSoft = right;
    wideSoft.softness = 0.7f; // used as 0.5
    Args curtain;
    curtain.curtain = 1;
    Args curtainH;
    curtainH.curtain = 2;
    Args badCurtain = right;
    badCurtain.curtain = 3; // a plain wipe
    Args slideLeft;
    slideLeft.dirX = -1;
    Args pushLeft = slideLeft;
    pushLeft.push = true;
    Args blocks;
    blocks.blockMax = 8;
    Args circleOut;
    circleOut.variant = 1;
    Args white;
    white.variant = 1;
    Args blink;
    blink.variant = 3;
    const double band = 0.005, R = 0.7071067811865476;
    const Case cases[] = {
        { "wipe right 0.5", Kind::Wipe, 0.5f, right, wipe(1, 0, 0.5, 0.02) },
        { "wipe down 0.3", Kind::Wipe, 0.3f, down, wipe(0, -1, 0.3, 0.1) },
        { "softness 0.7 as 0.5", Kind::Wipe, 0.4f, wideSoft, wipe(1, 0, 0.4, 0.5) },
        { "curtain mode 3 as a wipe", Kind::Wipe, 0.6f, badCurtain, wipe(1, 0, 0.6, 0.02) },
        { "curtain top and bottom 0.25", Kind::Wipe, 0.25f, curtain,
            [](double u, double v) {
                return mixRgb(rampA(u, v), kBlack, 1 - smoothstep(0.25, 0.29, std::min(v, 1 - v)));
            } },
        { "curtain left and right 0.75", Kind::Wipe, 0.75f, curtainH,
            [](double u, double v) {
                return mixRgb(rampB(u, v), kBlack, 1 - smoothstep(0.25, 0.29, std::min(u, 1 - u)));
            } },
        { "slide left 0.4", Kind::Slide, 0.4f, slideLeft,
            [](double u, double v) { return insideUnit(u - 0.6, v) ? rampB(u - 0.6, v) : rampA(u, v); } },
        { "push left 0.5", Kind::Slide, 0.5f, pushLeft,
            [](double u, double v) { return u + 0.5 <= 1 ? rampA(u + 0.5, v) : rampB(u - 0.5, v); } },
        { "dissolve 0.3", Kind::Dissolve, 0.3f, {},
            [](double u, double v) { return mixRgb(rampA(u, v), rampB(u, v), 0.3); } },
        { "circle in 0.5", Kind::Circle, 0.5f, {},
            [=](double u, double v) {
                const double radius = -band + (R + 2 * band) * 0.5;
                return mixRgb(
                    rampB(u, v), rampA(u, v), smoothstep(radius - band, radius + band, std::hypot(u - 0.5, v - 0.5)));
            } },
        { "circle out 0.3", Kind::Circle, 0.3f, circleOut,
            [=](double u, double v) {
                const double radius = R + band + (-band - R - band) * 0.3;
                return mixRgb(
                    rampA(u, v), rampB(u, v), smoothstep(radius - band, radius + band, std::hypot(u - 0.5, v - 0.5)));
            } },
        { "pixelate 0.5 with 8 blocks", Kind::Pixelate, 0.5f, blocks,
            [](double u, double v) {
                const double qu = (std::floor(u * 8) + 0.5) / 8, qv = (std::floor(v * 8) + 0.5) / 8;
                return mixRgb(rampA(qu, qv), rampB(qu, qv), 0.5);
            } },
        { "black 0.25", Kind::Overlay, 0.25f, {}, [](double u, double v) { return mixRgb(rampA(u, v), kBlack, 0.5); } },
        { "white 0.6", Kind::Overlay, 0.6f, white,
            [](double u, double v) {
                return mixRgb(rampA(u, v), { 1, 1, 1 }, 0.8);
            } },
        { "blink 0.3", Kind::Overlay, 0.3f, blink,
            [](double u, double v) {
                const double close = 0.3 * 1.15, x = 2 * u - 1, arc = 1 - x * x;
                const double envelope = std::sin(std::clamp(close / 0.5, 0.0, 1.0) * 3.1415927);
                const double depth = close + 0.12 * (1 - arc) * envelope;
                const double bar = 1 - smoothstep(depth - 0.02, depth + 0.02, std::min(v, 1 - v));
                return mixRgb(rampA(u, v), kBlack, bar);
            } },
    };
    for (const Case& c : cases) {
        clearTarget(*target);
        ASSERT_EQ(draw(c.kind, c.progress, c.args), 0) << c.name;
        expectMatches(*target, c.ref, c.name, 4);
    }
}

TEST_F(FrameTransitions, CutKindsSwitchAtTheMidpoint)
{
    // Constant clips: the zoom, rotate and shake motions change nothing, only the cut's blend
    // smoothstep(0.48, 0.52, p) shows. The Zoom2 chain draws only the clip in play: A below 0.5,
    // B from 0.5 on.
    const VideoFrameYuv420 a = solidFrame(kW, kH, kColourA);
    const VideoFrameYuv420 b = solidFrame(kW, kH, kColourB);
    for (Kind kind : { Kind::Zoom, Kind::Rotate, Kind::Shake })
        for (int variant : { 0, 1, 2, 3 })
            for (float progress : { 0.47f, 0.49f, 0.5f, 0.53f }) {
                Args x;
                x.variant = variant;
                clearTarget(*target);
                ASSERT_EQ(draw(kind, progress, x, &a, &b), 0);
                const bool chain = kind == Kind::Zoom && variant >= 2;
                const double t = chain ? (progress >= 0.5f ? 1.0 : 0.0) : smoothstep(0.48, 0.52, progress);
                const Rgb expected = mixRgb(kColourA, kColourB, t);
                expectMatches(
                    *target, [&](double, double) { return expected; },
                    "kind " + std::to_string(int(kind)) + " variant " + std::to_string(variant) + " at "
                        + std::to_string(progress),
                    3);
            }
}

TEST_F(FrameTransitions, OrientationOfEachClip)
{
    // A turned by a quarter turn (a portrait frame fills the landscape canvas), B mirrored.
    const VideoFrameYuv420 portrait = paintedFrame(kH, kW, rampA);
    OverlayTransform ta;
    ta.rotationDeg = 90.0f;
    OverlayTransform tb;
    tb.flipX = true;
    const auto orientedA = [](double u, double v) {
        const double x = u - 0.5, y = v - 0.5, t = 3.1415927 / 2;
        const double qu = std::cos(t) * x - std::sin(t) * y + 0.5, qv = std::sin(t) * x + std::cos(t) * y + 0.5;
        return insideUnit(qu, qv) ? rampA(qu, qv) : kBlack;
    };
    Args x;
    clearTarget(*target);
    ASSERT_EQ(draw(Kind::Dissolve, 0.0f, x, &portrait, nullptr, ta, tb, 0), 0);
    expectMatches(*target, orientedA, "A turned", 4);
    clearTarget(*target);
    ASSERT_EQ(draw(Kind::Dissolve, 1.0f, x, &portrait, nullptr, ta, tb, 0), 0);
    expectMatches(
        *target, [](double u, double v) { return rampB(1 - u, v); }, "B mirrored", 4);

    // Slide with A turned by 30 degrees: A's black corners stay where A shows; B's presence is
    // decided on the unturned point.
    OverlayTransform tilted;
    tilted.rotationDeg = 30.0f;
    Args slideLeft;
    slideLeft.dirX = -1;
    clearTarget(*target);
    ASSERT_EQ(draw(Kind::Slide, 0.4f, slideLeft, nullptr, nullptr, tilted, {}, 1), 0);
    expectMatches(
        *target,
        [](double u, double v) {
            if (u - 0.6 >= 0)
                return rampB(u - 0.6, v);
            const double x = u - 0.5, y = v - 0.5, t = 30 * 3.1415927 / 180;
            const double qu = std::cos(t) * x - std::sin(t) * y + 0.5, qv = std::sin(t) * x + std::cos(t) * y + 0.5;
            return insideUnit(qu, qv) ? rampA(qu, qv) : kBlack;
        },
        "slide over a turned A", 4);

    // A clip B of another size is stretched to clip A's rectangle.
    const VideoFrameYuv420 smallB = paintedFrame(40, 30, rampB);
    clearTarget(*target);
    ASSERT_EQ(draw(Kind::Dissolve, 1.0f, x, nullptr, &smallB), 0);
    expectMatches(*target, rampB, "B of another size", 4, 2);
}

TEST_F(FrameTransitions, FitViewportOfClipA)
{
    struct Case {
        const char* name;
        int w, h, mode;
        int left, right; // drawn columns
        int top, bottom; // drawn rows
    };
    const Case cases[] = {
        { "4:3 fitted", 72, 54, 0, 12, 83, 0, 53 },
        { "within 2 %", 97, 54, 0, 0, 95, 0, 53 },
        { "4:3 filled", 72, 54, 1, 0, 95, 0, 53 },
        { "4:3 stretched", 72, 54, 2, 0, 95, 0, 53 },
        { "wide fitted", 96, 36, 0, 0, 95, 9, 44 },
    };
    for (const Case& c : cases) {
        const VideoFrameYuv420 a = solidFrame(c.w, c.h, kColourA);
        clearTarget(*target);
        Args x;
        ASSERT_EQ(draw(Kind::Dissolve, 0.0f, x, &a, &frameB, {}, {}, c.mode), 0) << c.name;
        const auto px = target->readRgba();
        int left = kW, right = -1, top = kH, bottom = -1;
        for (int y = 0; y < kH; ++y)
            for (int xx = 0; xx < kW; ++xx)
                if (px[(std::size_t(y) * kW + xx) * 4 + 3] != 0) {
                    left = std::min(left, xx);
                    right = std::max(right, xx);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(right, c.right) << c.name;
        EXPECT_EQ(top, c.top) << c.name;
        EXPECT_EQ(bottom, c.bottom) << c.name;
    }
}

TEST_F(FrameTransitions, RefusedInputsTouchNothing)
{
    VideoFrameYuv420 nv12 = frameA;
    nv12.layout = VideoFrameYuv420::Layout::NV12;
    VideoFrameYuv420 p010 = frameB;
    p010.layout = VideoFrameYuv420::Layout::P010;
    VideoFrameYuv420 invalid;
    VideoFrameYuv420 shortChroma = frameB;
    shortChroma.v.resize(3);
    LogCapture log;
    target->bind();
    glViewport(1, 2, 30, 20);
    EXPECT_EQ(draw(Kind::Circle, 0.5f, {}, &nv12), -7);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::drawCircleDualClip: NV12 input not supported on dual-clip circle "
                             "(a.nv12=true, b.nv12=false); falling back to hard-cut"))
        << log.dump();
    EXPECT_EQ(draw(Kind::Wipe, 0.5f, {}, nullptr, &p010), -7);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::drawWipeDualClip: NV12 input not supported on dual-clip wipe "
                             "(a.nv12=false, b.nv12=false)"));
    EXPECT_EQ(draw(Kind::Overlay, 0.5f, {}, &nv12), -7);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::drawOverlayDualClip: NV12/P010 input not supported on dual-clip "
                             "overlay; falling back to hard-cut"));
    EXPECT_EQ(draw(Kind::Dissolve, 0.5f, {}, nullptr, &invalid), -2);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::drawDissolveDualClip: bad src (a.valid=true, b.valid=false)"));
    EXPECT_EQ(draw(Kind::Dissolve, 0.5f, {}, nullptr, &shortChroma), -2) << "a short chroma plane is refused";
    EXPECT_EQ(draw(Kind::Overlay, 0.5f, {}, &invalid), -2);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::drawOverlayDualClip: bad src (a.valid=false)"));
    EXPECT_EQ(draw(Kind::Pixelate, 0.5f, {}, nullptr, nullptr, {}, {}, 1, 0, 720), -3);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::drawPixelateDualClip: bad canvas 0x720"));
    EXPECT_EQ(draw(Kind::Pixelate, 0.5f, {}, &invalid, nullptr, {}, {}, 1, 0, 720), -2) << "frames are checked first";
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 1);
    EXPECT_EQ(vp[2], 30);
    for (std::uint8_t byte : target->readRgba())
        ASSERT_EQ(byte, 0);

    kx::GpuRasterPrimitive uninitialised;
    EXPECT_EQ(uninitialised.drawShakeDualClip(frameA, frameB, 1, {}, {}, kW, kH, 0, 0.5f), -1);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::drawShakeDualClip: not initialized"));
}

TEST_F(FrameTransitions, PlaneTexturesFollowTheClipSizes)
{
    kx::GpuRasterPrimitiveImpl& impl = primitive->impl();
    const kx::TransitionPlaneSet& set = impl.transitionPlanes[std::size_t(kx::TransitionPlanes::Circle)];
    const VideoFrameYuv420 odd = solidFrame(1921, 1081, kColourA);
    ASSERT_EQ(draw(Kind::Circle, 0.5f, {}, &odd), 0);
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, set.planesA[1]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 540);
    EXPECT_EQ(set.sizeA[0], 1921);

    const auto planesA = set.planesA;
    const VideoFrameYuv420 otherB = solidFrame(40, 30, kColourB);
    primitive->setNextOpacity(0.25f);
    primitive->setNextSrcRect(0.1f, 0.1f, 0.9f, 0.9f);
    ASSERT_EQ(draw(Kind::Circle, 0.5f, {}, &odd, &otherB), 0);
    EXPECT_EQ(set.planesA, planesA) << "clip A kept its textures";
    EXPECT_EQ(set.sizeB[0], 40);
    EXPECT_FLOAT_EQ(impl.pending.opacity, 1.0f);
    EXPECT_FLOAT_EQ(impl.pending.srcRect[0], 0.0f);
    EXPECT_FLOAT_EQ(impl.pending.srcRect[2], 1.0f);
}

} // namespace

namespace {

// A primitive loaded from a copy of the shader folder without some files.
class ReducedShaders : public TransitionGl {
protected:
    std::unique_ptr<kx::GpuRasterPrimitive> initWithout(std::initializer_list<const char*> files, LogCapture& log)
    {
        std::filesystem::copy(shaderSourceDir(), dir.path() / "shaders", std::filesystem::copy_options::recursive);
        for (const char* f : files)
            std::filesystem::remove(dir.path() / "shaders" / f);
        auto p = std::make_unique<kx::GpuRasterPrimitive>();
        log.clear();
        if (p->init((dir.path() / "shaders").string(), {}) != 0)
            return nullptr;
        return p;
    }
    TempDir dir;
};

TEST_F(ReducedShaders, MissingChainProgramWarnsOnceAndDrawsTheSinglePass)
{
    LogCapture log;
    auto p = initWithout({ "transition_floodlight_blur.fs", "transition_rotatezoom_swirl.fs" }, log);
    ASSERT_TRUE(p);
    EXPECT_EQ(log.count("floodlight chain shaders not all loaded -- Light variant will fall back to the single-pass "
                        "approximation in transition_overlay.fs"),
        1);
    EXPECT_EQ(log.count("rotatezoom chain shaders not all loaded -- Zoom2 will fall back to the single-pass "
                        "approximation in transition_zoom.fs"),
        1);
    const VideoFrameYuv420 a = solidFrame(kW, kH, kColourA);
    const VideoFrameYuv420 b = solidFrame(kW, kH, kColourB);
    OffscreenTarget target(kW, kH);
    // Zoom2 single pass blends the two clips over the cut.
    clearTarget(target);
    ASSERT_EQ(p->drawZoomDualClip(a, b, 1, {}, {}, kW, kH, 2, 0.5f), 0);
    expectMatches(
        target, [](double, double) { return mixRgb(kColourA, kColourB, 0.5); }, "zoom2 single pass", 3);
    // Light single pass on a constant clip: clamp(c + highlight 5 sin(cp pi/2)).
    const VideoFrameYuv420 grey = solidFrame(kW, kH, { 0.3, 0.3, 0.3 });
    clearTarget(target);
    ASSERT_EQ(p->drawOverlayDualClip(grey, 1, {}, kW, kH, 2, 0.1f), 0);
    const double cp = 0.2, threshold = std::clamp(std::cos(cp * 1.5707964), 0.2, 1.0);
    const double h = smoothstep(threshold - 0.15, threshold, 0.3);
    const double out = std::clamp(0.3 + h * 5 * std::sin(cp * 1.5707964), 0.0, 1.0);
    expectMatches(
        target,
        [&](double, double) {
            return Rgb { out, out, out };
        },
        "light single pass", 3, 3);
}

TEST_F(ReducedShaders, MissingKindProgramReturnsMinusSevenSilently)
{
    LogCapture log;
    auto p = initWithout({ "transition_circle.fs", "transition_zoom.fs", "transition_wipe_plate.fs" }, log);
    ASSERT_TRUE(p);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive: transition_circle.vs/fs not loaded -- dual-clip circle transitions "
                             "will fall back to hard-cut"));
    EXPECT_TRUE(log.contains(
        "GpuRasterPrimitive: transition_wipe_plate.fs not loaded -- plate-model family falls back to legacy YUV path"));
    const VideoFrameYuv420 a = solidFrame(kW, kH, kColourA);
    OffscreenTarget target(kW, kH);
    clearTarget(target);
    log.clear();
    VideoFrameYuv420 invalid;
    EXPECT_EQ(p->drawCircleDualClip(a, invalid, 1, {}, {}, kW, kH, 0, 0.5f), -7) << "program checked before frames";
    EXPECT_EQ(p->drawZoomDualClip(a, a, 1, {}, {}, kW, kH, 0, 0.5f), -7);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], kW) << "viewport restored after the late zoom test";
    TestPlate plate(kW, kH, [](double, double) { return kColourA; });
    kx::DualClipPlateParams params;
    params.family = 1;
    EXPECT_EQ(p->drawDualClipFromPlates(plate.slot(), plate.slot(), kW, kH, params), -7);
    EXPECT_TRUE(log.lines().empty()) << log.dump();
    for (std::uint8_t byte : target.readRgba())
        ASSERT_EQ(byte, 0);
}

} // namespace

namespace {

TEST_F(ReducedShaders, BlurDiscPathShowsEachClipAtTheEnds)
{
    // Without the transform program the blur kind takes its 13-sample disc; with the full folder
    // it takes the two-pass Gaussian where that program ships. Both show A at 0 and B at 1.
    LogCapture log;
    auto p = initWithout({ "transition_rotatezoom_transform.fs" }, log);
    ASSERT_TRUE(p);
    const VideoFrameYuv420 a = paintedFrame(kW, kH, rampA);
    const VideoFrameYuv420 b = paintedFrame(kW, kH, rampB);
    OffscreenTarget target(kW, kH);
    for (kx::GpuRasterPrimitive* primitiveUnderTest : { p.get(), primitive }) {
        for (float progress : { 0.0f, 1.0f }) {
            clearTarget(target);
            ASSERT_EQ(primitiveUnderTest->drawBlurDualClip(a, b, 1, {}, {}, kW, kH, progress, 0.01f), 0);
            expectMatches(target, progress == 0.0f ? Reference(rampA) : Reference(rampB),
                std::string(primitiveUnderTest == primitive ? "full folder" : "disc path") + " at "
                    + std::to_string(progress),
                3, 1);
        }
    }
}

} // namespace

namespace {

TEST_F(FrameTransitions, ScratchBoundedRefusesOversizeAndGrowsOtherwise)
{
    kx::ScratchTarget scratch;
    EXPECT_FALSE(kx::ensureScratchBounded(scratch, 8193, 10, 2));
    EXPECT_EQ(scratch.width, 0) << "an oversize request is refused, not scaled down";
    ASSERT_TRUE(kx::ensureScratchBounded(scratch, 64, 32, 2));
    EXPECT_EQ(scratch.n, 2);
    EXPECT_EQ(scratch.width, 64);
    ASSERT_TRUE(kx::ensureScratchBounded(scratch, 32, 48, 2));
    EXPECT_EQ(scratch.width, 64) << "grown, never shrunk";
    EXPECT_EQ(scratch.height, 48);
    glDeleteFramebuffers(2, scratch.framebuffers.data());
    glDeleteTextures(2, scratch.textures.data());
}

} // namespace
