#include "render/photo/SvgRecolor.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

std::vector<std::string> keys(const SvgColorList& list)
{
    std::vector<std::string> out;
    for (const QByteArray& k : list) {
        out.push_back(k.toStdString());
    }
    return out;
}

TEST(SvgRecolor, NormalizeTable)
{
    struct Case {
        const char* value;
        const char* key;
    };
    const Case cases[] = {
        { "#f00", "FF0000" },
        { "red", "FF0000" },
        { "  #00ff00 ", "00FF00" },
        { "#80FF0000", "FF0000" }, // alpha dropped
        { "url(#grad)", "" },
        { "URL(#grad)", "" },
        { "none", "" },
        { "TRANSPARENT", "" },
        { "currentColor", "" },
        { "notacolour", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeSvgColor(QString::fromUtf8(c.value)).toStdString(), c.key) << c.value;
    }
}

TEST(SvgRecolor, ScanListsDistinctColoursInOrderAndSkipsNonColours)
{
    const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
        <rect fill="#f00"/><rect fill="red"/><rect style="fill: #FF0000; stroke:#0000ff"/>
        <rect fill="url(#g)"/><rect fill="none" stroke="currentColor"/><rect fill="TRANSPARENT"/>
        <rect fill="bogus"/><stop stop-color="#00ff00"/><rect FILL="#123456"/></svg>)svg";
    EXPECT_EQ(keys(collectSvgColors(svg)), (std::vector<std::string> { "FF0000", "0000FF", "00FF00", "123456" }));
}

TEST(SvgRecolor, ScanKeepsColoursBeforeAParseError)
{
    test::LogCapture log;
    const QByteArray svg
        = R"(<svg xmlns="http://www.w3.org/2000/svg"><rect fill="#010203"/><rect fill="#040506"></svg>)";
    EXPECT_EQ(keys(collectSvgColors(svg)), (std::vector<std::string> { "010203", "040506" }));
    EXPECT_TRUE(log.contains("svg recolor: colour scan hit a parse error"));
}

TEST(SvgRecolor, RewriteStyleKeepsDeclarationsAndDropsJunk)
{
    const SvgColorMap map { { "FF0000", "00FF00" } };
    EXPECT_EQ(rewriteSvgStyle(QStringLiteral("  fill :  #ff0000 ; opacity:0.5;;word"), map).toStdString(),
        "fill:#00FF00;opacity:0.5");
    EXPECT_EQ(rewriteSvgStyle(QStringLiteral("stroke:blue"), map).toStdString(), "stroke:blue");
}

TEST(SvgRecolor, RewriteMapsAttributesCaseInsensitivelyButNotPrefixed)
{
    const SvgColorMap map { { "FF0000", "00FF00" } };
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:svg="http://www.w3.org/2000/svg">)"
                           R"(<rect Fill="#f00"/><rect fill="#80FF0000"/><rect svg:fill="#ff0000"/>)"
                           R"(<rect style="fill:red;opacity:1"/><!-- keep --></svg>)";
    const QByteArray out = applySvgColorMap(svg, map);
    EXPECT_TRUE(out.contains(R"(Fill="#00FF00")")) << out.toStdString();
    EXPECT_TRUE(out.contains(R"(fill="#00FF00")")) << out.toStdString();
    EXPECT_TRUE(out.contains(R"(svg:fill="#ff0000")")) << out.toStdString();
    EXPECT_TRUE(out.contains(R"(style="fill:#00FF00;opacity:1")")) << out.toStdString();
    EXPECT_TRUE(out.contains("<!-- keep -->")) << out.toStdString();
    EXPECT_EQ(keys(collectSvgColors(out)), (std::vector<std::string> { "00FF00" }));
}

TEST(SvgRecolor, RewriteReturnsInputOnEmptyMapOrParseError)
{
    const QByteArray broken = R"(<svg xmlns="http://www.w3.org/2000/svg"><rect fill="#ff0000"></svg>)";
    EXPECT_EQ(applySvgColorMap(broken, {}), broken);
    test::LogCapture log;
    EXPECT_EQ(applySvgColorMap(broken, { { "FF0000", "00FF00" } }), broken);
    EXPECT_TRUE(log.contains("[error] svg recolor: rewrite aborted on parse error"));
}

TEST(SvgRecolor, CoverageOrderAndRasterSize)
{
    // Blue covers three quarters, red one quarter.
    const QByteArray svg
        = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
          R"(<rect width="40" height="40" fill="red"/><rect x="10" width="30" height="40" fill="#0000ff"/></svg>)";
    EXPECT_EQ(keys(collectSvgColorsByCoverage(svg)), (std::vector<std::string> { "0000FF", "FF0000" }));

    const QByteArray equal
        = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
          R"(<rect width="20" height="40" fill="#00ff00"/><rect x="20" width="20" height="40" fill="#0000ff"/></svg>)";
    EXPECT_EQ(keys(collectSvgColorsByCoverage(equal)), (std::vector<std::string> { "0000FF", "00FF00" }));

    const QImage tall = rasterizeSvgForCoverage(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="40"><rect width="10" height="40" fill="red"/></svg>)",
        128);
    EXPECT_EQ(tall.size(), QSize(32, 128));

    test::LogCapture log;
    EXPECT_TRUE(rasterizeSvgForCoverage("<svg", 128).isNull());
    EXPECT_TRUE(log.contains("coverage rasterise failed"));
    // A failed raster leaves every count at 0: ascending key order.
    EXPECT_EQ(keys(sortSvgColorsByCoverage({ "FF0000", "00FF00" }, QImage())),
        (std::vector<std::string> { "00FF00", "FF0000" }));
}

} // namespace
} // namespace kx
