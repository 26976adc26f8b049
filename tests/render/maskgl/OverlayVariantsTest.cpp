// The chained overlay variants: fallbacks and their warnings, bad inputs, the chain's single
// opacity, the mask geometry handed to the stage, and the letterboxed masked picture.
#include "MaskFixture.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/YuvFrames.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kx::test {
namespace {

MaskModel circleMask(double radius = 0.45, double spread = 0.0)
{
    MaskModel m;
    m.type = 3;
    m.radius = radius;
    m.spread = spread;
    return m;
}

constexpr int kW = 48;
constexpr int kH = 32;

struct VariantCase {
    const char* name;
    std::function<int(GpuRasterPrimitive&, const std::uint8_t*)> draw;
    const char* warning; // expected on the fallback, or null for a silent fallback
    bool masked; // the circle mask cuts the corners
};

std::vector<VariantCase> variantCases()
{
    const OverlayTransform t;
    const std::string lut;
    static const MaskModel circle = circleMask();
    static const MaskModel unsupported = [] {
        MaskModel m;
        m.type = 25;
        return m;
    }();
    using P = GpuRasterPrimitive;
    return {
        { "blurredOff",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayBlurred(px, kW, kH, 0, 0, kW, kH, kW, kH, t, 0, 8.0, 0.5, 0.5);
            },
            nullptr, false },
        { "blurredUnsupported",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayBlurred(px, kW, kH, 0, 0, kW, kH, kW, kH, t, 7, 8.0, 0.5, 0.5);
            },
            "drawRgbaPremulOverlayBlurred: unsupported blurType=7 or shader not loaded, falling back to plain draw",
            false },
        { "chromaKey",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayChromaKey(px, kW, kH, 0, 0, kW, kH, kW, kH, t);
            },
            nullptr, false },
        { "filtered",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayFiltered(px, kW, kH, 0, 0, kW, kH, kW, kH, t, lut);
            },
            "drawRgbaPremulOverlayFiltered: filter shaders unavailable or no-op, falling back to plain draw", false },
        { "filteredBlurred",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayFilteredBlurred(
                    px, kW, kH, 0, 0, kW, kH, kW, kH, t, 0, 0.0, 0.5, 0.5, lut);
            },
            nullptr, false },
        { "chromaKeyFilteredBlurred",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayChromaKeyFilteredBlurred(
                    px, kW, kH, 0, 0, kW, kH, kW, kH, t, 0, 0.0, 0.5, 0.5, lut);
            },
            nullptr, false },
        { "masked",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayMasked(px, kW, kH, 0, 0, kW, kH, kW, kH, t, circle, nullptr, false);
            },
            nullptr, true },
        { "maskedUnsupported",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayMasked(px, kW, kH, 0, 0, kW, kH, kW, kH, t, unsupported, nullptr, false);
            },
            "drawRgbaPremulOverlayMasked: mask shader not loaded or unsupported type=25, falling back to plain draw",
            false },
        { "maskedChromaKeyFilteredBlurred",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred(
                    px, kW, kH, 0, 0, kW, kH, kW, kH, t, circle, 1, 4.0, 0.5, 0.5, lut, false);
            },
            nullptr, true },
        { "maskedChromaKeyFilteredBlurredUnsupported",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred(
                    px, kW, kH, 0, 0, kW, kH, kW, kH, t, unsupported, 1, 4.0, 0.5, 0.5, lut, false);
            },
            "drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred: mask shader not loaded or unsupported type=25, "
            "falling back to chroma+filter+blur draw",
            false },
        { "maskedFilteredBlurred",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayMaskedFilteredBlurred(
                    px, kW, kH, 0, 0, kW, kH, kW, kH, t, circle, 0, 0.0, 0.5, 0.5, lut, false);
            },
            nullptr, true },
        { "maskedFilteredBlurredUnsupported",
            [=](P& p, const std::uint8_t* px) {
                return p.drawRgbaPremulOverlayMaskedFilteredBlurred(
                    px, kW, kH, 0, 0, kW, kH, kW, kH, t, unsupported, 0, 0.0, 0.5, 0.5, lut, false);
            },
            "drawRgbaPremulOverlayMaskedFilteredBlurred: mask shader not loaded or unsupported type=25, falling back "
            "to filter+blur draw",
            false },
    };
}

TEST_F(MaskGl, RgbaVariantsDrawWithTheirFallbacksAndOpacityOnce)
{
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(kW) * kH * 4, 255);
    for (const VariantCase& c : variantCases()) {
        SCOPED_TRACE(c.name);
        OffscreenTarget target(kW, kH);
        fill(target, 0, 0, 0, 0);
        primitive->setNextOpacity(0.5f);
        LogCapture log;
        ASSERT_EQ(c.draw(*primitive, white.data()), 0);
        if (c.warning)
            EXPECT_EQ(log.count(spdlog::level::warn, c.warning), 1);
        else
            EXPECT_FALSE(log.contains("falling back"));
        EXPECT_FLOAT_EQ(primitive->impl().pending.opacity, 1.0f);
        // Opacity applied exactly once at the centre; the mask cuts the corners.
        EXPECT_NEAR(static_cast<int>(target.pixel(kW / 2, kH / 2) & 0xff), 128, 2);
        EXPECT_EQ(
            target.pixel(0, 0) & 0xff, c.masked ? 0u : static_cast<unsigned>(target.pixel(kW / 2, kH / 2) & 0xff));
        // Bad inputs: null pixels.
        LogCapture bad;
        const int rc = c.draw(*primitive, nullptr);
        if (std::string(c.name) == "blurredOff") {
            EXPECT_EQ(rc, -2); // the plain draw's own check
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(bad.contains(": bad inputs"));
        }
    }
}

TEST_F(MaskGl, MaskVariantsHandTheStageTheUnturnedRotationAndSwappedBox)
{
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(kW) * kH * 4, 255);
    OffscreenTarget target(64, 64);
    fill(target, 0, 0, 0, 0);
    OverlayTransform t;
    t.rotationDeg = 100.0f;
    t.quarterTurns = 1;
    t.unrotWidth = 40;
    t.unrotHeight = 20;
    LogCapture log(spdlog::level::trace);
    ASSERT_EQ(primitive->drawRgbaPremulOverlayMasked(
                  white.data(), kW, kH, 0, 0, 64, 64, 64, 64, t, circleMask(), nullptr, false),
        0);
    EXPECT_TRUE(log.contains("aspectW=20 aspectH=40 effAspectW=20 effAspectH=40 extraRotDeg=10.00")) << [&] {
        std::string all;
        for (const auto& l : log.lines())
            all += l + "\n";
        return all;
    }();
}

TEST_F(MaskGl, MaskedYuvVariantMasksTheLetterboxedPicture)
{
    const VideoFrameYuv420 frame = kx::test::solidI420Frame(64, 36, 235);
    OffscreenTarget target(64, 64);
    fill(target, 0, 0, 0, 0);
    MaskModel all = circleMask(2.0); // covers the whole picture
    LogCapture log(spdlog::level::trace);
    ASSERT_EQ(primitive->drawYuvOverlayMasked(frame, 0, 0, 0, 64, 64, 64, 64, OverlayTransform {}, all, false), 0);
    EXPECT_TRUE(log.contains("applyMaskOverlay dst=(0,14,64x36)"));
    EXPECT_EQ(target.pixel(32, 5) & 0xff, 0u); // letterbox bar
    EXPECT_EQ(target.pixel(32, 32) & 0xff, 255u);
    // A linear mask keeps the upper half of the picture, not of the square.
    MaskModel line;
    line.type = 1;
    fill(target, 0, 0, 0, 0);
    ASSERT_EQ(primitive->drawYuvOverlayMasked(frame, 0, 0, 0, 64, 64, 64, 64, OverlayTransform {}, line, false), 0);
    EXPECT_EQ(target.pixel(32, 20) & 0xff, 255u);
    EXPECT_EQ(target.pixel(32, 34) & 0xff, 0u);
    // The whole-canvas forms reach the same variants.
    fill(target, 0, 0, 0, 0);
    ASSERT_EQ(
        primitive->drawYuvFullscreenMaskedFilteredBlurred(frame, 0, 64, 64, OverlayTransform {}, all, "", false), 0);
    EXPECT_EQ(target.pixel(32, 5) & 0xff, 0u);
    EXPECT_EQ(target.pixel(32, 32) & 0xff, 255u);
    // Bad YUV inputs.
    LogCapture bad;
    EXPECT_EQ(
        primitive->drawYuvOverlayMasked(VideoFrameYuv420 {}, 0, 0, 0, 64, 64, 64, 64, OverlayTransform {}, all, false),
        -1);
    EXPECT_TRUE(bad.contains("GpuRasterPrimitive::drawYuvOverlayMasked: bad inputs"));
    EXPECT_EQ(primitive->drawYuvOverlayBlurred(
                  VideoFrameYuv420 {}, 0, 0, 0, 64, 64, 64, 64, OverlayTransform {}, 0, 0.0, 0.5, 0.5),
        -2);
    EXPECT_EQ(primitive->drawYuvOverlayBlurred(
                  VideoFrameYuv420 {}, 0, 0, 0, 64, 64, 64, 64, OverlayTransform {}, 1, 4.0, 0.5, 0.5),
        -1);
}

// A primitive whose shader folder lacks the mask program or has no mask shapes beside it.
class MaskGlDegraded : public MaskGl {
protected:
    std::unique_ptr<GpuRasterPrimitive> initFrom(const std::filesystem::path& shaders)
    {
        auto p = std::make_unique<GpuRasterPrimitive>();
        if (p->init(shaders.string(), {}) != 0)
            return nullptr;
        return p;
    }
    TempDir temp { "kx-mask" };
};

TEST_F(MaskGlDegraded, MissingMaskProgramDrawsUnmaskedWithWarning)
{
    const auto shaders = temp / "shaders";
    std::filesystem::copy(shaderSourceDir(), shaders, std::filesystem::copy_options::recursive);
    std::filesystem::remove(shaders / "mask.fs");
    auto p = initFrom(shaders);
    ASSERT_TRUE(p);
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(kW) * kH * 4, 255);
    OffscreenTarget target(kW, kH);
    fill(target, 0, 0, 0, 0);
    LogCapture log;
    ASSERT_EQ(p->drawRgbaPremulOverlayMasked(
                  white.data(), kW, kH, 0, 0, kW, kH, kW, kH, OverlayTransform {}, circleMask(), nullptr, false),
        0);
    EXPECT_TRUE(log.contains("mask shader not loaded or unsupported type=3, falling back to plain draw"));
    EXPECT_EQ(target.pixel(0, 0), 0xffffffffu);
    fill(target, 1, 1, 1, 1);
    EXPECT_EQ(p->applyMaskToRgbaTexture(target.texture(), kW, kH, 0, 0, kW, kH, circleMask(), 0, 0, 0, false), -7);
    EXPECT_EQ(target.pixel(0, 0), 0xffffffffu);
}

TEST_F(MaskGlDegraded, MissingShapeFileHidesLayerWarnsOnceAndRetries)
{
    const auto shaders = temp / "shaders";
    std::filesystem::copy(shaderSourceDir(), shaders, std::filesystem::copy_options::recursive);
    auto p = initFrom(shaders);
    ASSERT_TRUE(p);
    MaskModel heart;
    heart.type = 5;
    heart.radius = 0.8;
    OffscreenTarget target(32, 32);
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        fill(target, 1, 1, 1, 1);
        ASSERT_EQ(p->applyMaskToRgbaTexture(target.texture(), 32, 32, 0, 0, 32, 32, heart, 0, 0, 0, false), 0);
        EXPECT_EQ(target.pixel(16, 16) & 0xff, 0u);
    }
    EXPECT_EQ(log.count("failed to load mask shape SVG: " + (temp / "mask_shapes").string() + "/heart.svg"), 1);
    heart.isForward = true;
    fill(target, 1, 1, 1, 1);
    ASSERT_EQ(p->applyMaskToRgbaTexture(target.texture(), 32, 32, 0, 0, 32, 32, heart, 0, 0, 0, false), 0);
    EXPECT_EQ(target.pixel(16, 16), 0xffffffffu);
    // Restoring the file makes the next draw bake it.
    std::filesystem::create_directories(temp / "mask_shapes");
    std::filesystem::copy(std::string(KX_SOURCE_DIR) + "/mask_shapes/heart.svg", temp / "mask_shapes" / "heart.svg");
    heart.isForward = false;
    fill(target, 1, 1, 1, 1);
    ASSERT_EQ(p->applyMaskToRgbaTexture(target.texture(), 32, 32, 0, 0, 32, 32, heart, 0, 0, 0, false), 0);
    EXPECT_EQ(target.pixel(16, 16) & 0xff, 255u);
    EXPECT_EQ(p->impl().maskShapeTextures.count(5), 1u);
}

} // namespace
} // namespace kx::test
