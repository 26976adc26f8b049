// Per-frame helpers: full crops, the oversized-overlay crop, effect and alpha tests, the log gate,
// packed overlays, the audio state table and the baked reversed grid.

#include "export/ExportFrameHelpers.h"
#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/LayerStack.h"
#include "render/photo/RgbaPremulImage.h"

#include <gtest/gtest.h>

#include <thread>

namespace kx {
namespace {

TEST(ExportFrameHelpers, CropIsFullWithinTolerance)
{
    EXPECT_TRUE(cropIsFull(CropRectF {}));
    EXPECT_TRUE(cropIsFull(CropRectF { 0.0004, -0.0004, 1.0004, 0.9996, 0.0004 }));
    EXPECT_FALSE(cropIsFull(CropRectF { 0.001, 0.0, 1.0, 1.0, 0.0 }));
    EXPECT_FALSE(cropIsFull(CropRectF { 0.0, 0.0, 1.0, 0.99, 0.0 }));
    EXPECT_FALSE(cropIsFull(CropRectF { 0.0, 0.0, 1.0, 1.0, 0.01 }));
}

TEST(ExportFrameHelpers, OversizedOverlayKeepsOnlyItsCanvasPart)
{
    const int iw = 20000, ih = 4;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(iw) * ih * 4);
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x)
            pixels[(static_cast<std::size_t>(y) * iw + x) * 4] = static_cast<std::uint8_t>(x % 251);
    const auto overlay = [&](int x, int y) {
        PhotoLayerItem item;
        item.pixels = pixels.data();
        item.imageWidth = iw;
        item.imageHeight = ih;
        item.x = x;
        item.y = y;
        item.w = iw;
        item.h = ih;
        return item;
    };
    std::vector<std::uint8_t> store;
    PhotoLayerItem item = overlay(-1000, 2);
    ASSERT_EQ(cropOversizeOverlay(item, 1920, 1080, store), 1);
    EXPECT_EQ(item.x, 0);
    EXPECT_EQ(item.y, 2);
    EXPECT_EQ(item.w, 1920);
    EXPECT_EQ(item.h, 4);
    EXPECT_EQ(item.imageWidth, 1920);
    EXPECT_EQ(item.pixels, store.data());
    EXPECT_EQ(store[0], 1000 % 251) << "first visible column of the source";
    EXPECT_EQ(store[(static_cast<std::size_t>(3) * 1920 + 5) * 4], 1005 % 251);

    PhotoLayerItem off = overlay(3000, 0);
    EXPECT_EQ(cropOversizeOverlay(off, 1920, 1080, store), 2);
    PhotoLayerItem blended = overlay(-1000, 0);
    blended.blendMode = 3;
    EXPECT_EQ(cropOversizeOverlay(blended, 1920, 1080, store), 0);
    PhotoLayerItem rotated = overlay(-1000, 0);
    rotated.placement.rotationDeg = 10.0f;
    EXPECT_EQ(cropOversizeOverlay(rotated, 1920, 1080, store), 0);
    PhotoLayerItem small = overlay(0, 0);
    small.imageWidth = small.w = 16384;
    EXPECT_EQ(cropOversizeOverlay(small, 1920, 1080, store), 0) << "at the limit nothing changes";
}

TEST(ExportFrameHelpers, OversizedTextRasterKeepsOnlyItsCanvasPart)
{
    const int iw = 17000, ih = 2;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(iw) * ih * 4);
    for (int x = 0; x < iw; ++x)
        pixels[static_cast<std::size_t>(x) * 4 + 3] = static_cast<std::uint8_t>(x % 251);
    const auto text = [&](int x) {
        TextLayerItem item;
        item.pixels = pixels.data();
        item.imageWidth = iw;
        item.imageHeight = ih;
        item.x = x;
        item.y = 100;
        item.w = iw;
        item.h = ih;
        return item;
    };
    std::vector<std::uint8_t> store;
    TextLayerItem wide = text(-8000);
    ASSERT_EQ(cropOversizeText(wide, 1280, 720, store), 1);
    EXPECT_EQ(wide.x, 0);
    EXPECT_EQ(wide.y, 100);
    EXPECT_EQ(wide.w, 1280);
    EXPECT_EQ(wide.imageWidth, 1280);
    EXPECT_EQ(wide.imageHeight, 2);
    EXPECT_EQ(wide.pixels, store.data());
    EXPECT_EQ(store[3], 8000 % 251);
    TextLayerItem off = text(2000);
    EXPECT_EQ(cropOversizeText(off, 1280, 720, store), 2) << "nothing of it on the canvas";
    TextLayerItem masked = text(-8000);
    masked.mask.type = 1;
    EXPECT_EQ(cropOversizeText(masked, 1280, 720, store), 0);
    EXPECT_EQ(masked.pixels, pixels.data());
    TextLayerItem turned = text(-8000);
    turned.placement.rotationDeg = 90.0f;
    EXPECT_EQ(cropOversizeText(turned, 1280, 720, store), 0);
}

TEST(ExportFrameHelpers, EffectAlphaAndSizeTests)
{
    PlateDrawParams p;
    p.kind = kScriptFxKind;
    EXPECT_FALSE(effectChainActive(p));
    p.fxLayers.emplace_back();
    EXPECT_TRUE(effectChainActive(p));
    PlateDrawParams body;
    body.kind = kScriptFxKind;
    body.bodyFx = std::make_shared<BodyFxLayerParams>();
    EXPECT_TRUE(effectChainActive(body));
    PlateDrawParams other;
    other.kind = 7;
    EXPECT_TRUE(effectChainActive(other));

    VideoFrameYuv420 f;
    f.width = 4;
    f.height = 2;
    EXPECT_FALSE(frameHasAlpha(f));
    f.alpha.assign(8, 255);
    f.strideA = 4;
    EXPECT_TRUE(frameHasAlpha(f));
    f.alpha.resize(7);
    EXPECT_FALSE(frameHasAlpha(f)) << "a short plane is no alpha";

    EXPECT_TRUE(layerHasSize(1, 1));
    EXPECT_FALSE(layerHasSize(0, 5));
    EXPECT_FALSE(layerHasSize(5, -1));
    EXPECT_TRUE(isFrameTimedTransition(300));
    EXPECT_TRUE(isFrameTimedTransition(301));
    EXPECT_FALSE(isFrameTimedTransition(302));
}

TEST(ExportFrameHelpers, LogLimiterLetsOneThreadThroughPerInterval)
{
    std::atomic<std::int64_t> cell { 0 };
    std::atomic<int> passed { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 100; ++k)
                passed += ExportLogLimiter::allow(cell, 60000) ? 1 : 0;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(passed.load(), 1);
    EXPECT_TRUE(ExportLogLimiter::allow(cell, 0)) << "a zero interval always passes";
}

TEST(ExportFrameHelpers, PackedOverlayNeedsAnAlphaFrame)
{
    VideoFrameYuv420 f;
    f.width = 2;
    f.height = 2;
    f.strideY = 2;
    f.strideU = f.strideV = 1;
    f.y = { 235, 235, 16, 16 };
    f.u = { 128 };
    f.v = { 128 };
    EXPECT_TRUE(packedFrameToRgbaOverlay(f).pixels.empty()) << "no alpha plane";
    f.alpha = { 255, 0, 255, 128 };
    f.strideA = 2;
    const RgbaPremulImage img = packedFrameToRgbaOverlay(f);
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.pixels.size(), 16u);
    EXPECT_EQ(img.pixels[3], 255);
    EXPECT_EQ(img.pixels[4 + 3], 0);
    EXPECT_EQ(img.pixels[4], 0) << "colour never exceeds alpha";
}

TEST(ExportFrameHelpers, AudioStatesFollowTheInputs)
{
    std::map<std::string, ExportAudioSourceState> states;
    reconcileAudioStates(states, { { "a", "/a.mp4" }, { "b", "/b.mp3" } }, "mix", 3);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states["a"].path, "/a.mp4");
    EXPECT_EQ(states["a"].text, "mix");
    EXPECT_EQ(states["a"].count, 3);
    states["a"].counters = { 1, 2, 3, 4 };
    states["b"].counters = { 5, 6, 7, 8 };
    reconcileAudioStates(states, { { "a", "/a.mp4" }, { "b", "/other.mp3" }, { "c", "/c.wav" } }, "mix", 3);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states["a"].counters[3], 4) << "unchanged entries keep their state";
    EXPECT_EQ(states["b"].path, "/other.mp3");
    EXPECT_EQ(states["b"].counters[0], 0) << "a changed path starts over";
    reconcileAudioStates(states, {}, "mix", 3);
    EXPECT_TRUE(states.empty());
}

TEST(ExportFrameHelpers, ReversedGridTime)
{
    ExportSegment s;
    EXPECT_EQ(reversedGridTimeUs(s, 123456), 123456) << "no grid";
    s.bakedReverseGrid = { 30, 33333, 90 };
    EXPECT_EQ(reversedGridTimeUs(s, -5), 0);
    EXPECT_EQ(reversedGridTimeUs(s, 0), 89 * 33333);
    EXPECT_EQ(reversedGridTimeUs(s, 1000000), 59 * 33333);
    EXPECT_EQ(reversedGridTimeUs(s, 10000000), 0) << "past the end: the first frame";
}

} // namespace
} // namespace kx
