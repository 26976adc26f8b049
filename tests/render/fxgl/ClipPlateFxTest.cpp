// The clip plate's fx pass on the real primitive set: the staged matte becomes the alpha of the
// next fx draw only, and the basic and layered draws match the primitive's own calls.
#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/ClipPlatePrimitives.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/MatteFrame.h"
#include "render/fx/FxEvaluate.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 48;
constexpr int kH = 32;

kx::VideoFrameYuv420 greyFrame(int w, int h, int luma)
{
    kx::VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = f.strideV = w / 2;
    f.y.assign(static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(luma));
    for (int row = 0; row < h; ++row)
        f.y[static_cast<std::size_t>(row) * w] = 16; // a dark first column shows orientation
    f.u.assign(static_cast<std::size_t>(w / 2) * (h / 2), 128);
    f.v.assign(static_cast<std::size_t>(w / 2) * (h / 2), 128);
    return f;
}

class ClipPlateFx : public ::testing::Test {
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
        raster = std::make_unique<kx::GpuRasterPrimitive>();
        ASSERT_EQ(raster->init(kx::test::shaderSourceDir(), {}), 0);
        prims = std::make_unique<kx::GpuClipPlatePrimitives>(*raster);
        target = std::make_unique<kx::test::OffscreenTarget>(kW, kH);
        frame = greyFrame(32, 32, 180);
        params.frame = &frame;
        params.dstX = 8;
        params.dstY = 4;
        params.dstW = 24;
        params.dstH = 24;
        params.workW = 24;
        params.workH = 24;
        params.scaleMode = 0;
    }
    void TearDown() override
    {
        target.reset();
        prims.reset();
        if (raster)
            raster->release();
    }

    void clear()
    {
        target->bind();
        glViewport(0, 0, kW, kH);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::vector<std::uint8_t> viaPlate(bool v2, const kx::MatteFrame* matte)
    {
        clear();
        prims->setOpacity(1.f);
        prims->stageFxMatte(matte);
        EXPECT_EQ(prims->drawFx(params, v2, kW, kH, 0, 0.0, 0.5, 0.5), 0);
        return target->readRgba();
    }

    kx::GpuRasterPrimitive::FxBasicCrop crop() const { return {}; }

    static int maxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        int m = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            m = std::max(m, std::abs(int(a[i]) - int(b[i])));
        return m;
    }

    static int alphaAt(const std::vector<std::uint8_t>& px, int x, int y)
    {
        return px[(static_cast<std::size_t>(y) * kW + x) * 4 + 3];
    }

    static inline kx::test::EglContext* s_context = nullptr;
    std::unique_ptr<kx::GpuRasterPrimitive> raster;
    std::unique_ptr<kx::GpuClipPlatePrimitives> prims;
    std::unique_ptr<kx::test::OffscreenTarget> target;
    kx::VideoFrameYuv420 frame;
    kx::PlateDrawParams params;
};

TEST_F(ClipPlateFx, BasicFxMatchesThePrimitiveAndTheMatteAppliesOnce)
{
    params.kind = 237; // white flash
    params.progress = 0.4f;
    params.durationUs = 1000000;
    const auto plate = viaPlate(false, nullptr);
    clear();
    ASSERT_EQ(raster->drawFxBasic(frame, 237, 0.4f, 0, kW, kH, 1000000, 0, 1.f, 8, 4, 24, 24, 0.f, 24, 24, false, false,
                  crop(), 0, 0.0, 0.5, 0.5),
        0);
    EXPECT_LE(maxDifference(plate, target->readRgba()), 0);

    // A half-transparent matte halves the picture's alpha for this draw only.
    params.kind = 200;
    params.progress = 0.f;
    kx::MatteFrame matte;
    matte.id = 7;
    matte.width = 32;
    matte.height = 32;
    matte.pixels.assign(32 * 32, 128);
    const auto matted = viaPlate(false, &matte);
    EXPECT_NEAR(alphaAt(matted, 20, 16), 128, 2);
    const auto plain = viaPlate(false, nullptr);
    EXPECT_EQ(alphaAt(plain, 20, 16), 255);
    prims->stageFxMatte(&matte);
    clear();
    ASSERT_EQ(prims->drawFx(params, false, kW, kH, 0, 0.0, 0.5, 0.5), 0);
    ASSERT_EQ(prims->drawFx(params, false, kW, kH, 0, 0.0, 0.5, 0.5), 0);
    EXPECT_EQ(alphaAt(target->readRgba(), 20, 16), 255) << "the staged matte was consumed by the first draw";

    // A matte too small for its size is not used.
    matte.pixels.resize(10);
    EXPECT_EQ(alphaAt(viaPlate(false, &matte), 20, 16), 255);
}

TEST_F(ClipPlateFx, LayeredFxMatchesThePrimitive)
{
    kx::FxAdjustFrame adjust;
    adjust.kind = kx::fxkind::Adjustment;
    adjust.values = { { "redGain", 0.5f } };
    params.kind = kx::kScriptFxKind;
    params.fxLayers.push_back({ 0, { adjust } });
    const auto plate = viaPlate(true, nullptr);
    clear();
    kx::FxFrame fx;
    fx.layers = params.fxLayers;
    ASSERT_EQ(
        raster->drawFxV2(frame, fx, 0, kW, kH, 8, 4, 24, 24, 0.f, 24, 24, false, false, crop(), 0, 0.0, 0.5, 0.5), 0);
    const auto direct = target->readRgba();
    EXPECT_LE(maxDifference(plate, direct), 0);
    // The red gain shows inside the footprint; outside it nothing was drawn.
    const std::size_t inside = (16u * kW + 20u) * 4u;
    EXPECT_LT(direct[inside], direct[inside + 1] - 40);
    EXPECT_EQ(alphaAt(direct, 2, 2), 0);
}

} // namespace
