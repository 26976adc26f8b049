#include "TitleTestSupport.h"

#include "render/titles/TitleTemplatePaint.h"
#include "support/LogCapture.h"

#include <QPainter>

namespace kx {
namespace {

namespace fs = std::filesystem;

const char* const kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">
<rect x="0" y="0" width="40" height="40" fill="#00ff00"/></svg>)";

// A 30x30 picture: 10-pixel corners red, edges green, centre blue.
QImage capsPicture()
{
    QImage img(30, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool edgeX = x < 10 || x >= 20;
            const bool edgeY = y < 10 || y >= 20;
            img.setPixel(x, y, edgeX && edgeY ? qRgb(255, 0, 0) : (edgeX || edgeY ? qRgb(0, 255, 0) : qRgb(0, 0, 255)));
        }
    }
    return img;
}

QImage paintNinePatch(const QRectF& target, double caps, double reference)
{
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    tpl::drawNinePatch(painter, capsPicture(), target, caps, caps, caps, caps, reference, reference, 1.0);
    painter.end();
    return canvas;
}

TEST(TitlePaintTest, NinePatchKeepsCapsAndShrinksThemToFit)
{
    // Caps of 10 design units on a 30-unit reference at scale 1, stretched to 150 x 60.
    QImage wide = paintNinePatch(QRectF(0, 0, 150, 60), 10, 30);
    EXPECT_EQ(wide.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(wide.pixel(144, 55), qRgb(255, 0, 0));
    EXPECT_EQ(wide.pixel(75, 5), qRgb(0, 255, 0)); // top edge stretched along x
    EXPECT_EQ(wide.pixel(75, 30), qRgb(0, 0, 255));
    EXPECT_EQ(wide.pixel(5, 30), qRgb(0, 255, 0)); // left edge stretched along y

    // Caps summing to 120 units in a 100-pixel box shrink to 5/6: corners 50 pixels wide.
    QImage tight = paintNinePatch(QRectF(0, 0, 100, 100), 60, 180);
    EXPECT_EQ(tight.pixel(45, 45), qRgb(255, 0, 0));
    EXPECT_EQ(tight.pixel(55, 45), qRgb(255, 0, 0)); // right corner starts at 50
    EXPECT_EQ(tight.pixel(45, 55), qRgb(255, 0, 0));

    // No reference size: the whole picture is stretched.
    QImage plain = paintNinePatch(QRectF(0, 0, 60, 60), 10, 0);
    EXPECT_EQ(plain.pixel(30, 30), qRgb(0, 0, 255));
    EXPECT_EQ(plain.pixel(25, 30), qRgb(0, 0, 255)); // centre of the picture covers 20..40
    EXPECT_EQ(plain.pixel(5, 30), qRgb(0, 255, 0));
}

TEST(TitlePaintTest, SvgRendersAtTheBoxSizeOrFallsBack)
{
    test::TempDir dir;
    test::writeFile(dir / "ok.SVG", kSvg);
    test::writeFile(dir / "bad.svg", "<svg this is not xml");
    const QImage sized = tpl::loadStaticImage(dir / "ok.SVG", QSizeF(30, 10.4));
    EXPECT_EQ(sized.size(), QSize(30, 11));
    EXPECT_EQ(sized.pixel(15, 5), qRgb(0, 255, 0));
    // A box below one pixel goes through the image loader (the drawing's own size here).
    const QImage thin = tpl::loadStaticImage(dir / "ok.SVG", QSizeF(0.5, 20));
    EXPECT_NE(thin.size(), QSize(1, 20));
    test::LogCapture log;
    EXPECT_TRUE(tpl::loadStaticImage(dir / "bad.svg", QSizeF(20, 20)).isNull());
    EXPECT_EQ(log.count(spdlog::level::warn, "TitleTemplateCompositor: invalid SVG"), 1);
    EXPECT_TRUE(tpl::loadStaticImage(dir / "missing.png", QSizeF(20, 20)).isNull());
    EXPECT_TRUE(tpl::loadStaticImage({}, QSizeF(20, 20)).isNull());
}

TEST(TitlePaintTest, SkipsWhatCannotBeDrawnAndPaintsTheRest)
{
    test::TempDir dir;
    test::writePng(dir / "red.png", 4, 4, qRgb(255, 0, 0));
    tpl::TitleTemplateSpec spec;
    spec.titles.push_back({});
    spec.titles[0].id = 1;
    for (int id : { 2, 3 }) {
        tpl::TitleImageSpec img;
        img.id = id;
        img.path = dir / (id == 2 ? "missing.png" : "red.png");
        spec.images.push_back(img);
    }
    tpl::TitleLayoutResult layout;
    layout.width = 40;
    layout.height = 20;
    layout.items = { { 2, 0, 0, 20, 20, 20, 20 }, { 3, 20, 0, 20, 20, 20, 20 }, { 7, 0, 0, 5, 5, 5, 5 },
        { 1, 0, 0, 5, 5, 5, 5 } };
    tpl::TitleRasterTable empty;
    tpl::TitlePaintInputs in;
    in.spec = &spec;
    in.layout = &layout;
    in.mainRasters = &empty;
    in.pixelScale = 1;
    in.contentWidth = 40;
    in.contentHeight = 20;
    in.padX = 3;
    in.padY = 2;
    test::LogCapture log;
    const QImage out = tpl::paintTemplate(in);
    EXPECT_EQ(out.size(), QSize(46, 24));
    EXPECT_EQ(out.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(out.pixel(3 + 30, 2 + 10), qRgb(255, 0, 0)); // the second image, stretched, padded
    EXPECT_EQ(test::alphaAt(out, 3 + 10, 2 + 10), 0); // hole of the missing image
    EXPECT_EQ(log.count(spdlog::level::warn, "TitleTemplateCompositor: failed to load image"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "TitleTemplateCompositor: unknown refId=7 in layout result"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "unknown refId=1 in layout result"), 1); // title without raster
}

} // namespace
} // namespace kx
