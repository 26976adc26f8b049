// One-shot per-draw state, the upload caches, RGBA textures, overlay images and plate codes.
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/PrimitiveGlTest.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"
#include "support/YuvFrames.h"
#include "utils/log/WarnOnce.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace {

using kx::GpuRasterPrimitive;
using kx::VideoFrameYuv420;
using kx::test::LogCapture;
using kx::test::solidI420Frame;

class PrimitiveState : public kx::test::PrimitiveGlTest<PrimitiveState> {
protected:
    void SetUp() override
    {
        PrimitiveGlTest::SetUp();
        if (IsSkipped())
            return;
        primitive->freeTextureCaches();
    }
    const kx::PendingDrawState& pending() const { return primitive->impl().pending; }

    kx::test::OffscreenTarget target { 64, 36 };
};

TEST_F(PrimitiveState, SettersClampAndDrawsConsumeOnlyOnSuccess)
{
    primitive->setNextSrcRect(-0.2f, 0.1f, 1.5f, 0.9f);
    EXPECT_EQ(pending().srcRect, (std::array<float, 4> { 0.f, 0.1f, 1.f, 0.9f }));
    primitive->setNextOpacity(-1.f);
    EXPECT_FLOAT_EQ(pending().opacity, 0.f);
    primitive->setNextOpacity(0.4f);
    primitive->setNextCropAngle(0.25f);

    const VideoFrameYuv420 frame = solidI420Frame(16, 9, 128);
    LogCapture log;
    EXPECT_EQ(primitive->drawYuvFullscreen(frame, 0, 0, 36, {}), -3);
    EXPECT_EQ(log.count(spdlog::level::err, "GpuRasterPrimitive::drawYuvFullscreen: bad canvas 0x36"), 1);
    EXPECT_EQ(primitive->drawYuvOverlay(frame, 0, 0, 0, 0, 10, 64, 36, {}), -3);
    EXPECT_EQ(log.count(spdlog::level::err, "GpuRasterPrimitive::drawYuvOverlay: bad dst 0x10"), 1);
    EXPECT_FLOAT_EQ(pending().opacity, 0.4f);
    EXPECT_FLOAT_EQ(pending().cropAngleRad, 0.25f);

    EXPECT_EQ(primitive->drawYuvFullscreen(frame, 0, 64, 36, {}), 0);
    EXPECT_FLOAT_EQ(pending().opacity, 1.f);
    EXPECT_EQ(pending().srcRect, (std::array<float, 4> { 0.f, 0.f, 1.f, 1.f }));
    EXPECT_FLOAT_EQ(pending().cropAngleRad, 0.f);
}

TEST_F(PrimitiveState, SubpixelRectIsTakenByExactlyOneOverlayDraw)
{
    primitive->setNextSubpixelRect(1.5, 2.5, 0.0, 10.0);
    EXPECT_FALSE(pending().subpixelValid);
    primitive->setNextSubpixelRect(1.5, 2.5, 20.25, 10.0);
    EXPECT_TRUE(pending().subpixelValid);
    const VideoFrameYuv420 invalid;
    EXPECT_EQ(primitive->drawYuvOverlay(invalid, 0, 0, 0, 10, 10, 64, 36, {}), -2);
    EXPECT_FALSE(pending().subpixelValid) << "taken even by a failing overlay draw";
    primitive->setNextSubpixelRect(1.5, 2.5, 20.25, 10.0);
    EXPECT_EQ(primitive->drawYuvFullscreen(solidI420Frame(16, 9, 128), 0, 64, 36, {}), 0);
    EXPECT_TRUE(pending().subpixelValid) << "only the overlay draw reads it";
}

TEST_F(PrimitiveState, InvalidFramesAreRefusedBeforeAnyUpload)
{
    VideoFrameYuv420 zero = solidI420Frame(16, 8, 128);
    zero.width = 0;
    VideoFrameYuv420 emptyLuma = solidI420Frame(16, 8, 128);
    emptyLuma.y.clear();
    VideoFrameYuv420 shortStride = solidI420Frame(16, 8, 128);
    shortStride.strideY = 8;
    VideoFrameYuv420 shortChroma = solidI420Frame(16, 8, 128);
    shortChroma.v.resize(10);
    VideoFrameYuv420 nv12 = solidI420Frame(16, 8, 128);
    nv12.layout = VideoFrameYuv420::Layout::NV12;
    nv12.strideU = 16;
    nv12.u.assign(16 * 3, 128); // four chroma rows are read
    VideoFrameYuv420 p010 = solidI420Frame(16, 8, 128);
    p010.layout = VideoFrameYuv420::Layout::P010; // 8-bit strides are too short for 16-bit samples
    VideoFrameYuv420 oddP010 = p010;
    oddP010.strideY = 33; // not a whole number of 16-bit samples
    oddP010.y.assign(33 * 8, 0);
    oddP010.strideU = 32;
    oddP010.u.assign(32 * 4, 0);
    LogCapture log;
    for (const VideoFrameYuv420* f : { &zero, &emptyLuma, &shortStride, &shortChroma, &nv12, &p010, &oddP010 }) {
        EXPECT_EQ(primitive->drawYuvFullscreen(*f, 0, 64, 36, {}), -2);
        EXPECT_EQ(primitive->drawYuvOverlay(*f, 0, 0, 0, 8, 8, 64, 36, {}), -2);
    }
    EXPECT_EQ(log.count(spdlog::level::err, "GpuRasterPrimitive::drawYuvFullscreen: src invalid"), 7);
    EXPECT_TRUE(primitive->impl().planeSets.empty());
}

TEST_F(PrimitiveState, SeventhFrameSizeEvictsTheLeastRecentlyUsedPlaneSet)
{
    std::vector<std::uint32_t> firstTextures;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(primitive->drawYuvFullscreen(solidI420Frame(16 + 2 * i, 8, 128), 0, 64, 36, {}), 0);
        if (i == 0) {
            const kx::YuvPlaneSet& s = primitive->impl().planeSets.front();
            firstTextures = { s.y, s.u, s.v };
        }
    }
    // Using the second size again makes the first the least recently used.
    ASSERT_EQ(primitive->drawYuvFullscreen(solidI420Frame(18, 8, 128), 0, 64, 36, {}), 0);
    EXPECT_EQ(primitive->impl().planeSets.size(), 6u);
    EXPECT_EQ(primitive->impl().planeSets.front().width, 18);
    ASSERT_EQ(primitive->drawYuvFullscreen(solidI420Frame(40, 8, 128), 0, 64, 36, {}), 0);
    EXPECT_EQ(primitive->impl().planeSets.size(), 6u);
    for (const kx::YuvPlaneSet& s : primitive->impl().planeSets)
        EXPECT_NE(s.width, 16);
    for (std::uint32_t t : firstTextures)
        EXPECT_FALSE(glIsTexture(t));
    EXPECT_EQ(primitive->impl().currentPlanes.width, 40);

    primitive->freeTextureCaches();
    EXPECT_TRUE(primitive->impl().planeSets.empty());
    EXPECT_EQ(primitive->impl().currentPlanes.y, 0u);
    EXPECT_EQ(primitive->drawYuvFullscreen(solidI420Frame(40, 8, 128), 0, 64, 36, {}), 0) << "caches refill on demand";
}

TEST_F(PrimitiveState, RgbaUploadsStayWithinTheBudget)
{
    // 4096 x 4096 estimates 89478485 bytes: three fit in 256 MiB, the fourth evicts the oldest.
    const int side = 4096;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4, 200);
    std::vector<std::uint32_t> textures;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(primitive->drawRgbaPremulOverlay(pixels.data(), side, side - i, 0, 0, 8, 8, 64, 36, {}), 0);
        textures.push_back(primitive->impl().rgbaUploads.front().texture);
    }
    const auto& uploads = primitive->impl().rgbaUploads;
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads.back().height, side - 1);
    EXPECT_FALSE(glIsTexture(textures[0]));
    // The same size reuses its texture and moves it to the front.
    ASSERT_EQ(primitive->drawRgbaPremulOverlay(pixels.data(), side, side - 1, 0, 0, 8, 8, 64, 36, {}), 0);
    EXPECT_EQ(uploads.front().texture, textures[1]);
    EXPECT_EQ(uploads.size(), 3u);
}

TEST_F(PrimitiveState, RgbaTextureHelpersRefuseBadArguments)
{
    const std::uint8_t pixels[16] = {};
    EXPECT_EQ(GpuRasterPrimitive::createRgbaTexture(pixels, 0, 2), 0u);
    EXPECT_EQ(GpuRasterPrimitive::createRgbaTexture(nullptr, 2, 2), 0u);
    EXPECT_EQ(GpuRasterPrimitive::updateRgbaTexture(0, pixels, 2, 2), -1);
    const std::uint32_t texture = GpuRasterPrimitive::createRgbaTexture(pixels, 2, 2);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(GpuRasterPrimitive::updateRgbaTexture(texture, nullptr, 2, 2), -1);
    EXPECT_EQ(GpuRasterPrimitive::updateRgbaTexture(texture, pixels, 1, 4), 0);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

TEST_F(PrimitiveState, RgbaDrawCodesAndMessages)
{
    const std::uint8_t pixels[4] = { 10, 20, 30, 40 };
    LogCapture log;
    EXPECT_EQ(primitive->drawRgbaPremulOverlay(nullptr, 1, 1, 0, 0, 8, 8, 64, 36, {}), -2);
    EXPECT_EQ(primitive->drawRgbaPremulOverlay(pixels, 0, 1, 0, 0, 8, 8, 64, 36, {}), -2);
    EXPECT_EQ(primitive->drawRgbaPremulOverlay(pixels, 1, 1, 0, 0, 8, -1, 64, 36, {}), -3);
    EXPECT_EQ(log.count(spdlog::level::err, "GpuRasterPrimitive::drawRgbaPremulOverlay: bad src 1x1 (null=true)"), 1);
    EXPECT_EQ(log.count(spdlog::level::err, "GpuRasterPrimitive::drawRgbaPremulOverlay: bad src 0x1 (null=false)"), 1);
    EXPECT_EQ(log.count(spdlog::level::err, "GpuRasterPrimitive::drawRgbaPremulOverlay: bad dst 8x-1"), 1);
    log.clear();
    EXPECT_EQ(primitive->drawRgbaPremulFromTex(0, 0, 0, 8, 8, 36, {}), -2);
    EXPECT_EQ(primitive->drawRgbaPremulFromTex(5, 0, 0, 0, 8, 36, {}), -3);
    EXPECT_TRUE(log.lines().empty()) << "the texture draw logs nothing";
}

TEST_F(PrimitiveState, PlateCodes)
{
    LogCapture log;
    kx::PlateRef plate;
    plate.texture = 7;
    EXPECT_EQ(primitive->drawPlateToCanvas(plate, 64, 36, 0, 0, 0, 0), -2);
    plate.allocated = true;
    plate.texture = 0;
    EXPECT_EQ(primitive->drawPlateToCanvas(plate, 64, 36, 0, 0, 0, 0), -2);
    plate.texture = 7;
    EXPECT_EQ(primitive->drawPlateToCanvas(plate, 0, 36, 0, 0, 0, 0), -3);
    EXPECT_EQ(log.count(spdlog::level::err, "drawPlateToCanvas: plate invalid"), 2);
    EXPECT_EQ(log.count(spdlog::level::err, "drawPlateToCanvas: bad canvas 0x36"), 1);
}

TEST_F(PrimitiveState, MissingPlateProgramMeansFallBack)
{
    kx::Shader saved = std::move(primitive->impl().program(kx::ProgramId::PlatePassthrough));
    kx::PlateRef plate { 0, GpuRasterPrimitive::createRgbaTexture(std::vector<std::uint8_t>(4).data(), 1, 1), 1, 1,
        true, 0 };
    LogCapture log;
    EXPECT_EQ(primitive->drawPlateToCanvas(plate, 64, 36, 0, 0, 0, 0), -7);
    EXPECT_TRUE(log.lines().empty());
    primitive->impl().program(kx::ProgramId::PlatePassthrough) = std::move(saved);
    EXPECT_EQ(primitive->drawPlateToCanvas(plate, 64, 36, 0, 0, 0, 0), 0);
    glDeleteTextures(1, &plate.texture);
}

TEST_F(PrimitiveState, OverlayImageTexturesAreCachedByPathSizeAndTime)
{
    kx::test::TempDir dir("kx-overlay-image");
    const std::string path = (dir.path() / "frame.png").string();
    const std::string missing = (dir.path() / "missing.png").string();
    kx::resetWarnOnceKeys();
    LogCapture log;
    EXPECT_EQ(primitive->resolveOverlayImageTexture(""), 0u);
    EXPECT_EQ(primitive->resolveOverlayImageTexture(missing), 0u);
    EXPECT_EQ(primitive->resolveOverlayImageTexture(missing), 0u);
    EXPECT_EQ(
        log.count(spdlog::level::warn, "GpuRasterPrimitive: mockup decoration '" + missing + "' failed to load"), 1)
        << "warned once per path, retried every call";

    QImage image(5, 3, QImage::Format_RGBA8888);
    image.fill(QColor(255, 0, 0, 128));
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    const std::uint32_t first = primitive->resolveOverlayImageTexture(path);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(primitive->resolveOverlayImageTexture(path), first);
    EXPECT_NE(primitive->resolveOverlayImageTexture((dir.path() / "." / "frame.png").string()), first)
        << "another spelling of the same file is another entry";

    // Premultiplied on upload: red 255 at alpha 128 is stored as about 128.
    std::vector<std::uint8_t> texel(5 * 3 * 4);
    glBindTexture(GL_TEXTURE_2D, first);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    EXPECT_NEAR(texel[0], 128, 1);
    EXPECT_EQ(texel[3], 128);

    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    const std::uint32_t touched = primitive->resolveOverlayImageTexture(path);
    EXPECT_NE(touched, first);
    EXPECT_TRUE(glIsTexture(first)) << "the old content stays cached";
}

TEST_F(PrimitiveState, ScratchTargetsOnlyGrow)
{
    kx::ScratchTarget& s = primitive->impl().scratch(kx::ScratchSet::Blur);
    int rw = 1920, rh = 1080;
    ASSERT_TRUE(kx::ensureScratchTarget(s.framebuffers.data(), s.textures.data(), s.width, s.height, rw, rh, s.n));
    EXPECT_EQ(s.width, 1920);
    rw = 1280;
    rh = 1440;
    ASSERT_TRUE(kx::ensureScratchTarget(s.framebuffers.data(), s.textures.data(), s.width, s.height, rw, rh, s.n));
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1440);
    const auto fbo = s.framebuffers[1];
    rw = 800;
    rh = 600;
    ASSERT_TRUE(kx::ensureScratchTarget(s.framebuffers.data(), s.textures.data(), s.width, s.height, rw, rh, s.n));
    EXPECT_EQ(s.framebuffers[1], fbo);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, s.textures[1]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1920);
    target.bind();
}

TEST(WarnOnce, FirstOfferOnlyFromAnyThread)
{
    const std::string key = "render-test-key";
    EXPECT_TRUE(kx::shouldWarnOnce(key));
    bool other = true;
    std::thread t([&] { other = kx::shouldWarnOnce(key); });
    t.join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(kx::shouldWarnOnce(key + "2"));
}

} // namespace

namespace {

TEST_F(PrimitiveState, YuvPlaneUploadUsesHalfSizeChromaAndStrides)
{
    const int w = 1921, h = 1081;
    std::vector<std::uint8_t> y(std::size_t(w + 3) * h, 7), u(std::size_t(960 + 5) * 540, 0), v(u.size(), 0);
    for (int row = 0; row < 540; ++row) {
        u[std::size_t(row) * 965 + 959] = 200; // last used chroma column
        v[std::size_t(row) * 965 + 960] = 99; // padding, never read
    }
    kx::VideoFrameYuv420View view;
    view.width = w;
    view.height = h;
    view.y = y.data();
    view.u = u.data();
    view.v = v.data();
    view.strideY = w + 3;
    view.strideU = view.strideV = 965;
    std::uint32_t textures[3] = {};
    kx::allocR8Texture(textures[0], w, h);
    kx::allocR8Texture(textures[1], 960, 540);
    kx::allocR8Texture(textures[2], 960, 540);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    kx::uploadYuv420Planes(textures[0], textures[1], textures[2], view, 3);
    GLint active = 0, rowLength = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(active, GL_TEXTURE5);
    EXPECT_EQ(rowLength, 965);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::vector<std::uint8_t> back(960 * 540);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back[959], 200);
    EXPECT_EQ(back[539 * 960 + 959], 200);
    glBindTexture(GL_TEXTURE_2D, textures[2]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(std::count(back.begin(), back.end(), 99), 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(3, textures);
}

TEST_F(PrimitiveState, StageSettersStoreTheirArgumentsUnchanged)
{
    float adjust[12], hsl[24];
    for (int i = 0; i < 12; ++i)
        adjust[i] = float(i) - 3.f;
    for (int i = 0; i < 24; ++i)
        hsl[i] = float(i) * 0.5f;
    primitive->setFilterParams(42, 1.5f, adjust, hsl);
    primitive->setChromaKeyParams(0.1f, 0.9f, 0.2f, 2.f, -1.f);
    const VideoFrameYuv420 matte = solidI420Frame(4, 4, 128);
    primitive->setCutoutMatte(&matte, 3.f, -2.f);
    primitive->setCutoutStroke(5, 20.f, -10.f, 0.1f, 0.2f, 0.3f, 0.4f);
    primitive->setNextAlphaFrame(&matte);
    const kx::GpuRasterPrimitiveImpl& impl = primitive->impl();
    EXPECT_EQ(impl.filter.filterId, 42);
    EXPECT_FLOAT_EQ(impl.filter.lutIntensity, 1.5f);
    EXPECT_FLOAT_EQ(impl.filter.adjustments[0], -3.f);
    EXPECT_FLOAT_EQ(impl.filter.hsl[23], 11.5f);
    EXPECT_FLOAT_EQ(impl.chromaKey.intensity, 2.f);
    EXPECT_FLOAT_EQ(impl.chromaKey.spill, -1.f);
    EXPECT_EQ(impl.cutoutMatte, &matte);
    EXPECT_FLOAT_EQ(impl.cutoutExpand, -2.f);
    EXPECT_EQ(impl.cutoutStroke.style, 5);
    EXPECT_FLOAT_EQ(impl.cutoutStroke.color[3], 0.4f);
    EXPECT_EQ(impl.pendingAlphaFrame, &matte);
    primitive->setCutoutMatte(nullptr, 0.f, 0.f);
    primitive->setNextAlphaFrame(nullptr);
    EXPECT_EQ(impl.cutoutMatte, nullptr);
}

TEST_F(PrimitiveState, FramebufferBindingComesBackOnScopeExit)
{
    target.bind();
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    try {
        kx::FramebufferBindingGuard guard;
        glBindFramebuffer(GL_FRAMEBUFFER, other);
        throw std::runtime_error("draw failed");
    } catch (const std::runtime_error&) {
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), target.framebuffer());
    glDeleteFramebuffers(1, &other);
}

} // namespace
