// Hand-built fonts that exercise one rule each: name record choice and decoding, fallbacks of
// family and style, missing tables, outline versions and collection limits.
#include "utils/fonts/FontFaces.h"
#include "utils/fonts/FontNameText.h"

#include <gtest/gtest.h>

#include <map>

namespace kx {
namespace {

using Blob = std::vector<std::uint8_t>;

void put16(Blob& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put32(Blob& b, std::uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xffff);
}

Blob utf16be(const std::u16string& s)
{
    Blob b;
    for (char16_t c : s)
        put16(b, c);
    return b;
}

struct NameRecord {
    std::uint16_t platform, encoding, language, nameId;
    Blob text;
};

NameRecord win(std::uint16_t nameId, const std::u16string& s, std::uint16_t lang = 0x0409)
{
    return { 3, 1, lang, nameId, utf16be(s) };
}

NameRecord mac(std::uint16_t nameId, const std::string& s)
{
    return { 1, 0, 0, nameId, Blob(s.begin(), s.end()) };
}

Blob nameTable(const std::vector<NameRecord>& records)
{
    Blob t;
    put16(t, 0);
    put16(t, static_cast<unsigned>(records.size()));
    put16(t, static_cast<unsigned>(6 + 12 * records.size()));
    Blob strings;
    for (const auto& r : records) {
        put16(t, r.platform);
        put16(t, r.encoding);
        put16(t, r.language);
        put16(t, r.nameId);
        put16(t, static_cast<unsigned>(r.text.size()));
        put16(t, static_cast<unsigned>(strings.size()));
        strings.insert(strings.end(), r.text.begin(), r.text.end());
    }
    t.insert(t.end(), strings.begin(), strings.end());
    return t;
}

Blob os2Table(unsigned weight, bool italic)
{
    Blob t(64, 0);
    t[4] = static_cast<std::uint8_t>(weight >> 8);
    t[5] = static_cast<std::uint8_t>(weight);
    t[63] = italic ? 1 : 0;
    return t;
}

Blob hheaTable(int ascender, int descender)
{
    Blob t(36, 0);
    t[4] = static_cast<std::uint8_t>((ascender >> 8) & 0xff);
    t[5] = static_cast<std::uint8_t>(ascender & 0xff);
    t[6] = static_cast<std::uint8_t>((descender >> 8) & 0xff);
    t[7] = static_cast<std::uint8_t>(descender & 0xff);
    return t;
}

Blob headTable(unsigned unitsPerEm)
{
    Blob t(54, 0);
    t[18] = static_cast<std::uint8_t>(unitsPerEm >> 8);
    t[19] = static_cast<std::uint8_t>(unitsPerEm);
    return t;
}

// An sfnt whose table offsets are relative to the start of the final file; base is where this
// font will sit inside that file (non-zero inside a collection).
Blob sfnt(std::uint32_t version, const std::map<std::string, Blob>& tables, std::uint32_t base = 0)
{
    Blob b;
    put32(b, version);
    put16(b, static_cast<unsigned>(tables.size()));
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    std::uint32_t offset = base + 12 + 16 * static_cast<std::uint32_t>(tables.size());
    Blob data;
    for (const auto& [tag, bytes] : tables) {
        b.insert(b.end(), tag.begin(), tag.end());
        put32(b, 0);
        put32(b, offset + static_cast<std::uint32_t>(data.size()));
        put32(b, static_cast<std::uint32_t>(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

constexpr std::uint32_t kTrueType = 0x00010000;

std::map<std::string, Blob> basicTables(std::vector<NameRecord> names)
{
    return { { "name", nameTable(names) }, { "OS/2", os2Table(600, true) }, { "hhea", hheaTable(800, -200) },
        { "head", headTable(1000) } };
}

std::vector<FontFace> parse(const Blob& b)
{
    return parseFontFaces(b);
}

TEST(FontTables, PrefersTypographicNamesAndEnglishWindowsRecords)
{
    const Blob font = sfnt(kTrueType,
        basicTables({ mac(1, "Mac Family"), win(1, u"Family Fr", 0x040C), win(1, u"Family"), win(2, u"Bold"),
            win(16, u"Typo Family"), win(17, u"Semibold Italic"), win(6, u"Typo-SemiboldItalic") }));
    const auto faces = parse(font);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].family, "Typo Family");
    EXPECT_EQ(faces[0].style, "Semibold Italic");
    EXPECT_EQ(faces[0].postScriptName, "Typo-SemiboldItalic");
    EXPECT_EQ(faces[0].weight, 600);
    EXPECT_TRUE(faces[0].italic);
    EXPECT_DOUBLE_EQ(faces[0].lineHeightFactor, 1.0);
}

TEST(FontTables, FallsBackToFamilyAndRegularStyle)
{
    const auto faces = parse(sfnt(kTrueType, basicTables({ win(1, u"Plain", 0x0411), win(6, u"Plain-Regular") })));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].family, "Plain"); // a non-English record is used when it is the only one
    EXPECT_EQ(faces[0].style, "Regular");
}

TEST(FontTables, DecodesMacRomanAndSurrogatePairs)
{
    auto faces = parse(sfnt(kTrueType, basicTables({ mac(1, "Caf\x8e"), mac(6, "Cafe") })));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].family, "Caf\xc3\xa9");
    faces = parse(sfnt(kTrueType, basicTables({ win(1, u"\U0001F600 Emoji"), win(6, u"Emoji") })));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].family, "\xf0\x9f\x98\x80 Emoji");
    EXPECT_EQ(fontname::utf16BeToUtf8(utf16be(u"\xD800x")), "\xef\xbf\xbdx"); // lone surrogate
}

TEST(FontTables, FacesWithoutRequiredNamesOrVersionAreLeftOut)
{
    EXPECT_TRUE(parse(sfnt(kTrueType, basicTables({ win(1, u"No PostScript") }))).empty());
    EXPECT_TRUE(parse(sfnt(kTrueType, basicTables({ win(6, u"NoFamily") }))).empty());
    EXPECT_TRUE(parse(sfnt(kTrueType, { { "OS/2", os2Table(400, false) } })).empty()); // no name table
    const auto names = basicTables({ win(1, u"F"), win(6, u"F") });
    EXPECT_EQ(parse(sfnt(0x4F54544F, names)).size(), 1u); // "OTTO"
    EXPECT_EQ(parse(sfnt(0x74727565, names)).size(), 1u); // "true"
    EXPECT_TRUE(parse(sfnt(0x74797031, names)).empty()); // "typ1"
}

TEST(FontTables, MissingOrOddMetricsUseDefaults)
{
    const std::map<std::string, Blob> onlyNames { { "name", nameTable({ win(1, u"F"), win(6, u"F") }) } };
    auto faces = parse(sfnt(kTrueType, onlyNames));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].weight, 400);
    EXPECT_FALSE(faces[0].italic);
    EXPECT_EQ(faces[0].lineHeightFactor, 0.0);

    auto inverted = onlyNames;
    inverted["hhea"] = hheaTable(-300, 200);
    inverted["head"] = headTable(1000);
    faces = parse(sfnt(kTrueType, inverted));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].lineHeightFactor, 0.0);

    auto zeroEm = onlyNames;
    zeroEm["hhea"] = hheaTable(800, -200);
    zeroEm["head"] = headTable(0);
    faces = parse(sfnt(kTrueType, zeroEm));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].lineHeightFactor, 0.0);
}

TEST(FontTables, NameTableOutsideTheFileDropsTheFace)
{
    Blob font = sfnt(kTrueType, basicTables({ win(1, u"F"), win(6, u"F") }));
    // The first table record is "OS/2"; "head", "hhea", "name" follow in tag order. Point the
    // name table's offset far past the end.
    const std::size_t nameRecord = 12 + 16 * 3;
    ASSERT_EQ(std::string(font.begin() + nameRecord, font.begin() + nameRecord + 4), "name");
    font[nameRecord + 8] = 0x7f;
    EXPECT_TRUE(parse(font).empty());
}

Blob collection(const std::vector<Blob>& fonts, std::uint32_t declared)
{
    Blob b;
    put32(b, 0x74746366); // "ttcf"
    put32(b, 0x00010000);
    put32(b, declared);
    const std::uint32_t headerSize = 12 + 4 * static_cast<std::uint32_t>(fonts.size());
    std::uint32_t at = headerSize;
    for (const auto& f : fonts) {
        put32(b, at);
        at += static_cast<std::uint32_t>(f.size());
    }
    for (const auto& f : fonts)
        b.insert(b.end(), f.begin(), f.end());
    return b;
}

TEST(FontTables, CollectionLimitsAndBrokenMembers)
{
    // Member fonts must be built for their position inside the collection.
    const Blob good0 = sfnt(kTrueType, basicTables({ win(1, u"A"), win(6, u"A") }), 12 + 4 * 3);
    const Blob bad = sfnt(0x74797031, basicTables({ win(1, u"X"), win(6, u"X") }), 12 + 4 * 3 + good0.size());
    const Blob good2 = sfnt(kTrueType, basicTables({ win(1, u"C"), win(6, u"C") }),
        12 + 4 * 3 + static_cast<std::uint32_t>(good0.size() + bad.size()));
    auto faces = parseFontFaces(collection({ good0, bad, good2 }, 3));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].family, "A");
    EXPECT_EQ(faces[0].faceIndex, 0);
    EXPECT_EQ(faces[1].family, "C");
    EXPECT_EQ(faces[1].faceIndex, 2); // the index stays the face's position in the file

    EXPECT_TRUE(parseFontFaces(collection({}, 0)).empty());
    Blob many;
    put32(many, 0x74746366);
    put32(many, 0x00010000);
    put32(many, 513);
    many.resize(12 + 4 * 513, 0);
    EXPECT_TRUE(parseFontFaces(many).empty());
    // 512 declared faces whose offsets all point at the header: accepted count, no usable face.
    Blob limit = many;
    limit[11] = 0; // 513 -> 512 (0x0201 -> 0x0200)
    EXPECT_TRUE(parseFontFaces(limit).empty());
    // More faces declared than offsets written: the font data is read as offsets, which point
    // nowhere useful; only the real first face comes out.
    const auto overDeclared = parseFontFaces(collection({ good0 }, 40));
    EXPECT_LE(overDeclared.size(), 1u);
    // Declared faces whose offset table runs past the end of the file.
    Blob cut = collection({ good0 }, 500);
    cut.resize(40);
    EXPECT_TRUE(parseFontFaces(cut).empty());
}

} // namespace
} // namespace kx
