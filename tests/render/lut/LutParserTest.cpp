// LUT text parsers and the tile image built from a table (no GL).
#include "render/filter/FilterLut.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>

namespace {

using kx::FilterLut;
using kx::LutTable;
using kx::test::LogCapture;

// An identity .cube of size n (red fastest), with optional header lines and one line left out.
std::string identityCube(int n, const std::string& header = "LUT_3D_SIZE ", int skipLine = -1)
{
    std::ostringstream out;
    out << "TITLE \"identity\"\n# comment\n" << header << n << "\r\n\n";
    int line = 0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r, ++line)
                if (line != skipLine)
                    out << static_cast<double>(r) / (n - 1) << ' ' << static_cast<double>(g) / (n - 1) << ' '
                        << static_cast<double>(b) / (n - 1) << '\n';
    return out.str();
}

std::optional<LutTable> parseCube(const std::string& text)
{
    std::istringstream in(text);
    return FilterLut::parseCube(in, "test.cube");
}

std::optional<LutTable> parse3dl(const std::string& text)
{
    std::istringstream in(text);
    return FilterLut::parse3dl(in, "test.3dl");
}

// Texel (r, g) of tile b of the 512 x 512 image.
const std::uint8_t* tileTexel(const std::vector<std::uint8_t>& image, int r, int g, int b)
{
    const int x = (b % 8) * 64 + r;
    const int y = (b / 8) * 64 + g;
    return &image[(static_cast<std::size_t>(y) * 512 + x) * 4];
}

TEST(LutCube, IdentityTablesOfEverySizeParseAndReproduceTheLevels)
{
    for (const int n : { 2, 17, 33, 64 }) {
        SCOPED_TRACE(n);
        const auto table = parseCube(identityCube(n));
        ASSERT_TRUE(table);
        EXPECT_EQ(table->size, n);
        ASSERT_EQ(table->values.size(), 3u * n * n * n);
        const std::vector<std::uint8_t> image = FilterLut::buildHaldImage(*table);
        ASSERT_EQ(image.size(), 512u * 512u * 4u);
        for (const int b : { 0, 1, 31, 62, 63 })
            for (const int g : { 0, 7, 40, 63 })
                for (const int r : { 0, 1, 33, 63 }) {
                    const std::uint8_t* px = tileTexel(image, r, g, b);
                    const auto expected
                        = [](int level) { return static_cast<int>(std::floor(level / 63.0 * 255 + 0.5)); };
                    EXPECT_NEAR(px[0], expected(r), 1);
                    EXPECT_NEAR(px[1], expected(g), 1);
                    EXPECT_NEAR(px[2], expected(b), 1);
                    EXPECT_EQ(px[3], 255);
                }
    }
}

TEST(LutCube, SizeTwoIsExpandedTrilinearly)
{
    // Output red = input blue (a non-separable table), green and blue constant.
    std::ostringstream text;
    text << "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                text << b << " 0.5 " << (r * g) << "\n";
    const auto table = parseCube(text.str());
    ASSERT_TRUE(table);
    const auto image = FilterLut::buildHaldImage(*table);
    for (const int level : { 0, 21, 42, 63 }) {
        const std::uint8_t* px = tileTexel(image, level, level, level);
        const double t = level / 63.0;
        EXPECT_NEAR(px[0], std::floor(t * 255 + 0.5), 1);
        EXPECT_EQ(px[1], 128); // floor(0.5 * 255 + 0.5)
        EXPECT_NEAR(px[2], std::floor(t * t * 255 + 0.5), 1); // bilinear r*g along the diagonal
    }
}

TEST(LutCube, ValuesOutsideTheUnitRangeAreClampedOnlyInTheTexture)
{
    const auto table = parseCube("LUT_3D_SIZE 2\n1.2 -0.1 0.5\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n");
    ASSERT_TRUE(table);
    EXPECT_FLOAT_EQ(table->values[0], 1.2f);
    EXPECT_FLOAT_EQ(table->values[1], -0.1f);
    const auto image = FilterLut::buildHaldImage(*table);
    EXPECT_EQ(tileTexel(image, 0, 0, 0)[0], 255);
    EXPECT_EQ(tileTexel(image, 0, 0, 0)[1], 0);
}

TEST(LutCube, DomainScalesEveryChannelAndAZeroWidthChannelIsKept)
{
    auto table = parseCube("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n" + identityCube(2));
    ASSERT_TRUE(table);
    EXPECT_FLOAT_EQ(table->values[3], 0.5f); // entry (1, 0, 0) red: 1 / 2
    table = parseCube("DOMAIN_MIN 0 1 0\nDOMAIN_MAX 2 1 1\n" + identityCube(2));
    ASSERT_TRUE(table);
    EXPECT_FLOAT_EQ(table->values[3 * 2 + 1], 1.0f); // entry (0, 1, 0) green used unchanged
    EXPECT_FLOAT_EQ(table->values[3], 0.5f);
}

struct DamagedCube {
    const char* name;
    std::string text;
    const char* warning;
};

TEST(LutCube, DamagedFilesFailWithTheParseWarning)
{
    const DamagedCube cases[] = {
        { "missing data line", identityCube(33, "LUT_3D_SIZE ", 100), "size=33 entries=35936" },
        { "indented size line", identityCube(4, " LUT_3D_SIZE "), "size=0 entries=0" },
        { "garbage", "\x01\x02 not a lut\n\xff\xfe\n", "size=0 entries=0" },
        { "empty file", "", "size=0 entries=0" },
        { "size not a number", "LUT_3D_SIZE x\n0 0 0\n", "size=0" },
        { "size beyond 32 bits", "LUT_3D_SIZE 99999999999\n0 0 0\n", "size=0" },
        { "huge size", "LUT_3D_SIZE 2000\n0 0 0\n", "size=2000 entries=0" },
        { "size one", "LUT_3D_SIZE 1\n0 0 0\n", "size=1 entries=1" },
        { "too many lines", identityCube(2) + "0 0 0\n", "size=2 entries=" },
    };
    for (const DamagedCube& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(parseCube(c.text));
        EXPECT_TRUE(log.contains(std::string("FilterLut: .cube parse failed ") + c.warning));
    }
}

TEST(Lut3dl, TenBitMeshGivesSizeSeventeenScaledAndClamped)
{
    std::ostringstream text;
    text << "# 3dl\n";
    for (int i = 0; i < 17; ++i)
        text << "  " << (i == 16 ? 1023 : i * 64) << (i == 16 ? "\n" : " ");
    int count = 0;
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r, ++count)
                text << "  " << (count == 0 ? 2000 : r * 64) << ' ' << g * 64 << ' ' << b * 64 << " 7\n";
    text << "LUT8\ngamma 1.0\n";
    const auto table = parse3dl(text.str());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size, 17);
    EXPECT_FLOAT_EQ(table->values[0], 1.0f); // 2000 / 1023 clamped
    EXPECT_FLOAT_EQ(table->values[3], 64.f / 1023.f); // entry (1, 0, 0) red
}

TEST(Lut3dl, DamagedFilesNameTheirFault)
{
    const std::pair<std::string, const char*> cases[] = {
        { "", "FilterLut: .3dl too few lines" },
        { "0 1023\n", "FilterLut: .3dl too few lines" },
        { "Mesh 4 10\n0 1023\n0 0 0\n", "FilterLut: .3dl mesh line invalid" },
        { "0 0\n0 0 0\n", "FilterLut: .3dl max value is zero" },
        { "0 1023\n0 0 0\n", "FilterLut: .3dl expected 2³=8 entries, got 1" },
    };
    for (const auto& [text, warning] : cases) {
        SCOPED_TRACE(warning);
        LogCapture log;
        EXPECT_FALSE(parse3dl(text));
        EXPECT_TRUE(log.contains(warning));
    }
    // A mesh of more than 256 values is refused before any table is allocated.
    std::string huge;
    for (int i = 0; i < 300; ++i)
        huge += std::to_string(i + 1) + " ";
    LogCapture log;
    EXPECT_FALSE(parse3dl(huge + "\n0 0 0\n"));
    EXPECT_TRUE(log.contains("FilterLut: .3dl expected 300³=27000000 entries, got 0"));
}

TEST(LutFile, ExtensionIsTheLowerCasedTextAfterTheLastDot)
{
    EXPECT_EQ(FilterLut::extensionOf("/a/b.CUBE"), "cube");
    EXPECT_EQ(FilterLut::extensionOf("x.tar.3DL"), "3dl");
    EXPECT_EQ(FilterLut::extensionOf("lut"), "");
    EXPECT_EQ(FilterLut::extensionOf("dir.v2/lut"), "v2/lut");
}

} // namespace
