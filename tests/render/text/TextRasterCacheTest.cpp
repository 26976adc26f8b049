#include "TextTestSupport.h"

#include "render/text/TextRasterizer.h"
#include "support/LogCapture.h"

#include <cstring>

namespace kx {
namespace {

using test::TextTest;

// Independent reading of the documented key: every field serialised in order, then FNV-1a.
class KeyBytes {
public:
    void raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    template <typename T> void le(T v)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T)); // the test machine is little-endian
        raw(b, sizeof(T));
    }
    void str(const std::string& s) { raw(s.data(), s.size()); }
    std::uint64_t fnv() const
    {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return h;
    }
    std::vector<unsigned char> bytes;
};

std::uint64_t referenceKey(const std::string& text, const TextRasterSpec& s, const std::vector<StyledTextRun>* runs,
    const TextLineAnimation* anim)
{
    KeyBytes k;
    k.str(text);
    k.str(s.fontFamily);
    k.str(s.fontStyle);
    k.le(s.fontPx);
    k.le<std::uint8_t>(s.bold);
    k.le<std::uint8_t>(s.italic);
    k.le<std::uint8_t>(s.underline);
    k.le<std::uint8_t>(static_cast<std::uint8_t>(s.alignment));
    k.le<std::uint8_t>(static_cast<std::uint8_t>(s.listStyle));
    k.le<std::uint8_t>(static_cast<std::uint8_t>(s.textCase));
    k.le<std::uint8_t>(static_cast<std::uint8_t>(s.anchorBox));
    k.le(s.letterSpacing);
    k.le(s.lineHeight);
    k.le(s.extraLineSpacing);
    k.le(s.maxLines);
    k.le(s.fillColor);
    k.le(s.strokeColor);
    k.le(s.strokeWidth);
    k.le<std::uint8_t>(s.strokeEnabled);
    k.le<std::uint8_t>(s.shadowEnabled);
    k.le(s.shadowColor);
    k.le(s.shadowBlur);
    k.le(s.shadowOffsetX);
    k.le(s.shadowOffsetY);
    k.le<std::uint8_t>(s.backgroundEnabled);
    k.le(s.backgroundColor);
    k.le(s.backgroundRadius);
    k.le(static_cast<std::int32_t>(s.backgroundPaddingX));
    k.le(static_cast<std::int32_t>(s.backgroundPaddingY));
    k.le(static_cast<std::int32_t>(s.backgroundOffsetX));
    k.le(static_cast<std::int32_t>(s.backgroundOffsetY));
    k.le(s.titleType);
    k.le(s.designScale);
    k.le(s.wrapWidth);
    k.le<std::uint8_t>(s.backgroundHugsText);
    k.le<std::uint8_t>(s.collectCaretStops);
    if (runs) {
        for (const StyledTextRun& r : *runs) {
            k.le(r.byteStart);
            k.le(r.byteEnd);
            k.le(r.opacity);
            k.le(r.scale);
            k.le(r.offsetY);
            k.le(r.reveal);
            k.le<std::uint64_t>(r.hasColor);
            k.le<std::uint64_t>(r.color);
            k.le<std::uint64_t>(r.centre);
        }
    }
    std::uint64_t h = k.fnv();
    if (anim && anim->enabled) {
        const std::uint64_t P = 1099511628211ull;
        h = (h * P) ^ static_cast<std::uint64_t>(anim->elapsed);
        h = (h * P) ^ static_cast<std::uint64_t>(anim->duration);
        h = (h * P) ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(anim->kind));
        h = (h * P) ^ static_cast<std::uint64_t>(anim->color);
    }
    return h;
}

TEST(TextRasterCacheKey, MatchesTheDocumentedByteOrder)
{
    TextRasterSpec a;
    TextRasterSpec b;
    b.fontFamily = "DejaVu Sans";
    b.fontStyle = "Bold";
    b.fontPx = 52.5;
    b.italic = true;
    b.alignment = 258; // only the lowest byte enters
    b.letterSpacing = -3;
    b.extraLineSpacing = 1.5;
    b.backgroundPaddingX = -15.9;
    b.backgroundOffsetY = 7.99;
    b.designScale = 2.88;
    b.collectCaretStops = true;
    const std::vector<StyledTextRun> runs { { 0, 3, 0.5, 1.2, -4.0, 0.75, true, 0xFF00FF00u, true },
        { 3, 9, 1.0, 1.0, 0.0, 1.0, false, 0, false } };
    TextLineAnimation anim { true, 4, 1500, 6000, 0xFFFF0000u };
    for (const TextRasterSpec& s : { a, b }) {
        EXPECT_EQ(textRasterCacheKey("Hello\nworld", s), referenceKey("Hello\nworld", s, nullptr, nullptr));
        EXPECT_EQ(textRasterCacheKey("Hello\nworld", s, &runs), referenceKey("Hello\nworld", s, &runs, nullptr));
        EXPECT_EQ(textRasterCacheKey("Hello\nworld", s, &runs, &anim), referenceKey("Hello\nworld", s, &runs, &anim));
        EXPECT_EQ(textRasterCacheKey("", s, nullptr, &anim), referenceKey("", s, nullptr, &anim));
    }
}

TEST(TextRasterCacheKey, SharedAndSeparateKeys)
{
    const TextRasterSpec base;
    auto with = [&](auto change) {
        TextRasterSpec s = base;
        change(s);
        return s;
    };
    const std::vector<StyledTextRun> empty;
    const std::vector<StyledTextRun> oneRun { StyledTextRun {} };
    TextLineAnimation off { false, 4, 10, 100, 1 };
    TextLineAnimation offOther { false, 5, 99, 1000, 2 };
    TextLineAnimation red { true, 4, 10, 100, 0xFFFF0000u };
    TextLineAnimation blue { true, 4, 10, 100, 0xFF0000FFu };

    struct Case {
        const char* name;
        std::uint64_t a;
        std::uint64_t b;
        bool same;
    };
    const std::uint64_t plain = textRasterCacheKey("Title", base);
    const Case cases[] = {
        { "padding 15.2 vs 15.7", textRasterCacheKey("Title", with([](auto& s) { s.backgroundPaddingX = 15.2; })),
            textRasterCacheKey("Title", with([](auto& s) { s.backgroundPaddingX = 15.7; })), true },
        { "offset -0.9 vs 0.9 (both truncate to 0)",
            textRasterCacheKey("Title", with([](auto& s) { s.backgroundOffsetY = -0.9; })),
            textRasterCacheKey("Title", with([](auto& s) { s.backgroundOffsetY = 0.9; })), true },
        { "null runs vs empty runs", plain, textRasterCacheKey("Title", base, &empty), true },
        { "disabled animation", plain, textRasterCacheKey("Title", base, nullptr, &off), true },
        { "two disabled animations", textRasterCacheKey("Title", base, nullptr, &off),
            textRasterCacheKey("Title", base, nullptr, &offOther), true },
        { "anchorBox", plain, textRasterCacheKey("Title", with([](auto& s) { s.anchorBox = 2; })), false },
        { "padding 15 vs 16", textRasterCacheKey("Title", with([](auto& s) { s.backgroundPaddingX = 15.0; })),
            textRasterCacheKey("Title", with([](auto& s) { s.backgroundPaddingX = 16.0; })), false },
        { "one default run", plain, textRasterCacheKey("Title", base, &oneRun), false },
        { "animation colour", textRasterCacheKey("Title", base, nullptr, &red),
            textRasterCacheKey("Title", base, nullptr, &blue), false },
        { "enabled animation", plain, textRasterCacheKey("Title", base, nullptr, &red), false },
        { "text", plain, textRasterCacheKey("Title ", base), false },
        { "font size", plain, textRasterCacheKey("Title", with([](auto& s) { s.fontPx = 36.0000001; })), false },
        { "caret stops", plain, textRasterCacheKey("Title", with([](auto& s) { s.collectCaretStops = true; })), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.same) << c.name;
}

TEST(TextRasterCacheKey, NonFinitePaddingsDoNotBreakTheKey)
{
    TextRasterSpec s;
    s.backgroundPaddingX = std::numeric_limits<double>::quiet_NaN();
    s.backgroundOffsetX = 1e300;
    EXPECT_EQ(textRasterCacheKey("a", s), textRasterCacheKey("a", s));
}

class TextRasterCacheTest : public TextTest { };

TEST_F(TextRasterCacheTest, HitsReturnTheSameEntryAndLogIt)
{
    TextRasterizer rasterizer(64);
    test::LogCapture log;
    const RasterizedText* first = rasterizer.rasterize("Hello", sans());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(log.count("cache-miss"), 1);
    const RasterizedText* second = rasterizer.rasterize("Hello", sans());
    EXPECT_EQ(first, second);
    EXPECT_EQ(log.count("cache-miss"), 1);
    EXPECT_EQ(log.count("[rasterize] cache-hit"), 1);
    EXPECT_EQ(rasterizer.cacheSize(), 1u);

    TextRasterSpec moved = sans();
    moved.anchorBox = 0;
    const RasterizedText* third = rasterizer.rasterize("Hello", moved);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, first);
    EXPECT_EQ(rasterizer.cacheSize(), 2u);
    EXPECT_EQ(third->pixels, rasterizer.rasterize("Hello", sans())->pixels);
}

TEST_F(TextRasterCacheTest, LeastRecentlyUsedEntryIsDropped)
{
    TextRasterizer rasterizer(64);
    const TextRasterSpec spec = sans(8);
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(rasterizer.rasterize(std::to_string(i), spec), nullptr);
    ASSERT_EQ(rasterizer.cacheSize(), 64u);
    // Touch "0" so that "1" becomes the least recently used entry.
    const RasterizedText* zero = rasterizer.rasterize("0", spec);
    test::LogCapture log;
    ASSERT_NE(rasterizer.rasterize("64", spec), nullptr);
    EXPECT_EQ(rasterizer.cacheSize(), 64u);
    EXPECT_EQ(rasterizer.rasterize("0", spec), zero);
    EXPECT_EQ(log.count("cache-miss"), 1);
    rasterizer.rasterize("1", spec);
    EXPECT_EQ(log.count("cache-miss"), 2) << "the dropped entry is built again";

    TextRasterizer tiny(0); // capacity at least 1
    tiny.rasterize("a", spec);
    tiny.rasterize("b", spec);
    EXPECT_EQ(tiny.cacheSize(), 1u);
}

TEST_F(TextRasterCacheTest, MeasureRules)
{
    TextRasterizer rasterizer(64);
    // Measured first: the measure cache holds it, without pixels, and the main cache stays empty.
    const RasterizedText* measured = rasterizer.measure("Measure me", sans());
    ASSERT_NE(measured, nullptr);
    EXPECT_TRUE(measured->pixels.empty());
    EXPECT_EQ(rasterizer.cacheSize(), 0u);
    EXPECT_EQ(rasterizer.measureCacheSize(), 1u);
    const RasterizedText* full = rasterizer.rasterize("Measure me", sans());
    ASSERT_NE(full, nullptr);
    for (auto field :
        { &RasterizedText::width, &RasterizedText::height, &RasterizedText::inkLeft, &RasterizedText::inkRight,
            &RasterizedText::inkTop, &RasterizedText::inkBottom, &RasterizedText::baseline, &RasterizedText::textWidth,
            &RasterizedText::boxWidth, &RasterizedText::boxHeight, &RasterizedText::lineCount })
        EXPECT_EQ(measured->*field, full->*field);
    EXPECT_EQ(measured->text, full->text);
    // After rasterize, measure answers from the main cache (with pixels).
    EXPECT_EQ(rasterizer.measure("Measure me", sans()), full);
    EXPECT_FALSE(rasterizer.measure("Measure me", sans())->pixels.empty());

    // The measure cache is bounded.
    for (int i = 0; i < 20; ++i)
        rasterizer.measure("m" + std::to_string(i), sans(8));
    EXPECT_EQ(rasterizer.measureCacheSize(), TextRasterizer::kMeasureCacheCapacity);

    // A composite layout is measured through the main cache.
    TextRasterSpec composite = sans();
    composite.titleType = 2;
    const std::size_t before = rasterizer.cacheSize();
    const std::size_t measuredBefore = rasterizer.measureCacheSize();
    ASSERT_NE(rasterizer.measure("12:30\nPM", composite), nullptr);
    EXPECT_EQ(rasterizer.cacheSize(), before + 1);
    EXPECT_EQ(rasterizer.measureCacheSize(), measuredBefore);

    rasterizer.clearCache();
    EXPECT_EQ(rasterizer.cacheSize(), 0u);
    EXPECT_EQ(rasterizer.measureCacheSize(), 0u);
    test::LogCapture log;
    rasterizer.rasterize("Measure me", sans());
    EXPECT_EQ(log.count("cache-miss"), 1);
}

} // namespace
} // namespace kx
