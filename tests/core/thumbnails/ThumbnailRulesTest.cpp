// Size rules, path rules and quarter turns of the thumbnail extractor.
#include "core/thumbnails/MediaPathRules.h"
#include "core/thumbnails/ThumbnailExtractor.h"
#include "core/thumbnails/ThumbnailSizing.h"

#include "core/thumbnails/ThumbnailTestSupport.h"

#include <gtest/gtest.h>

namespace {

using kx::thumbnails::cellRule;
using kx::thumbnails::fitRule;

TEST(ThumbnailSizing, CellRule)
{
    struct Case {
        int srcW, srcH, w, h;
        int outW, outH, x0, y0;
    };
    const Case cases[] = {
        { 1920, 1080, 100, 100, 178, 100, 39, 0 },
        { 1080, 1920, 100, 100, 100, 178, 0, 39 },
        { 100, 100, 100, 100, 100, 100, 0, 0 },
        { 1920, 1080, 256, 144, 256, 144, 0, 0 },
        { 10, 10, 300, 100, 300, 300, 0, 100 }, // upscales to cover
        { 1, 1000, 10, 10, 10, 10000, 0, 4995 },
    };
    for (const Case& c : cases) {
        const auto g = cellRule(c.srcW, c.srcH, c.w, c.h);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->width, c.outW) << c.srcW << "x" << c.srcH << " -> " << c.w << "x" << c.h;
        EXPECT_EQ(g->height, c.outH);
        EXPECT_EQ(g->x0, c.x0);
        EXPECT_EQ(g->y0, c.y0);
    }
    EXPECT_FALSE(cellRule(0, 10, 10, 10));
    EXPECT_FALSE(cellRule(10, 10, 0, 10));
    EXPECT_FALSE(cellRule(10, 10, 10, -1));
}

TEST(ThumbnailSizing, FitRule)
{
    struct Case {
        int srcW, srcH, w, h, outW, outH;
    };
    const Case cases[] = {
        { 1920, 1080, 96, 96, 96, 54 },
        { 1920, 1080, 240, 240, 240, 135 },
        { 1, 1000, 10, 10, 1, 10 }, // sides never below 1
        { 1000, 1, 10, 10, 10, 1 },
        { 1080, 1920, 1552, 928, 522, 928 },
        { 100, 50, 1000, 1000, 1000, 500 },
    };
    for (const Case& c : cases) {
        const auto f = fitRule(c.srcW, c.srcH, c.w, c.h);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->width, c.outW) << c.srcW << "x" << c.srcH << " in " << c.w << "x" << c.h;
        EXPECT_EQ(f->height, c.outH);
    }
    EXPECT_FALSE(fitRule(10, 10, 0, 0));
    EXPECT_FALSE(fitRule(-1, 10, 10, 10));
}

TEST(MediaPathRules, ImageAndDedicatedDecoderExtensions)
{
    struct Case {
        const char* path;
        bool image;
        bool dedicated;
    };
    const Case cases[] = {
        { "a.JPG", true, false },
        { "b.jfif", true, false },
        { "c.png", true, false },
        { "d.svgz", true, false },
        { "e.HEIC", true, true },
        { "f.heif", true, true },
        { "g.avif", true, true },
        { "h.jxl", true, true },
        { "i.psd", true, true },
        { "j.tif", true, false },
        { "k.cr3", true, true },
        { "l.Dng", true, true },
        { "m.mp4", false, false },
        { "n.mov", false, false },
        { "o.jpg.mp4", false, false },
        { "p", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kx::isImagePath(QString::fromUtf8(c.path)), c.image) << c.path;
        EXPECT_EQ(kx::needsDedicatedPhotoDecoder(QString::fromUtf8(c.path)), c.dedicated) << c.path;
    }
}

TEST(ThumbnailExtractor, ApplyRotationTurnsClockwiseByWholeQuarters)
{
    QImage image(4, 2, QImage::Format_RGB888);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 0, 0)); // red in the top-left corner
    struct Case {
        int degrees;
        int width;
        QPoint red;
    };
    const Case cases[] = {
        { 0, 4, { 0, 0 } },
        { 45, 4, { 0, 0 } },
        { 90, 2, { 1, 0 } }, // top-left goes to top-right
        { -270, 2, { 1, 0 } },
        { 180, 4, { 3, 1 } },
        { 270, 2, { 0, 3 } },
        { -90, 2, { 0, 3 } },
        { 450, 2, { 1, 0 } },
    };
    for (const Case& c : cases) {
        const QImage turned = kx::ThumbnailExtractor::applyRotation(image, c.degrees);
        EXPECT_EQ(turned.width(), c.width) << c.degrees;
        EXPECT_GT(qRed(turned.pixel(c.red)), 200) << c.degrees;
    }
    EXPECT_TRUE(kx::ThumbnailExtractor::applyRotation(QImage(), 90).isNull());
}

} // namespace
