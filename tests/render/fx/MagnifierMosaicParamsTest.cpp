// Numbers the preview and export backends share for magnifier borders and mosaic cells.
#include "render/fx/MagnifierMosaicParams.h"

#include <gtest/gtest.h>

namespace {

TEST(MagnifierMosaicParams, BorderColours)
{
    struct Case {
        const char* text;
        std::array<float, 4> rgba;
    };
    const Case cases[] = {
        { "ff0000", { 1.f, 0.f, 0.f, 1.f } },
        { "00ff0080", { 0.f, 1.f, 0.f, 128.f / 255.f } },
        { "fff", { 1.f, 1.f, 1.f, 1.f } },
        { "", { 1.f, 1.f, 1.f, 1.f } },
        { "zzzzzz", { 1.f, 1.f, 1.f, 1.f } },
        { "12g456", { 0.f, 0.f, 18.f / 255.f, 1.f } },
        { "FFFFFFFF", { 1.f, 1.f, 1.f, 1.f } },
        { "0000ff", { 0.f, 0.f, 1.f, 1.f } },
        { "1234567", { 1.f, 1.f, 1.f, 1.f } },
    };
    for (const Case& c : cases) {
        const auto got = kx::parseMagnifierBorderColor(c.text);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(got[i], c.rgba[i]) << c.text << " channel " << i;
    }
    EXPECT_EQ(kx::parseBorderHexColor("ff0000"), kx::parseMagnifierBorderColor("ff0000"));
}

TEST(MagnifierMosaicParams, BorderWidths)
{
    EXPECT_DOUBLE_EQ(kx::magnifierSdfBorderWidth(10.0), 4.15);
    EXPECT_DOUBLE_EQ(kx::magnifierCoverBorderScale(0.0), 1.0);
    EXPECT_DOUBLE_EQ(kx::magnifierCoverBorderScale(-3.0), 1.0);
    EXPECT_DOUBLE_EQ(kx::magnifierCoverBorderScale(100.0), (83.0 + 800.0) / 800.0);
    EXPECT_DOUBLE_EQ(kx::magnifierBorderScale(100.0), kx::magnifierCoverBorderScale(100.0));
    EXPECT_DOUBLE_EQ(kx::magnifierStrokeHalfWidth(10.0), 4.15);
}

TEST(MagnifierMosaicParams, MosaicCells)
{
    struct Case {
        int style;
        double size;
        int width;
        double cell;
    };
    const Case cases[] = {
        { 2, 0.0, 1080, 1080.0 / 375.0 * 5.0 },
        { 4, 0.0, 1080, 0.0 },
        { 4, 50.0, 750, 2.0 * 15.0 },
        { 1, 100.0, 375, 0.75 * 30.0 },
        { 3, 150.0, 375, 0.5 * 30.0 },
        { 2, -5.0, 375, 5.0 },
        { 2, 20.0, 0, 1.0 / 375.0 * 10.0 },
        { 2, 20.0, 1, 1.0 / 375.0 * 10.0 },
        { 2, 20.0, 2, 2.0 / 375.0 * 10.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kx::mosaicCellSize(c.style, c.size, c.width), c.cell, 1e-9) << c.style << " " << c.size;
    EXPECT_EQ(kx::normalizeMosaicStyle(5), 1);
    for (int s : { 0, 1, 2, 3, 4, 6, -1 })
        EXPECT_EQ(kx::normalizeMosaicStyle(s), s);
    EXPECT_DOUBLE_EQ(kx::mosaicBlurRadius(10.0), 7.0);
    EXPECT_DOUBLE_EQ(kx::mosaicBlurRadius(0.0), 0.0);
}

} // namespace
