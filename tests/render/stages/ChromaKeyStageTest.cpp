// Chroma key stage: HSV windows, hue wrap, grey keys and spill bands against a CPU reference of
// the key formulas; consumption of the staged key; the in-place entry.
#include "StageFixture.h"

#include "support/LogCapture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using kx::test::OffscreenTarget;
using kx::test::Picture;
using kx::test::StageTest;

class ChromaKeyStage : public StageTest { };

using Vec3 = std::array<double, 3>;

double fract(double x)
{
    return x - std::floor(x);
}

double smoothstep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

Vec3 rgbToHsv(const Vec3& c)
{
    const double mx = std::max({ c[0], c[1], c[2] });
    const double mn = std::min({ c[0], c[1], c[2] });
    const double d = mx - mn;
    double h = 0.0;
    if (d > 1e-10) {
        if (mx == c[0])
            h = fract((c[1] - c[2]) / d / 6.0 + 1.0);
        else if (mx == c[1])
            h = ((c[2] - c[0]) / d + 2.0) / 6.0;
        else
            h = ((c[0] - c[1]) / d + 4.0) / 6.0;
    }
    return { h, mx > 1e-10 ? d / mx : 0.0, mx };
}

Vec3 hsvToRgb(const Vec3& c)
{
    Vec3 out;
    const double k[3] = { 1.0, 2.0 / 3.0, 1.0 / 3.0 };
    for (int i = 0; i < 3; ++i) {
        const double p = std::fabs(fract(c[0] + k[i]) * 6.0 - 3.0);
        out[i] = c[2] * (1.0 + (std::clamp(p - 1.0, 0.0, 1.0) - 1.0) * c[1]);
    }
    return out;
}

double member(double x, double centre, double half)
{
    return 1.0 - smoothstep(half, half + 0.03, std::fabs(x - centre));
}

// The key formulas on one straight, opaque colour: the premultiplied result.
std::array<double, 4> keyReference(const Vec3& rgb, const Vec3& key, double intensity, double spill)
{
    const double mean = (key[0] + key[1] + key[2]) / 3.0;
    const bool grey = std::all_of(key.begin(), key.end(), [&](double k) { return std::fabs(k - mean) < 6.0 / 255.0; });
    const Vec3 hsv = rgbToHsv(rgb);
    const Vec3 keyHsv = rgbToHsv(key);
    double keyed;
    if (grey) {
        const double half = 0.8 * intensity;
        keyed = member(rgb[0], mean, half) * member(rgb[1], mean, half) * member(rgb[2], mean, half);
    } else {
        const double dh = std::fabs(hsv[0] - keyHsv[0]);
        const double d = std::min(dh, 1.0 - dh);
        keyed = (1.0 - smoothstep(intensity / 6.0, intensity / 6.0 + 0.03, d))
            * member(hsv[1], keyHsv[1], 0.6 * intensity) * member(hsv[2], keyHsv[2], 0.6 * intensity);
    }
    Vec3 out = rgb;
    if (spill > 0.001 && !grey) {
        const double bounds[9] = { 0, 1.0 / 12, 1.0 / 6, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 5.0 / 6, 1.0 };
        int marked = 0;
        for (int k = 0; k <= 7; ++k)
            if (keyHsv[0] >= bounds[k] && (keyHsv[0] < bounds[k + 1] || k == 7)) {
                const double progress = (keyHsv[0] - bounds[k]) / (bounds[k + 1] - bounds[k]);
                marked = progress < 0.5 ? k : (k + 1) % 8;
                break;
            }
        int j0 = 7, j1 = 0;
        double e0 = 5.0 / 6, e1 = 1.0;
        for (int j = 0; j <= 6; ++j)
            if (bounds[j] <= hsv[0] && hsv[0] < bounds[j + 1]) {
                j0 = j;
                j1 = j + 1;
                e0 = bounds[j];
                e1 = bounds[j + 1];
                break;
            }
        const auto shiftOf = [&](int j) {
            return j == marked ? Vec3 { -spill, 1.0 - 2.0 * spill, 1.0 } : Vec3 { 0.0, 1.0, 1.0 };
        };
        const double t = smoothstep(e0, e1, hsv[0]);
        Vec3 shift;
        for (int i = 0; i < 3; ++i)
            shift[i] = shiftOf(j0)[i] + (shiftOf(j1)[i] - shiftOf(j0)[i]) * t;
        out = hsvToRgb({ hsv[0] + shift[0], hsv[1] * shift[1], hsv[2] * shift[2] });
        for (double& c : out)
            c = std::clamp(c, 0.0, 1.0);
    }
    const double a = 1.0 - keyed;
    return { out[0] * a, out[1] * a, out[2] * a, a };
}

// A palette of straight, opaque colours covering hues, saturations and values.
std::vector<Vec3> palette()
{
    std::vector<Vec3> colours;
    for (int h = 0; h < 24; ++h)
        for (const double s : { 1.0, 0.6, 0.25 })
            for (const double v : { 1.0, 0.7, 0.35 })
                colours.push_back(hsvToRgb({ h / 24.0 + 0.01, s, v }));
    for (const double g : { 0.0, 0.2, 0.5, 0.51, 0.8, 1.0 })
        colours.push_back({ g, g, g });
    return colours;
}

struct KeyCase {
    const char* name;
    Vec3 key;
    double intensity;
    double spill;
};

TEST_F(ChromaKeyStage, KeysAndSpillMatchTheReferenceFormulas)
{
    const std::vector<Vec3> colours = palette();
    const int w = 16;
    const int h = static_cast<int>((colours.size() + w - 1) / w);
    Picture clip(w, h);
    std::vector<Vec3> quantised(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        int c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = static_cast<int>(std::lround(colours[i][k] * 255));
            quantised[i][k] = c[k] / 255.0;
        }
        clip.set(static_cast<int>(i % w), static_cast<int>(i / w), c[0], c[1], c[2], 255);
    }
    const KeyCase cases[] = {
        { "green, full strength", { 0, 1, 0 }, 1.0, 0.0 },
        { "green with spill", { 0, 1, 0 }, 0.5, 0.5 },
        { "green with full spill", { 0.1, 0.8, 0.2 }, 0.3, 1.0 },
        { "blue", { 0.1, 0.2, 0.9 }, 0.4, 0.3 },
        { "red across the hue wrap", { 1.0, 0.0, 0.06 }, 0.2, 0.4 },
        { "grey key ignores spill", { 0.5, 0.51, 0.5 }, 0.3, 0.8 },
        { "dark grey key", { 0.2, 0.2, 0.2 }, 0.1, 0.0 },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        OffscreenTarget target(w, h);
        clearTarget(target);
        prim().setChromaKeyParams(static_cast<float>(c.key[0]), static_cast<float>(c.key[1]),
            static_cast<float>(c.key[2]), static_cast<float>(c.intensity), static_cast<float>(c.spill));
        ASSERT_EQ(prim().applyChromaKeyedOverlay(0, 0, w, h, w, h, drawPicture(clip)), 0);
        EXPECT_EQ(impl().chromaKey.intensity, 0.f);
        EXPECT_EQ(impl().chromaKey.spill, 0.f);
        const std::vector<std::uint8_t> out = target.readRgba();
        int worst = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const auto expected = keyReference(quantised[i], c.key, c.intensity, c.spill);
            for (int k = 0; k < 4; ++k) {
                const int diff = std::abs(out[i * 4 + k] - static_cast<int>(std::lround(expected[k] * 255)));
                worst = std::max(worst, diff);
                EXPECT_LE(diff, 2) << "colour " << i << " channel " << k;
            }
        }
        RecordProperty(c.name, worst);
    }
}

TEST_F(ChromaKeyStage, PureGreenRemovesItsWindowAndHueWrapsAroundRed)
{
    // Rows: a green inside the window, a green 0.1 outside in value, a hue 0.01 red pixel against
    // a red key of hue 0.99.
    EXPECT_NEAR(keyReference({ 0.2, 0.9, 0.3 }, { 0, 1, 0 }, 1.0, 0.0)[3], 0.0, 1e-9);
    EXPECT_GT(keyReference({ 0.0, 0.3, 0.0 }, { 0, 1, 0 }, 1.0, 0.0)[3], 0.99);
    const Vec3 redKey = hsvToRgb({ 0.99, 1.0, 1.0 });
    const Vec3 pixel = hsvToRgb({ 0.01, 1.0, 1.0 });
    // 0.02 away: inside a window of half-width 0.03 (intensity 0.18); in the soft band of a 0.01 window.
    EXPECT_NEAR(keyReference(pixel, redKey, 0.18, 0.0)[3], 0.0, 1e-9);
    EXPECT_NEAR(keyReference(pixel, redKey, 0.06, 0.0)[3], 1.0 - (1.0 - smoothstep(0.01, 0.04, 0.02)), 1e-6);

    Picture clip(2, 1);
    clip.set(0, 0, static_cast<int>(std::lround(pixel[0] * 255)), static_cast<int>(std::lround(pixel[1] * 255)),
        static_cast<int>(std::lround(pixel[2] * 255)), 255);
    clip.set(1, 0, 0, 77, 0, 255);
    OffscreenTarget target(2, 1);
    clearTarget(target);
    prim().setChromaKeyParams(
        static_cast<float>(redKey[0]), static_cast<float>(redKey[1]), static_cast<float>(redKey[2]), 0.18f, 0.f);
    ASSERT_EQ(prim().applyChromaKeyedOverlay(0, 0, 2, 1, 2, 1, drawPicture(clip)), 0);
    EXPECT_EQ(target.pixel(0, 0) & 0xff, 0u);
    EXPECT_EQ(target.pixel(1, 0), 0x004d00ffu);
}

TEST_F(ChromaKeyStage, NoStrengthDoesNotApplyAndClearsTheSpill)
{
    Picture clip(4, 4);
    clip.fill(0, 255, 0, 255);
    OffscreenTarget target(4, 4);
    clearTarget(target);
    prim().setChromaKeyParams(0.f, 1.f, 0.f, 0.f, 0.5f);
    EXPECT_EQ(prim().applyChromaKeyedOverlay(0, 0, 4, 4, 4, 4, drawPicture(clip)), -7);
    EXPECT_EQ(impl().chromaKey.spill, 0.f);
    EXPECT_EQ(impl().chromaKey.green, 1.f); // the key colour is never reset
    EXPECT_EQ(target.pixel(1, 1), 0u);
}

TEST_F(ChromaKeyStage, OpacityIsAppliedOnceAndOversizedClipsAreRefused)
{
    Picture clip(4, 4);
    clip.fill(255, 0, 0, 255);
    OffscreenTarget target(8, 8);
    clearTarget(target);
    prim().setNextOpacity(0.5f);
    prim().setChromaKeyParams(0.f, 0.f, 1.f, 0.2f, 0.f);
    ASSERT_EQ(prim().applyChromaKeyedOverlay(2, 3, 4, 4, 8, 8, drawPicture(clip)), 0);
    EXPECT_EQ(impl().pending.opacity, 1.f);
    EXPECT_NEAR(static_cast<int>(target.pixel(3, 4) >> 24), 128, 1);
    EXPECT_NEAR(static_cast<int>(target.pixel(3, 4) & 0xff), 128, 1);
    EXPECT_EQ(target.pixel(1, 4), 0u);
    EXPECT_EQ(target.pixel(3, 2), 0u);

    kx::test::LogCapture log;
    prim().setChromaKeyParams(0.f, 1.f, 0.f, 0.5f, 0.f);
    EXPECT_EQ(prim().applyChromaKeyedOverlay(0, 0, 9000, 4, 8, 8, drawPicture(clip)), -2);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::applyChromaKeyedOverlay: scratch FBO alloc failed for 9000x4"));
    prim().setChromaKeyParams(0.f, 0.f, 0.f, 0.f, 0.f);
}

TEST_F(ChromaKeyStage, InPlaceEntryKeysThePictureOrLeavesItUntouched)
{
    OffscreenTarget target(8, 4);
    clearTarget(target);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    glClearColor(0.f, 1.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(4, 0, 4, 4);
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    kx::test::LogCapture log;
    EXPECT_EQ(prim().applyChromaKeyToRgbaTexture(0, 4), -1);
    EXPECT_TRUE(log.contains("GpuRasterPrimitive::applyChromaKeyToRgbaTexture: bad inputs 0x4"));
    const std::vector<std::uint8_t> before = target.readRgba();
    EXPECT_EQ(prim().applyChromaKeyToRgbaTexture(8, 4), -7);
    EXPECT_EQ(target.readRgba(), before);

    GLint read = 0;
    prim().setChromaKeyParams(0.f, 1.f, 0.f, 0.5f, 0.f);
    ASSERT_EQ(prim().applyChromaKeyToRgbaTexture(8, 4), 0);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(static_cast<unsigned>(read), target.framebuffer());
    EXPECT_EQ(target.pixel(1, 1), 0u);
    EXPECT_EQ(target.pixel(6, 1), 0xff0000ffu);
}

} // namespace
