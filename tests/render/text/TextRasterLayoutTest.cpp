#include "TextTestSupport.h"

#include "render/text/TextRasterBuild.h"
#include "render/text/TextRasterizer.h"
#include "support/LogCapture.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <cmath>

namespace kx {
namespace {

using test::TextTest;
using text_detail::makeRasterFont;

class TextRasterLayout : public TextTest { };

QFontMetrics metricsOf(const TextRasterSpec& s)
{
    return QFontMetrics(makeRasterFont(s).font);
}

TEST_F(TextRasterLayout, InkBoundsMatchThePixelsAndTheTrimIsSymmetric)
{
    TextRasterizer rasterizer;
    for (int alignment : { 0, 1, 2 }) {
        TextRasterSpec s = sans();
        s.alignment = alignment;
        const RasterizedText* r = rasterizer.rasterize("Hello world\nHi", s);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->pixels.size(), static_cast<std::size_t>(r->width) * r->height * 4);
        const test::PixelInk ink = test::pixelInk(*r);
        EXPECT_EQ(r->inkLeft, ink.left);
        EXPECT_EQ(r->inkRight, ink.right);
        EXPECT_EQ(r->inkTop, ink.top);
        EXPECT_EQ(r->inkBottom, ink.bottom);
        // Trimmed symmetrically: the nearer side touches the ink.
        EXPECT_EQ(std::min(r->inkLeft, r->width - 1 - r->inkRight), 0) << alignment;
        EXPECT_EQ(r->lineCount, 2);
        EXPECT_EQ(r->text, "Hello world\nHi");
        EXPECT_EQ(r->textWidth, metricsOf(s).horizontalAdvance(QStringLiteral("Hello world")));
        EXPECT_FALSE(r->truncated);
    }
}

TEST_F(TextRasterLayout, PixelsArePremultipliedRgba)
{
    TextRasterizer rasterizer;
    TextRasterSpec s = sans(48);
    s.fillColor = 0x80FF0000u; // half-transparent red
    const RasterizedText* r = rasterizer.rasterize("I", s);
    ASSERT_NE(r, nullptr);
    int maxAlpha = 0;
    for (std::size_t i = 0; i < r->pixels.size(); i += 4) {
        EXPECT_LE(r->pixels[i], r->pixels[i + 3]);
        EXPECT_EQ(r->pixels[i + 1], 0);
        EXPECT_EQ(r->pixels[i + 2], 0);
        maxAlpha = std::max<int>(maxAlpha, r->pixels[i + 3]);
    }
    EXPECT_NEAR(maxAlpha, 128, 1);
}

TEST_F(TextRasterLayout, MarginsFollowStrokeShadowAndBox)
{
    TextRasterizer rasterizer;
    // Stroke on with width 0: no outline and the base margin 2 (raster height = 4 + line advance).
    TextRasterSpec s = sans(40);
    s.strokeEnabled = true;
    s.strokeWidth = 0;
    const RasterizedText* r = rasterizer.rasterize("x", s);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, 2 * 2 + metricsOf(s).height());
    EXPECT_EQ(r->baseline, 2 + metricsOf(s).ascent());

    // shadowBlur 100 at 180 px: blur radius 10, reach 30 (no offset, no stroke).
    TextRasterSpec shadow = sans(180);
    shadow.shadowEnabled = true;
    shadow.shadowBlur = 100;
    shadow.shadowOffsetY = 0;
    r = rasterizer.rasterize("x", shadow);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, 2 * 30 + metricsOf(shadow).height());
    // With a 10 % stroke the reach grows by ceil(strokePx / 2) = 9; the base is ceil(18) + 2.
    shadow.strokeEnabled = true;
    shadow.strokeWidth = 10;
    r = rasterizer.rasterize("x", shadow);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, 2 * 39 + metricsOf(shadow).height());

    // Label box: padding 20.5 and offset -3 reach 24 on both axes; the box is counted in boxHeight.
    TextRasterSpec box = sans(30);
    box.backgroundEnabled = true;
    box.backgroundPaddingX = 20.5;
    box.backgroundPaddingY = 20.5;
    box.backgroundOffsetY = -3;
    r = rasterizer.rasterize("Box", box);
    ASSERT_NE(r, nullptr);
    const int lineH = metricsOf(box).height();
    EXPECT_EQ(r->height, 2 * 24 + lineH);
    EXPECT_EQ(r->boxHeight, lineH + 2 * 24);
    // Photo frame and letterbox reserve no box margins.
    box.titleType = 19;
    r = rasterizer.rasterize("Box", box);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, 2 * 2 + lineH);
    EXPECT_FALSE(test::anyAlpha(*r) && r->inkTop == 0) << "no box painted";
}

TEST_F(TextRasterLayout, EmptyLinesAndPlaceholder)
{
    TextRasterizer rasterizer;
    const RasterizedText* empty = rasterizer.rasterize("", sans());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text, "Input Title");
    EXPECT_TRUE(test::anyAlpha(*empty));

    const RasterizedText* middle = rasterizer.rasterize("Top\n\nEnd", sans());
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->lineCount, 3);
    const test::PixelInk ink = test::pixelInk(*middle);
    EXPECT_EQ(middle->inkTop, ink.top);
    EXPECT_EQ(middle->inkBottom, ink.bottom);

    const RasterizedText* first = rasterizer.rasterize("\nEnd", sans());
    ASSERT_NE(first, nullptr);
    const int marginV = first->baseline - metricsOf(sans()).ascent();
    EXPECT_EQ(first->inkTop, marginV);
    const RasterizedText* last = rasterizer.rasterize("Top\n", sans());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->inkBottom, last->height - 1 - (last->baseline - metricsOf(sans()).ascent()));
}

TEST_F(TextRasterLayout, LineLimitsAndCaps)
{
    TextRasterizer rasterizer;
    TextRasterSpec s = sans(20);
    s.maxLines = 2;
    const RasterizedText* r = rasterizer.rasterize("1\n2\n3\n4\n5", s);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lineCount, 2);
    EXPECT_TRUE(r->truncated);
    EXPECT_EQ(r->text, "1\n2");

    // 1000 lines at 40 px a line: cut to what fits in 16384 px, with a warning.
    TextRasterSpec tall = sans(20);
    tall.extraLineSpacing = 40 - metricsOf(tall).height();
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i) + "\n";
    text.pop_back();
    test::LogCapture log;
    r = rasterizer.rasterize(text, tall);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->truncated);
    EXPECT_LE(r->height, 16384);
    const int marginV = r->baseline - metricsOf(tall).ascent();
    EXPECT_EQ(r->lineCount, (16384 - 2 * marginV) / 40);
    EXPECT_EQ(log.count(spdlog::level::warn, "lines would need a"), 1);

    // 100 000 characters on one line: cut at the width cap, with a warning.
    const std::string longLine(100000, 'w');
    r = rasterizer.rasterize(longLine, sans(20));
    ASSERT_NE(r, nullptr);
    EXPECT_LE(r->width, 16384);
    EXPECT_GT(r->width, 16000);
    EXPECT_TRUE(r->truncated);
    EXPECT_LT(r->text.size(), longLine.size());
    EXPECT_EQ(log.count(spdlog::level::warn, "wide raster would be needed"), 1);
}

TEST_F(TextRasterLayout, BadInputStillGivesARaster)
{
    TextRasterizer rasterizer;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::string text;
        TextRasterSpec spec;
    };
    std::vector<Case> cases;
    cases.push_back({ "invalid utf-8", std::string("ab\xff\xfe\xc3(cd"), sans() });
    TextRasterSpec unknown = sans();
    unknown.fontFamily = "No Such Family 12345";
    cases.push_back({ "unknown family", "Text", unknown });
    for (double px : { 0.0, -12.0, nan, 1e12 }) { // the last is capped at 4096 px
        TextRasterSpec s = sans(px);
        cases.push_back({ "font size", "Text", s });
    }
    TextRasterSpec wild = sans();
    wild.shadowEnabled = true;
    wild.strokeEnabled = true;
    wild.strokeWidth = nan;
    wild.shadowOffsetX = nan;
    wild.backgroundEnabled = true;
    wild.backgroundPaddingX = nan;
    wild.backgroundOffsetY = -1e300;
    wild.extraLineSpacing = nan;
    wild.designScale = nan;
    wild.letterSpacing = 5;
    cases.push_back({ "non-finite decorations", "Text", wild });
    for (const Case& c : cases) {
        const RasterizedText* r = rasterizer.rasterize(c.text, c.spec);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_GT(r->width, 0) << c.name;
        EXPECT_GT(r->height, 0) << c.name;
        EXPECT_LE(r->width, 16384) << c.name;
        EXPECT_LE(r->height, 16384) << c.name;
        EXPECT_EQ(r->pixels.size(), static_cast<std::size_t>(r->width) * r->height * 4) << c.name;
    }
}

TEST_F(TextRasterLayout, AlignmentRoundsTowardZeroAndCaretStopsFollowTheLines)
{
    TextRasterizer rasterizer;
    // A monospaced size whose character advance is odd, so that centring has a half pixel to drop.
    TextRasterSpec s = mono(20);
    for (int px = 19; px < 40; ++px) {
        s = mono(px);
        if (metricsOf(s).horizontalAdvance(QLatin1Char('a')) % 2 == 1)
            break;
    }
    s.collectCaretStops = true;
    s.listStyle = 2;
    const QFontMetrics fm = metricsOf(s);
    const QString wide = QStringLiteral("1. abcdef");
    const QString narrow = QStringLiteral("2. abcde");
    const int diff = fm.horizontalAdvance(wide) - fm.horizontalAdvance(narrow);
    ASSERT_EQ(diff % 2, 1);
    const RasterizedText* r = rasterizer.rasterize("abcdef\nabcde", s);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->lines.size(), 2u);
    ASSERT_EQ(r->lines[0].caretX.size(), static_cast<std::size_t>(wide.size()));
    ASSERT_EQ(r->lines[1].caretX.size(), static_cast<std::size_t>(narrow.size()));
    const int x0 = r->lines[0].caretX.back() - fm.horizontalAdvance(wide);
    const int x1 = r->lines[1].caretX.back() - fm.horizontalAdvance(narrow);
    EXPECT_EQ(x1 - x0, diff / 2);
    for (std::size_t k = 0; k < r->lines[0].caretX.size(); ++k)
        EXPECT_EQ(r->lines[0].caretX[k], x0 + fm.horizontalAdvance(wide.left(static_cast<qsizetype>(k + 1))));
    const int lineAdvance = fm.height();
    EXPECT_EQ(r->lines[0].bottom - r->lines[0].top, lineAdvance);
    EXPECT_EQ(r->lines[1].top, r->lines[0].bottom);
    EXPECT_EQ(r->lines[0].top, r->baseline - fm.ascent());
    EXPECT_EQ(r->text, "abcdef\nabcde") << "list prefixes are not part of the text";
}

TEST_F(TextRasterLayout, FontWeightNames)
{
    const std::pair<const char*, int> cases[] = { { "Thin", 100 }, { "Hairline", 100 }, { "ExtraLight Italic", 200 },
        { "UltraLight", 200 }, { "SemiLight", 350 }, { "Light", 300 }, { "Medium", 500 }, { "SemiBold", 600 },
        { "DemiBold", 600 }, { "ExtraBold", 800 }, { "Black", 900 }, { "Heavy", 900 }, { "Bold", 700 },
        { "Regular", 400 }, { "", 400 } };
    for (const auto& [name, weight] : cases)
        EXPECT_EQ(text_detail::fontWeightForName(QString::fromLatin1(name)), weight) << name;

    TextRasterSpec s = sans();
    s.fontStyle = "ExtraLight Italic";
    s.italic = true;
    const auto rf = makeRasterFont(s);
    EXPECT_EQ(rf.font.weight(), 200);
    EXPECT_EQ(rf.syntheticItalic, !QFontInfo(rf.font).italic());
    s.fontStyle.clear(); // weight 400: the italic face is requested
    EXPECT_FALSE(makeRasterFont(s).syntheticItalic);
    EXPECT_EQ(makeRasterFont(s).font.style(), QFont::StyleItalic);
}

TEST_F(TextRasterLayout, BubblePresetsForceOneWrappedLine)
{
    TextRasterizer rasterizer;
    TextRasterSpec s = sans(18);
    s.titleType = 22;
    s.maxLines = 5;
    s.backgroundEnabled = true;
    s.backgroundColor = 0xFF2060FFu;
    const RasterizedText* r = rasterizer.rasterize("a speech bubble with far too many words to fit on one line", s);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lineCount, 1);
    EXPECT_TRUE(r->truncated);
    EXPECT_LE(metricsOf(s).horizontalAdvance(QString::fromStdString(r->text)),
        static_cast<int>(std::ceil(18 * 9.666666666666666)));
    // Margins hold the bubble: at least ceil(18 x 10.22 / 2) = 92 on the sides, 20 above and below.
    EXPECT_GE(r->height, 2 * 20 + metricsOf(s).height());
    // The bubble bitmap is drawn in the box colour (blue dominates somewhere).
    bool blue = false;
    for (std::size_t i = 0; i < r->pixels.size() && !blue; i += 4)
        blue = r->pixels[i + 3] == 255 && r->pixels[i + 2] == 255 && r->pixels[i] < 64;
    EXPECT_TRUE(blue);
}

TEST_F(TextRasterLayout, LabelBoxSpansTheWrapWidthUnlessItHugsTheText)
{
    TextRasterizer rasterizer;
    TextRasterSpec s = sans(20);
    s.wrapWidth = 300;
    s.backgroundEnabled = true;
    s.backgroundPaddingX = 4;
    s.backgroundPaddingY = 4;
    s.backgroundRadius = 0;
    const RasterizedText* full = rasterizer.rasterize("Hi", s);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->inkRight - full->inkLeft + 1, 300 + 8);
    s.backgroundHugsText = true;
    const RasterizedText* hug = rasterizer.rasterize("Hi", s);
    ASSERT_NE(hug, nullptr);
    EXPECT_LT(hug->inkRight - hug->inkLeft + 1, 100);
}

TEST_F(TextRasterLayout, RunsRevealAndRecolour)
{
    TextRasterizer rasterizer;
    const std::string text = "Reveal";
    std::vector<StyledTextRun> hidden { StyledTextRun { 0, text.size(), 1, 1, 0, 0.0, false, 0, false } };
    const RasterizedText* none = rasterizer.rasterize(text, sans(40), &hidden);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(test::anyAlpha(*none));

    const RasterizedText* whole = rasterizer.rasterize(text, sans(40));
    ASSERT_NE(whole, nullptr);
    const int wholeInk = whole->inkRight - whole->inkLeft + 1;
    std::vector<StyledTextRun> half { StyledTextRun { 0, text.size(), 1, 1, 0, 0.5, false, 0, false } };
    const RasterizedText* halfR = rasterizer.rasterize(text, sans(40), &half);
    ASSERT_NE(halfR, nullptr);
    EXPECT_NEAR(halfR->inkRight - halfR->inkLeft + 1, wholeInk / 2.0, wholeInk * 0.1);

    // A run over the first three bytes recolours only them.
    std::vector<StyledTextRun> red { StyledTextRun { 0, 3, 1, 1, 0, 1, true, 0xFFFF0000u, false } };
    const RasterizedText* coloured = rasterizer.rasterize(text, sans(40), &red);
    ASSERT_NE(coloured, nullptr);
    EXPECT_EQ(coloured->width, whole->width);
    int redPixels = 0;
    int whitePixels = 0;
    for (std::size_t i = 0; i < coloured->pixels.size(); i += 4) {
        if (coloured->pixels[i + 3] != 255)
            continue;
        if (coloured->pixels[i + 1] == 0)
            ++redPixels;
        else if (coloured->pixels[i + 1] == 255)
            ++whitePixels;
    }
    EXPECT_GT(redPixels, 0);
    EXPECT_GT(whitePixels, 0);
}

TEST_F(TextRasterLayout, LineAnimationHighlightsTheActiveLine)
{
    TextRasterizer rasterizer;
    TextLineAnimation anim { true, 4, 150, 200, 0xFF00FF00u }; // second of two lines active
    const RasterizedText* r = rasterizer.rasterize("one\ntwo", sans(30), nullptr, &anim);
    ASSERT_NE(r, nullptr);
    const int split = r->baseline + (metricsOf(sans(30)).height() - metricsOf(sans(30)).ascent());
    int greenTop = 0;
    int greenBottom = 0;
    for (int y = 0; y < r->height; ++y) {
        for (int x = 0; x < r->width; ++x) {
            const std::uint8_t* p = &r->pixels[(static_cast<std::size_t>(y) * r->width + x) * 4];
            if (p[3] == 255 && p[1] == 255 && p[0] == 0)
                (y < split ? greenTop : greenBottom)++;
        }
    }
    EXPECT_EQ(greenTop, 0);
    EXPECT_GT(greenBottom, 0);
}

TEST(LineAnimationStates, EqualSlicesAndTheActiveLine)
{
    TextLineAnimation a { true, 5, 250, 300, 0xFF123456u };
    auto states = lineAnimationStates(a, 3);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_TRUE(states[2].hasColor);
    EXPECT_EQ(states[2].color, 0xFF123456u);
    EXPECT_FALSE(states[0].hasColor);
    EXPECT_EQ(activeTextLine(a, 3).line, 2);
    EXPECT_DOUBLE_EQ(activeTextLine(a, 3).progress, 0.5);
    a.elapsed = 10000; // past the end: last line, progress clamped
    EXPECT_EQ(activeTextLine(a, 3).line, 2);
    EXPECT_DOUBLE_EQ(activeTextLine(a, 3).progress, 1.0);
    a.kind = 1;
    for (const auto& s : lineAnimationStates(a, 3))
        EXPECT_EQ(s, StyledTextRun {});
    EXPECT_TRUE(lineAnimationStates(TextLineAnimation { false, 4, 0, 100, 0 }, 3).empty());
    EXPECT_TRUE(lineAnimationStates(TextLineAnimation { true, 4, 0, 0, 0 }, 3).empty());
    EXPECT_TRUE(lineAnimationStates(TextLineAnimation { true, 4, 0, 100, 0 }, 0).empty());
    // Slices of at least 1: 2 units over 5 lines.
    EXPECT_EQ(activeTextLine(TextLineAnimation { true, 4, 3, 2, 0 }, 5).line, 3);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Unstyled text is filled through the glyph cache and small outlines are grown from the glyph
// coverage; styled pieces take the outline path. Both must give the same picture.
TEST_F(TextRasterLayout, FastAndPathDrawingAgree)
{
    TextRasterizer rasterizer;
    const std::string text = "Outline quality";
    // A reveal a hair below 1 sends the whole line through the path route without cutting it.
    const std::vector<StyledTextRun> pathRoute { StyledTextRun {
        0, text.size(), 1, 1, 0, 0.99999999, false, 0, false } };
    struct Case {
        const char* name;
        double strokeWidth;
        std::uint32_t fill;
    };
    const Case cases[] = { { "fill only", 0, 0xFFFFFFFFu }, { "outline r=2.6", 10, 0xFFFFFFFFu },
        { "outline under a translucent fill", 10, 0x60FFFFFFu }, { "wide outline (path in both)", 20, 0xFFFFFFFFu } };
    for (const Case& c : cases) {
        TextRasterSpec s = sans(52);
        s.strokeEnabled = c.strokeWidth > 0;
        s.strokeWidth = c.strokeWidth;
        s.strokeColor = 0xFF0000FFu;
        s.fillColor = c.fill;
        const RasterizedText fast = *rasterizer.rasterize(text, s);
        const RasterizedText* slow = rasterizer.rasterize(text, s, &pathRoute);
        ASSERT_NE(slow, nullptr);
        ASSERT_EQ(fast.width, slow->width) << c.name;
        ASSERT_EQ(fast.height, slow->height) << c.name;
        EXPECT_NEAR(fast.inkLeft, slow->inkLeft, 1) << c.name;
        EXPECT_NEAR(fast.inkRight, slow->inkRight, 1) << c.name;
        EXPECT_NEAR(fast.inkTop, slow->inkTop, 1) << c.name;
        EXPECT_NEAR(fast.inkBottom, slow->inkBottom, 1) << c.name;
        double diff = 0;
        double total = 0;
        for (std::size_t i = 0; i < fast.pixels.size(); ++i) {
            diff += std::abs(int(fast.pixels[i]) - int(slow->pixels[i]));
            total += fast.pixels[i];
        }
        EXPECT_LT(diff / total, 0.08) << c.name;
    }
}

} // namespace
} // namespace kx
