// Basic fx frame draws and the fx v2 frame entry: fitting, clears, the pending alpha frame, flash
// covers, the shrink-only zoom blur, rejected inputs and the layered draw over a frame.
#include "core/media/VideoFrameYuv420.h"
#include "render/fx/FxEvaluate.h"
#include "render/geometry/FxMatrices.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"
#include "utils/fx/FxBasic.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<int, 4>;

constexpr int kW = 64;
constexpr int kH = 48;

// BT.709 limited-range luma with neutral chroma, as full-range 8-bit.
double lumaToFull(int y)
{
    return std::clamp((y - 16) * 255.0 / 219.0, 0.0, 255.0);
}

// I420 (or NV12) frame whose left half has luma yl and right half yr; neutral chroma.
kx::VideoFrameYuv420 splitFrame(int w, int h, int yl, int yr, kx::VideoFrameYuv420::Layout layout)
{
    kx::VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.layout = layout;
    f.colorRange = 1;
    f.strideY = w;
    f.y.resize(static_cast<std::size_t>(w) * h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            f.y[static_cast<std::size_t>(row) * w + col] = static_cast<std::uint8_t>(col < w / 2 ? yl : yr);
    if (layout == kx::VideoFrameYuv420::Layout::I420) {
        f.strideU = f.strideV = w / 2;
        f.u.assign(static_cast<std::size_t>(w / 2) * (h / 2), 128);
        f.v.assign(static_cast<std::size_t>(w / 2) * (h / 2), 128);
    } else {
        f.strideU = w;
        f.u.assign(static_cast<std::size_t>(w) * (h / 2), 128);
    }
    return f;
}

kx::VideoFrameYuv420 alphaPlane(int w, int h, int value)
{
    kx::VideoFrameYuv420 a;
    a.width = w;
    a.height = h;
    a.strideY = w;
    a.y.assign(static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(value));
    return a;
}

class FxBasicDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kx::test::pinSoftwareRendererThreads();
        s_context = kx::test::EglContext::create().release();
    }
    static void TearDownTestSuite()
    {
        delete s_context;
        s_context = nullptr;
    }
    void SetUp() override
    {
        if (!s_context)
            GTEST_SKIP() << "no EGL context";
        primitive = std::make_unique<kx::GpuRasterPrimitive>();
        ASSERT_EQ(primitive->init(kx::test::shaderSourceDir(), {}), 0);
        target = std::make_unique<kx::test::OffscreenTarget>(kW, kH);
    }
    void TearDown() override
    {
        target.reset();
        if (primitive)
            primitive->release();
    }

    void clearTarget(float r, float g, float b, float a)
    {
        target->bind();
        glViewport(0, 0, kW, kH);
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    struct Call {
        int kind = 1000;
        float progress = 0.f;
        int fitMode = 0;
        std::int64_t effectUs = 0;
        int dstX = 0, dstY = 0, dstW = 0, dstH = 0;
        int blurType = 0;
        double blurRadius = 0.0;
    };

    int drawBasic(const kx::VideoFrameYuv420& frame, const Call& c)
    {
        return primitive->drawFxBasic(frame, c.kind, c.progress, c.fitMode, kW, kH, c.effectUs, 0, 1.f, c.dstX, c.dstY,
            c.dstW, c.dstH, 0.f, 0, 0, false, false, {}, c.blurType, c.blurRadius, 0.5, 0.5);
    }

    static Rgba at(const std::vector<std::uint8_t>& rgba, int x, int y)
    {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
        return { rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3] };
    }

    static void expectNear(const Rgba& got, const std::array<double, 4>& want, double tol, const char* what)
    {
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], want[k], tol) << what << " channel " << k;
    }

    static int maxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        int m = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            m = std::max(m, std::abs(int(a[i]) - int(b[i])));
        return m;
    }

    static inline kx::test::EglContext* s_context = nullptr;
    std::unique_ptr<kx::GpuRasterPrimitive> primitive;
    std::unique_ptr<kx::test::OffscreenTarget> target;
};

// Kind 1000 over the whole canvas: a square picture is fitted (contain) into the 64x48 canvas,
// centred, halves in order, with the rest cleared to opaque black.
TEST_F(FxBasicDraw, PlainDrawFitsIntoCanvasAndClearsToOpaqueBlack)
{
    const auto frame = splitFrame(32, 32, 60, 200, kx::VideoFrameYuv420::Layout::I420);
    clearTarget(0.f, 0.f, 1.f, 1.f);
    ASSERT_EQ(drawBasic(frame, {}), 0);
    const auto px = target->readRgba();
    expectNear(at(px, 3, 24), { 0, 0, 0, 255 }, 1, "left bar");
    expectNear(at(px, 60, 24), { 0, 0, 0, 255 }, 1, "right bar");
    const double l = lumaToFull(60);
    const double r = lumaToFull(200);
    expectNear(at(px, 14, 10), { l, l, l, 255 }, 3, "left half");
    expectNear(at(px, 50, 40), { r, r, r, 255 }, 3, "right half");

    // Fit mode 2 stretches over the whole canvas.
    Call stretch;
    stretch.fitMode = 2;
    ASSERT_EQ(drawBasic(frame, stretch), 0);
    const auto st = target->readRgba();
    expectNear(at(st, 2, 24), { l, l, l, 255 }, 3, "stretched left edge");
    expectNear(at(st, 61, 24), { r, r, r, 255 }, 3, "stretched right edge");
}

// A usable alpha frame clears to transparent, scales the picture premultiplied, and is consumed
// by that call only; an NV12 frame ignores it but still consumes it.
TEST_F(FxBasicDraw, PendingAlphaFrameIsUsedOnceAndIgnoredForNv12)
{
    const auto frame = splitFrame(32, 32, 200, 200, kx::VideoFrameYuv420::Layout::I420);
    const auto alpha = alphaPlane(32, 32, 128);
    const double c = lumaToFull(200);
    const double a = 128.0 / 255.0;

    primitive->setNextAlphaFrame(&alpha);
    clearTarget(0.f, 0.f, 1.f, 1.f);
    ASSERT_EQ(drawBasic(frame, {}), 0);
    auto px = target->readRgba();
    expectNear(at(px, 3, 24), { 0, 0, 0, 0 }, 1, "transparent clear");
    expectNear(at(px, 32, 24), { c * a, c * a, c * a, 128 }, 3, "premultiplied by the alpha plane");

    ASSERT_EQ(drawBasic(frame, {}), 0);
    px = target->readRgba();
    expectNear(at(px, 3, 24), { 0, 0, 0, 255 }, 1, "second call: no alpha");
    expectNear(at(px, 32, 24), { c, c, c, 255 }, 3, "second call: opaque picture");

    // A plane shorter than its rows is not read: the picture is drawn as if no alpha was pending.
    auto shortAlpha = alpha;
    shortAlpha.y.resize(32 * 31);
    primitive->setNextAlphaFrame(&shortAlpha);
    ASSERT_EQ(drawBasic(frame, {}), 0);
    px = target->readRgba();
    expectNear(at(px, 3, 24), { 0, 0, 0, 255 }, 1, "short plane: opaque clear");
    expectNear(at(px, 32, 24), { c, c, c, 255 }, 3, "short plane: opaque picture");

    const auto nv12 = splitFrame(32, 32, 200, 200, kx::VideoFrameYuv420::Layout::NV12);
    primitive->setNextAlphaFrame(&alpha);
    ASSERT_EQ(drawBasic(nv12, {}), 0);
    px = target->readRgba();
    expectNear(at(px, 3, 24), { 0, 0, 0, 255 }, 1, "NV12 ignores the alpha frame");
    expectNear(at(px, 32, 24), { c, c, c, 255 }, 3, "NV12 picture");
}

TEST_F(FxBasicDraw, RejectedInputsReturnTheirCodes)
{
    auto p010 = splitFrame(32, 32, 100, 100, kx::VideoFrameYuv420::Layout::NV12);
    p010.layout = kx::VideoFrameYuv420::Layout::P010;
    clearTarget(0.f, 0.f, 1.f, 1.f);
    Call inRect;
    inRect.dstX = 4;
    inRect.dstY = 4;
    inRect.dstW = 16;
    inRect.dstH = 16;
    EXPECT_EQ(drawBasic(p010, inRect), -4);
    EXPECT_EQ(drawBasic(kx::VideoFrameYuv420 {}, inRect), -2);
    const auto frame = splitFrame(32, 32, 100, 100, kx::VideoFrameYuv420::Layout::I420);
    EXPECT_EQ(primitive->drawFxBasic(
                  frame, 1000, 0.f, 0, 0, kH, 0, 0, 1.f, 4, 4, 16, 16, 0.f, 0, 0, false, false, {}, 0, 0.0, 0.5, 0.5),
        -3);
    // A fitted size above 8192 on the scratch path fails and leaves the viewport as it was.
    glViewport(1, 2, 30, 20);
    Call huge;
    huge.fitMode = 2;
    huge.dstW = 8193;
    huge.dstH = 10;
    huge.blurType = 1;
    huge.blurRadius = 10.0;
    EXPECT_EQ(drawBasic(frame, huge), -5);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 1);
    EXPECT_EQ(vp[1], 2);
    EXPECT_EQ(vp[2], 30);
    EXPECT_EQ(vp[3], 20);
    // Nothing was drawn by the rejected calls.
    expectNear(at(target->readRgba(), 10, 10), { 0, 0, 255, 255 }, 0, "untouched");
}

// The flash kinds lay their cover colour (straight alpha) over the picture.
TEST_F(FxBasicDraw, FlashKindsLayTheirCoverColourOverThePicture)
{
    const auto frame = splitFrame(32, 32, 120, 120, kx::VideoFrameYuv420::Layout::I420);
    const double base = lumaToFull(120);
    for (int kind : { 236, 237 }) {
        for (float progress : { 0.1f, 0.5f, 0.8f }) {
            const auto cover = kx::fxBasicCoverColor(kind, progress);
            const kx::FxBasicData d = kx::sampleFxBasic(kind, progress);
            if (d.dCenterX != 0.f || d.dCenterY != 0.f || d.dScale != 0.f || d.dRotation != 0.f || d.scale != 1.f)
                GTEST_SKIP() << "flash kind with motion; the centre pixel reference does not apply";
            clearTarget(0.f, 0.f, 0.f, 1.f);
            Call c;
            c.kind = kind;
            c.progress = progress;
            c.dstX = 16;
            c.dstY = 8;
            c.dstW = 32;
            c.dstH = 32;
            ASSERT_EQ(drawBasic(frame, c), 0);
            const auto px = target->readRgba();
            const double ca = cover[3];
            const double want = cover[0] * 255.0 * ca + base * (1.0 - ca);
            expectNear(at(px, 32, 24),
                { want, cover[1] * 255.0 * ca + base * (1.0 - ca), cover[2] * 255.0 * ca + base * (1.0 - ca), 255 }, 3,
                "cover");
            expectNear(at(px, 4, 4), { 0, 0, 0, 255 }, 0, "outside the clip");
        }
    }
}

// Kind 219 blurs only while shrinking. The picture changes only from row to row, so the
// horizontal motion blur of the growing phase leaves it as it is while a zoom blur does not: a
// long effect (slow, nothing blurred) and a short one (fast) must agree except while shrinking.
TEST_F(FxBasicDraw, ShakeInZoomBlursOnlyWhileShrinking)
{
    kx::VideoFrameYuv420 frame = splitFrame(32, 32, 230, 230, kx::VideoFrameYuv420::Layout::I420);
    std::fill(frame.y.begin(), frame.y.begin() + 32 * 8, std::uint8_t { 40 }); // top quarter dark
    const auto draw = [&](float progress, std::int64_t effectUs) {
        Call c;
        c.kind = 219;
        c.progress = progress;
        c.dstX = 16;
        c.dstY = 8;
        c.dstW = 32;
        c.dstH = 32;
        c.effectUs = effectUs;
        clearTarget(0.f, 0.f, 0.f, 1.f);
        EXPECT_EQ(drawBasic(frame, c), 0);
        return target->readRgba();
    };
    struct Case {
        float progress;
        bool blurred;
    };
    for (const Case& c : { Case { 0.05f, false }, Case { 0.2f, false }, Case { 0.35f, false }, Case { 0.5f, true },
             Case { 0.7f, true } }) {
        const kx::FxBasicData d = kx::sampleFxBasic(219, c.progress);
        ASSERT_EQ(d.dScale < 0.f, c.blurred) << "curve of kind 219 at " << c.progress;
        ASSERT_EQ(d.dCenterY, 0.f);
        const int diff = maxDifference(draw(c.progress, 1000000000), draw(c.progress, 100000));
        if (c.blurred)
            EXPECT_GT(diff, 8) << "progress " << c.progress;
        else
            EXPECT_LE(diff, 1) << "progress " << c.progress;
    }
}

// Move-scene kinds against a reference that maps every canvas pixel back through the effect's
// matrix onto the (mirror-wrapped) picture: one frame with a luma ramp across, one with a ramp down.
TEST_F(FxBasicDraw, MoveSceneMatchesTheMatrixReference)
{
    kx::VideoFrameYuv420 across = splitFrame(kW, kH, 0, 0, kx::VideoFrameYuv420::Layout::I420);
    kx::VideoFrameYuv420 down = across;
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col) {
            across.y[static_cast<std::size_t>(row) * kW + col] = static_cast<std::uint8_t>(16 + 3 * col);
            down.y[static_cast<std::size_t>(row) * kW + col] = static_cast<std::uint8_t>(16 + 4 * row);
        }
    const auto mirror = [](double v) {
        const double r = std::fmod(std::fabs(v), 2.0);
        return r > 1.0 ? 2.0 - r : r;
    };
    for (int kind : { 200, 203, 205 }) {
        const kx::FxBasicData d = kx::sampleFxBasic(kind, 0.f);
        kx::FxTransformParams tp;
        tp.centerX = d.centerX;
        tp.centerY = d.centerY;
        tp.scale = d.scale;
        tp.rotationTurns = d.rotation;
        tp.pivotX = d.pivotX;
        tp.pivotY = d.pivotY;
        const kx::Mat4f m = kx::fxZoomMatrix(tp);
        ASSERT_EQ(m[3], 0.f);
        ASSERT_EQ(m[7], 0.f);
        ASSERT_EQ(m[15], 1.f);
        const double det = double(m[0]) * m[5] - double(m[4]) * m[1];
        ASSERT_GT(std::fabs(det), 1e-6);
        for (int pass = 0; pass < 2; ++pass) {
            Call c;
            c.kind = kind;
            clearTarget(0.f, 0.f, 0.f, 1.f);
            ASSERT_EQ(drawBasic(pass == 0 ? across : down, c), 0);
            const auto px = target->readRgba();
            for (int j = 2; j < kH; j += 7) {
                for (int i = 1; i < kW; i += 5) {
                    const double qx = (i + 0.5) / kW * 2.0 - 1.0 - m[12];
                    const double qy = 1.0 - (j + 0.5) / kH * 2.0 - m[13];
                    const double x = (m[5] * qx - m[4] * qy) / det;
                    const double y = (-m[1] * qx + m[0] * qy) / det;
                    const double u = mirror((x + 1.0) / 2.0);
                    const double v = mirror((1.0 - y) / 2.0);
                    const double grey = pass == 0 ? 3.0 * std::clamp(u * kW - 0.5, 0.0, kW - 1.0) * 255.0 / 219.0
                                                  : 4.0 * std::clamp(v * kH - 0.5, 0.0, kH - 1.0) * 255.0 / 219.0;
                    EXPECT_NEAR(at(px, i, j)[0], grey, 4)
                        << "kind " << kind << " pass " << pass << " at " << i << "," << j;
                }
            }
        }
    }
}

// A clip of 32x16 turned 90 degrees clockwise inside its 16x32 bounding box: a move-scene kind is
// drawn unrotated and turned by the composite, a free-motion kind is drawn over the whole canvas
// with the turn folded into its sampling. Either way the picture's left half ends at the top and
// nothing outside the turned clip changes.
TEST_F(FxBasicDraw, RotatedClipLandsInItsBoundingBox)
{
    const auto frame = splitFrame(32, 16, 40, 230, kx::VideoFrameYuv420::Layout::I420);
    const double dark = lumaToFull(40);
    const double bright = lumaToFull(230);
    for (int kind : { 204, 210 }) {
        clearTarget(0.f, 0.f, 1.f, 1.f);
        int fx = -1;
        int fy = -1;
        int fw = -1;
        int fh = -1;
        ASSERT_EQ(primitive->drawFxBasic(frame, kind, 0.f, 0, kW, kH, 1000000, 0, 1.f, 16, 8, 16, 32, 90.f, 32, 16,
                      false, false, {}, 0, 0.0, 0.5, 0.5, &fx, &fy, &fw, &fh),
            0);
        const auto px = target->readRgba();
        const std::string what = "kind " + std::to_string(kind);
        expectNear(at(px, 24, 13), { dark, dark, dark, 255 }, 4, (what + " top").c_str());
        expectNear(at(px, 24, 35), { bright, bright, bright, 255 }, 4, (what + " bottom").c_str());
        expectNear(at(px, 10, 24), { 0, 0, 255, 255 }, 0, (what + " left of the box").c_str());
        expectNear(at(px, 50, 24), { 0, 0, 255, 255 }, 0, (what + " right of the box").c_str());
        if (kind == 204) {
            EXPECT_EQ(fx, 16);
            EXPECT_EQ(fy, 8);
            EXPECT_EQ(fw, 16);
            EXPECT_EQ(fh, 32);
        } else {
            EXPECT_EQ(fw, kW);
            EXPECT_EQ(fh, kH);
        }
    }
}

// The fx v2 frame entry: without layers it is the plain draw; with a layer it replaces only the
// footprint; a Gaussian blur kernel softens the edge while a tiny one and an unknown filter pass
// the picture through.
TEST_F(FxBasicDraw, FxV2FrameEntryDrawsLayersOverThePlainPicture)
{
    const auto frame = splitFrame(32, 32, 40, 230, kx::VideoFrameYuv420::Layout::I420);
    const auto drawV2 = [&](const kx::FxFrame& fx) {
        clearTarget(0.f, 0.f, 1.f, 1.f);
        EXPECT_EQ(
            primitive->drawFxV2(frame, fx, 0, kW, kH, 16, 8, 32, 32, 0.f, 0, 0, false, false, {}, 0, 0.0, 0.5, 0.5), 0);
        return target->readRgba();
    };
    clearTarget(0.f, 0.f, 1.f, 1.f);
    Call plainCall;
    plainCall.dstX = 16;
    plainCall.dstY = 8;
    plainCall.dstW = 32;
    plainCall.dstH = 32;
    ASSERT_EQ(drawBasic(frame, plainCall), 0);
    const auto plain = target->readRgba();
    EXPECT_LE(maxDifference(drawV2(kx::FxFrame {}), plain), 0);

    const auto layerOf = [](int kind, std::map<std::string, float> values) {
        kx::FxAdjustFrame k;
        k.kind = kind;
        k.values = std::move(values);
        kx::FxFrame f;
        f.layers.push_back({ 0, { k } });
        return f;
    };
    // Passed through: a blur below sigma 0.1 and a filter id no catalogue lists.
    EXPECT_LE(maxDifference(drawV2(layerOf(kx::fxkind::GaussianBlur, { { "blurSize", 0.15f } })), plain), 1);
    EXPECT_LE(maxDifference(drawV2(layerOf(kx::fxkind::Filter, { { "id", 987654.f } })), plain), 1);
    EXPECT_LE(maxDifference(drawV2(layerOf(kx::fxkind::Filter, { { "id", 0.f } })), plain), 1);

    const auto blurred = drawV2(layerOf(kx::fxkind::GaussianBlur, { { "blurSize", 6.f } }));
    // Outside the footprint untouched; across the edge between the halves the values are mixed.
    expectNear(at(blurred, 4, 4), { 0, 0, 255, 255 }, 0, "outside the footprint");
    const double l = lumaToFull(40);
    const double r = lumaToFull(230);
    const Rgba edgeLeft = at(blurred, 31, 24);
    const Rgba edgeRight = at(blurred, 32, 24);
    EXPECT_GT(edgeLeft[0], l + 20);
    EXPECT_LT(edgeRight[0], r - 20);
    expectNear(at(plain, 31, 24), { l, l, l, 255 }, 3, "plain left of the edge");
}

} // namespace
