#include "render/compositor/ClipPlateRenderer.h"
#include "render/compositor/BodyFxPlateStage.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/LayerStack.h"
#include "render/gpu/PlateSlot.h"

#include "core/media/VideoFrameYuv420.h"
#include "support/EglContext.h"
#include "support/RenderTestEnv.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

namespace kx {
namespace {

// Records every call; the body-effect draw fills the plate white or fails with a chosen code.
class RecordingPrimitives : public ClipPlatePrimitives {
public:
    std::vector<std::string> calls;
    int bodyFxResult = 0;
    std::uint32_t overlayTexture = 7;

    void setFilterParams(const FilterParams&) override { calls.push_back("setFilterParams"); }
    void setChromaKey(const ChromaKeyParams&) override { calls.push_back("setChromaKey"); }
    void stageCutoutMatte(const VideoFrameYuv420* m, float, float) override
    {
        calls.push_back(m ? "stageCutoutMatte" : "stageCutoutMatte(none)");
    }
    void setCutoutStroke(int, float, float, float, float, float, float) override { calls.push_back("setCutoutStroke"); }
    void setOpacity(float) override { calls.push_back("setOpacity"); }
    void setSrcRect(float, float, float, float) override { calls.push_back("setSrcRect"); }
    void setCropAngle(float) override { calls.push_back("setCropAngle"); }
    void setQuadRect(double, double, double, double) override { calls.push_back("setQuadRect"); }
    void stageFxMatte(const MatteFrame*) override { calls.push_back("stageFxMatte"); }
    int drawChained(const ChainedDraw& d) override
    {
        calls.push_back(chainedPrimitiveName(d.variant, d.frame != nullptr));
        return 0;
    }
    int drawRgbaPremulTexture(std::uint32_t, int, int, int, int, int, int, const OverlayPlacement&) override
    {
        calls.push_back("drawRgbaPremulTexture");
        return 0;
    }
    std::uint32_t resolveOverlayImageTexture(const std::string& path) override
    {
        calls.push_back("resolveOverlayImageTexture:" + path);
        return overlayTexture;
    }
    int drawBorderBar(const std::uint8_t*, const ClipBorderBar&, int, int) override
    {
        calls.push_back("borderBar");
        return 0;
    }
    int drawFx(const PlateDrawParams&, bool v2, int, int, int, double, double, double) override
    {
        calls.push_back(v2 ? "drawFxV2" : "drawFxBasic");
        return 0;
    }
    int paintCanvasBackground(const CanvasBackground&, int, int) override
    {
        calls.push_back("paintCanvasBackground");
        return 0;
    }
    int drawBodyFx(BodyFxPlateStage&, PlateSlot&, const PlateDrawParams&, float, int, double, double, double) override
    {
        calls.push_back("drawBodyFx");
        if (bodyFxResult == 0) {
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        return bodyFxResult;
    }
    int applyChromaKeyToRgbaTexture(int, int) override
    {
        calls.push_back("applyChromaKeyToRgbaTexture");
        return 0;
    }
    int applyFilterToRgbaTexture(const PlateSlot&, const std::string&) override
    {
        calls.push_back("applyFilterToRgbaTexture");
        return 0;
    }
    int applyCutoutToRgbaTexture(
        const PlateSlot&, int, int, int, int, int, const std::array<float, 4>&, float, const OverlayPlacement&) override
    {
        calls.push_back("applyCutoutToRgbaTexture");
        return 0;
    }
    int applyMaskToRgbaTexture(
        const PlateSlot&, int, int, int, int, const MaskModel&, float, int, int, bool invert) override
    {
        calls.push_back(invert ? "applyMask(inverted)" : "applyMask");
        return 0;
    }

    int count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
    bool has(const std::string& name) const { return count(name) > 0; }
};

class ClipPlateTest : public ::testing::Test {
protected:
    static constexpr int W = 40;
    static constexpr int H = 20;
    std::unique_ptr<test::EglContext> ctx;
    std::unique_ptr<test::OffscreenTarget> target;
    PlateSlot slot;
    VideoFrameYuv420 frame;
    RecordingPrimitives prims;
    ClipPlateRenderer renderer;
    ClipPlateInputs in;

    void SetUp() override
    {
        test::pinSoftwareRendererThreads();
        std::string error;
        ctx = test::EglContext::create(&error);
        if (!ctx) {
            GTEST_SKIP() << "no EGL context: " << error;
        }
        target = std::make_unique<test::OffscreenTarget>(W, H);
        slot = { target->framebuffer(), target->texture(), W, H, true, 0 };
        frame.width = 8;
        frame.height = 4;
        frame.y.assign(32, 16);
        frame.u.assign(8, 128);
        frame.v.assign(8, 128);
        in.dstRect = { 10, 5, 20, 10 };
    }
    void TearDown() override
    {
        if (ctx) {
            renderer.releaseGl();
        }
    }
    std::array<int, 4> pixel(int x, int y)
    {
        const auto px = target->readRgba();
        const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * W + x) * 4];
        return { p[0], p[1], p[2], p[3] };
    }
};

TEST_F(ClipPlateTest, YuvClipUsesExactlyOneChainedVariant)
{
    ClipFilterSettings filter { true, {}, "/lut.cube" };
    ClipChromaKeySettings key { true, {} };
    ClipCutoutSettings cutout;
    cutout.enabled = true;
    struct Case {
        int maskType;
        bool key, filter, cutout;
        const char* primitive;
    };
    const Case cases[] = {
        { 1, true, true, false, "drawYuvOverlayMaskedChromaKeyFilteredBlurred" },
        { 25, true, true, false, "drawYuvOverlayChromaKeyFilteredBlurred" },
        { 0, true, true, false, "drawYuvOverlayChromaKeyFilteredBlurred" },
        { 5001, false, false, false, "drawYuvOverlayMaskedFilteredBlurred" },
        { 20001, false, true, false, "drawYuvOverlayMaskedFilteredBlurred" },
        { 5000, false, false, false, "drawYuvOverlayBlurred" },
        { 24, false, false, true, "drawYuvOverlayCutoutChromaKeyFilteredBlurred" },
        { 0, false, false, true, "drawYuvOverlayCutoutChromaKeyFilteredBlurred" },
        { 0, true, false, false, "drawYuvOverlayChromaKeyBlurred" },
        { 0, false, true, false, "drawYuvOverlayFilteredBlurred" },
    };
    for (const Case& c : cases) {
        prims.calls.clear();
        MaskModel mask;
        mask.type = c.maskType;
        in.mask = &mask;
        in.chromaKey = c.key ? &key : nullptr;
        in.filter = c.filter ? &filter : nullptr;
        in.cutout = c.cutout ? &cutout : nullptr;
        ASSERT_EQ(renderer.renderYuvToPlate(prims, slot, frame, in), 0);
        int chained = 0;
        for (const auto& call : prims.calls) {
            chained += call.rfind("drawYuvOverlay", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(chained, 1) << c.primitive;
        EXPECT_TRUE(prims.has(c.primitive)) << c.primitive;
        // Masked cutout applies the mask to the plate afterwards.
        EXPECT_EQ(prims.has("applyMask"), c.cutout && isMaskKindActive(c.maskType)) << c.primitive;
    }
}

TEST_F(ClipPlateTest, RgbaClipVariantsAndTexturePaths)
{
    const std::vector<std::uint8_t> rgba(8 * 4 * 4, 255);
    ClipChromaKeySettings key { true, {} };
    MaskModel mask;
    mask.type = 3;
    in.mask = &mask;
    in.chromaKey = &key;
    ASSERT_EQ(renderer.renderRgbaToPlate(prims, slot, rgba.data(), 8, 4, in), 0);
    EXPECT_TRUE(prims.has("drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred"));

    // Texture 0 takes the RGBA path.
    prims.calls.clear();
    in = {};
    in.dstRect = { 0, 0, W, H };
    ASSERT_EQ(renderer.renderTextureToPlate(prims, slot, 0, rgba.data(), 8, 4, in), 0);
    EXPECT_TRUE(prims.has("drawRgbaPremulOverlayBlurred"));

    // A texture without effects takes the fast path, which draws no mockup image.
    prims.calls.clear();
    in.overlayPath = "/mock.png";
    ASSERT_EQ(renderer.renderTextureToPlate(prims, slot, 5, rgba.data(), 8, 4, in), 0);
    EXPECT_EQ(prims.count("drawRgbaPremulTexture"), 1);
    EXPECT_FALSE(prims.has("resolveOverlayImageTexture:/mock.png"));
}

TEST_F(ClipPlateTest, MockupsBorderAndSubpixelRect)
{
    in.underlayPath = "/under.png";
    in.overlayPath = "/over.png";
    in.borderWidth = 100;
    in.borderColor = 0xFFFF0000u;
    in.borderColor = 0xFFFF0000u;
    const std::array<double, 4> exact { 10.25, 5.5, 20.0, 10.0 };
    in.subpixelRect = &exact;
    ASSERT_EQ(renderer.renderYuvToPlate(prims, slot, frame, in), 0);
    const auto& c = prims.calls;
    const auto pos = [&](const std::string& name) { return std::find(c.begin(), c.end(), name) - c.begin(); };
    EXPECT_LT(pos("resolveOverlayImageTexture:/under.png"), pos("drawYuvOverlayBlurred"));
    EXPECT_GT(pos("resolveOverlayImageTexture:/over.png"), pos("drawYuvOverlayBlurred"));
    EXPECT_EQ(prims.count("borderBar"), 4);
    EXPECT_FALSE(prims.has("setQuadRect")); // border and mockups rule the exact rectangle out

    prims.calls.clear();
    in = {};
    in.dstRect = { 10, 5, 20, 10 };
    in.subpixelRect = &exact;
    ASSERT_EQ(renderer.renderYuvToPlate(prims, slot, frame, in), 0);
    EXPECT_TRUE(prims.has("setQuadRect"));
    EXPECT_TRUE(prims.has("stageCutoutMatte(none)"));
}

TEST_F(ClipPlateTest, BodyEffectFailureFallsBackToThePlainClip)
{
    PlateDrawParams params;
    params.frame = &frame;
    params.bodyFx = std::make_shared<BodyFxLayerParams>();
    params.dstX = 10;
    params.dstY = 5;
    params.dstW = 20;
    params.dstH = 10;
    in.plateDrawParams = &params;
    in.borderWidth = 100;
    in.borderColor = 0xFFFF0000u;
    MaskModel outer;
    outer.type = 2;
    in.outerMask = &outer;
    prims.bodyFxResult = -2;
    ASSERT_EQ(renderer.renderYuvToPlate(prims, slot, frame, in), 0);
    EXPECT_TRUE(prims.has("drawBodyFx"));
    EXPECT_TRUE(prims.has("drawYuvOverlayBlurred"));
    EXPECT_EQ(prims.count("borderBar"), 4);
    EXPECT_TRUE(prims.has("applyMask")); // the outer mask, never inverted
    EXPECT_EQ(pixel(0, 0)[3], 0); // the failed stage's output was cleared
}

TEST_F(ClipPlateTest, BodyEffectSuccessClearsOutsideTheContentForMasks)
{
    PlateDrawParams params;
    params.frame = &frame;
    params.bodyFx = std::make_shared<BodyFxLayerParams>();
    params.dstX = 10;
    params.dstY = 5;
    params.dstW = 20;
    params.dstH = 10;
    in.plateDrawParams = &params;
    MaskModel mask;
    mask.type = 1;
    in.mask = &mask;
    in.maskInvert = true;
    ClipFilterSettings filter { true, {}, "" };
    in.filter = &filter;
    ASSERT_EQ(renderer.renderYuvToPlate(prims, slot, frame, in), 0);
    EXPECT_FALSE(prims.has("drawYuvOverlayMaskedFilteredBlurred"));
    EXPECT_TRUE(prims.has("applyFilterToRgbaTexture"));
    EXPECT_TRUE(prims.has("applyMask(inverted)"));
    EXPECT_EQ(pixel(0, 0), (std::array<int, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ(pixel(12, 7), (std::array<int, 4> { 255, 255, 255, 255 }));
    EXPECT_EQ(pixel(29, 14), (std::array<int, 4> { 255, 255, 255, 255 }));
    EXPECT_EQ(pixel(30, 14)[3], 0);
    EXPECT_EQ(pixel(29, 15)[3], 0);
}

TEST_F(ClipPlateTest, FxPassAndUnallocatedSlot)
{
    PlateDrawParams params;
    params.frame = &frame;
    params.kind = 200;
    in.plateDrawParams = &params;
    ClipChromaKeySettings key { true, {} };
    in.chromaKey = &key;
    ASSERT_EQ(renderer.renderYuvToPlate(prims, slot, frame, in), 0);
    EXPECT_TRUE(prims.has("drawFxBasic"));
    EXPECT_TRUE(prims.has("applyChromaKeyToRgbaTexture"));
    params.fxLayers.emplace_back();
    prims.calls.clear();
    ASSERT_EQ(renderer.renderYuvToPlate(prims, slot, frame, in), 0);
    EXPECT_TRUE(prims.has("drawFxV2"));
    // A script fx with no layers is drawn as a plain clip.
    params.kind = kScriptFxKind;
    params.fxLayers.clear();
    prims.calls.clear();
    ASSERT_EQ(renderer.renderYuvToPlate(prims, slot, frame, in), 0);
    EXPECT_TRUE(prims.has("drawYuvOverlayChromaKeyBlurred"));

    PlateSlot none;
    EXPECT_EQ(renderer.renderYuvToPlate(prims, none, frame, in), -1);
    EXPECT_EQ(renderer.renderRgbaToPlate(prims, none, nullptr, 0, 0, in), -1);
}

TEST_F(ClipPlateTest, ClearOutsideCoveringThePlateClearsNothing)
{
    glBindFramebuffer(GL_FRAMEBUFFER, slot.fbo);
    glViewport(0, 0, W, H);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ClipPlateRenderer::clearOutside(slot, -5, -5, W + 10, H + 10);
    EXPECT_EQ(pixel(0, 0)[3], 255);
    EXPECT_EQ(pixel(W - 1, H - 1)[3], 255);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    ClipPlateRenderer::clearOutside(slot, 0, 0, W, H - 2);
    EXPECT_EQ(pixel(0, H - 1)[3], 0);
    EXPECT_EQ(pixel(0, H - 3)[3], 255);
}

// Counts what the stage's runtime is handed.
class CountingRenderer : public IBodyFxRenderer {
public:
    static inline std::vector<std::uint64_t> evicted;
    static inline std::vector<std::uint64_t> prewarmed;
    bodyfx::BodyFxRenderOutput render(const bodyfx::BodyFxRenderInput&) override { return {}; }
    void evict(std::uint64_t key) override { evicted.push_back(key); }
    void releaseGl() override { }
    void prewarm(const bodyfx::BodyFxPrewarmRequest& r) override { prewarmed.push_back(r.ticket); }
};

TEST_F(ClipPlateTest, EvictionsAndPrewarmsReachTheStage)
{
    setBodyFxRendererFactory([](BodyFxRole) { return std::make_unique<CountingRenderer>(); });
    CountingRenderer::evicted.clear();
    CountingRenderer::prewarmed.clear();
    const int listeners = BodyFxPrewarmQueue::instance().listeners();
    {
        ClipPlateRenderer r;
        BodyFxPrewarmRequest req;
        req.ticket = 0;
        req.pack = "early";
        BodyFxPrewarmQueue::instance().push(req);
        r.applyPendingBodyFxPrewarms(); // not listening: nothing
        EXPECT_TRUE(CountingRenderer::prewarmed.empty());
        r.setPrewarmEnabled(true);
        EXPECT_EQ(BodyFxPrewarmQueue::instance().listeners(), listeners + 1);
        req.ticket = 77;
        BodyFxPrewarmQueue::instance().push(req);
        r.applyPendingBodyFxPrewarms();
        // Everything after the renderer's start point, in order.
        EXPECT_EQ(CountingRenderer::prewarmed, (std::vector<std::uint64_t> { 0, 77 }));
        BodyFxEvictionQueue::instance().push(11);
        BodyFxEvictionQueue::instance().push(12);
        r.applyPendingBodyFxEvictions();
        EXPECT_EQ(CountingRenderer::evicted, (std::vector<std::uint64_t> { 11, 12 }));
        r.releaseGl();
    }
    EXPECT_EQ(BodyFxPrewarmQueue::instance().listeners(), listeners);
    setBodyFxRendererFactory({});
}

} // namespace
} // namespace kx
