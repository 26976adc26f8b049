#include "TextTestSupport.h"

#include "render/text/TextComposite.h"
#include "render/text/TextDecorations.h"
#include "render/text/TextRasterBuild.h"
#include "render/text/TextRasterizer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/Paths.h"

#include <QFontMetrics>

#include <cmath>

namespace kx {
namespace {

using test::TextTest;

TEST(TextPlates, LetterboxAndFrame)
{
    const QImage box = makeLetterboxPlate(0xFF000000u, 1920, 1080);
    ASSERT_EQ(box.size(), QSize(1920, 1080));
    EXPECT_EQ(box.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(qAlpha(box.pixel(960, 155)), 255);
    EXPECT_EQ(qAlpha(box.pixel(960, 156)), 0);
    EXPECT_EQ(qAlpha(box.pixel(960, 1080 - 157)), 0);
    EXPECT_EQ(qAlpha(box.pixel(960, 1080 - 156)), 255);
    const QImage open = makeLetterboxPlate(0xFF000000u, 1000, 200);
    EXPECT_EQ(qAlpha(open.pixel(500, 0)), 0);
    EXPECT_EQ(qAlpha(open.pixel(500, 199)), 0);

    const QImage frame = makeFramePlate(0xFFFF0000u, 100, 50);
    EXPECT_EQ(qAlpha(frame.pixel(5, 25)), 255);
    EXPECT_EQ(qAlpha(frame.pixel(6, 25)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(50, 43)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(50, 44)), 255);
    EXPECT_EQ(makeFramePlate(0xFFFFFFFFu, 0, -5).size(), QSize(1, 1));
}

TEST(TextPlates, CutoutRotatesTheHole)
{
    // A 40 x 10 opaque raster punched into a 100 x 100 plate at (30, 45), rotated 90 degrees:
    // the hole becomes a 10 x 40 bar around the centre (50, 50).
    RasterizedText r;
    r.width = 40;
    r.height = 10;
    r.pixels.assign(40 * 10 * 4, 255);
    const QImage plate = makeCutoutPlate(r, 0xFF00FF00u, 100, 100, 30, 45, 40, 10, 90);
    EXPECT_EQ(qAlpha(plate.pixel(50, 35)), 0);
    EXPECT_EQ(qAlpha(plate.pixel(50, 65)), 0);
    EXPECT_EQ(qAlpha(plate.pixel(35, 50)), 255);
    EXPECT_EQ(qAlpha(plate.pixel(65, 50)), 255);
    const QImage untouched = makeCutoutPlate(RasterizedText {}, 0xFF00FF00u, 10, 10, 0, 0, 5, 5, 0);
    EXPECT_EQ(qAlpha(untouched.pixel(2, 2)), 255);
}

class TextDecorationAssets : public TextTest {
protected:
    void TearDown() override { text_detail::setDecorationAssetFolder(QString()); }
};

TEST_F(TextDecorationAssets, BuiltInAssetsAreFound)
{
    for (const char* name :
        { "bubble_left.png", "bubble_right.png", "location_pin.png", "top_bottom_line_glyph.png" }) {
        EXPECT_FALSE(media::builtinAssetPath(QStringLiteral("DefaultText/canvas"), QString::fromLatin1(name)).isEmpty())
            << name;
        EXPECT_FALSE(text_detail::cachedDecorationImage(QString::fromLatin1(name)).isNull()) << name;
    }
    EXPECT_EQ(text_detail::cachedDecorationImage(QStringLiteral("bubble_left.png")).size(), QSize(184, 40));
    EXPECT_TRUE(media::builtinAssetPath(QStringLiteral("DefaultText/canvas"), QStringLiteral("nope.png")).isEmpty());

    // The top-and-bottom line preset draws ink above and below the text block.
    TextRasterizer rasterizer;
    TextRasterSpec s = sans(40);
    const RasterizedText* plain = rasterizer.rasterize("Line", s);
    s.titleType = 8;
    const RasterizedText* lined = rasterizer.rasterize("Line", s);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(lined, nullptr);
    const int marginV = lined->baseline - QFontMetrics(text_detail::makeRasterFont(s).font).ascent();
    EXPECT_GE(marginV, static_cast<int>(std::ceil(0.85 * 40)));
    EXPECT_LT(lined->inkTop, marginV);
    EXPECT_GT(lined->inkBottom, lined->height - marginV);
}

TEST_F(TextDecorationAssets, MissingAssetsAreLoggedOnceAndLeftOut)
{
    test::TempDir empty;
    text_detail::setDecorationAssetFolder(QString::fromStdString(empty.path().string()));
    test::LogCapture log;
    TextRasterizer rasterizer;
    TextRasterSpec pin = sans(30);
    pin.titleType = 6;
    ASSERT_NE(rasterizer.rasterize("Paris", pin), nullptr);
    pin.fillColor = 0xFFFF0000u;
    ASSERT_NE(rasterizer.rasterize("Paris", pin), nullptr);
    EXPECT_EQ(log.count(spdlog::level::err, "failed to load decoration asset 'location_pin.png'"), 1);

    // The location composite keeps its text and warns on every build.
    TextRasterSpec loc = sans(30);
    loc.titleType = 5;
    ASSERT_NE(rasterizer.rasterize("Paris", loc), nullptr);
    loc.fillColor = 0xFF00FF00u;
    ASSERT_NE(rasterizer.rasterize("Paris", loc), nullptr);
    EXPECT_EQ(log.count(spdlog::level::warn, "composite raster: icon 'location_pin.png' missing"), 2);

    // A bubble without its bitmap falls back to the rounded box.
    TextRasterSpec bubble = sans(18);
    bubble.titleType = 23;
    bubble.backgroundEnabled = true;
    const RasterizedText* r = rasterizer.rasterize("Hi", bubble);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(test::anyAlpha(*r));
}

class TextCompositeTest : public TextTest { };

TEST(CompositeLayoutRule, Table)
{
    struct Case {
        int titleType;
        const char* text;
        int composite;
        int vertical;
        std::vector<double> scales;
        double gap;
    };
    const Case cases[] = {
        { 1, "12:30\nPM", 1, 1, { 1.0, 1.0 / 3.0 }, 0.0 },
        { 2, "12:30\nPM", 1, 0, { 1.0, 1.0 }, 0.4 },
        { 2, "12:30", 0, 1, {}, 0.0 },
        { 3, "a\nb\nc", 1, 1, { 1.0, 1.0, 1.0 / 3.0 }, 0.0 },
        { 3, "a\n\nc", 0, 1, {}, 0.0 },
        { 4, "a\nb", 1, 0, { 1.0, 1.0 / 3.0 }, 1.0 / 6.0 },
        { 4, "a\nb\n", 0, 1, {}, 0.0 },
        { 5, "Any\n\ntext", 1, 1, { 1.0 }, 0.0 },
        { 5, "", 0, 1, {}, 0.0 },
        { 7, "a\nb", 0, 1, {}, 0.0 },
    };
    for (const Case& c : cases) {
        const CompositeLayout l = compositeLayoutFor(c.titleType, c.text);
        EXPECT_EQ(l.composite, c.composite) << c.titleType << " " << c.text;
        EXPECT_EQ(l.vertical, c.vertical) << c.titleType << " " << c.text;
        EXPECT_DOUBLE_EQ(l.gap, c.gap) << c.titleType;
        ASSERT_EQ(l.runs.size(), c.scales.size()) << c.titleType << " " << c.text;
        for (std::size_t i = 0; i < c.scales.size(); ++i)
            EXPECT_DOUBLE_EQ(l.runs[i].scale, c.scales[i]);
    }
    EXPECT_EQ(compositeLayoutFor(5, "Paris").icon, "location_pin.png");
    EXPECT_EQ(compositeLayoutFor(5, "Any\n\ntext").runs[0].text, "Any\n\ntext");
}

TEST_F(TextCompositeTest, SideBySideStackedAndPinned)
{
    TextRasterizer rasterizer;
    TextRasterSpec s = sans(40);
    // titleType 2: two equal parts side by side with a gap of 0.4 em = 16 px.
    s.titleType = 2;
    const RasterizedText* two = rasterizer.rasterize("12\n30", s);
    ASSERT_NE(two, nullptr);
    TextRasterSpec part = sans(40);
    const RasterizedText a = *rasterizer.rasterize("12", part);
    const RasterizedText b = *rasterizer.rasterize("30", part);
    const int left = -(a.width - a.boxWidth) / 2;
    const int right = a.boxWidth + 16 - (b.width - b.boxWidth) / 2 + b.width;
    EXPECT_EQ(two->width, right - std::min(left, 0));
    EXPECT_EQ(two->height, std::max(a.height, b.height));
    EXPECT_EQ(two->lineCount, 0);
    EXPECT_TRUE(two->text.empty());
    EXPECT_EQ(two->textWidth, two->width);
    // One line: drawn as plain text.
    const RasterizedText* one = rasterizer.rasterize("12", s);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->lineCount, 1);

    // titleType 3: three stacked parts, the last at a third of the size.
    s.titleType = 3;
    const RasterizedText* three = rasterizer.rasterize("MON\n12\nJune", s);
    ASSERT_NE(three, nullptr);
    const double scale = text_detail::typographicAdvanceScale(s);
    EXPECT_GT(scale, 0.5);
    EXPECT_LT(scale, 2.0);
    const RasterizedText mon = *rasterizer.rasterize("MON", part);
    EXPECT_GE(three->height, 2 * static_cast<int>(std::lround(mon.boxHeight * scale)));
    EXPECT_GE(three->width, mon.width);
    EXPECT_TRUE(test::anyAlpha(*three));
    s.titleType = 3;
    const RasterizedText* notComposite = rasterizer.rasterize("MON\n\nJune", s);
    ASSERT_NE(notComposite, nullptr);
    EXPECT_EQ(notComposite->lineCount, 3);

    // titleType 5: the pin (28 x designScale high) above the text with a 5 x designScale gap.
    s.titleType = 5;
    s.designScale = 2.0;
    s.fillColor = 0xFF00FF00u;
    const RasterizedText* pinned = rasterizer.rasterize("Paris", s);
    ASSERT_NE(pinned, nullptr);
    TextRasterSpec plainPart = sans(40);
    plainPart.designScale = 2.0;
    plainPart.fillColor = 0xFF00FF00u;
    const RasterizedText paris = *rasterizer.rasterize("Paris", plainPart);
    EXPECT_EQ(pinned->inkTop, 0);
    // The icon's rows come first and are green.
    EXPECT_TRUE(test::anyAlpha(*pinned));
    EXPECT_GE(pinned->height, 56 + 10 + (paris.height + paris.boxHeight) / 2);

    // A label box widens the composite raster by its reach on every side.
    s.titleType = 2;
    s.designScale = 1.0;
    s.backgroundEnabled = true;
    s.backgroundPaddingX = 10;
    s.backgroundPaddingY = 6;
    const RasterizedText* boxed = rasterizer.rasterize("12\n30", s);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->width, two->width + 20);
    EXPECT_EQ(boxed->height, two->height + 12);
}

} // namespace
} // namespace kx
