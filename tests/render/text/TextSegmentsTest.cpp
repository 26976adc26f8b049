#include "TextTestSupport.h"

#include "render/text/TextRasterBuild.h"
#include "render/text/TextRasterizer.h"
#include "render/text/TextSegments.h"
#include "render/text/TextWrap.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace kx {
namespace {

using namespace text_detail;
using test::TextTest;

class TextWrapTest : public TextTest {
protected:
    QFont monoFont() const { return makeRasterFont(mono(20)).font; }
    int charWidth() const { return QFontMetrics(monoFont()).horizontalAdvance(QLatin1Char('a')); }

    // Lines of the unit wrap, as strings.
    QStringList unitLines(const QString& text, int width) const
    {
        std::vector<TextUnit> units;
        for (qsizetype i = 0; i < text.size(); ++i)
            units.push_back({ text.at(i).unicode(), static_cast<int>(i) });
        QStringList out;
        for (const auto& line : wrapUnits(units, monoFont(), width)) {
            QString s;
            for (const TextUnit& u : line)
                s.append(QChar(u.ch));
            out.append(s);
        }
        return out;
    }
};

TEST_F(TextWrapTest, BothRoutinesBreakAlike)
{
    const int c = charWidth();
    struct Case {
        const char* text;
        int widthChars; // 0: no wrapping
        QStringList expected;
    };
    const Case cases[] = {
        { "aaa bbb ccc", 7, { "aaa bbb", "ccc" } },
        { "aaa bbb ccc", 11, { "aaa bbb ccc" } },
        { "abcdefgh", 3, { "abc", "def", "gh" } },
        { "ab abcdefgh", 3, { "ab", "abc", "def", "gh" } },
        { "aaa  bbb", 7, { "aaa bbb" } }, // two spaces count as one gap
        { "  lead", 10, { "lead" } },
        { "Top\n\nEnd", 10, { "Top", "", "End" } }, // a typed blank line stays, wrapped or not
        { "Top\n\nEnd", 0, { "Top", "", "End" } },
        { "", 10, { "" } },
        { "\n", 10, { "", "" } },
        { "   ", 10, { "" } },
    };
    for (const Case& cs : cases) {
        const QString text = QString::fromLatin1(cs.text);
        const int width = cs.widthChars * c;
        EXPECT_EQ(wrapTextToWidth(text, monoFont(), width), cs.expected) << cs.text << " @" << cs.widthChars;
        EXPECT_EQ(wrapTextLines(text, monoFont(), width), cs.expected) << cs.text;
        EXPECT_EQ(unitLines(text, width), cs.expected) << cs.text;
    }
    // A width below one character still moves forward one unit per line.
    EXPECT_EQ(wrapTextToWidth(QStringLiteral("abc"), monoFont(), 1), (QStringList { "a", "b", "c" }));
    // Spaces inserted by the wrap carry index -1.
    std::vector<TextUnit> units;
    for (char ch : std::string("ab  cd"))
        units.push_back({ static_cast<char16_t>(ch), static_cast<int>(units.size()) });
    const auto lines = wrapUnits(units, monoFont(), 100 * c);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_EQ(lines[0][2], (TextUnit { u' ', -1 }));
    EXPECT_EQ(lines[0][3].index, 4);
}

TEST_F(TextWrapTest, LongWordsAreCutQuickly)
{
    const QString word(100000, QLatin1Char('w'));
    const QStringList lines = wrapTextToWidth(word, monoFont(), 1000);
    ASSERT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QString()), word);
    const QFontMetrics fm(monoFont());
    EXPECT_LE(fm.horizontalAdvance(lines.front()), 1000);
    EXPECT_GT(fm.horizontalAdvance(lines.front() + QLatin1Char('w')), 1000);
}

TEST(EmojiClusters, Table)
{
    struct Case {
        const char* name;
        QString text;
        std::vector<EmojiCluster> expected;
    };
    const Case cases[] = {
        { "plain", QStringLiteral("Hello"), {} },
        { "grinning face", QString::fromUtf8("a\U0001F600b"), { { 1, 3 } } },
        { "flag", QString::fromUtf8("\U0001F1EF\U0001F1F5"), { { 0, 4 } } },
        { "two flags", QString::fromUtf8("\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7"), { { 0, 4 }, { 4, 8 } } },
        { "family ZWJ", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), { { 0, 8 } } },
        { "heart in ZWJ", QString::fromUtf8("\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468"), { { 0, 8 } } },
        { "skin tone", QString::fromUtf8("\U0001F44B\U0001F3FD!"), { { 0, 4 } } },
        { "keycap", QString::fromUtf8("1\uFE0F\u20E3"), { { 0, 3 } } },
        { "keycap without VS", QString::fromUtf8("#\u20E3"), { { 0, 2 } } },
        { "digit alone", QStringLiteral("1"), {} },
        { "digit with VS16 only", QString::fromUtf8("1\uFE0F"), {} },
        { "text presentation", QString::fromUtf8("\u263A\uFE0E"), {} },
        { "emoji presentation", QString::fromUtf8("\u263A\uFE0F"), { { 0, 2 } } },
        { "copyright with VS16 (> U+00A8)", QString::fromUtf8("\u00A9\uFE0F"), { { 0, 2 } } },
        { "watch", QString::fromUtf8("\u231A"), { { 0, 1 } } },
        { "tag sequence", QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E007F"), { { 0, 8 } } },
        { "lone surrogate", QString(QChar(0xD83D)) + QStringLiteral("x"), {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(findEmojiClusters(c.text), c.expected) << c.name;
}

TEST(LineSegments, RunsCutLinesIntoSegments)
{
    // "abcd": one run per character, the middle two with equal values.
    const std::vector<StyledTextRun> runs { { 0, 1, 0.5, 1, 0, 1, false, 0, false },
        { 1, 2, 1, 2, 0, 1, false, 0, false }, { 2, 3, 1, 2, 0, 1, false, 0, false },
        { 3, 4, 1, 1, 0, 1, true, 0xFF0000FFu, false } };
    const std::vector<std::vector<std::int64_t>> maps { { 0, 1, 2, 3 } };
    SegmentSources src;
    src.runs = &runs;
    src.unitMaps = &maps;
    auto segs = lineSegments(0, QStringLiteral("abcd"), 0, src);
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_DOUBLE_EQ(segs[0].state.opacity, 0.5);
    EXPECT_DOUBLE_EQ(segs[1].state.scale, 2.0);
    EXPECT_EQ(segs[2].start, 2);
    EXPECT_TRUE(segs[3].state.hasColor);

    // Numbered list: the prefix "3. " keeps the default state; the last containing run wins.
    const std::vector<StyledTextRun> overlapping { { 0, 4, 1, 1, 0, 1, true, 1, false },
        { 2, 4, 1, 1, 0, 1, true, 2, false } };
    src.runs = &overlapping;
    segs = lineSegments(0, QStringLiteral("3. abcd"), 3, src);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].start, 0);
    EXPECT_EQ(segs[0].end, 3);
    EXPECT_FALSE(segs[0].state.hasColor);
    EXPECT_EQ(segs[1].state.color, 1u);
    EXPECT_EQ(segs[2].state.color, 2u);
    EXPECT_EQ(segs[2].end, 7);

    // Empty line, a line without a map, and an enabled animation.
    EXPECT_EQ(lineSegments(0, QString(), 0, src).size(), 1u);
    EXPECT_EQ(lineSegments(5, QStringLiteral("xy"), 0, src).front().end, 2);
    const std::vector<StyledTextRun> states { StyledTextRun { 0, 0, 0.25, 1, 0, 1, false, 0, false } };
    SegmentSources anim;
    anim.animationEnabled = true;
    anim.lineStates = &states;
    segs = lineSegments(0, QStringLiteral("abc"), 0, anim);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_DOUBLE_EQ(segs[0].state.opacity, 0.25);
    EXPECT_DOUBLE_EQ(lineSegments(1, QStringLiteral("abc"), 0, anim)[0].state.opacity, 1.0);
}

TEST_F(TextWrapTest, UnitMapsPointAtUtf8Bytes)
{
    // "é" is two bytes and U+1F600 four (two UTF-16 units with the same offset).
    const QString text = QString::fromUtf8("\u00E9a \U0001F600\nb");
    const auto maps = buildLineUnitMaps(text, 1, monoFont(), 0);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0], (std::vector<std::int64_t> { 0, 2, 3, 4, 4 }));
    EXPECT_EQ(maps[1], (std::vector<std::int64_t> { 9 }));
    EXPECT_EQ(applyTextCase(QStringLiteral("hELLO wORLD"), 3), QStringLiteral("Hello World"));
    EXPECT_EQ(applyTextCase(QStringLiteral("MiXed"), 1), QStringLiteral("MIXED"));
    EXPECT_EQ(applyTextCase(QStringLiteral("MiXed"), 2), QStringLiteral("mixed"));
}

TEST_F(TextWrapTest, ParallelFillEqualsSerialFill)
{
    QFont font = makeRasterFont(sans(120)).font;
    QPainterPath path;
    path.addText(QPointF(10, 130), font, QStringLiteral("wide   gaps   between   words   make   chunks   here"));
    for (int i = 0; i < 4; ++i)
        path.addText(QPointF(10 + 1800 * i, 300), font, QStringLiteral("block %1").arg(i));
    ASSERT_GT(path.controlPointRect().width(), 5000);
    auto draw = [&](bool parallel, bool stroke) {
        QImage img(static_cast<int>(path.controlPointRect().right()) + 40, 360, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (stroke) {
            p.setPen(QPen(QColor(10, 20, 30), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 100, 50, 180));
        }
        fillPathChunked(p, path, parallel);
        return img;
    };
    for (bool stroke : { false, true }) {
        const QImage serial = draw(false, stroke);
        const QImage parallel = draw(true, stroke);
        EXPECT_EQ(serial, parallel) << "stroke " << stroke;
        int inked = 0;
        for (int y = 0; y < serial.height(); ++y)
            for (int x = 0; x < serial.width(); ++x)
                inked += qAlpha(serial.pixel(x, y)) != 0;
        EXPECT_GT(inked, 1000);
    }
}

TEST(BoxBlur, AveragesOverTheClippedWindow)
{
    QImage img(9, 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setPixel(4, 0, qRgba(255, 255, 255, 255));
    QImage once = img;
    boxBlurPremultiplied(once, 1);
    // Three passes of a 3-wide box, integer quotients at every step.
    std::vector<int> alpha;
    for (int x = 0; x < 9; ++x)
        alpha.push_back(qAlpha(once.pixel(x, 0)));
    EXPECT_EQ(alpha, (std::vector<int> { 0, 9, 28, 56, 65, 56, 28, 9, 0 }));
    EXPECT_EQ(qRed(once.pixel(4, 0)), 65);
    // A flat image stays flat (the window is clipped, not padded with zeros).
    QImage flat(40, 30, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgba(100, 50, 25, 200));
    const QImage before = flat;
    boxBlurPremultiplied(flat, 7);
    EXPECT_EQ(flat, before);
}

TEST(TrimSymmetric, CropsTheSmallerMargin)
{
    QImage ref(20, 4, QImage::Format_ARGB32_Premultiplied);
    ref.fill(Qt::transparent);
    ref.setPixel(5, 1, qRgba(0, 0, 0, 255));
    ref.setPixel(11, 2, qRgba(0, 0, 0, 255));
    QImage target = ref;
    EXPECT_EQ(trimSymmetric(ref, target, 0), 5);
    EXPECT_EQ(target.width(), 10);
    target = ref;
    EXPECT_EQ(trimSymmetric(ref, target, 2), 3);
    EXPECT_EQ(target.width(), 14);
    target = ref;
    EXPECT_EQ(trimSymmetric(ref, target, 9), 0);
    QImage other(21, 4, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(trimSymmetric(ref, other, 0), 0);
    QImage empty(20, 4, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(trimSymmetric(empty, target, 0), 0);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

class ColourEmoji : public test::TextTest { };

TEST_F(ColourEmoji, ClustersAreDrawnInColour)
{
    if (!std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"))
        GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    TextRasterizer rasterizer;
    auto colourful = [](const RasterizedText& r) {
        int n = 0;
        for (std::size_t i = 0; i < r.pixels.size(); i += 4) {
            const int red = r.pixels[i], green = r.pixels[i + 1], blue = r.pixels[i + 2];
            n += std::max({ red, green, blue }) - std::min({ red, green, blue }) > 60;
        }
        return n;
    };
    // DejaVu Sans has its own monochrome U+1F600; the colour font must still win.
    const RasterizedText* face = rasterizer.rasterize("A\U0001F600", sans(48));
    ASSERT_NE(face, nullptr);
    EXPECT_GT(colourful(*face), 50);
    const RasterizedText* flag = rasterizer.rasterize("\U0001F1EF\U0001F1F5 ok", sans(48));
    ASSERT_NE(flag, nullptr);
    EXPECT_GT(colourful(*flag), 50);
    const RasterizedText* text = rasterizer.rasterize("plain", sans(48));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(colourful(*text), 0);
    // With an outline and a shadow, emoji still come out in colour and nothing crashes.
    TextRasterSpec decorated = sans(48);
    decorated.strokeEnabled = true;
    decorated.strokeWidth = 8;
    decorated.shadowEnabled = true;
    std::vector<StyledTextRun> runs { StyledTextRun { 0, 1, 1, 1.5, 0, 1, false, 0, true } };
    const RasterizedText* mixed = rasterizer.rasterize("A\U0001F600", decorated, &runs);
    ASSERT_NE(mixed, nullptr);
    EXPECT_GT(colourful(*mixed), 50);
}

} // namespace
} // namespace kx
