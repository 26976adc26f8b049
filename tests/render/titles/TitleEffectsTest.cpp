#include "TitleTestSupport.h"

#include "render/titles/TitleEffects.h"

#include <QPainter>

#include <cmath>

namespace kx {
namespace {

using tpl::TitleKeyframe;

TitleKeyframe key(std::int64_t t, double alpha = 1, double scale = 1, int maskType = 0)
{
    TitleKeyframe k;
    k.timeOffsetUs = t;
    k.alpha = alpha;
    k.scale = scale;
    k.maskType = maskType;
    return k;
}

// An opaque white raster with the given size.
RasterizedText solidRaster(int w, int h)
{
    RasterizedText r;
    r.width = w;
    r.height = h;
    r.pixels.assign(std::size_t(w) * h * 4, 255);
    r.inkLeft = 0;
    r.inkRight = w - 1;
    r.inkBottom = h - 1;
    return r;
}

QImage transparentCanvas(int w, int h)
{
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

TEST(TitleEffectsTest, KeyframeAlphaAndLoopScale)
{
    tpl::TitleKeyframeAnimation a;
    a.inKeyframes = { key(0, 0), key(500000, 1) };
    a.original = key(0, 1);
    struct Case {
        std::int64_t t;
        double alpha;
    };
    for (const Case c :
        { Case { -100, 0 }, Case { 0, 0 }, Case { 250000, 0.5 }, Case { 500000, 1 }, Case { 9000000, 1 } }) {
        SCOPED_TRACE(c.t);
        EXPECT_DOUBLE_EQ(tpl::evaluateKeyframeAnimation(a, c.t).alpha, c.alpha);
    }
    a.original = key(0, 0.25, 2);
    EXPECT_DOUBLE_EQ(tpl::evaluateKeyframeAnimation(a, 600000).alpha, 0.25); // resting state
    EXPECT_DOUBLE_EQ(tpl::evaluateKeyframeAnimation(a, 600000).scale, 2);

    a.loopKeyframes = { key(0, 1, 1), key(1000000, 1, 1.2) };
    a.loopLengthUs = 1000000;
    EXPECT_NEAR(tpl::evaluateKeyframeAnimation(a, 1250000).scale, 1.15, 1e-12);
    EXPECT_NEAR(tpl::evaluateKeyframeAnimation(a, 2250000).scale, 1.15, 1e-12);

    // Loop only: negative times count as 0.
    tpl::TitleKeyframeAnimation loopOnly;
    loopOnly.loopKeyframes = { key(0, 1, 1), key(1000000, 1, 2) };
    loopOnly.loopLengthUs = 1000000;
    EXPECT_DOUBLE_EQ(tpl::evaluateKeyframeAnimation(loopOnly, -500000).scale, 1);
}

TEST(TitleEffectsTest, MaskTypeSwitchesAtKeyframes)
{
    TitleKeyframe a = key(0, 1, 1, 1);
    a.maskRadius = 0;
    TitleKeyframe b = key(1000, 1, 1, 3);
    b.maskRadius = 1;
    const std::vector<TitleKeyframe> list { a, b };
    const auto mid = tpl::interpolateKeyframes(list, 500);
    EXPECT_EQ(mid.mask.type, 1);
    EXPECT_TRUE(mid.mask.enabled);
    EXPECT_DOUBLE_EQ(mid.mask.radius, 0.5);
    EXPECT_EQ(tpl::interpolateKeyframes(list, 1000).mask.type, 3);
    EXPECT_FALSE(tpl::keyframeState(key(0, 1, 1, 4)).mask.enabled);
    // Equal times: fraction 0.
    const std::vector<TitleKeyframe> same { key(0, 0), key(10, 0.5), key(10, 1) };
    EXPECT_DOUBLE_EQ(tpl::interpolateKeyframes(same, 5).alpha, 0.25);
}

TEST(TitleEffectsTest, SlideOffsets)
{
    EXPECT_DOUBLE_EQ(tpl::slideOffset(0.0, 0.0, 40, 100, 1080), -140);
    EXPECT_DOUBLE_EQ(tpl::slideOffset(0.25, 0.0, 40, 100, 1080), -70);
    EXPECT_DOUBLE_EQ(tpl::slideOffset(0.5, 0.0, 40, 100, 1080), 0);
    EXPECT_DOUBLE_EQ(tpl::slideOffset(1.0, 1.0, 40, 100, 1080), 1040);
    EXPECT_DOUBLE_EQ(tpl::slideOffset(0.9, 0.5000001, 40, 100, 1080), 0);
}

TEST(TitleEffectsTest, LinearAndRadialMasks)
{
    QImage white(100, 100, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    tpl::TitleKeyframeMask m;
    m.enabled = true;
    m.type = 1;
    m.spread = 1;
    // Gradient from (50, 85.36) transparent to (50, 14.64) opaque.
    QImage fadeIn = tpl::applyKeyframeMask(white, m);
    EXPECT_GE(test::alphaAt(fadeIn, 50, 5), 250);
    EXPECT_LE(test::alphaAt(fadeIn, 50, 95), 5);
    EXPECT_NEAR(test::alphaAt(fadeIn, 50, 50), 128, 6);
    EXPECT_EQ(qRed(white.pixel(50, 95)), 255); // the source is untouched
    m.type = 2;
    QImage fadeOut = tpl::applyKeyframeMask(white, m);
    EXPECT_LE(test::alphaAt(fadeOut, 50, 5), 5);
    EXPECT_GE(test::alphaAt(fadeOut, 50, 95), 250);
    // Rotation pi/2 turns the gradient to run along x.
    m.rotation = 3.14159265358979323846 / 2;
    QImage turned = tpl::applyKeyframeMask(white, m);
    EXPECT_NE(test::alphaAt(turned, 5, 50) > 128, test::alphaAt(turned, 95, 50) > 128);

    tpl::TitleKeyframeMask r;
    r.enabled = true;
    r.type = 3;
    r.radius = 1;
    r.spread = 0.25;
    QImage radial = tpl::applyKeyframeMask(white, r);
    EXPECT_GE(test::alphaAt(radial, 50, 50), 250);
    EXPECT_GE(test::alphaAt(radial, 50 + 35, 50 + 35), 250); // 49.5 from the centre
    EXPECT_LE(test::alphaAt(radial, 0, 0), 10); // at the corner, 70.7 away
    const int midAlpha = test::alphaAt(radial, 50 + 44, 50 + 44); // 62.2 away: about half
    EXPECT_NEAR(midAlpha, 255 * (70.71 - 62.23) / (70.71 - 53.03), 20);

    EXPECT_TRUE(tpl::applyKeyframeMask(QImage(), r).isNull());
}

TEST(TitleEffectsTest, KeyframedImageSlidesOnlyWithInKeyframes)
{
    QImage pic(10, 10, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::white);
    tpl::TitleKeyframeAnimation a;
    TitleKeyframe first = key(0, 0.5);
    first.centerX = 0;
    a.inKeyframes = { first, key(1000000) };
    auto adj = tpl::adjustKeyframedImage(a, pic, QRectF(40, 0, 100, 10), 0, 1080, 100);
    EXPECT_DOUBLE_EQ(adj.offset.x(), -140);
    EXPECT_DOUBLE_EQ(adj.opacity, 0.5);
    tpl::TitleKeyframeAnimation loop;
    TitleKeyframe l = key(0, 3);
    l.centerX = 0;
    loop.loopKeyframes = { l, key(100) };
    loop.loopLengthUs = 100;
    adj = tpl::adjustKeyframedImage(loop, pic, QRectF(40, 0, 100, 10), 0, 1080, 100);
    EXPECT_DOUBLE_EQ(adj.offset.x(), 0);
    EXPECT_DOUBLE_EQ(adj.opacity, 1); // clamped
}

TEST(TitleEffectsTest, BubblingPhases)
{
    const RasterizedText main = solidRaster(10, 10);
    tpl::TitleBubblingEffect b;
    b.durationUs = 900000;
    b.count = 3;
    QImage canvas = transparentCanvas(30, 120);
    {
        QPainter painter(&canvas);
        tpl::paintBubbling(painter, main, nullptr, QPointF(10, 100), b, false, 60, 0);
    }
    // Copy 2 at its place at full opacity, copy 1 risen 30 at half opacity, copy 0 invisible.
    EXPECT_EQ(test::alphaAt(canvas, 15, 105), 255);
    EXPECT_NEAR(test::alphaAt(canvas, 15, 75), 128, 2);
    EXPECT_EQ(test::alphaAt(canvas, 15, 50), 0);

    // With a background the main raster stays in place and the copies use the bubble raster.
    const RasterizedText bubble = solidRaster(4, 4);
    QImage withBg = transparentCanvas(30, 120);
    {
        QPainter painter(&withBg);
        tpl::paintBubbling(painter, main, &bubble, QPointF(10, 100), b, true, 60, 0);
    }
    EXPECT_EQ(test::alphaAt(withBg, 10, 100), 255); // main raster corner
    EXPECT_NEAR(test::alphaAt(withBg, 15, 75), 128, 2); // bubble copy centred, risen 30
    EXPECT_EQ(test::alphaAt(withBg, 11, 71), 0); // outside the 4x4 copy
}

TEST(TitleEffectsTest, KtvWipeClipWidth)
{
    RasterizedText main = solidRaster(240, 20);
    main.inkLeft = 12;
    main.inkRight = 211;
    RasterizedText ktv = solidRaster(240, 20);
    for (std::size_t i = 0; i < ktv.pixels.size(); i += 4)
        ktv.pixels[i + 1] = ktv.pixels[i + 2] = 0; // red
    QImage canvas = transparentCanvas(240, 20);
    double clip = 0;
    {
        QPainter painter(&canvas);
        clip = tpl::paintKtvWipe(painter, main, &ktv, QPointF(0, 0), 1250000);
    }
    EXPECT_DOUBLE_EQ(clip, 112);
    EXPECT_EQ(qGreen(canvas.pixel(100, 10)), 0);
    EXPECT_EQ(qGreen(canvas.pixel(120, 10)), 255);
    QImage late = transparentCanvas(240, 20);
    {
        QPainter painter(&late);
        EXPECT_DOUBLE_EQ(tpl::paintKtvWipe(painter, main, &ktv, QPointF(0, 0), 9000000), 212);
        EXPECT_DOUBLE_EQ(tpl::paintKtvWipe(painter, main, nullptr, QPointF(0, 0), 9000000), 0);
    }
}

TEST(TitleEffectsTest, TypingRevealsCaretStopsLineByLine)
{
    RasterizedText main = solidRaster(20, 20);
    main.lines = { { 0, 10, { 2, 4, 6, 8, 10 } }, { 10, 20, { 3, 6, 9 } } };
    tpl::TitleTypingEffect typing;
    typing.startUs = 0;
    typing.lengthUs = 800000;
    EXPECT_EQ(tpl::typingVisibleUnits(typing, 8, 500000), 5);
    EXPECT_EQ(tpl::typingVisibleUnits(typing, 8, 600000), 6);
    EXPECT_EQ(tpl::typingVisibleUnits(typing, 8, 0), 0);
    EXPECT_EQ(tpl::typingVisibleUnits(typing, 8, 800000), 8);
    typing.lengthUs = 0;
    EXPECT_EQ(tpl::typingVisibleUnits(typing, 8, 1), 8);
    typing.lengthUs = 800000;

    const auto paintAt = [&](std::int64_t t) {
        QImage canvas = transparentCanvas(40, 40);
        QPainter painter(&canvas);
        tpl::paintTyping(painter, main, QPointF(5, 5), typing, t);
        painter.end();
        return canvas;
    };
    const QImage five = paintAt(500000);
    EXPECT_EQ(test::alphaAt(five, 5 + 9, 5 + 5), 255);
    EXPECT_EQ(test::alphaAt(five, 5 + 11, 5 + 5), 0);
    EXPECT_EQ(test::alphaAt(five, 5 + 1, 5 + 15), 0);
    const QImage six = paintAt(600000);
    EXPECT_EQ(test::alphaAt(six, 5 + 2, 5 + 15), 255);
    EXPECT_EQ(test::alphaAt(six, 5 + 4, 5 + 15), 0);
    const QImage none = paintAt(0);
    EXPECT_EQ(test::alphaAt(none, 5 + 1, 5 + 5), 0);
}

TEST(TitleEffectsTest, KeyframedTextScalesAboutItsCentre)
{
    const RasterizedText main = solidRaster(20, 20);
    tpl::TitleKeyframeAnimation a;
    a.loopKeyframes = { key(0, 1, 0.5) };
    a.loopLengthUs = 1000;
    QImage canvas = transparentCanvas(60, 60);
    {
        QPainter painter(&canvas);
        tpl::paintKeyframedText(painter, tpl::wrapRaster(main), QPointF(20, 20), a, 0, 60, 60);
    }
    EXPECT_EQ(test::alphaAt(canvas, 30, 30), 255);
    EXPECT_EQ(test::alphaAt(canvas, 22, 22), 0); // shrunk to 10x10 around (30, 30)
    EXPECT_EQ(test::alphaAt(canvas, 26, 26), 255);
}

} // namespace
} // namespace kx
