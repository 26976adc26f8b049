// The frame compositor driven through a recording backend: draw order and stacking, canvas-base
// photos, every transition fallback down to the hard cut, draw variants, first failure stops the
// frame, texts per backend kind, colour wash and skipped layers.
#include "RecordingBackend.h"

#include "project/catalog/MatteCatalog.h"
#include "render/compositor/Compositor.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kx::test::LogCapture;
using kx::test::RecordingBackend;
using kx::test::RecordingPreviewBackend;
using Draws = std::vector<std::string>;

kx::VideoFrameYuv420 makeFrame(int w, int h, kx::VideoFrameYuv420::Layout layout = kx::VideoFrameYuv420::Layout::I420)
{
    kx::VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.layout = layout;
    f.strideY = w;
    f.y.assign(static_cast<std::size_t>(w * h), 100);
    if (layout == kx::VideoFrameYuv420::Layout::NV12) {
        f.strideU = w;
        f.u.assign(static_cast<std::size_t>(w * h / 2), 128);
    } else {
        f.strideU = f.strideV = w / 2;
        f.u.assign(static_cast<std::size_t>(w * h / 4), 128);
        f.v.assign(static_cast<std::size_t>(w * h / 4), 128);
    }
    return f;
}

class Compose : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kx::registerTransitionShaders(); }
    void SetUp() override
    {
        be.frameNames = { { &base, "base" }, { &frameA, "A" }, { &frameB, "B" }, { &pip, "pip" }, { &nv12, "nv12" } };
        plateA.fbo = 1;
        plateB.fbo = 2;
        plateBase.fbo = 3;
        plateLayer.fbo = 4;
    }

    kx::RenderLayerItem video(const kx::VideoFrameYuv420* f, int x, int y, int w, int h, int z = 0)
    {
        kx::RenderLayerItem v;
        v.frame = f;
        v.x = x;
        v.y = y;
        v.w = w;
        v.h = h;
        v.zIndex = z;
        return v;
    }
    kx::PhotoLayerItem photo(int x, int y, int w, int h, int z = 0)
    {
        kx::PhotoLayerItem p;
        p.pixels = pixels.data();
        p.imageWidth = 2;
        p.imageHeight = 2;
        p.x = x;
        p.y = y;
        p.w = w;
        p.h = h;
        p.zIndex = z;
        return p;
    }
    kx::TextLayerItem text(int x, int y, int w, int h)
    {
        kx::TextLayerItem t;
        t.pixels = pixels.data();
        t.imageWidth = 2;
        t.imageHeight = 2;
        t.x = x;
        t.y = y;
        t.w = w;
        t.h = h;
        return t;
    }
    // A base video with a cross transition between frames A and B.
    kx::LayerStack transitionStack(int type, float progress, bool plates, bool allowYuv)
    {
        kx::LayerStack s;
        s.videos.push_back(video(&base, 0, 0, 0, 0));
        auto& t = s.transition;
        t.active = true;
        t.type = type;
        t.progress = progress;
        t.allowYuvFallback = allowYuv;
        t.frameA = &frameA;
        t.frameB = &frameB;
        if (plates) {
            t.plateA = &plateA;
            t.plateB = &plateB;
        }
        return s;
    }
    template <class B> int compose(B& backend, const kx::LayerStack& s)
    {
        kx::Compositor c;
        c.setBackend(&backend);
        return c.compose(s);
    }
    int compose(const kx::LayerStack& s) { return compose(be, s); }

    kx::VideoFrameYuv420 base = makeFrame(8, 8);
    kx::VideoFrameYuv420 frameA = makeFrame(4, 4);
    kx::VideoFrameYuv420 frameB = makeFrame(6, 6);
    kx::VideoFrameYuv420 pip = makeFrame(2, 2);
    kx::VideoFrameYuv420 nv12 = makeFrame(4, 4, kx::VideoFrameYuv420::Layout::NV12);
    kx::PlateSlot plateA { 1, 11, 1920, 1080, true, 0 };
    kx::PlateSlot plateB { 2, 12, 1920, 1080, true, 0 };
    kx::PlateSlot plateBase { 3, 13, 1920, 1080, true, 0 };
    kx::PlateSlot plateLayer { 4, 14, 1920, 1080, true, 0 };
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(16, 255);
    RecordingBackend be;
};

TEST_F(Compose, NoBackendAndEmptyStack)
{
    LogCapture log;
    kx::Compositor c;
    EXPECT_EQ(c.compose(kx::LayerStack {}), -1);
    EXPECT_EQ(log.count(spdlog::level::err, "Compositor::compose: no backend bound"), 1);
    EXPECT_FALSE(log.contains("[COMPOSE-EXIT]"));

    EXPECT_EQ(compose(kx::LayerStack {}), 0);
    EXPECT_EQ(be.calls, (Draws { "setCanvasBackground:0", "renderClear" }));
    EXPECT_TRUE(log.contains("[COMPOSE-EXIT] frame done rc=0 videos=0 photos=0 texts=0"));
}

TEST_F(Compose, BackendBindingKinds)
{
    RecordingPreviewBackend preview;
    kx::Compositor c;
    c.setBackend(&be);
    EXPECT_TRUE(c.hasOffscreenBackend());
    c.setBackend(&preview);
    EXPECT_TRUE(c.hasPreviewBackend());
    EXPECT_FALSE(c.hasOffscreenBackend());
    c.setBackend(static_cast<RecordingBackend*>(nullptr));
    EXPECT_TRUE(c.hasPreviewBackend()) << "a null binding leaves the other kind";
    EXPECT_EQ(c.compose(kx::LayerStack {}), 0);
    EXPECT_EQ(preview.draws(), (Draws { "renderClear" }));
    c.setBackend(static_cast<RecordingPreviewBackend*>(nullptr));
    EXPECT_EQ(c.compose(kx::LayerStack {}), -1);
}

TEST_F(Compose, InvalidBaseFrameIsRefused)
{
    kx::VideoFrameYuv420 empty;
    const kx::VideoFrameYuv420* invalid[] = { nullptr, &empty };
    for (const kx::VideoFrameYuv420* f : invalid) {
        LogCapture log;
        kx::LayerStack s;
        s.videos.push_back(video(f, 0, 0, 0, 0));
        EXPECT_EQ(compose(s), -1);
        EXPECT_TRUE(log.contains("Compositor::compose: videos[0].yuv is null or invalid (caller must provide a "
                                 "black-filler frame)"));
    }
}

TEST_F(Compose, DrawOrderAndStacking)
{
    struct Case {
        const char* name;
        bool photoBase;
        std::vector<int> videoZ;
        std::vector<int> photoZ;
        Draws expected;
    };
    const Case cases[] = {
        { "photos only, photo 0 is an overlay", false, {}, { 5, 1 },
            { "renderClear", "renderImageOverlayBlurred:2x2@20,0,10x10", "renderImageOverlayBlurred:2x2@10,0,10x10" } },
        { "equal zIndex: video below photo", false, { 0, 3 }, { 3 },
            { "renderFrameBlurred:base,sm=0", "renderFrameOverlayBlurred:pip@10,0,10x10",
                "renderImageOverlayBlurred:2x2@10,0,10x10" } },
        { "lower index first on equal zIndex", false, { 0, 2, 2 }, { 1 },
            { "renderFrameBlurred:base,sm=0", "renderImageOverlayBlurred:2x2@10,0,10x10",
                "renderFrameOverlayBlurred:pip@10,0,10x10", "renderFrameOverlayBlurred:pip@20,0,10x10" } },
        { "canvas-base photo turns every video into an overlay", true, { 4, 0 }, { 0, 9 },
            { "renderClear", "renderImageOverlayBlurred:2x2@0,0,1920x1080", "renderFrameOverlayBlurred:pip@10,0,10x10",
                "renderFrameOverlayBlurred:pip@0,0,10x10", "renderImageOverlayBlurred:2x2@20,0,10x10" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        be = RecordingBackend {};
        be.frameNames = { { &base, "base" }, { &pip, "pip" } };
        kx::LayerStack s;
        for (std::size_t i = 0; i < c.videoZ.size(); ++i) {
            const bool isBase = i == 0 && !c.photoBase;
            s.videos.push_back(video(isBase ? &base : &pip, isBase ? 0 : static_cast<int>(i) * 10, 0, isBase ? 0 : 10,
                isBase ? 0 : 10, c.videoZ[i]));
        }
        for (std::size_t i = 0; i < c.photoZ.size(); ++i) {
            const bool isBase = i == 0 && c.photoBase;
            auto p = isBase ? photo(0, 0, 1920, 1080) : photo(static_cast<int>(i + 1) * 10, 0, 10, 10, c.photoZ[i]);
            p.canvasBase = isBase;
            p.zIndex = c.photoZ[i];
            s.photos.push_back(p);
        }
        EXPECT_EQ(compose(s), 0);
        EXPECT_EQ(be.draws(), c.expected);
    }
}

TEST_F(Compose, CanvasBasePhotoRules)
{
    kx::LayerStack s;
    auto p = photo(0, 0, 1920, 1080);
    p.canvasBase = true;
    p.plate = &plateLayer;
    p.mosaicEnabled = true; // not looked at for the base
    s.photos.push_back(p);
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(), (Draws { "renderClear", "renderPlateToCanvas:4,0" }));

    // -7 from the base photo's plate fails the frame.
    be = RecordingBackend {};
    be.always["renderPlateToCanvas"] = -7;
    LogCapture log;
    EXPECT_EQ(compose(s), -7);
    EXPECT_TRUE(log.contains("Compositor: renderPlateToCanvas (canvas-base photo) failed rc=-7"));

    // Without a plate: direct draw and its border; a base that is not marked is an overlay.
    be = RecordingBackend {};
    s.photos[0].plate = nullptr;
    s.photos[0].borderWidth = 10;
    s.photos[0].borderColor = 0xFF0000FFu;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws().size(), 6u);
    EXPECT_EQ(be.draws()[1], "renderImageOverlayBlurred:2x2@0,0,1920x1080");
    EXPECT_EQ(be.draws()[2].rfind("renderImageOverlay:1x1", 0), 0u);
    be = RecordingBackend {};
    be.always["renderImageOverlay"] = -3;
    LogCapture log2;
    EXPECT_EQ(compose(s), -3);
    EXPECT_TRUE(log2.contains("Compositor: border strip (canvas-base photo) failed rc=-3"));
}

TEST_F(Compose, PhotoTransitionFromPlates)
{
    kx::LayerStack s;
    auto p = photo(0, 0, 1920, 1080);
    p.canvasBase = true;
    s.photos.push_back(p);
    s.transition.active = true;
    s.transition.type = 3;
    s.transition.progress = 0.3f;
    s.transition.plateA = &plateA;
    s.transition.plateB = &plateB;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(), (Draws { "renderClear", "renderDualClipFromPlates:1,2,family=3,v=0" }));

    // A failed plate draw falls through to the normal photo draw after one warning.
    be = RecordingBackend {};
    be.always["renderDualClipFromPlates"] = -7;
    LogCapture log;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(),
        (Draws { "renderClear", "renderDualClipFromPlates:1,2,family=3,v=0", "renderClear",
            "renderImageOverlayBlurred:2x2@0,0,1920x1080" }));
    EXPECT_TRUE(
        log.contains("Compositor: photo dual-clip plate draw failed rc=-7; falling through to normal photo draw"));

    // A matte without its source has no parameters: the photo is drawn, silently.
    be = RecordingBackend {};
    s.transition.type = 300;
    LogCapture log2;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(), (Draws { "renderClear", "renderClear", "renderImageOverlayBlurred:2x2@0,0,1920x1080" }));
    EXPECT_FALSE(log2.contains("photo dual-clip plate draw failed"));
}

struct FallbackCase {
    const char* name;
    int type;
    float progress;
    bool plates; // both plates usable
    int onlyPlate; // 0: as `plates`; 1: only plate A; 2: only plate B
    bool allowYuv;
    std::vector<int> fromPlatesCodes; // answered by renderDualClipFromPlates in turn
    int plateToCanvas; // renderPlateToCanvas answer
    int frameOp; // the dual-clip frame operation's answer (also renderFrameBlurred)
    int rc;
    Draws draws; // after the first renderClear
    std::vector<std::string> warnings;
    int dominantFrameCode = 0; // renderFrameBlurred's first answer
};

TEST_F(Compose, TransitionFallbackChains)
{
    const std::string unavailable = "Compositor: dual-clip shader unavailable, falling back to hard cut";
    const std::string requiresPlates
        = "Compositor: dual-clip requires plates; skipping legacy YUV fallback to preserve per-clip geometry";
    const FallbackCase cases[] = {
        { "plate shader draws", 110, 0.3f, true, 0, false, { 0 }, 0, 0, 0,
            { "renderDualClipFromPlates:1,2,family=1,v=0" }, {} },
        { "plate family missing, cross-dissolve draws", 110, 0.3f, true, 0, false, { -7, 0 }, 0, 0, 0,
            { "renderDualClipFromPlates:1,2,family=1,v=0", "renderDualClipFromPlates:1,2,family=3,v=0" }, {} },
        { "no plate shader: dominant plate A below 0.5", 110, 0.49f, true, 0, false, { -7, -7 }, 0, 0, 0,
            { "renderDualClipFromPlates:1,2,family=1,v=0", "renderDualClipFromPlates:1,2,family=3,v=0",
                "renderPlateToCanvas:1,0" },
            {} },
        { "no plate shader: dominant plate B at 0.5", 110, 0.5f, true, 0, false, { -7, -7 }, 0, 0, 0,
            { "renderDualClipFromPlates:1,2,family=1,v=0", "renderDualClipFromPlates:1,2,family=3,v=0",
                "renderPlateToCanvas:2,0" },
            {} },
        { "dissolve variant 1 unavailable: cross-dissolve fails too, dominant plate", 4, 0.7f, true, 0, false,
            { -7, -5 }, 0, 0, 0,
            { "renderDualClipFromPlates:1,2,family=3,v=1", "renderDualClipFromPlates:1,2,family=3,v=0",
                "renderPlateToCanvas:2,0" },
            {} },
        { "cross-dissolve retry fails hard: frame fails", 110, 0.3f, true, 0, false, { -7, -5 }, 0, 0, -5,
            { "renderDualClipFromPlates:1,2,family=1,v=0", "renderDualClipFromPlates:1,2,family=3,v=0" }, {} },
        { "plate shader hard failure: frame fails", 110, 0.3f, true, 0, false, { -9 }, 0, 0, -9,
            { "renderDualClipFromPlates:1,2,family=1,v=0" }, {} },
        { "everything on plates unavailable: hard cut to dominant frame", 110, 0.8f, true, 0, false, { -7, -7 }, -7, 0,
            0,
            { "renderDualClipFromPlates:1,2,family=1,v=0", "renderDualClipFromPlates:1,2,family=3,v=0",
                "renderPlateToCanvas:2,0", "renderPlateToCanvas:2,0", "renderFrameBlurred:B,sm=0" },
            { "Compositor: dual-clip plate shaders unavailable (family id=1); skipping legacy YUV squash path" } },
        { "one plate, no YUV road: hard cut to the plate present", 110, 0.8f, false, 1, false, {}, 0, 0, 0,
            { "renderPlateToCanvas:1,0" }, {} },
        { "one plate unusable to draw: hard cut to dominant frame", 110, 0.2f, false, 1, false, {}, -7, 0, 0,
            { "renderPlateToCanvas:1,0", "renderFrameBlurred:A,sm=0" }, {} },
        { "hard cut to dominant frame fails: base draw", 110, 0.2f, false, 0, false, {}, 0, -4, 0,
            { "renderFrameBlurred:A,sm=0", "renderFrameBlurred:base,sm=0" }, { requiresPlates, unavailable }, -4 },
        { "YUV road: wipe", 9, 0.4f, false, 0, true, {}, 0, 0, 0, { "renderDualClip:A,B,dir=0,1,soft=0.02,curtain=1" },
            {} },
        { "YUV road: push", 72, 0.4f, false, 2, true, {}, 0, 0, 0, { "renderDualClipSlide:A,B,dir=0,1,push=1" }, {} },
        { "YUV road: slide", 101, 0.4f, false, 0, true, {}, 0, 0, 0, { "renderDualClipSlide:A,B,dir=1,0,push=0" }, {} },
        { "YUV road: overlay uses frame A only", 8, 0.4f, false, 0, true, {}, 0, 0, 0,
            { "renderDualClipOverlay:A,v=3" }, {} },
        { "YUV road: shake", 52, 0.4f, false, 0, true, {}, 0, 0, 0, { "renderDualClipShake:A,B,v=6" }, {} },
        { "YUV road unavailable: base draw", 61, 0.4f, false, 0, true, {}, 0, -7, 0,
            { "renderDualClipCircle:A,B,v=1", "renderFrameBlurred:base,sm=0" }, { unavailable } },
        { "YUV road failure fails the frame", 7, 0.4f, false, 0, true, {}, 0, -6, -6, { "renderDualClipPixelate:A,B" },
            {} },
        { "matte without plates is not routed", 300, 0.4f, false, 1, true, {}, 0, 0, 0,
            { "renderFrameBlurred:base,sm=0" },
            { "Compositor: dual-clip shader id=11 not routed in gate body, falling back to hard cut", unavailable } },
        { "matte with plates", 301, 0.4f, true, 0, true, { 0 }, 0, 0, 0, {}, {} },
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        be = RecordingBackend {};
        be.frameNames = { { &base, "base" }, { &frameA, "A" }, { &frameB, "B" } };
        for (int code : c.fromPlatesCodes)
            be.script["renderDualClipFromPlates"].push_back(code);
        be.always["renderPlateToCanvas"] = c.plateToCanvas;
        be.script["renderFrameBlurred"].push_back(c.dominantFrameCode);
        for (const char* op : { "renderDualClip", "renderDualClipSlide", "renderDualClipOverlay", "renderDualClipShake",
                 "renderDualClipCircle", "renderDualClipPixelate" })
            be.script[op].push_back(c.frameOp);
        auto s = transitionStack(c.type, c.progress, c.plates, c.allowYuv);
        if (c.onlyPlate == 1)
            s.transition.plateA = &plateA;
        if (c.onlyPlate == 2)
            s.transition.plateB = &plateB;
        LogCapture log;
        EXPECT_EQ(compose(s), c.rc) << log.dump();
        Draws drawn = be.draws();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front(), "renderClear");
        drawn.erase(drawn.begin());
        if (!c.draws.empty())
            EXPECT_EQ(drawn, c.draws);
        for (const std::string& w : c.warnings)
            EXPECT_EQ(log.count(spdlog::level::warn, w), 1) << w << "\n" << log.dump();
        if (c.rc != 0)
            EXPECT_TRUE(log.contains("Compositor: dual-clip draw failed rc=" + std::to_string(c.rc)));
        if (c.rc == 0 && c.warnings.empty())
            EXPECT_TRUE(log.contains("Compositor: dual-clip draw ok type=" + std::to_string(c.type)));
    }
}

TEST_F(Compose, DeclinedPlateParametersAndMatteParameters)
{
    auto s = transitionStack(11, 0.7f, true, false); // 11 is not registered: no transition at all
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(), (Draws { "renderFrameBlurred:base,sm=0" }));

    be = RecordingBackend {};
    kx::transition_matte::Entry pack;
    pack.frameCount = 3;
    s = transitionStack(300, 0.7f, true, false);
    s.transition.matteSource = &pack;
    EXPECT_EQ(compose(s), 0);
    ASSERT_EQ(be.plateParams.size(), 1u);
    EXPECT_EQ(be.plateParams[0].family, 11);
    EXPECT_EQ(be.plateParams[0].matteScale[0], 1.0f);

    // A matte without source declines: drawn as the cross-dissolve.
    be = RecordingBackend {};
    s.transition.matteSource = nullptr;
    EXPECT_EQ(compose(s), 0);
    ASSERT_EQ(be.plateParams.size(), 1u);
    EXPECT_EQ(be.plateParams[0].family, 3);
    EXPECT_EQ(be.plateParams[0].progress, 0.7f);
}

TEST_F(Compose, DominantFrameIsTheBaseFrame)
{
    auto s = transitionStack(110, 0.2f, false, false);
    s.transition.frameA = &base;
    LogCapture log;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(), (Draws { "renderClear", "renderFrameBlurred:base,sm=0" }));
    EXPECT_EQ(log.count(spdlog::level::warn, "Compositor: dual-clip requires plates"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "Compositor: dual-clip shader unavailable, falling back to hard cut"), 1);
}

TEST_F(Compose, Nv12FramesArePlanarCopies)
{
    auto s = transitionStack(3, 0.6f, false, true);
    s.transition.frameA = &nv12;
    s.transition.frameB = &nv12;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws()[1], "renderDualClipDissolve:copy,copy,v=0");

    // An odd-sized NV12 frame cannot be copied: warning and base draw.
    kx::VideoFrameYuv420 odd = makeFrame(5, 4, kx::VideoFrameYuv420::Layout::NV12);
    be = RecordingBackend {};
    be.frameNames = { { &base, "base" } };
    s.transition.frameA = &frameA;
    s.transition.frameB = &odd;
    LogCapture log;
    EXPECT_EQ(compose(s), 0);
    EXPECT_TRUE(log.contains("Compositor: failed to normalise NV12 transition B frame; falling back to hard cut"));
    EXPECT_EQ(be.draws(), (Draws { "renderClear", "renderFrameBlurred:base,sm=0" }));

    // The hard cut to an NV12 dominant frame draws its planar copy.
    be = RecordingBackend {};
    s = transitionStack(110, 0.9f, false, false);
    s.transition.frameB = &nv12;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(), (Draws { "renderClear", "renderFrameBlurred:copy,sm=0" }));
}

TEST_F(Compose, UnknownTransitionNanProgressAndInactive)
{
    for (int type : { 1000, 200, -3 }) {
        be = RecordingBackend {};
        be.frameNames = { { &base, "base" } };
        EXPECT_EQ(compose(transitionStack(type, 0.5f, true, true)), 0);
        EXPECT_EQ(be.draws(), (Draws { "renderFrameBlurred:base,sm=0" })) << type;
    }
    be = RecordingBackend {};
    be.frameNames = { { &frameA, "A" } };
    be.always["renderDualClipFromPlates"] = -7;
    be.always["renderPlateToCanvas"] = -7;
    EXPECT_EQ(compose(transitionStack(110, std::nanf(""), true, false)), 0);
    EXPECT_EQ(be.draws().back(), "renderFrameBlurred:A,sm=0") << "NaN progress counts as the outgoing side";
}

TEST_F(Compose, BaseVideoPaths)
{
    kx::LayerStack s;
    s.videos.push_back(video(&base, 10, 20, 300, 200));
    s.videos[0].plate = &plateBase;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(), (Draws { "renderClear", "renderPlateToCanvas:3,0" }));

    be = RecordingBackend {};
    be.frameNames = { { &base, "base" } };
    be.always["renderPlateToCanvas"] = -7;
    s.videos[0].quadRect = { 10.5, 20.25, 300.0, 200.0 };
    s.videos[0].opacity = 0.5f;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.calls,
        (Draws { "setCanvasBackground:0", "renderClear", "renderPlateToCanvas:3,0", "renderClear", "setOpacity:0.5",
            "setSrcRect:0,0,1,1", "setCropAngle:0", "setQuadRect:10.5,20.25,300,200",
            "renderFrameOverlayBlurred:base@10,20,300x200" }));

    be = RecordingBackend {};
    be.always["renderPlateToCanvas"] = -2;
    LogCapture log;
    EXPECT_EQ(compose(s), -2);
    EXPECT_TRUE(log.contains("Compositor: renderPlateToCanvas (videos[0]) failed rc=-2"));
}

TEST_F(Compose, DirectDrawVariants)
{
    struct Case {
        int mask;
        bool chroma;
        bool filter;
        const char* rectOp;
        const char* fullOp;
        const char* photoOp;
    };
    const Case cases[] = {
        { 3, true, true, "renderFrameOverlayMaskedChromaKey", "renderFrameMaskedFiltered",
            "renderImageOverlayMaskedChromaKey" },
        { 5001, false, true, "renderFrameOverlayMaskedFiltered", "renderFrameMaskedFiltered",
            "renderImageOverlayMaskedFiltered" },
        { 20001, false, false, "renderFrameOverlayMasked", "renderFrameMasked", "renderImageOverlayMasked" },
        { 0, true, false, "renderFrameOverlayChromaKey", "renderFrameBlurred", "renderImageOverlayChromaKey" },
        { 25, false, true, "renderFrameOverlayFilteredBlurred", "renderFrameFilteredBlurred",
            "renderImageOverlayFilteredBlurred" },
        { 5000, false, false, "renderFrameOverlayBlurred", "renderFrameBlurred", "renderImageOverlayBlurred" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rectOp);
        kx::LayerStack s;
        s.videos.push_back(video(&base, 0, 0, 0, 0));
        s.videos.push_back(video(&pip, 5, 5, 50, 50));
        s.photos.push_back(photo(7, 7, 70, 70));
        for (auto& v : s.videos) {
            v.mask.type = c.mask;
            v.chromaKeyEnabled = c.chroma;
            v.filterEnabled = c.filter;
        }
        s.photos[0].mask.type = c.mask;
        s.photos[0].chromaKeyEnabled = c.chroma;
        s.photos[0].filterEnabled = c.filter;
        be = RecordingBackend {};
        EXPECT_EQ(compose(s), 0);
        const Draws d = be.draws();
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d[0].substr(0, d[0].find(':')), c.fullOp);
        EXPECT_EQ(d[1].substr(0, d[1].find(':')), c.rectOp);
        EXPECT_EQ(d[2].substr(0, d[2].find(':')), c.photoOp);
    }
}

TEST_F(Compose, QuadRectOnlyForPlainUnmaskedLayers)
{
    struct Case {
        const char* name;
        void (*tweak)(kx::RenderLayerItem&);
        bool quad;
    };
    const Case cases[] = {
        { "plain", [](kx::RenderLayerItem&) {}, true },
        { "masked", [](kx::RenderLayerItem& v) { v.mask.type = 1; }, false },
        { "blurred", [](kx::RenderLayerItem& v) { v.blurType = 1; }, false },
        { "bordered", [](kx::RenderLayerItem& v) { v.borderWidth = 1; }, false },
        { "filtered", [](kx::RenderLayerItem& v) { v.filterEnabled = true; }, false },
        { "no quad width", [](kx::RenderLayerItem& v) { v.quadRect[2] = 0.0; }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::LayerStack s;
        s.videos.push_back(video(&base, 0, 0, 0, 0));
        s.videos.push_back(video(&pip, 5, 5, 50, 50));
        s.videos[1].quadRect = { 5.25, 5.0, 50.0, 50.0 };
        c.tweak(s.videos[1]);
        be = RecordingBackend {};
        EXPECT_EQ(compose(s), 0);
        const bool sawQuad = std::any_of(
            be.calls.begin(), be.calls.end(), [](const std::string& e) { return e.rfind("setQuadRect", 0) == 0; });
        EXPECT_EQ(sawQuad, c.quad);
    }
}

TEST_F(Compose, OverlayPlatesMosaicMagnifierAndSkippedLayers)
{
    kx::LayerStack s;
    s.videos.push_back(video(&base, 0, 0, 0, 0)); // w = 0: full-canvas base
    s.videos.push_back(video(&pip, 5, 5, 0, 50, 1)); // w = 0: skipped silently
    s.videos.push_back(video(&pip, 5, 5, 50, 50, 2));
    s.videos[2].plate = &plateLayer;
    s.videos[2].blendMode = 7;
    s.photos.push_back(photo(1, 1, 10, 10, 3));
    s.photos[0].mosaicEnabled = true;
    s.photos[0].mosaicStyle = 2;
    s.photos[0].magnifierEnabled = true;
    s.photos.push_back(photo(2, 2, 20, 20, 4));
    s.photos[1].magnifierEnabled = true;
    s.photos.push_back(photo(3, 3, 30, 30, 5));
    s.photos[2].pixels = nullptr; // skipped
    s.photos.push_back(photo(4, 4, 40, 40, 6));
    s.photos[3].plate = &plateLayer;
    be.script["renderPlateToCanvas"] = { 0, -7 };
    LogCapture log;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(),
        (Draws { "renderFrameBlurred:base,sm=0", "renderPlateToCanvas:4,7", "compositeMosaic:2@1,1,10x10",
            "compositeMagnifier:@2,2,20x20", "renderPlateToCanvas:4,0", "renderImageOverlayBlurred:2x2@4,4,40x40" }));
    EXPECT_TRUE(log.contains("[composeWithBackend] compositeMagnifier dst=(2,2,20x20) opacity=1.000"));
    EXPECT_TRUE(log.contains("[composeWithBackend] pip overlay draw n=0 kind=video zIndex=1"));
}

TEST_F(Compose, ColourWashLiesBetweenBaseAndOverlays)
{
    kx::LayerStack s;
    s.videos.push_back(video(&base, 0, 0, 0, 0));
    s.photos.push_back(photo(1, 1, 10, 10));
    s.overlayColor = { 10, 20, 30, 0 };
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws().size(), 2u) << "alpha 0 draws nothing";

    be = RecordingBackend {};
    s.overlayColor = { 10, 20, 30, 40 };
    EXPECT_EQ(compose(s), 0);
    ASSERT_EQ(be.draws().size(), 3u);
    EXPECT_EQ(be.draws()[1], "renderImageOverlay:1x1@0,0,1920x1080");
    ASSERT_EQ(be.imagePixels1x1.size(), 1u);
    EXPECT_EQ(be.imagePixels1x1[0], (std::array<std::uint8_t, 4> { 10, 20, 30, 40 }));

    be = RecordingBackend {};
    be.width = 0;
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws().size(), 2u) << "no canvas size, no wash";

    be = RecordingBackend {};
    be.always["renderImageOverlay"] = -10;
    LogCapture log;
    EXPECT_EQ(compose(s), -10);
    EXPECT_TRUE(log.contains("Compositor: transition overlay failed rc=-10"));
    EXPECT_EQ(be.draws().size(), 2u);
}

TEST_F(Compose, TextsFromTextureInPreviewAndFromPixelsInExport)
{
    kx::LayerStack s;
    s.texts.push_back(text(1, 2, 30, 40));
    s.texts[0].texture = 99;
    s.texts[0].opacity = 0.25f;
    s.texts.push_back(text(5, 6, 7, 8));
    s.texts[1].mask.type = 2;
    s.texts[1].secondMask.type = 9;
    s.texts.push_back(text(5, 6, 0, 8)); // skipped

    RecordingPreviewBackend preview;
    EXPECT_EQ(compose(preview, s), 0);
    EXPECT_EQ(preview.calls,
        (Draws { "setCanvasBackground:0", "renderClear", "setOpacity:0.25",
            "renderImageOverlayFromTexture:99@1,2,30x40", "setOpacity:1",
            "renderImageOverlayMasked:2x2@5,6,7x8,second=9" }));
    EXPECT_EQ(compose(s), 0);
    EXPECT_EQ(be.draws(),
        (Draws { "renderClear", "renderImageOverlay:2x2@1,2,30x40", "renderImageOverlayMasked:2x2@5,6,7x8,second=9" }));
}

TEST_F(Compose, FirstFailureStopsTheFrame)
{
    struct Case {
        const char* op;
        int code;
        std::string message;
        std::size_t drawsBeforeStop;
    };
    const Case cases[] = {
        { "renderFrameBlurred", -3, "Compositor: renderFrame (videos[0]) failed rc=-3", 1 },
        { "renderFrameOverlayBlurred", -2, "Compositor: renderFrameOverlay (video) layer 1 failed rc=-2", 2 },
        { "renderImageOverlay", -5, "Compositor: border strip (video) layer 1 failed rc=-5", 3 },
        { "renderImageOverlayBlurred", -4, "Compositor: renderImageOverlay (photo) layer 0 failed rc=-4", 7 },
        { "compositeMosaic", -6, "Compositor: compositeMosaic (photo) layer 1 failed rc=-6", 8 },
        { "renderImageOverlayMasked", -8, "Compositor: renderImageOverlayMasked (text) layer 0 failed rc=-8", 9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        kx::LayerStack s;
        s.videos.push_back(video(&base, 0, 0, 0, 0));
        s.videos.push_back(video(&pip, 5, 5, 50, 50, 2));
        s.videos[1].borderWidth = 10;
        s.videos[1].borderColor = 0xFFFFFFFFu;
        s.photos.push_back(photo(1, 1, 10, 10, 3));
        s.photos.push_back(photo(1, 1, 10, 10, 4));
        s.photos[1].mosaicEnabled = true;
        s.texts.push_back(text(1, 1, 5, 5));
        s.texts[0].mask.type = 1;
        s.texts.push_back(text(1, 1, 5, 5));
        be = RecordingBackend {};
        be.always[c.op] = c.code;
        LogCapture log;
        EXPECT_EQ(compose(s), c.code);
        EXPECT_EQ(log.count(spdlog::level::err, c.message), 1) << log.dump();
        EXPECT_EQ(be.draws().size(), c.drawsBeforeStop) << testing::PrintToString(be.draws());
    }
    be = RecordingBackend {};
    be.always["renderClear"] = -3;
    LogCapture log;
    EXPECT_EQ(compose(kx::LayerStack {}), -3);
    EXPECT_TRUE(log.contains("Compositor::compose: renderClear (no canvas video) failed rc=-3"));
    EXPECT_TRUE(log.contains("[COMPOSE-EXIT] frame done rc=-3"));
}

TEST_F(Compose, FilterTraceIsThrottled)
{
    kx::LayerStack s;
    s.videos.push_back(video(&base, 0, 0, 100, 100));
    s.videos[0].filterEnabled = true;
    s.videos[0].filterId = 42;
    s.videos[0].lutPath = "/luts/a.cube";
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(compose(s), 0);
    EXPECT_LE(log.count(spdlog::level::info, "[FILTER-TRACE] Compositor base draw"), 1);
    RecordingPreviewBackend preview;
    EXPECT_EQ(compose(preview, s), 0); // the preview kind has its own throttle
    const auto lines = log.matching("[FILTER-TRACE]");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().message,
        "[FILTER-TRACE] Compositor base draw: filterEnabled=true filterId=42 lutPath='/luts/a.cube' clipPlate=null "
        "dstW=100 dstH=100 dualClipDrew=false -> subpath=OVERLAY_FILTERED");
}

} // namespace
