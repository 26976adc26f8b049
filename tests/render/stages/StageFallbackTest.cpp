// Stages whose programs are missing from the shader folder do not apply (-7), draw nothing and
// leave in-place pictures untouched; the programs they do not need keep working.
#include "StageFixture.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <filesystem>

namespace {

using kx::GpuRasterPrimitive;
using kx::test::OffscreenTarget;
using kx::test::Picture;
using kx::test::StageTest;

class StageFallback : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        if (IsSkipped())
            return;
        namespace fs = std::filesystem;
        fs::copy(kx::test::shaderSourceDir(), dir.path() / "shaders", fs::copy_options::recursive);
        for (const char* name : { "blur_motion.fs", "chromakey.fs", "filter_adjust.fs", "cutout_matte_blur.fs" })
            fs::remove(dir.path() / "shaders" / name);
        kx::test::LogCapture log;
        ASSERT_EQ(reduced.init((dir.path() / "shaders").string(), {}), 0);
        blurWarning = log.contains("blur shaders not loaded (gaussian=true, motion=false, zoom=true)");
        chromaWarning = log.contains("chromakey.fs not loaded");
    }

    GpuRasterPrimitive::StageInnerDraw draw(const Picture& picture)
    {
        return [this, &picture](int x, int y, int w, int h, int cw, int ch) {
            return reduced.drawRgbaPremulOverlay(
                picture.rgba.data(), picture.width, picture.height, x, y, w, h, cw, ch, kx::OverlayTransform {});
        };
    }

    kx::test::TempDir dir { "kx-stage-fallback" };
    GpuRasterPrimitive reduced;
    bool blurWarning = false;
    bool chromaWarning = false;
};

TEST_F(StageFallback, MissingProgramsMakeTheirStagesFallBack)
{
    EXPECT_TRUE(blurWarning);
    EXPECT_TRUE(chromaWarning);
    Picture clip(16, 16);
    clip.fill(0, 255, 0, 255);
    OffscreenTarget target(16, 16);
    clearTarget(target);
    EXPECT_EQ(reduced.applyBlurredOverlay(0, 0, 16, 16, 16, 16, 2, 10.0, 0.5, 0.5, draw(clip)), -7);
    EXPECT_EQ(reduced.applyBlurredOverlay(0, 0, 16, 16, 16, 16, 3, 10.0, 0.5, 0.5, draw(clip)), -7);
    reduced.setChromaKeyParams(0.f, 1.f, 0.f, 0.5f, 0.2f);
    EXPECT_EQ(reduced.applyChromaKeyedOverlay(0, 0, 16, 16, 16, 16, draw(clip)), -7);
    std::array<float, 12> adjustments {};
    adjustments[0] = 0.5f;
    reduced.setFilterParams(-1, 1.f, adjustments.data(), nullptr);
    EXPECT_EQ(reduced.applyFilteredOverlay(0, 0, 16, 16, 16, 16, "", draw(clip)), -7);
    EXPECT_EQ(reduced.impl().filter.adjustments[0], 0.f);
    const kx::VideoFrameYuv420 matte = kx::test::matteFrame(16, 16, [](int, int) { return 255; });
    reduced.setCutoutMatte(&matte, 0.5f, 0.f);
    EXPECT_EQ(reduced.applyCutoutMatte(0, 0, 16, 16, 16, 16, 0, {}, draw(clip)), -7);
    EXPECT_EQ(reduced.impl().cutoutMatte, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(target.pixel(x, y), 0u);

    // The styles whose programs loaded still draw.
    EXPECT_EQ(reduced.applyBlurredOverlay(0, 0, 16, 16, 16, 16, 1, 100.0, 0.5, 0.5, draw(clip)), 0);
    EXPECT_EQ(reduced.applyBlurredOverlay(0, 0, 16, 16, 16, 16, 4, 100.0, 0.5, 0.5, draw(clip)), 0);
    EXPECT_EQ(target.pixel(8, 8), 0x00ff00ffu);
}

TEST_F(StageFallback, InPlaceEntriesLeaveThePictureUntouched)
{
    OffscreenTarget plate(8, 8);
    clearTarget(plate);
    glClearColor(0.f, 1.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    reduced.setChromaKeyParams(0.f, 1.f, 0.f, 1.f, 0.f);
    EXPECT_EQ(reduced.applyChromaKeyToRgbaTexture(8, 8), -7);
    std::array<float, 12> adjustments {};
    adjustments[1] = 0.5f;
    reduced.setFilterParams(-1, 1.f, adjustments.data(), nullptr);
    EXPECT_EQ(reduced.applyFilterToRgbaTexture(plate.texture(), 8, 8, ""), -7);
    const kx::VideoFrameYuv420 matte = kx::test::matteFrame(8, 8, [](int, int) { return 0; });
    reduced.setCutoutMatte(&matte, 0.f, 0.f);
    EXPECT_EQ(reduced.applyCutoutToRgbaTexture(plate.texture(), 8, 8, 0, 0, 8, 8, 0, {}, {}), -7);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(plate.pixel(x, y), 0x00ff00ffu);
}

} // namespace
