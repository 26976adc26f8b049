#include "render/compositor/BodyFxPlateStage.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/BodyFxStageMath.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/MatteFrame.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/PlateSlot.h"
#include "render/photo/PhotoYuvLoader.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstring>

namespace kx {
namespace {

// ---- arithmetic ----------------------------------------------------------------------------------

TEST(BodyFxStageMath, ProcessingSizes)
{
    std::atomic<bool> warned { false };
    EXPECT_EQ(bodyfx_stage::processingSize(0, 0, 3840, 2160, 0, &warned), (BodyFxSize { 1920, 1080 }));
    EXPECT_EQ(bodyfx_stage::processingSize(0, 0, 1080, 1920, 1, &warned), (BodyFxSize { 1920, 1080 }));
    EXPECT_EQ(bodyfx_stage::processingSize(1280, 720, 1920, 1080, 0, &warned), (BodyFxSize { 1280, 720 }));
    EXPECT_FALSE(warned.load());
    test::LogCapture log;
    EXPECT_EQ(bodyfx_stage::processingSize(1920, 1080, 1440, 1080, 0, &warned), (BodyFxSize { 1440, 1080 }));
    EXPECT_EQ(bodyfx_stage::processingSize(1920, 1080, 1440, 1080, 0, &warned), (BodyFxSize { 1440, 1080 }));
    EXPECT_EQ(log.count("does not match the decoded aspect"), 1);
}

TEST(BodyFxStageMath, MatteMultiplyRounding)
{
    // One row of three pixels against a 3x1 matte of 255, 0, 128.
    std::vector<std::uint8_t> px(12, 255);
    px[0] = 10;
    const std::uint8_t matte[3] = { 255, 0, 128 };
    bodyfx_stage::multiplyByMatte(px.data(), 3, 1, matte, 3, 1, 3, 0);
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[3], 255);
    for (int c = 4; c < 8; ++c) {
        EXPECT_EQ(px[c], 0);
    }
    for (int c = 8; c < 12; ++c) {
        EXPECT_EQ(px[c], 128); // (255 x 128 + 127) / 255
    }
    // A half turn samples the matte mirrored: the first pixel reads the last matte column.
    std::vector<std::uint8_t> turned(12, 255);
    bodyfx_stage::multiplyByMatte(turned.data(), 3, 1, matte, 3, 1, 3, 2);
    EXPECT_EQ(turned[0], 128);
    EXPECT_EQ(turned[8], 255);
}

TEST(BodyFxStageMath, OutputRectCropAndPlacement)
{
    VideoFrameYuv420 frame;
    frame.width = 200;
    frame.height = 100;
    PlateDrawParams p;
    p.frame = &frame;
    p.dstX = 10;
    p.dstY = 20;
    p.dstW = 100;
    p.dstH = 100;
    p.scaleMode = 0;
    EXPECT_EQ(bodyfx_stage::outputRect(640, 360, p, 0), (bodyfx_stage::Rect { 10, 45, 100, 50 }));
    p.scaleMode = 1;
    EXPECT_EQ(bodyfx_stage::outputRect(640, 360, p, 0), (bodyfx_stage::Rect { -40, 20, 200, 100 }));
    p.scaleMode = 0;
    p.rotationDeg = 90.0005f; // axis-aligned with one quarter turn: fitted to the turned frame
    EXPECT_EQ(bodyfx_stage::outputRect(640, 360, p, 1), (bodyfx_stage::Rect { 35, 20, 50, 100 }));
    p.rotationDeg = 91.0f; // unfitted
    EXPECT_EQ(bodyfx_stage::outputRect(640, 360, p, 1), (bodyfx_stage::Rect { 10, 20, 100, 100 }));
    p.dstW = 0;
    EXPECT_EQ(bodyfx_stage::outputRect(640, 360, p, 1), (bodyfx_stage::Rect { 0, 0, 640, 360 }));

    const std::array<float, 4> c { 0.1f, 0.2f, 0.7f, 0.9f };
    EXPECT_EQ(bodyfx_stage::turnCrop(c, 0), c);
    const auto c1 = bodyfx_stage::turnCrop(c, 1);
    EXPECT_FLOAT_EQ(c1[0], 0.1f);
    EXPECT_FLOAT_EQ(c1[1], 0.1f);
    EXPECT_FLOAT_EQ(c1[2], 0.8f);
    EXPECT_FLOAT_EQ(c1[3], 0.7f);
    const auto c3 = bodyfx_stage::turnCrop(c, 3);
    EXPECT_FLOAT_EQ(c3[0], 0.2f);
    EXPECT_FLOAT_EQ(c3[1], 0.3f);

    p.flipX = true;
    p.workW = 300;
    p.workH = 100;
    p.rotationDeg = 90.0f;
    const OverlayTransform t = bodyfx_stage::outputPlacement(p, 1);
    EXPECT_FALSE(t.flipX);
    EXPECT_TRUE(t.flipY);
    EXPECT_EQ(t.unrotWidth, 100);
    EXPECT_EQ(t.unrotHeight, 300);
    EXPECT_FLOAT_EQ(t.rotationDeg, 0.0f);
}

// ---- GL ------------------------------------------------------------------------------------------

// Inverts the colours of the source it is given (asking for CPU pixels when none came along).
class InvertingRenderer : public IBodyFxRenderer {
public:
    std::uint32_t texture = 0;
    int renders = 0;
    int releases = 0;
    std::vector<std::uint64_t> evicted;
    std::vector<std::uint64_t> prewarmed;
    bool cpuFrameGiven = false;

    bodyfx::BodyFxRenderOutput render(const bodyfx::BodyFxRenderInput& in) override
    {
        ++renders;
        cpuFrameGiven = in.cpuFrame != nullptr;
        const bodyfx::MattingFrameView* v = in.cpuFrame ? in.cpuFrame : in.cpuFrameSource();
        if (v == nullptr || v->width != in.width || v->height != in.height) {
            return {};
        }
        std::vector<std::uint8_t> out(v->size);
        const std::size_t row = static_cast<std::size_t>(v->stride);
        for (int y = 0; y < v->height; ++y) {
            const std::uint8_t* src = v->pixels + row * static_cast<std::size_t>(y);
            std::uint8_t* dst = out.data() + row * static_cast<std::size_t>(v->height - 1 - y); // bottom row first
            for (int x = 0; x < v->width * 4; x += 4) {
                const std::uint8_t a = src[x + 3];
                for (int c = 0; c < 3; ++c) {
                    dst[x + c] = static_cast<std::uint8_t>(a - src[x + c]);
                }
                dst[x + 3] = a;
            }
        }
        if (texture == 0) {
            glGenTextures(1, &texture);
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, v->width, v->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return { texture, 0, v->height, true };
    }
    void evict(std::uint64_t key) override { evicted.push_back(key); }
    void releaseGl() override
    {
        ++releases;
        if (texture != 0) {
            glDeleteTextures(1, &texture);
            texture = 0;
        }
    }
    void prewarm(const bodyfx::BodyFxPrewarmRequest& r) override { prewarmed.push_back(r.ticket); }
};

class BodyFxStageGl : public ::testing::Test {
protected:
    std::unique_ptr<test::EglContext> ctx;
    std::unique_ptr<test::OffscreenTarget> target;
    GpuRasterPrimitive prims;
    PlateSlot slot;
    VideoFrameYuv420 frame;
    PlateDrawParams params;
    static inline InvertingRenderer* lastRenderer = nullptr;

    static constexpr int W = 64;
    static constexpr int H = 32;

    void SetUp() override
    {
        test::pinSoftwareRendererThreads();
        std::string error;
        ctx = test::EglContext::create(&error);
        if (!ctx) {
            GTEST_SKIP() << "no EGL context: " << error;
        }
        ASSERT_EQ(prims.init(test::shaderSourceDir(), {}), 0);
        target = std::make_unique<test::OffscreenTarget>(W, H);
        slot.fbo = target->framebuffer();
        slot.texture = target->texture();
        slot.width = W;
        slot.height = H;
        slot.allocated = true;
        // Left half red, right half blue; top rows lighter than bottom rows would blur, so keep flat.
        RgbaPremulImage img;
        img.width = W;
        img.height = H;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const bool left = x < W / 2;
                const bool top = y < H / 2;
                img.pixels.insert(img.pixels.end(),
                    { std::uint8_t(left ? 220 : 30), std::uint8_t(top ? 200 : 40), std::uint8_t(left ? 30 : 220),
                        255 });
            }
        }
        ASSERT_TRUE(convertRgbaPremulToYuv420(img, &frame));
        params.frame = &frame;
        params.dstW = W;
        params.dstH = H;
        params.workW = W;
        params.workH = H;
        params.bodyFx = std::make_shared<BodyFxLayerParams>();
        params.bodyFx->effectId = "invert";
        params.bodyFx->width = W;
        params.bodyFx->height = H;
        setBodyFxRendererFactory([](BodyFxRole) {
            auto r = std::make_unique<InvertingRenderer>();
            lastRenderer = r.get();
            return r;
        });
    }
    void TearDown() override
    {
        setBodyFxRendererFactory({});
        prims.release();
    }

    void clearPlate()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, slot.fbo);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::array<int, 4> at(const std::vector<std::uint8_t>& px, int x, int y)
    {
        const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * W + x) * 4];
        return { p[0], p[1], p[2], p[3] };
    }
    void expectNear(std::array<int, 4> got, std::array<int, 4> want, const char* where)
    {
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i], want[i], 4) << where << " channel " << i;
        }
    }
};

TEST_F(BodyFxStageGl, InvertedFrameLandsUprightInThePlate)
{
    BodyFxPlateStage stage(BodyFxRole::Preview);
    clearPlate();
    ASSERT_EQ(stage.drawIntoPlate(prims, slot, params, 1.0f, 0, 0.0, 0.5, 0.5), 0);
    const auto px = target->readRgba();
    expectNear(at(px, 4, 4), { 35, 55, 225, 255 }, "top left");
    expectNear(at(px, W - 4, 4), { 225, 55, 35, 255 }, "top right");
    expectNear(at(px, 4, H - 4), { 35, 215, 225, 255 }, "bottom left");
    ASSERT_NE(lastRenderer, nullptr);
    EXPECT_FALSE(lastRenderer->cpuFrameGiven); // pixels only on demand without a matte
    stage.evict(42);
    EXPECT_EQ(lastRenderer->evicted, (std::vector<std::uint64_t> { 42 }));
    stage.releaseGl();
}

TEST_F(BodyFxStageGl, MatteIsAppliedBeforeTheRuntimeSeesTheFrame)
{
    MatteFrame matte;
    matte.width = 2;
    matte.height = 1;
    matte.pixels = { 255, 0 }; // keep the left half, clear the right half
    params.fxMatte = &matte;
    BodyFxPlateStage stage(BodyFxRole::Export);
    clearPlate();
    ASSERT_EQ(stage.drawIntoPlate(prims, slot, params, 1.0f, 0, 0.0, 0.5, 0.5), 0);
    EXPECT_TRUE(lastRenderer->cpuFrameGiven);
    const auto px = target->readRgba();
    expectNear(at(px, 4, 4), { 35, 55, 225, 255 }, "kept");
    expectNear(at(px, W - 4, 4), { 0, 0, 0, 0 }, "matted out");
    stage.releaseGl();
}

TEST_F(BodyFxStageGl, MissingRuntimeWarnsOnceAndCompletesPrewarms)
{
    setBodyFxRendererFactory({});
    BodyFxPlateStage stage(BodyFxRole::Preview);
    test::LogCapture log;
    EXPECT_EQ(stage.drawIntoPlate(prims, slot, params, 1.0f, 0, 0.0, 0.5, 0.5), -2);
    EXPECT_EQ(stage.drawIntoPlate(prims, slot, params, 1.0f, 0, 0.0, 0.5, 0.5), -2);
    EXPECT_EQ(log.count("the Body Effects runtime is not installed; the clip is drawn without the effect"), 1);
    bool completed = false;
    bool result = true;
    BodyFxPrewarmRequest req;
    req.ticket = BodyFxPrewarmRegistry::instance().issue([&](bool ok) {
        completed = true;
        result = ok;
    });
    stage.prewarm(req);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(result);

    PlateDrawParams none;
    EXPECT_EQ(stage.drawIntoPlate(prims, slot, none, 1.0f, 0, 0.0, 0.5, 0.5), -1);
    EXPECT_TRUE(log.contains("invalid layer or plate (code -1)"));
}

TEST_F(BodyFxStageGl, BlurredOutputAndLeakWarning)
{
    test::LogCapture log;
    {
        BodyFxPlateStage stage(BodyFxRole::Preview);
        clearPlate();
        ASSERT_EQ(stage.drawIntoPlate(prims, slot, params, 1.0f, 1, 10.0, 0.5, 0.5), 0);
        const auto px = target->readRgba();
        expectNear(at(px, 4, 4), { 35, 55, 225, 255 }, "blurred top left");
        stage.releaseGl();
    }
    EXPECT_FALSE(log.contains("destroyed without releaseGl"));
    {
        BodyFxPlateStage stage(BodyFxRole::Preview);
        clearPlate();
        ASSERT_EQ(stage.drawIntoPlate(prims, slot, params, 1.0f, 0, 0.0, 0.5, 0.5), 0);
        lastRenderer->releaseGl();
    }
    EXPECT_TRUE(log.contains("destroyed without releaseGl(); scratch GL objects leak"));
}

} // namespace
} // namespace kx
