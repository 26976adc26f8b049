#include "TitleTestSupport.h"

#include "render/text/TextRasterizer.h"
#include "render/titles/TitleTextRaster.h"

#include <QFontDatabase>

namespace kx {
namespace {

class TitleTextRasterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (std::filesystem::exists(test::kDejaVuSansFile))
            QFontDatabase::addApplicationFont(QString::fromLatin1(test::kDejaVuSansFile));
    }
    void SetUp() override
    {
        if (!std::filesystem::exists(test::kDejaVuSansFile))
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    static tpl::TitleTextSpec field(double pointSize = 40)
    {
        tpl::TitleTextSpec f;
        f.id = 1;
        f.fontPointSize = pointSize;
        return f;
    }
    TextRasterizer rasterizer { 64 };
};

TEST_F(TitleTextRasterTest, RasterSpecFromTheField)
{
    tpl::TitleTextSpec f = field(20);
    f.shadowOffsetX = 2;
    f.shadowOffsetY = -4;
    f.kern = 3;
    f.lineSpacing = 5;
    f.backgroundPaddingX = 10;
    f.backgroundPaddingY = 20;
    f.backgroundOffsetX = 1.5;
    f.strokeWidth = 12;
    f.borderEnabled = true;
    f.alignment = 2;
    f.maxLines = 2;
    f.typing = tpl::TitleTypingEffect {};
    TextRasterSpec s = tpl::makeTitleTextRasterSpec(f, 2.5, "Family");
    EXPECT_EQ(s.fontFamily, "Family");
    EXPECT_DOUBLE_EQ(s.fontPx, 50);
    EXPECT_DOUBLE_EQ(s.shadowOffsetX, 1); // tenths of the font size: 2 x 2.5 pixels
    EXPECT_DOUBLE_EQ(s.shadowOffsetY, -2);
    EXPECT_EQ(s.letterSpacing, 8); // 7.5 rounded away from zero
    EXPECT_DOUBLE_EQ(s.extraLineSpacing, 12.5);
    EXPECT_DOUBLE_EQ(s.backgroundPaddingX, 25); // 10 x 2.5 x (20 / 20)
    EXPECT_DOUBLE_EQ(s.backgroundPaddingY, 50);
    EXPECT_DOUBLE_EQ(s.backgroundOffsetX, 3.75);
    EXPECT_DOUBLE_EQ(s.strokeWidth, 12); // a percentage, unscaled
    EXPECT_TRUE(s.strokeEnabled);
    EXPECT_EQ(s.alignment, 2);
    EXPECT_EQ(s.maxLines, 2);
    EXPECT_TRUE(s.collectCaretStops);
    EXPECT_EQ(s.wrapWidth, 0);
    EXPECT_EQ(s.titleType, 7);
    EXPECT_EQ(s.lineHeight, 0);

    tpl::TitleTextSpec g = field(40);
    g.backgroundPaddingX = 10;
    g.shadowOffsetX = 2;
    const TextRasterSpec t = tpl::makeTitleTextRasterSpec(g, 1.0, "");
    EXPECT_DOUBLE_EQ(t.backgroundPaddingX, 20);
    EXPECT_FALSE(t.collectCaretStops);
    g.fontPointSize = 0;
    EXPECT_EQ(tpl::makeTitleTextRasterSpec(g, 1.0, "").shadowOffsetX, 0);
}

TEST_F(TitleTextRasterTest, WrapsAtTheScaledMaxWidthAndNeverShrinksWithoutOne)
{
    tpl::TitleTextSpec f = field(20);
    f.maxWidth = 100;
    TextRasterSpec s = tpl::makeTitleTextRasterSpec(f, 2.88, "DejaVu Sans");
    ASSERT_TRUE(tpl::rasterizeTitleText(f, s, 2.88, rasterizer, "Some words to wrap"));
    EXPECT_EQ(s.wrapWidth, 288);

    for (double maxWidth : { -1.0, 0.0 }) {
        tpl::TitleTextSpec g = field(40);
        g.maxWidth = maxWidth;
        g.adjustsFontSizeToFit = true;
        TextRasterSpec t = tpl::makeTitleTextRasterSpec(g, 1.0, "DejaVu Sans");
        const RasterizedText* r = tpl::rasterizeTitleText(g, t, 1.0, rasterizer, "A very long line that never wraps");
        ASSERT_TRUE(r);
        EXPECT_EQ(t.wrapWidth, 0);
        EXPECT_DOUBLE_EQ(t.fontPx, 40);
        EXPECT_EQ(r->lineCount, 1);
    }
}

TEST_F(TitleTextRasterTest, ShrinksAWordToItsBox)
{
    tpl::TitleTextSpec f = field(60);
    TextRasterSpec base = tpl::makeTitleTextRasterSpec(f, 1.0, "DejaVu Sans");
    // Wrapping cuts a word wider than the box into lines that fit, so only a single glyph can
    // be wider than its box.
    const RasterizedText* full = rasterizer.rasterize("W", base);
    ASSERT_TRUE(full);
    const double fullWidth = full->textWidth;

    // A box a third of the glyph: the first trial gives 1/3, later trials only refine it.
    f.maxWidth = fullWidth / 3.0;
    f.adjustsFontSizeToFit = true;
    f.kern = 0;
    TextRasterSpec s = tpl::makeTitleTextRasterSpec(f, 1.0, "DejaVu Sans");
    const RasterizedText* r = tpl::rasterizeTitleText(f, s, 1.0, rasterizer, "W");
    ASSERT_TRUE(r);
    EXPECT_GT(s.fontPx, 60 * 0.3);
    EXPECT_LE(s.fontPx, 60.0 / 3.0 + 1e-9);
    EXPECT_LE(r->textWidth, std::ceil(f.maxWidth) + 1);

    // A box far too small: the factor stops at 0.2 and maxLines cuts the final raster.
    tpl::TitleTextSpec tiny = field(60);
    tiny.maxWidth = 5;
    tiny.maxLines = 1;
    tiny.kern = 10;
    tiny.lineSpacing = 10;
    tiny.adjustsFontSizeToFit = true;
    TextRasterSpec t = tpl::makeTitleTextRasterSpec(tiny, 1.0, "DejaVu Sans");
    const RasterizedText* cut = tpl::rasterizeTitleText(tiny, t, 1.0, rasterizer, "Wonderful words everywhere");
    ASSERT_TRUE(cut);
    EXPECT_DOUBLE_EQ(t.fontPx, 12);
    EXPECT_DOUBLE_EQ(t.extraLineSpacing, 2);
    EXPECT_EQ(t.letterSpacing, 2);
    EXPECT_EQ(cut->lineCount, 1);
    EXPECT_TRUE(cut->truncated);
}

TEST_F(TitleTextRasterTest, ShrinksToTheMaxHeight)
{
    tpl::TitleTextSpec f = field(40);
    f.maxWidth = 2000; // wide enough: only the height overflows
    TextRasterSpec probe = tpl::makeTitleTextRasterSpec(f, 1.0, "DejaVu Sans");
    probe.wrapWidth = 2000;
    const RasterizedText* tall = rasterizer.rasterize("One\nTwo\nThree\nFour", probe);
    ASSERT_TRUE(tall);
    const double h0 = tall->boxHeight > 0 ? tall->boxHeight : tall->height;
    f.maxHeight = h0 / 2.0;
    f.adjustsFontSizeToFit = true;
    TextRasterSpec s = tpl::makeTitleTextRasterSpec(f, 1.0, "DejaVu Sans");
    ASSERT_TRUE(tpl::rasterizeTitleText(f, s, 1.0, rasterizer, "One\nTwo\nThree\nFour"));
    EXPECT_LE(s.fontPx, 20.0 + 1e-9);
    EXPECT_GT(s.fontPx, 17.0);
}

TEST(TitleFitTest, ShrinkSequence)
{
    RasterizedText trial;
    trial.width = 320;
    trial.height = 50;
    trial.textWidth = 300;
    EXPECT_DOUBLE_EQ(tpl::titleFitOverflow(trial, 100, 0), 3.0);
    double f = tpl::nextTitleFitFactor(1.0, 3.0);
    EXPECT_DOUBLE_EQ(f, 1.0 / 3.0);
    f = tpl::nextTitleFitFactor(f, 1.2);
    EXPECT_NEAR(f, 0.2778, 1e-4);
    f = tpl::nextTitleFitFactor(f, 1.5);
    EXPECT_DOUBLE_EQ(f, 0.2); // floor
    EXPECT_DOUBLE_EQ(tpl::nextTitleFitFactor(f, 4.0), 0.2); // stays there
    EXPECT_DOUBLE_EQ(tpl::nextTitleFitFactor(0.5, 1.0), 0.5); // fits

    // The height counts when a box height is set: boxHeight, else height.
    trial.textWidth = 90;
    trial.boxHeight = 80;
    EXPECT_DOUBLE_EQ(tpl::titleFitOverflow(trial, 100, 40), 2.0);
    EXPECT_DOUBLE_EQ(tpl::nextTitleFitFactor(1.0, 2.0), 0.5);
    trial.boxHeight = 0;
    EXPECT_DOUBLE_EQ(tpl::titleFitOverflow(trial, 100, 40), 1.25);
    EXPECT_DOUBLE_EQ(tpl::titleFitOverflow(trial, 100, 0), 1.0);
}

TEST(TitleInitialScaleTest, CoversAtMostFourFifthsAndNeverEnlarges)
{
    EXPECT_DOUBLE_EQ(tpl::initialTitleTemplateScale(540, 200, 1080, 1920), 1.0);
    EXPECT_DOUBLE_EQ(tpl::initialTitleTemplateScale(1080, 600, 1080, 608), 0.8);
    EXPECT_DOUBLE_EQ(tpl::initialTitleTemplateScale(2160, 100, 1080, 1920), 0.4);
    EXPECT_DOUBLE_EQ(tpl::initialTitleTemplateScale(0, 600, 1080, 608), 1.0);
    EXPECT_DOUBLE_EQ(tpl::initialTitleTemplateScale(100, 600, 1080, -1), 1.0);
}

} // namespace
} // namespace kx
