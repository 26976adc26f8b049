// Natural size of mosaic and magnifier mask shapes.
#include "project/storage/MaskShapeSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace kx {
namespace {

using Size = std::pair<std::int32_t, std::int32_t>;

// The defining expression, for comparison on small texts.
Size viaRegex(const std::string& svg)
{
    static const std::regex pattern(R"re(<svg[^>]*\bwidth="(\d+(?:\.\d+)?)"[^>]*\bheight="(\d+(?:\.\d+)?)")re");
    std::smatch m;
    if (svg.empty() || !std::regex_search(svg, m, pattern))
        return { 0, 0 };
    const double w = std::round(std::stod(m[1].str()));
    const double h = std::round(std::stod(m[2].str()));
    if (w > 2147483647.0 || h > 2147483647.0 || w <= 0 || h <= 0)
        return { 0, 0 };
    return { static_cast<std::int32_t>(w), static_cast<std::int32_t>(h) };
}

TEST(MaskShapeSize, MatchesTheDefiningExpression)
{
    const std::string cases[] = {
        "",
        "<svg width=\"200\" height=\"100\"/>",
        "<svg width=\"99.5\" height=\"0.4\"/>",
        "<svg height=\"100\" width=\"200\"/>",
        "<svg width=\"100px\" height=\"50\"/>",
        "<svg stroke-width=\"3\" height=\"7\" width=\"8\" height=\"9\">",
        "<svg width=\"1\" width=\"2\" height=\"3\" height=\"4\">",
        "<svgwidth=\"1\" height=\"2\">",
        "<svg a><svg width=\"5\" height=\"6\">",
        "<svg width=\"5\"> height=\"6\"",
        "<svg width=\"5\" xheight=\"6\" height=\"7\"",
        "<svg <svg width=\"12.5\" height=\"2.49\"",
        "<svg width=\"99999999999\" height=\"1\">",
        "<g width=\"1\" height=\"1\"><svg width=\"3\" height=\"4\">",
    };
    for (const std::string& svg : cases)
        EXPECT_EQ(svgNaturalSize(svg), viaRegex(svg)) << svg;
    EXPECT_EQ(svgNaturalSize("<svg width=\"200\" height=\"100\"/>"), Size(200, 100));
}

TEST(MaskShapeSize, Fallbacks)
{
    MosaicModel mosaic;
    EXPECT_EQ(mosaicMaskNaturalSize(mosaic), Size(1000, 1000));
    mosaic.width = 30;
    mosaic.height = 40;
    mosaic.maskSvgContent = "<svg height=\"1\" width=\"2\"/>";
    EXPECT_EQ(mosaicMaskNaturalSize(mosaic), Size(30, 40));
    mosaic.maskSvgContent = "<svg width=\"7\" height=\"8\"/>";
    EXPECT_EQ(mosaicMaskNaturalSize(mosaic), Size(7, 8));
    MagnifierModel magnifier;
    magnifier.maskSVGContent = "<svg height=\"1\" width=\"2\"/>";
    EXPECT_EQ(magnifierMaskNaturalSize(magnifier), Size(1000, 1000));
}

TEST(MaskShapeSize, LongTextsDoNotExhaustTheStack)
{
    std::string svg = "<svg " + std::string(4 * 1024 * 1024, 'a') + " width=\"10\" height=\"20\">";
    EXPECT_EQ(svgNaturalSize(svg), Size(10, 20));
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "<svg";
    EXPECT_EQ(svgNaturalSize(many), Size(0, 0));
}

} // namespace
} // namespace kx
