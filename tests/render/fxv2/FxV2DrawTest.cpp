// Fx v2 layers over a base picture: kernels against references computed here, layer blending,
// skipped kernels and the footprint.
#include "render/fx/FxEvaluate.h"
#include "render/gpu/FxV2Kernels.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"
#include "utils/log/WarnOnce.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Rgba = std::array<int, 4>;

constexpr int kW = 64;
constexpr int kH = 48;

// Base picture: red and green grow with the top-down pixel position.
Rgba ramp(int x, int y)
{
    return { 4 * x, 5 * y, 60, 255 };
}

// The ramp read with linear filtering at a top-down position in pixels (clamped to the edge).
double rampRed(double px)
{
    return 4.0 * std::clamp(px - 0.5, 0.0, kW - 1.0);
}
double rampGreen(double py)
{
    return 5.0 * std::clamp(py - 0.5, 0.0, kH - 1.0);
}

kx::FxAdjustFrame kernel(kx::FxEffectKind kind, std::map<std::string, float> values)
{
    kx::FxAdjustFrame k;
    k.kind = kind;
    k.values = std::move(values);
    return k;
}

kx::FxFrame oneLayer(std::vector<kx::FxAdjustFrame> kernels)
{
    kx::FxFrame f;
    f.layers.push_back({ 0, std::move(kernels) });
    return f;
}

class FxV2Draw : public ::testing::Test {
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
        for (GLuint t : textures)
            glDeleteTextures(1, &t);
        target.reset();
        if (primitive)
            primitive->release();
    }

    // Canvas-sized base texture, row 0 at the bottom.
    GLuint base(const std::function<Rgba(int, int)>& colour)
    {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH * 4);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int k = 0; k < 4; ++k)
                    px[((static_cast<std::size_t>(kH - 1 - y)) * kW + x) * 4 + k]
                        = static_cast<std::uint8_t>(colour(x, y)[k]);
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        textures.push_back(t);
        return t;
    }

    std::vector<std::uint8_t> draw(GLuint baseTex, const kx::FxFrame& fx, int x = 0, int y = 0, int w = kW, int h = kH)
    {
        target->bind();
        glViewport(0, 0, kW, kH);
        glClearColor(0.f, 0.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(primitive->drawFxV2OverTexture(baseTex, kW, kH, fx, kW, kH, x, y, w, h), 0);
        return target->readRgba();
    }

    static Rgba at(const std::vector<std::uint8_t>& rgba, int x, int y)
    {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
        return { rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3] };
    }

    // Counts pixels whose red and green differ from the expected values by more than 2.
    static int mismatches(const std::vector<std::uint8_t>& out,
        const std::function<std::pair<double, double>(int, int)>& expectedRg)
    {
        int bad = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto [r, g] = expectedRg(x, y);
                const Rgba got = at(out, x, y);
                if (std::abs(got[0] - r) > 2.0 || std::abs(got[1] - g) > 2.0)
                    ++bad;
            }
        return bad;
    }

    std::unique_ptr<kx::GpuRasterPrimitive> primitive;
    std::unique_ptr<kx::test::OffscreenTarget> target;
    std::vector<GLuint> textures;
    static kx::test::EglContext* s_context;
};

kx::test::EglContext* FxV2Draw::s_context = nullptr;

TEST_F(FxV2Draw, NoLayersAndSkippedKernelsPassTheBaseThrough)
{
    const GLuint b = base(ramp);
    const auto identity = [](int x, int y) { return std::pair<double, double> { 4.0 * x, 5.0 * y }; };
    EXPECT_EQ(mismatches(draw(b, {}), identity), 0);

    kx::test::LogCapture log;
    // Unknown kind, an image without a path, a blur below sigma 0.1 and a filter id no catalogue
    // lists all pass through.
    const kx::FxFrame skipped = oneLayer({ kernel(0, {}), kernel(kx::fxkind::Image, {}),
        kernel(kx::fxkind::GaussianBlur, { { "blurSize", 0.15f } }), kernel(kx::fxkind::Filter, { { "id", 3.f } }),
        kernel(99, {}) });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mismatches(draw(b, skipped), identity), 0);
    EXPECT_EQ(log.count(spdlog::level::warn, "fx_v2: unrecognised effect kind, passthrough (kind=0)"), 1);
    EXPECT_EQ(log.count("kind=99"), 0);
    kx::GpuRasterPrimitive other;
    ASSERT_EQ(other.init(kx::test::shaderSourceDir(), {}), 0);
    target->bind();
    EXPECT_EQ(other.drawFxV2OverTexture(b, kW, kH, skipped, kW, kH, 0, 0, kW, kH), 0);
    EXPECT_EQ(log.count("unrecognised effect kind"), 2) << "once per object";
    other.release();
}

TEST_F(FxV2Draw, FootprintIsReplacedAndTheRestUntouched)
{
    const GLuint b = base([](int, int) { return Rgba { 0, 0, 0, 0 }; });
    const auto out = draw(b, oneLayer({ kernel(kx::fxkind::Adjustment, {}) }), 10, 8, 20, 16);
    EXPECT_EQ(at(out, 15, 10), (Rgba { 0, 0, 0, 0 })) << "replaced, not blended";
    EXPECT_EQ(at(out, 9, 10), (Rgba { 0, 0, 255, 255 }));
    EXPECT_EQ(at(out, 30, 10), (Rgba { 0, 0, 255, 255 }));
    EXPECT_EQ(at(out, 15, 7), (Rgba { 0, 0, 255, 255 }));
    EXPECT_EQ(at(out, 15, 24), (Rgba { 0, 0, 255, 255 }));
    EXPECT_EQ(at(out, 29, 23), (Rgba { 0, 0, 0, 0 }));
    GLboolean scissor = GL_TRUE;
    glGetBooleanv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(scissor, GL_FALSE);
}

TEST_F(FxV2Draw, TransformScalesAboutTheAnchorAndIgnoresRotation)
{
    const GLuint b = base(ramp);
    kx::resetWarnOnceKeys();
    kx::test::LogCapture log;
    const auto out = draw(b,
        oneLayer({ kernel(kx::fxkind::Transform,
            { { "scaleX", 2.f }, { "scaleY", 2.f }, { "anchorX", 0.25f }, { "anchorY", 0.5f }, { "rotation", 0.3f },
                { "translationX", 0.125f } }) }));
    // Top-down pixels: anchor (16, 24), then a shift of 8 pixels to the right.
    const auto expected = [](int x, int y) {
        const double px = 16.0 + (x + 0.5 - 8.0 - 16.0) / 2.0;
        const double py = 24.0 + (y + 0.5 - 24.0) / 2.0;
        return std::pair<double, double> { rampRed(px), rampGreen(py) };
    };
    int bad = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double px = 16.0 + (x + 0.5 - 8.0 - 16.0) / 2.0;
            const Rgba got = at(out, x, y);
            if (px < 0.0) {
                bad += got[3] != 0;
                continue;
            }
            const auto [r, g] = expected(x, y);
            bad += std::abs(got[0] - r) > 2.0 || std::abs(got[1] - g) > 2.0;
        }
    EXPECT_EQ(bad, 0);
    draw(b, oneLayer({ kernel(kx::fxkind::Transform, { { "rotation", 1.f } }) }));
    EXPECT_EQ(log.count(spdlog::level::warn, "fx_v2 transform: rotation is not implemented"), 1);

    // scaleDelta wins over scale; opacity scales the premultiplied colour.
    const auto half = draw(b,
        oneLayer({ kernel(kx::fxkind::Transform, { { "scaleX", 5.f }, { "scaleDeltaX", 0.f }, { "opacity", 0.5f } }) }));
    EXPECT_NEAR(at(half, 40, 20)[0], 4 * 40 / 2.0, 2);
    EXPECT_NEAR(at(half, 40, 20)[3], 128, 1);
}

TEST_F(FxV2Draw, ColourSeparationSplitAdjustmentAndShake)
{
    const GLuint b = base(ramp);
    // Red taken 16 pixels to the left, blue unchanged, green 12 pixels lower (y offset is up).
    auto out = draw(b, oneLayer({ kernel(kx::fxkind::ColorSeparation,
                           { { "xRedOffset", 0.25f }, { "yGreenOffset", 0.25f } }) }));
    EXPECT_EQ(mismatches(out,
                  [](int x, int y) {
                      return std::pair<double, double> { rampRed(x + 0.5 - 16.0), rampGreen(y + 0.5 + 12.0) };
                  }),
        0);

    out = draw(b, oneLayer({ kernel(kx::fxkind::Split, { { "horizontal", 2.f }, { "vertical", 2.f } }) }));
    EXPECT_EQ(mismatches(out,
                  [](int x, int y) {
                      const double px = std::fmod(2.0 * (x + 0.5), kW);
                      const double py = std::fmod(2.0 * (y + 0.5), kH);
                      return std::pair<double, double> { rampRed(px), rampGreen(py) };
                  }),
        0);

    out = draw(b, oneLayer({ kernel(kx::fxkind::Adjustment, { { "redGain", 0.5f }, { "gamma", 1.f } }) }));
    EXPECT_EQ(mismatches(out, [](int x, int y) { return std::pair<double, double> { 2.0 * x, 5.0 * y }; }), 0);

    const auto [dx, dy] = kx::fxV2ShakeOffset(10.f, 1.f, 0.2f, 0.35f);
    ASSERT_TRUE(dx != 0.f || dy != 0.f);
    kx::FxFrame shake = oneLayer({ kernel(kx::fxkind::Shake, { { "fps", 10.f }, { "intensity", 0.2f } }) });
    shake.localTimeSec = 0.35f;
    out = draw(b, shake);
    // Texture y grows upward: a positive dy reads from higher up, that is a smaller top-down row.
    EXPECT_EQ(mismatches(out,
                  [&](int x, int y) {
                      const double u = std::clamp((x + 0.5) / kW + dx, 0.0, 1.0);
                      const double v = std::clamp(1.0 - (y + 0.5) / kH + dy, 0.0, 1.0);
                      return std::pair<double, double> { rampRed(u * kW), rampGreen((1.0 - v) * kH) };
                  }),
        0);
}

TEST_F(FxV2Draw, LayersBlendInOrder)
{
    const GLuint b = base([](int x, int) { return x < kW / 2 ? Rgba { 200, 100, 50, 255 } : Rgba { 0, 0, 0, 0 }; });
    kx::FxFrame fx;
    fx.layers.push_back({ 0, {} });
    fx.layers.push_back({ 2, { kernel(kx::fxkind::Adjustment, { { "redGain", 0.5f }, { "blueGain", 0.f } }) } });
    auto out = draw(b, fx);
    const Rgba product = at(out, 5, 5);
    EXPECT_NEAR(product[0], 200.0 * 100.0 / 255.0, 2);
    EXPECT_NEAR(product[1], 100.0 * 100.0 / 255.0, 2);
    EXPECT_NEAR(product[2], 0, 1);
    EXPECT_EQ(product[3], 255);
    EXPECT_EQ(at(out, 50, 5), (Rgba { 0, 0, 0, 0 }));

    // Where the upper layer is transparent the lower one shows unchanged.
    fx.layers[1] = { 2, { kernel(kx::fxkind::Transform, { { "scaleX", 0.25f }, { "scaleY", 0.25f } }) } };
    out = draw(b, fx);
    EXPECT_EQ(at(out, 2, 2), (Rgba { 200, 100, 50, 255 }));
}

TEST_F(FxV2Draw, NoiseKernelsKeepTheAlphaAndMonoNoiseIsGrey)
{
    const GLuint b = base([](int x, int y) { return x < kW / 2 ? ramp(x, y) : Rgba { 0, 0, 0, 0 }; });
    kx::FxFrame mono = oneLayer({ kernel(kx::fxkind::MonoNoise, {}) });
    mono.localTimeSec = 1.01f;
    const auto out = draw(b, mono);
    mono.localTimeSec = 1.05f; // same fifteenth of a second
    EXPECT_EQ(draw(b, mono), out);
    int grey = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgba c = at(out, x, y);
            ASSERT_EQ(c[3], x < kW / 2 ? 255 : 0) << x << "," << y;
            grey += c[0] == c[1] && c[1] == c[2];
        }
    EXPECT_EQ(grey, kW * kH);

    kx::FxFrame noise = oneLayer({ kernel(kx::fxkind::Noise, {}) });
    noise.localTimeSec = 2.5f;
    const auto noisy = draw(b, noise);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(at(noisy, x, y)[3], x < kW / 2 ? 255 : 0) << x << "," << y;
}

TEST_F(FxV2Draw, ImageAndMaskOverlays)
{
    kx::test::TempDir tmp("kx-fxv2-overlay");
    QImage leftHalf(8, 8, QImage::Format_RGBA8888);
    leftHalf.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            leftHalf.setPixelColor(x, y, QColor(0, 255, 0));
    const std::string png = (tmp.path() / "half.png").string();
    ASSERT_TRUE(leftHalf.save(QString::fromStdString(png)));

    const GLuint b = base([](int, int) { return Rgba { 200, 100, 50, 255 }; });
    kx::FxAdjustFrame image = kernel(kx::fxkind::Image, {});
    image.path = png;
    image.scaleType = "fitXY";
    auto out = draw(b, oneLayer({ image }));
    EXPECT_EQ(at(out, 10, 20), (Rgba { 0, 255, 0, 255 })) << "image replaces the colour";
    EXPECT_EQ(at(out, 50, 20), (Rgba { 0, 0, 0, 0 })) << "transparent part of the image";

    kx::FxAdjustFrame mask = image;
    mask.kind = kx::fxkind::Mask;
    out = draw(b, oneLayer({ mask }));
    EXPECT_EQ(at(out, 10, 20), (Rgba { 200, 100, 50, 255 })) << "mask keeps the picture";
    EXPECT_EQ(at(out, 50, 20), (Rgba { 0, 0, 0, 0 })) << "mask cuts it out";

    // Half size about the centre: the overlay covers the middle only.
    image.values = { { "scaleX", 0.5f }, { "scaleY", 0.5f } };
    out = draw(b, oneLayer({ image }));
    EXPECT_EQ(at(out, 2, 2), (Rgba { 0, 0, 0, 0 }));
    EXPECT_EQ(at(out, 20, 24), (Rgba { 0, 255, 0, 255 }));

    for (const std::string& path : { std::string(), (tmp.path() / "missing.png").string() }) {
        mask.path = path;
        out = draw(b, oneLayer({ mask }));
        EXPECT_EQ(at(out, 50, 20), (Rgba { 200, 100, 50, 255 })) << "no overlay: passthrough";
    }
}

TEST(FxV2Kernels, ShakeOffsetSteps)
{
    EXPECT_EQ(kx::fxV2ShakeOffset(0.f, 1.f, 0.5f, 1.f), (std::pair<float, float> { 0.f, 0.f }));
    EXPECT_EQ(kx::fxV2ShakeOffset(12.f, 1.f, 0.f, 1.f), (std::pair<float, float> { 0.f, 0.f }));
    EXPECT_EQ(kx::fxV2ShakeOffset(12.f, 0.f, 3.f, 1.f), (std::pair<float, float> { 0.f, 0.f }));
    EXPECT_EQ(kx::fxV2ShakeOffset(10.f, 1.f, 0.5f, 0.31f), kx::fxV2ShakeOffset(10.f, 1.f, 0.5f, 0.39f));
    EXPECT_NE(kx::fxV2ShakeOffset(10.f, 1.f, 0.5f, 0.39f), kx::fxV2ShakeOffset(10.f, 1.f, 0.5f, 0.41f));
    EXPECT_EQ(kx::fxV2ShakeOffset(10.f, 1.f, 0.5f, -3.f), kx::fxV2ShakeOffset(10.f, 1.f, 0.5f, 0.f));
    for (int step = 0; step < 200; ++step) {
        const auto [dx, dy] = kx::fxV2ShakeOffset(1.f, 2.f, 0.25f, static_cast<float>(step));
        EXPECT_LE(std::fabs(dx), 0.5f);
        EXPECT_LE(std::fabs(dy), 0.5f);
    }
    // Step 0 by hand: e = 1013904223 hashed, f from e.
    std::uint32_t e = 1013904223u;
    e ^= e >> 15;
    e *= 0x85EBCA77u;
    e ^= e >> 13;
    std::uint32_t f = 374761393u - e * 0x3D4D51C3u;
    f ^= f >> 16;
    f *= 0x27D4EB2Fu;
    f ^= f >> 15;
    const auto [dx, dy] = kx::fxV2ShakeOffset(5.f, 1.f, 1.f, 0.1f);
    EXPECT_FLOAT_EQ(dx, static_cast<float>((e >> 1) / 2147483648.0 * 2.0 - 1.0));
    EXPECT_FLOAT_EQ(dy, static_cast<float>((f >> 1) / 2147483648.0 * 2.0 - 1.0));
    EXPECT_EQ(kx::fxV2JitterDirection(90.f), 1);
    EXPECT_EQ(kx::fxV2JitterDirection(180.f), 0);
    EXPECT_EQ(kx::fxV2JitterDirection(44.f), 0);
    EXPECT_EQ(kx::fxV2JitterDirection(-90.f), 1);
}

} // namespace
