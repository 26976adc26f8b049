// Plate compositing: the sixteen blend modes over a grid of backdrop and plate values, against a
// CPU reference of the formulas; Normal source-over; the fallbacks and the GL state put back.
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include "support/EglContext.h"
#include "support/ImageCompare.h"
#include "support/LogCapture.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Vec3 = std::array<float, 3>;

constexpr int kSide = 32;
const Vec3 kColours[8] = { { 0.f, 0.f, 0.f }, { 1.f, 1.f, 1.f }, { 0.25f, 0.5f, 0.75f }, { 0.9f, 0.1f, 0.3f },
    { 0.5f, 0.5f, 0.5f }, { 0.2f, 0.8f, 0.1f }, { 1.f, 0.6f, 0.f }, { 0.05f, 0.05f, 0.95f } };
const float kBackdropAlphas[4] = { 0.f, 0.25f, 0.6f, 1.f };
const float kPlateAlphas[4] = { 0.f, 0.3f, 0.7f, 1.f };

// Premultiplied RGBA bytes of the canvas, rows top first: backdrop varies along x, plate along y.
std::vector<std::uint8_t> makeLayer(bool plate)
{
    std::vector<std::uint8_t> out(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int i = plate ? y : x;
            const Vec3& c = kColours[i % 8];
            const float a = plate ? kPlateAlphas[i / 8] : kBackdropAlphas[i / 8];
            std::uint8_t* p = &out[(std::size_t(y) * kSide + x) * 4];
            for (int k = 0; k < 3; ++k)
                p[k] = std::uint8_t(std::lround(c[k] * a * 255.f));
            p[3] = std::uint8_t(std::lround(a * 255.f));
        }
    return out;
}

// Uploads rows top first into a texture that holds them bottom first (the framebuffer way),
// placed in the lower-left corner of a texW x texH texture.
GLuint uploadFramebufferWay(const std::vector<std::uint8_t>& topFirst, int texW, int texH)
{
    std::vector<std::uint8_t> data(std::size_t(texW) * texH * 4, 0x55);
    for (int y = 0; y < kSide; ++y)
        std::copy_n(&topFirst[std::size_t(kSide - 1 - y) * kSide * 4], kSide * 4, &data[std::size_t(y) * texW * 4]);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texW, texH, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

float lum(const Vec3& c)
{
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}
float sat(const Vec3& c)
{
    return std::max({ c[0], c[1], c[2] }) - std::min({ c[0], c[1], c[2] });
}
Vec3 clipColor(Vec3 c)
{
    const float l = lum(c);
    const float n = std::min({ c[0], c[1], c[2] });
    const float x = std::max({ c[0], c[1], c[2] });
    if (n < 0.f)
        for (float& v : c)
            v = l + (v - l) * l / std::max(l - n, 0.00001f);
    if (x > 1.f)
        for (float& v : c)
            v = l + (v - l) * (1.f - l) / std::max(x - l, 0.00001f);
    return c;
}
Vec3 setLum(Vec3 c, float l)
{
    const float d = l - lum(c);
    for (float& v : c)
        v += d;
    return clipColor(c);
}
Vec3 setSat(Vec3 c, float s)
{
    const float mx = std::max({ c[0], c[1], c[2] }), mn = std::min({ c[0], c[1], c[2] });
    if (mx <= mn)
        return { 0.f, 0.f, 0.f };
    for (float& v : c)
        v = (v - mn) * s / (mx - mn);
    return c;
}
float hard(float a, float b)
{
    return b <= 0.5f ? 2.f * a * b : 1.f - 2.f * (1.f - a) * (1.f - b);
}

float channel(int mode, float cb, float cs)
{
    switch (mode) {
    case 1:
        return std::min(cb, cs);
    case 2:
        return cb * cs;
    case 3:
        return cb >= 1.f ? 1.f : (cs <= 0.f ? 0.f : 1.f - std::min(1.f, (1.f - cb) / cs));
    case 4:
        return std::max(cb, cs);
    case 5:
        return cb + cs - cb * cs;
    case 6:
        return cb <= 0.f ? 0.f : (cs >= 1.f ? 1.f : std::min(1.f, cb / (1.f - cs)));
    case 7:
        return hard(cs, cb);
    case 8: {
        const float d = cb <= 0.25f ? ((16.f * cb - 12.f) * cb + 4.f) * cb : std::sqrt(cb);
        return cs <= 0.5f ? cb - (1.f - 2.f * cs) * cb * (1.f - cb) : cb + (2.f * cs - 1.f) * (d - cb);
    }
    case 9:
        return hard(cb, cs);
    case 10:
        return std::fabs(cb - cs);
    case 11:
        return cb + cs - 2.f * cb * cs;
    default:
        return cs;
    }
}

Vec3 blend(int mode, const Vec3& cb, const Vec3& cs)
{
    switch (mode) {
    case 12:
        return setLum(setSat(cs, sat(cb)), lum(cb));
    case 13:
        return setLum(setSat(cb, sat(cs)), lum(cb));
    case 14:
        return setLum(cs, lum(cb));
    case 15:
        return setLum(cb, lum(cs));
    default:
        return { channel(mode, cb[0], cs[0]), channel(mode, cb[1], cs[1]), channel(mode, cb[2], cs[2]) };
    }
}

std::vector<std::uint8_t> reference(
    int mode, const std::vector<std::uint8_t>& backdrop, const std::vector<std::uint8_t>& plate)
{
    std::vector<std::uint8_t> out(backdrop.size());
    for (std::size_t p = 0; p < backdrop.size(); p += 4) {
        const float ab = backdrop[p + 3] / 255.f, as = plate[p + 3] / 255.f;
        Vec3 cb {}, cs {};
        for (int k = 0; k < 3; ++k) {
            cb[k] = ab > 0.0001f ? (backdrop[p + k] / 255.f) / ab : 0.f;
            cs[k] = as > 0.0001f ? (plate[p + k] / 255.f) / as : 0.f;
        }
        const Vec3 b = blend(mode, cb, cs);
        for (int k = 0; k < 3; ++k) {
            const float v = as * (1.f - ab) * cs[k] + as * ab * b[k] + (1.f - as) * ab * cb[k];
            out[p + k] = std::uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
        }
        out[p + 3] = std::uint8_t(std::lround((as + ab * (1.f - as)) * 255.f));
    }
    return out;
}

class PlateBlend : public kx::test::PrimitiveGlTest<PlateBlend> {
protected:
    void SetUp() override
    {
        PrimitiveGlTest::SetUp();
        if (IsSkipped())
            return;
        plateTexture = uploadFramebufferWay(plate, kSide, kSide);
        plateRef = { 0, plateTexture, kSide, kSide, true, 1 };
    }
    void TearDown() override
    {
        if (plateTexture)
            glDeleteTextures(1, &plateTexture);
    }
    // Puts the backdrop into the canvas itself (the Normal path composites onto it).
    void fillCanvas(const kx::test::OffscreenTarget& target) const
    {
        glBindTexture(GL_TEXTURE_2D, target.texture());
        std::vector<std::uint8_t> bottomFirst(backdrop.size());
        for (int y = 0; y < kSide; ++y)
            std::copy_n(
                &backdrop[std::size_t(kSide - 1 - y) * kSide * 4], kSide * 4, &bottomFirst[std::size_t(y) * kSide * 4]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
        target.bind();
    }

    const std::vector<std::uint8_t> backdrop = makeLayer(false);
    const std::vector<std::uint8_t> plate = makeLayer(true);
    GLuint plateTexture = 0;
    kx::PlateRef plateRef;
};

TEST_F(PlateBlend, EveryModeMatchesTheFormulaOverTheGrid)
{
    kx::test::OffscreenTarget target(kSide, kSide);
    const GLuint backdropTex = uploadFramebufferWay(backdrop, kSide, kSide);
    // A larger capture (its storage only grows) holds the canvas in its lower-left corner.
    const GLuint largeBackdropTex = uploadFramebufferWay(backdrop, 40, 48);
    for (int mode = 1; mode <= 15; ++mode) {
        for (const bool large : { false, true }) {
            target.bind();
            glClearColor(0.3f, 0.3f, 0.3f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            const int rc = large ? primitive->drawPlateToCanvas(plateRef, kSide, kSide, mode, largeBackdropTex, 40, 48)
                                 : primitive->drawPlateToCanvas(plateRef, kSide, kSide, mode, backdropTex, 0, 0);
            ASSERT_EQ(rc, 0) << mode;
            kx::test::ImageCompareOptions options;
            options.tolerance = 1;
            options.name = "blend-mode-" + std::to_string(mode) + (large ? "-large" : "");
            const auto result
                = kx::test::compareImages(target.readRgba(), reference(mode, backdrop, plate), kSide, kSide, options);
            EXPECT_TRUE(result.ok) << result.report;
        }
    }
    glDeleteTextures(1, &backdropTex);
    glDeleteTextures(1, &largeBackdropTex);
}

TEST_F(PlateBlend, SpotValuesOfTheFormulas)
{
    EXPECT_FLOAT_EQ(channel(7, 0.25f, 0.8f), 0.4f); // Overlay tests the backdrop
    EXPECT_NEAR(channel(9, 0.25f, 0.8f), 0.7f, 1e-6f); // HardLight tests the plate
    const auto same
        = reference(5, std::vector<std::uint8_t> { 10, 20, 30, 40 }, std::vector<std::uint8_t> { 0, 0, 0, 0 });
    EXPECT_EQ(same, (std::vector<std::uint8_t> { 10, 20, 30, 40 })) << "a transparent plate leaves the backdrop";
    const auto onClear
        = reference(2, std::vector<std::uint8_t> { 0, 0, 0, 0 }, std::vector<std::uint8_t> { 50, 60, 70, 80 });
    EXPECT_EQ(onClear, (std::vector<std::uint8_t> { 50, 60, 70, 80 })) << "a transparent backdrop gives the plate";
}

TEST_F(PlateBlend, NormalIsSourceOverAndIgnoresTheBackdrop)
{
    kx::test::OffscreenTarget target(kSide, kSide);
    const GLuint unused = uploadFramebufferWay(plate, kSide, kSide);
    for (const GLuint backdropTex : { GLuint(0), unused }) {
        fillCanvas(target);
        ASSERT_EQ(primitive->drawPlateToCanvas(plateRef, kSide, kSide, 0, backdropTex, 0, 0), 0);
        std::vector<std::uint8_t> expected(backdrop.size());
        for (std::size_t p = 0; p < backdrop.size(); p += 4) {
            const float as = plate[p + 3] / 255.f;
            for (int k = 0; k < 4; ++k)
                expected[p + k]
                    = std::uint8_t(std::lround(std::min(255.f, plate[p + k] + backdrop[p + k] * (1.f - as))));
        }
        kx::test::ImageCompareOptions options;
        options.name = "normal-plate";
        const auto result = kx::test::compareImages(target.readRgba(), expected, kSide, kSide, options);
        EXPECT_TRUE(result.ok) << result.report;
    }
    glDeleteTextures(1, &unused);
}

TEST_F(PlateBlend, ModeWithoutBackdropWarnsAndCompositesAsNormal)
{
    kx::test::OffscreenTarget target(kSide, kSide);
    fillCanvas(target);
    kx::test::LogCapture log;
    ASSERT_EQ(primitive->drawPlateToCanvas(plateRef, kSide, kSide, 2, 0, 0, 0), 0);
    EXPECT_EQ(log.count(spdlog::level::warn,
                  "drawPlateToCanvas: blendMode 2 requested with no backdropTex; falling back to Normal"),
        1);
    const auto pixels = target.readRgba();
    // Opaque plate row over any backdrop shows the plate.
    const std::size_t p = (std::size_t(kSide - 1) * kSide + 5) * 4;
    EXPECT_EQ(pixels[p], plate[p]);
    EXPECT_EQ(pixels[p + 3], 255);
}

TEST_F(PlateBlend, GlStateAndPendingValuesAreRestored)
{
    kx::test::OffscreenTarget target(kSide, kSide);
    const GLuint backdropTex = uploadFramebufferWay(backdrop, kSide, kSide);
    for (const int mode : { 0, 5 }) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_ALPHA);
        glViewport(1, 2, 3, 4);
        primitive->setNextOpacity(0.3f);
        primitive->setNextCropAngle(1.f);
        ASSERT_EQ(primitive->drawPlateToCanvas(plateRef, kSide, kSide, mode, backdropTex, 0, 0), 0);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        GLint v[4] = {}, f[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        glGetIntegerv(GL_BLEND_SRC_RGB, &f[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &f[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &f[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &f[3]);
        EXPECT_EQ((std::array<GLint, 4> { v[0], v[1], v[2], v[3] }), (std::array<GLint, 4> { 1, 2, 3, 4 }));
        EXPECT_EQ((std::array<GLint, 4> { f[0], f[1], f[2], f[3] }),
            (std::array<GLint, 4> { GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_ALPHA }));
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GL_TEXTURE0);
        EXPECT_FLOAT_EQ(primitive->impl().pending.opacity, 1.f);
        EXPECT_FLOAT_EQ(primitive->impl().pending.cropAngleRad, 0.f);
    }
    glDisable(GL_BLEND);
    glDeleteTextures(1, &backdropTex);
}

} // namespace
