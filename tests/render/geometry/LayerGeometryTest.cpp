// Layer placement on the canvas: fits with the 2 % snap, cover offsets, slices, transforms, the
// main video layout, photos and picture-in-picture squares, view mapping and text placement.
#include "render/geometry/LayerGeometry.h"
#include "render/geometry/AspectFit.h"
#include "render/geometry/ViewMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kx::CropRectF;
using kx::LayerRect;
using kx::LayerRectF;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AspectFit, ContainAndScale)
{
    EXPECT_EQ(kx::fitRectContain(1920, 1080, 1000, 1000), (kx::FitRect { 0, 218.75, 1000, 562.5 }));
    EXPECT_EQ(kx::fitRectContain(1280, 720, 1920, 1080), (kx::FitRect { 0, 0, 1920, 1080 }));
    EXPECT_EQ(kx::fitRectContain(1080, 1920, 1000, 1000), (kx::FitRect { 218.75, 0, 562.5, 1000 }));
    const double bad[][4] = { { 0, 1, 1, 1 }, { 1, -1, 1, 1 }, { 1, 1, kNaN, 1 }, { 1, 1, 1, kInf } };
    for (const auto& b : bad) {
        EXPECT_EQ(kx::fitRectContain(b[0], b[1], b[2], b[3]), kx::FitRect {});
        EXPECT_EQ(kx::fitScale(b[0], b[1], b[2], b[3], true), 0.0);
    }
    EXPECT_NEAR(kx::fitScale(1920, 1080, 1000, 1000, false), 0.5208333, 1e-7);
    EXPECT_NEAR(kx::fitScale(1920, 1080, 1000, 1000, true), 0.9259259, 1e-7);
}

TEST(LayerGeometry, FitsAndSnap)
{
    EXPECT_EQ(kx::fitRectAspect(1920, 1080, 1280, 720), (LayerRect { 0, 0, 1920, 1080 }));
    EXPECT_EQ(kx::fitRectAspect(1920, 1080, 1080, 1920), (LayerRect { 656, 0, 608, 1080 }));
    EXPECT_EQ(kx::fitRectAspect(1920, 1080, 1900, 1080), (LayerRect { 0, 0, 1920, 1080 })) << "within 2 %";
    EXPECT_EQ(kx::fitRectAspect(1920, 1080, 0, 1080), (LayerRect { 0, 0, 1920, 1080 }));
    EXPECT_EQ(kx::coverRectByAspect({ 0, 0, 1920, 1080 }, 0.5625), (LayerRect { 0, -1166, 1920, 3413 }));
    EXPECT_EQ(kx::coverRectByAspect({ 0, 0, 1080, 1920 }, 16.0 / 9.0), (LayerRect { -1166, 0, 3413, 1920 }));
    EXPECT_EQ(kx::containRectByAspect({ 10, 10, 100, 100 }, 2.0), (LayerRect { 10, 35, 100, 50 }));
    EXPECT_EQ(kx::containRectByAspect({ 10, 10, 100, 100 }, kNaN), (LayerRect { 10, 10, 100, 100 }));
    EXPECT_EQ(kx::containRectByAspect({ 10, 10, 100, 100 }, 1.015), (LayerRect { 10, 10, 100, 100 }));
    EXPECT_EQ(kx::coverAspectInRect({ 0, 0, 100, 100 }, 200, 100), (LayerRect { -50, 0, 200, 100 }));
    EXPECT_EQ(kx::scaleRectToPlate({ 0, 0, 100, 100 }, 200, 100), (LayerRect { 0, 25, 100, 50 }));
    EXPECT_EQ(kx::photoLayerPixelSize({ 0, 0, 100, 100 }, 1001, 2.0), (LayerRect { -50, 0, 200, 100 }));
    EXPECT_EQ(kx::photoLayerPixelSize({ 0, 0, 100, 100 }, 1002, 2.0), (LayerRect { 0, 0, 100, 100 }));
    EXPECT_EQ(kx::containSizeInRect({ 0, 0, 100, 100 }, 3, 1), (LayerRect { 0, 33, 100, 33 }));
    EXPECT_EQ(kx::containSizeInRect({ 0, 0, 100, 100 }, 1, 1000), (LayerRect { 49, 0, 1, 100 })) << "at least 1";
    EXPECT_EQ(kx::containSizeInRect({ 0, 0, 0, 100 }, 1, 1), LayerRect {});
}

TEST(LayerGeometry, SliceRectAndTransform)
{
    const CropRectF full;
    const kx::LayerTransform identity;
    EXPECT_EQ(
        kx::computeSliceCanvasRect(1920, 1080, 1080, 1920, 1000, full, identity), (LayerRect { 656, 0, 608, 1080 }));
    EXPECT_EQ(
        kx::computeSliceCanvasRect(1920, 1080, 1080, 1920, 1001, full, identity), (LayerRect { 0, -1166, 1920, 3413 }));
    EXPECT_EQ(kx::computeSliceCanvasRect(0, 1080, 10, 10, 1000, full, identity), (LayerRect { 0, 0, 0, 1080 }));
    // A crop of the middle half: aspect 960 / 1080 even with the identity transform.
    CropRectF half { 0.25, 0.0, 0.75, 1.0, 0.0 };
    EXPECT_EQ(kx::computeSliceCanvasRect(1920, 1080, 1920, 1080, 1000, half, identity),
        kx::containRectByAspect({ 0, 0, 1920, 1080 }, 960.0 / 1080.0));
    EXPECT_EQ(kx::computeSliceCanvasRect(1920, 1080, 1920, 1080, 1000, half, identity).w, 960);

    kx::LayerTransform t;
    t.scale = 0.5;
    t.posXNorm = 0.25;
    EXPECT_EQ(kx::layerTransformToCanvasQuad({ 0, 0, 1920, 1080 }, { 7, 7, 1920, 1080 }, t),
        (LayerRect { 0, 270, 960, 540 }));
    for (double bad : { 0.0, kNaN, -2.0 }) {
        kx::LayerTransform s = t;
        s.scale = bad;
        EXPECT_EQ(kx::layerTransformToCanvasQuad({ 0, 0, 1920, 1080 }, { 0, 0, 100, 100 }, s).w, 100) << bad;
    }
    kx::LayerTransform tiny;
    tiny.scale = 0.001;
    EXPECT_EQ(kx::layerTransformToCanvasQuad({ 0, 0, 1920, 1080 }, { 0, 0, 100, 100 }, tiny).w, 1);
    kx::LayerTransform huge;
    huge.scale = 1e9;
    EXPECT_EQ(kx::layerTransformToCanvasQuad({ 0, 0, 100, 50 }, { 0, 0, 1, 1 }, huge).w, 100) << "capped at max(W, H)";
    kx::LayerTransform offset;
    offset.offsetX = 37.5; // 37.5 * 1920 / 375 = 192 pixels
    EXPECT_EQ(kx::layerTransformToCanvasQuad({ 0, 0, 1920, 1080 }, { 0, 0, 100, 100 }, offset).x, 960 + 192 - 50);
    EXPECT_EQ(kx::applyLayerTransformF({ 0, 0, 1920, 1080 }, { 0, 0, 101, 100 }, t),
        (LayerRectF { 480 - 25.25, 540 - 25, 50.5, 50 }));
    EXPECT_EQ(kx::applyLayerTransformF({ 0, 0, 1920, 1080 }, { 3, 4, 5, 6 }, identity), (LayerRectF { 3, 4, 5, 6 }));
}

TEST(LayerGeometry, MainVideoLayout)
{
    const CropRectF full;
    kx::LayerTransform t;
    auto m = kx::computeMainVideoLayout(1920, 1080, 1280, 720, t, full, false);
    EXPECT_EQ(m.rect, (LayerRect { 0, 0, 1920, 1080 }));
    EXPECT_EQ(m.exactRect, (LayerRectF { 0, 0, 1920, 1080 }));
    EXPECT_FALSE(m.rotatedOrCropped);

    t.rotationDeg = 90.0;
    m = kx::computeMainVideoLayout(1920, 1080, 1280, 720, t, full, false);
    EXPECT_EQ(m.rect, (LayerRect { 420, -420, 1080, 1920 }));
    EXPECT_TRUE(m.rotatedOrCropped);
    EXPECT_EQ(m.contentWidth, 1920);
    EXPECT_EQ(m.exactRect, LayerRectF {});

    t.rotationDeg = 0.0001;
    m = kx::computeMainVideoLayout(1920, 1080, 1280, 720, t, full, false);
    EXPECT_TRUE(m.rotatedOrCropped);
    EXPECT_EQ(m.exactRect, LayerRectF {}) << "any rotation takes the bounding-box path";

    t.rotationDeg = kNaN;
    m = kx::computeMainVideoLayout(1920, 1080, 1280, 720, t, full, false);
    EXPECT_EQ(m.rect, (LayerRect { 0, 0, 1920, 1080 }));

    kx::LayerTransform scaled;
    scaled.scale = 0.5;
    CropRectF crop { 0.0, 0.0, 0.5, 1.0, 0.0 };
    m = kx::computeMainVideoLayout(1920, 1080, 1920, 1080, scaled, crop, true);
    // Cropped aspect 960:1080 covered on the canvas (1920 x 2160, centred), then halved about
    // the canvas centre.
    EXPECT_EQ(m.rect, (LayerRect { 480, 0, 960, 1080 }));
    EXPECT_TRUE(m.rotatedOrCropped);
    EXPECT_EQ(m.contentWidth, 960);
    EXPECT_EQ(m.contentHeight, 1080);
    EXPECT_EQ(m.exactRect, (LayerRectF { 480, 0, 960, 1080 }));
}

TEST(LayerGeometry, PhotosAndPictureInPicture)
{
    int counter = 0;
    EXPECT_EQ(kx::computePhotoCanvasRect(false, 1000, 1920, 1080, 0.0, &counter), (LayerRect { 825, 405, 270, 270 }));
    EXPECT_EQ(kx::computePhotoCanvasRect(false, 1000, 1920, 1080, 0.0, &counter), (LayerRect { 858, 438, 270, 270 }));
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(kx::computePhotoCanvasRect(false, 1001, 1920, 1080, 2.0), (LayerRect { 825, 472, 270, 135 }))
        << "not the base: always contained";
    EXPECT_EQ(kx::computePhotoCanvasRect(true, 1001, 1920, 1080, 0.5625), (LayerRect { 0, -1166, 1920, 3413 }));
    EXPECT_EQ(kx::computePhotoCanvasRect(true, 1000, 1920, 1080, 0.5625), (LayerRect { 656, 0, 608, 1080 }));
    EXPECT_EQ(kx::computePhotoCanvasRect(false, 1000, 200, 100, 0.0), (LayerRect { 60, 10, 80, 80 }));
    int far = 100;
    EXPECT_EQ(kx::computePhotoCanvasRect(false, 1000, 1920, 1080, 0.0, &far), (LayerRect { 1650, 810, 270, 270 }))
        << "kept inside the canvas";

    struct PipCase {
        LayerRect r;
        int index;
        LayerRect square;
    };
    const PipCase squares[] = {
        { { 0, 0, 300, 200 }, 0, { 216, 4, 80, 80 } },
        { { 0, 0, 300, 200 }, 1, { 206, 14, 80, 80 } }, // 80 / 8 = 10 >= 9: step 10
        { { 0, 0, 300, 200 }, 40, { 0, 120, 80, 80 } },
        { { 100, 50, 1600, 900 }, 0, { 1471, 54, 225, 225 } },
        { { 100, 50, 1600, 900 }, 2, { 1415, 110, 225, 225 } },
        { { 0, 0, 60, 40 }, 0, { 16, 0, 40, 40 } }, // side capped at the height
        { { 0, 0, 0, 40 }, 0, {} },
    };
    for (const PipCase& c : squares)
        EXPECT_EQ(kx::computePipCanvasRectForSize(c.r, c.index), c.square) << c.index;
    EXPECT_EQ(kx::computePipCanvasRect({ 0, 0, 80, 80 }, 1920, 1080, 1000), (LayerRect { 0, 17, 80, 45 }));
    EXPECT_EQ(kx::computePipCanvasRect({ 0, 0, 80, 80 }, 1920, 1080, 1001), (LayerRect { -31, 0, 142, 80 }));
    EXPECT_EQ(kx::computePipCanvasRect({ 0, 0, 0, 80 }, 1920, 1080, 1000), LayerRect {});
}

TEST(LayerGeometry, NeedsPlateAndFullCrop)
{
    kx::LayerTransform t;
    EXPECT_FALSE(kx::layerNeedsPlate(t, {}, 0, 0));
    EXPECT_TRUE(kx::layerNeedsPlate(t, {}, 1, 0));
    EXPECT_TRUE(kx::layerNeedsPlate(t, {}, 0, 1));
    EXPECT_TRUE(kx::layerNeedsPlate(t, { 0.001, 0, 1, 1, 0 }, 0, 0));
    EXPECT_FALSE(kx::layerNeedsPlate(t, { 0.0004, 0, 1, 1, 0.0004 }, 0, 0));
    t.rotationDeg = 90;
    EXPECT_TRUE(kx::layerNeedsPlate(t, {}, 0, 0));
}

TEST(ViewMapping, CanvasInView)
{
    EXPECT_EQ(kx::fitCanvasInView(1000, 1000, 1920, 1080), (LayerRectF { 0, 218.75, 1000, 562.5 }));
    EXPECT_EQ(kx::fitCanvasInView(0, 1000, 1920, 1080), LayerRectF {});
    EXPECT_EQ(kx::fitCanvasInView(800, 600, 0, 1080), (LayerRectF { 0, 0, 800, 600 }));
    EXPECT_EQ(kx::normalizedToViewPoint(0.5, 1.0, 1000, 1000, 1920, 1080), (kx::ViewPoint { 500, 781.25 }));
    EXPECT_EQ(kx::viewToNormalizedPoint(500, 781.25, 1000, 1000, 1920, 1080), (kx::ViewPoint { 0.5, 1.0 }));
    EXPECT_EQ(kx::viewToNormalizedPoint(10, 10, 0, 0, 1920, 1080), (kx::ViewPoint { 0.5, 0.5 }));
    const LayerRectF v = kx::canvasRectToView({ 960, 0, 960, 1080 }, 1000, 1000, 1920, 1080);
    EXPECT_NEAR(v.x, 500, 1e-9);
    EXPECT_NEAR(v.y, 218.75, 1e-9);
    EXPECT_NEAR(v.w, 500, 1e-9);
    EXPECT_NEAR(v.h, 562.5, 1e-9);
    const auto p = kx::rotatedRectPoint({ 0, 0, 100, 50 }, 1.0, 0.0, 90.0);
    EXPECT_NEAR(p.x, 50.0, 1e-9);
    EXPECT_NEAR(p.y, 75.0, 1e-9);
}

TEST(TextPlacement, AnchorsAndRows)
{
    kx::TextAnchorStyle style;
    EXPECT_EQ(kx::computeTextAnchorRect(1920, 1080, 200, 100, style, 0, 0, 0, 0), (LayerRect { 860, 490, 200, 100 }));
    style.alignX = 0.0; // anchor at the raster's left edge
    style.verticalMode = 0;
    EXPECT_EQ(
        kx::computeTextAnchorRect(1920, 1080, 200, 100, style, 300, 0, 10, 0), (LayerRect { 1000, 540, 200, 100 }));
    EXPECT_EQ(kx::computeTextAnchorRect(1920, 1080, 0, 100, style, 0, 0, 0, 0), (LayerRect { 0, 0, 0, 100 }));
    EXPECT_EQ(kx::computeTextCanvasRect({ 5, 5, 10, 20 }, 2, 0.5, 1000, 40, 0, 0.3), (LayerRect { 5, 470, 10, 20 }));
    EXPECT_EQ(kx::computeTextCanvasRect({ 5, 5, 10, 20 }, 1, kNaN, 1000, 40, 0, 0.3), (LayerRect { 5, 5, 10, 20 }));
    kx::LayerTransform t;
    t.scale = 3.0; // only the scale may differ
    EXPECT_EQ(
        kx::placeTextRectHorizontally({ 5, 5, 10, 20 }, 0.5, 1000, 40, 0, 0.5, t), (LayerRect { 495, 5, 10, 20 }));
    t.posXNorm = 0.3;
    EXPECT_EQ(kx::placeTextRectHorizontally({ 5, 5, 10, 20 }, 0.5, 1000, 40, 0, 0.5, t), (LayerRect { 5, 5, 10, 20 }));
}

} // namespace
