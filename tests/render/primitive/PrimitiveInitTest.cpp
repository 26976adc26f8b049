// Initialisation with the program table, the grouped warnings, release and re-init.
#include "render/gpu/GlCapability.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/ProgramTable.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/PrimitiveGlTest.h"
#include "support/ProgramCacheCount.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <functional>
#include <glad/gl.h>
#include <gtest/gtest.h>

namespace {

using kx::GpuRasterPrimitive;
using kx::ProgramId;
using kx::VideoFrameYuv420;
using kx::test::LogCapture;
using kx::test::TempDir;

class PrimitiveInit : public kx::test::EglGlTest<PrimitiveInit> {
protected:
    void SetUp() override
    {
        EglGlTest::SetUp();
        if (IsSkipped())
            return;
        std::filesystem::copy(kx::test::shaderSourceDir(), shaders(), std::filesystem::copy_options::recursive);
    }
    std::filesystem::path shaders() const { return dir.path() / "shaders"; }

    TempDir dir { "kx-primitive-init" };
};

TEST_F(PrimitiveInit, ShippedFolderInitializesWithItsProgramsAndGroupedWarnings)
{
    LogCapture log;
    GpuRasterPrimitive primitive;
    ASSERT_EQ(primitive.init(shaders().string(), {}), 0) << log.dump();
    EXPECT_TRUE(primitive.isInitialized());
    for (ProgramId id : { ProgramId::Yuv420p, ProgramId::Nv12, ProgramId::Nv12P010, ProgramId::Image,
             ProgramId::PlatePassthrough, ProgramId::BlendMode })
        EXPECT_TRUE(primitive.impl().program(id).isLoaded()) << kx::programRow(id).fragmentFile;
    // Chains and groups report once; the plate family once per missing file.
    // The blur, transition, chain, plate-family and mask programs ship complete.
    EXPECT_EQ(log.count(spdlog::level::warn, "blur shaders not loaded"), 0);
    EXPECT_EQ(log.count("floodlight chain shaders not all loaded"), 0);
    EXPECT_EQ(log.count("rotatezoom chain shaders not all loaded"), 0);
    EXPECT_EQ(log.count("not loaded -- plate-model family falls back to legacy YUV path"), 0);
    EXPECT_EQ(log.count("dual-clip"), 0);
    EXPECT_EQ(log.count("GpuRasterPrimitive: mask.{vs,fs} not loaded"), 0);
    EXPECT_TRUE(primitive.impl().program(ProgramId::Mask).isLoaded());
    EXPECT_EQ(log.count("GpuRasterPrimitive: nv12.fs not loaded"), 0);
    EXPECT_EQ(log.count("failed to load blend_mode shader"), 0);
    EXPECT_EQ(primitive.impl().maskShapesDir, (dir.path() / "mask_shapes").string());
}

TEST_F(PrimitiveInit, MissingBaseProgramFailsAndEveryDrawRefuses)
{
    std::filesystem::remove(shaders() / "yuv420p.fs");
    LogCapture log;
    GpuRasterPrimitive primitive;
    EXPECT_EQ(primitive.init(shaders().string(), {}), -1);
    EXPECT_FALSE(primitive.isInitialized());
    EXPECT_EQ(
        log.count(spdlog::level::err, "GpuRasterPrimitive: yuv shader compile failed (dir=" + shaders().string()), 1);
    EXPECT_EQ(log.count("nv12.fs"), 0) << "nothing else is attempted";

    kx::VideoFrameYuv420 frame;
    const kx::OverlayTransform t;
    const std::uint8_t pixel[4] = {};
    EXPECT_EQ(primitive.drawYuvFullscreen(frame, 0, 10, 10, t), -1);
    EXPECT_EQ(primitive.drawYuvOverlay(frame, 0, 0, 0, 5, 5, 10, 10, t), -1);
    EXPECT_EQ(primitive.drawRgbaPremulOverlay(pixel, 1, 1, 0, 0, 5, 5, 10, 10, t), -1);
    EXPECT_EQ(primitive.drawRgbaPremulFromTex(1, 0, 0, 5, 5, 10, t), -1);
    EXPECT_EQ(primitive.drawPlateToCanvas(kx::PlateRef {}, 10, 10, 0, 0, 0, 0), -1);
    for (const char* text : { "GpuRasterPrimitive::drawYuvFullscreen: not initialized",
             "GpuRasterPrimitive::drawYuvOverlay: not initialized",
             "GpuRasterPrimitive::drawRgbaPremulOverlay: not initialized", "drawPlateToCanvas: not initialized" })
        EXPECT_EQ(log.count(spdlog::level::err, text), 1) << text;
}

TEST_F(PrimitiveInit, SingleMissingProgramsWarnAndTheRestWork)
{
    std::filesystem::remove(shaders() / "nv12.fs");
    std::filesystem::remove(shaders() / "blend_mode.fs");
    std::filesystem::remove(shaders() / "blur_motion.fs");
    // Two of the three blur programs present.
    kx::test::writeFile(shaders() / "blur.vs",
        "#version 330 core\nlayout(location = 0) in vec2 aPos;\nlayout(location = 1) in vec2 aTexCoord;\n"
        "uniform vec2 u_texScale;\nout vec2 TexCoord;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); "
        "TexCoord = vec2(aTexCoord.x, 1.0 - aTexCoord.y) * u_texScale; }\n");
    const std::string passthrough = "#version 330 core\nin vec2 TexCoord;\nout vec4 FragColor;\nuniform sampler2D "
                                    "tex_rgba;\nvoid main() { FragColor = texture(tex_rgba, TexCoord); }\n";
    kx::test::writeFile(shaders() / "blur_gaussian.fs", passthrough);
    kx::test::writeFile(shaders() / "blur_zoom.fs", passthrough);
    LogCapture log;
    GpuRasterPrimitive primitive;
    ASSERT_EQ(primitive.init(shaders().string(), {}), 0);
    EXPECT_EQ(
        log.count(spdlog::level::warn,
            "GpuRasterPrimitive: nv12.fs not loaded -- HW NV12 frames will fall back to sws_scale (slower) (dir="),
        1);
    EXPECT_EQ(log.count(spdlog::level::err, "GpuRasterPrimitive: failed to load blend_mode shader"), 1);
    EXPECT_EQ(log.count("blur shaders not loaded (gaussian=true, motion=false, zoom=true)"), 1) << log.dump();
    EXPECT_TRUE(primitive.impl().program(ProgramId::BlurGaussian).isLoaded());
    EXPECT_FALSE(primitive.impl().program(ProgramId::Nv12).isLoaded());
    EXPECT_TRUE(primitive.impl().program(ProgramId::Nv12P010).isLoaded());
}

TEST_F(PrimitiveInit, DamagedShaderFolders)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
        int expected;
        const char* message; // logged once
    };
    const auto write = [](const char* file, const char* text) {
        return [=](const std::filesystem::path& dir) { kx::test::writeFile(dir / file, text); };
    };
    const Case cases[] = {
        { "compile error", write("nv12.fs", "#version 330 core\nvoid main() { broken }\n"), 0,
            "GpuRasterPrimitive: nv12.fs not loaded -- HW NV12 frames will fall back to sws_scale" },
        { "empty file", write("image.fs", ""), 0,
            "GpuRasterPrimitive: image.vs/.fs not loaded -- drawRgbaPremulOverlay will fail" },
        { "P010 program missing",
            [](const std::filesystem::path& dir) { std::filesystem::remove(dir / "nv12_p010.fs"); }, 0,
            "GpuRasterPrimitive: nv12_p010.fs not loaded -- HW P010 frames will be rejected by the renderer" },
        { "include not found",
            [](const std::filesystem::path& dir) { std::filesystem::remove(dir / "include/color_transfer.glsl"); }, -1,
            "Shader: #include \"color_transfer.glsl\" not found near " },
        { "missing vertex stage", [](const std::filesystem::path& dir) { std::filesystem::remove(dir / "yuv420p.vs"); },
            -1, "GpuRasterPrimitive: yuv shader compile failed" },
        { "CR LF line ends",
            [](const std::filesystem::path& dir) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
                    if (!entry.is_regular_file())
                        continue;
                    std::string crlf;
                    for (const char c : kx::test::readFile(entry.path()))
                        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                    kx::test::writeFile(entry.path(), crlf);
                }
            },
            0, nullptr },
    };
    for (const Case& c : cases) {
        TempDir copy("kx-damaged-shaders");
        const auto folder = copy.path() / "shaders";
        std::filesystem::copy(kx::test::shaderSourceDir(), folder, std::filesystem::copy_options::recursive);
        c.damage(folder);
        LogCapture log;
        GpuRasterPrimitive primitive;
        EXPECT_EQ(primitive.init(folder.string(), {}), c.expected) << c.name << "\n" << log.dump();
        if (c.message)
            EXPECT_GE(log.count(c.message), 1) << c.name << "\n" << log.dump();
        if (c.expected == 0) {
            for (const auto layout : { VideoFrameYuv420::Layout::NV12, VideoFrameYuv420::Layout::P010 }) {
                const ProgramId id = layout == VideoFrameYuv420::Layout::NV12 ? ProgramId::Nv12 : ProgramId::Nv12P010;
                if (primitive.impl().program(id).isLoaded())
                    continue;
                VideoFrameYuv420 frame;
                frame.width = 4;
                frame.height = 4;
                frame.layout = layout;
                const int bytes = layout == VideoFrameYuv420::Layout::P010 ? 2 : 1;
                frame.strideY = frame.strideU = 4 * bytes;
                frame.y.assign(16 * bytes, 0);
                frame.u.assign(8 * bytes, 0);
                log.clear();
                EXPECT_EQ(primitive.drawYuvFullscreen(frame, 0, 4, 4, {}), -4) << c.name;
                EXPECT_EQ(log.count(spdlog::level::err,
                              "GpuRasterPrimitive::drawYuvFullscreen: NV12 frame given but "
                              "nv12.fs not loaded; producer must fall back to sws_scale"),
                    1)
                    << c.name;
            }
            const std::uint8_t pixels[4] = { 255, 255, 255, 255 };
            kx::test::OffscreenTarget target(4, 4);
            const bool imageLoaded = primitive.impl().program(ProgramId::Image).isLoaded();
            log.clear();
            EXPECT_EQ(primitive.drawRgbaPremulOverlay(pixels, 1, 1, 0, 0, 4, 4, 4, 4, {}), imageLoaded ? 0 : -4);
            if (!imageLoaded)
                EXPECT_EQ(log.count(spdlog::level::err,
                              "GpuRasterPrimitive::drawRgbaPremulOverlay: rgbaShader not "
                              "compiled"),
                    1);
        }
    }
}

TEST_F(PrimitiveInit, InitTwiceResetsAndReleaseIsRepeatable)
{
    std::filesystem::remove(shaders() / "transition_floodlight_blur.fs");
    LogCapture log;
    GpuRasterPrimitive primitive;
    ASSERT_EQ(primitive.init(shaders().string(), {}), 0);
    const std::uint8_t pixels[16] = { 255, 0, 0, 255 };
    kx::test::OffscreenTarget target(8, 8);
    ASSERT_EQ(primitive.drawRgbaPremulOverlay(pixels, 2, 2, 0, 0, 8, 8, 8, 8, {}), 0);
    const std::uint32_t uploaded = primitive.impl().rgbaUploads.front().texture;
    primitive.setNextOpacity(0.5f);

    ASSERT_EQ(primitive.init(shaders().string(), {}), 0);
    EXPECT_EQ(log.count(spdlog::level::warn, "GpuRasterPrimitive::init called twice; resetting"), 1);
    EXPECT_TRUE(primitive.impl().rgbaUploads.empty());
    EXPECT_FALSE(glIsTexture(uploaded));
    EXPECT_FLOAT_EQ(primitive.impl().pending.opacity, 1.0f);
    EXPECT_EQ(log.count("floodlight chain shaders not all loaded"), 2) << "each init reports the missing file";

    const std::uint32_t program = primitive.impl().program(ProgramId::Yuv420p).program();
    const std::uint32_t vao = primitive.impl().quadVao;
    primitive.release();
    glUseProgram(0);
    EXPECT_FALSE(primitive.isInitialized());
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_EQ(primitive.impl().program(ProgramId::Yuv420p).program(), 0u);
    primitive.release();
    EXPECT_FALSE(primitive.impl().maskShapesDir.empty()) << "non-GL state survives release";
    EXPECT_EQ(primitive.drawRgbaPremulOverlay(pixels, 2, 2, 0, 0, 8, 8, 8, 8, {}), -1);

    ASSERT_EQ(primitive.init(shaders().string(), {}), 0);
    EXPECT_EQ(primitive.drawRgbaPremulOverlay(pixels, 2, 2, 0, 0, 8, 8, 8, 8, {}), 0);
}

TEST_F(PrimitiveInit, NeverInitializedReleaseAndFreeDoNothing)
{
    GpuRasterPrimitive primitive;
    primitive.release();
    primitive.freeTextureCaches();
    primitive.setNextOpacity(2.0f);
    EXPECT_FLOAT_EQ(primitive.impl().pending.opacity, 1.0f);
    EXPECT_FALSE(primitive.isInitialized());
}

TEST_F(PrimitiveInit, TrailingSeparatorPutsMaskShapesInsideTheFolder)
{
    GpuRasterPrimitive primitive;
    ASSERT_EQ(primitive.init(shaders().string() + "/", {}), 0);
    EXPECT_EQ(primitive.impl().maskShapesDir, (shaders() / "mask_shapes").string());
}

TEST_F(PrimitiveInit, WarmBinaryCacheGivesTheSamePictures)
{
    if (!kx::programBinariesAvailable())
        GTEST_SKIP() << "context below 4.1";
    TempDir cache("kx-primitive-cache");
    VideoFrameYuv420 frame;
    frame.width = 8;
    frame.height = 4;
    frame.strideY = 8;
    frame.strideU = frame.strideV = 4;
    for (int i = 0; i < 32; ++i)
        frame.y.push_back(std::uint8_t(20 + 6 * i));
    frame.u = { 90, 100, 110, 120, 130, 140, 150, 160 };
    frame.v = { 160, 150, 140, 130, 120, 110, 100, 90 };
    std::vector<std::uint8_t> pictures[2];
    std::size_t cachedPrograms = 0;
    for (auto& picture : pictures) {
        GpuRasterPrimitive primitive;
        ASSERT_EQ(primitive.init(shaders().string(), cache.path()), 0);
        cachedPrograms = kx::test::cachedProgramCount(primitive);
        kx::test::OffscreenTarget target(8, 4);
        ASSERT_EQ(primitive.drawYuvFullscreen(frame, 0, 8, 4, {}), 0);
        picture = target.readRgba();
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_GE(cachedPrograms, 4u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache.path()), {}),
        static_cast<std::ptrdiff_t>(cachedPrograms));
}

TEST_F(PrimitiveInit, DestructionDeletesEveryName)
{
    std::uint32_t program = 0, vao = 0;
    {
        GpuRasterPrimitive primitive;
        ASSERT_EQ(primitive.init(shaders().string(), {}), 0);
        program = primitive.impl().program(ProgramId::BlendMode).program();
        vao = primitive.impl().quadVao;
        EXPECT_TRUE(glIsProgram(program));
    }
    glUseProgram(0); // a deleted program stays alive while it is current
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsVertexArray(vao));
}

} // namespace
