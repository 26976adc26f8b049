#include "TextTestSupport.h"

#include "render/text/TextLayerLayout.h"
#include "render/text/TextRasterizer.h"

#include <cmath>
#include <limits>

namespace kx {
namespace {

using test::TextTest;

TEST(TextLayerSpec, ScalingToTheCanvas)
{
    TextLayerStyle t;
    t.fontPointSize = 20.4;
    t.backgroundPaddingX = 3;
    t.backgroundPaddingY = 5;
    t.backgroundOffsetX = 7;
    t.backgroundOffsetY = -2;
    t.letterSpacing = 4;

    TextRasterSpec s = buildTextRasterSpec(t, 375);
    EXPECT_EQ(s.fontPx, 20.0);
    EXPECT_DOUBLE_EQ(s.backgroundPaddingX, 3 * 20.4 / 20);
    EXPECT_DOUBLE_EQ(s.backgroundPaddingY, 5 * 20.4 / 20);
    EXPECT_DOUBLE_EQ(s.backgroundOffsetX, 7);
    EXPECT_DOUBLE_EQ(s.designScale, 1.0);
    EXPECT_EQ(s.letterSpacing, 4) << "scaled when the font is built";

    s = buildTextRasterSpec(t, 750);
    EXPECT_EQ(s.fontPx, 41.0);
    EXPECT_DOUBLE_EQ(s.backgroundPaddingX, 6 * 20.4 / 20);
    EXPECT_DOUBLE_EQ(s.backgroundOffsetY, -4);
    EXPECT_DOUBLE_EQ(s.designScale, 2.0);

    s = buildTextRasterSpec(t, 0); // no canvas factor
    EXPECT_EQ(s.fontPx, 20.0);
    EXPECT_DOUBLE_EQ(s.designScale, 1.0);
    EXPECT_DOUBLE_EQ(s.backgroundPaddingX, 3 * 20.4 / 20);

    for (const auto& [size, expected] :
        std::vector<std::pair<double, double>> { { 0.5, 1 }, { 5000, 1000 }, { std::nan(""), 1 }, { -3, 1 } }) {
        t.fontPointSize = size;
        EXPECT_EQ(buildTextRasterSpec(t, 375).fontPx, expected) << size;
    }
    t.fontPointSize = 20;
    t.backgroundOffsetX = 10000;
    EXPECT_DOUBLE_EQ(buildTextRasterSpec(t, 375).backgroundOffsetX, 4096);
    t.backgroundOffsetX = std::nan("");
    EXPECT_DOUBLE_EQ(buildTextRasterSpec(t, 375).backgroundOffsetX, 0);

    EXPECT_EQ(rasterFontPointSize(std::nan(""), 375), 1000);
    EXPECT_EQ(rasterFontPointSize(30, 750), 60);
    EXPECT_DOUBLE_EQ(scaleToCanvasClamped(1e308, 0, std::numeric_limits<double>::infinity(), 750, -1), -1);
}

TEST(TextLayerSpec, FieldsAndWrapWidth)
{
    TextLayerStyle t;
    t.fontFamily = "DejaVu Sans";
    t.borderEnabled = true;
    t.strokeWidth = 8;
    t.shadowEnabled = true;
    t.hasCaptionTemplate = true;
    t.titleType = 22;
    t.widthBehavior = 1;
    t.widthNorm = 0.8;
    t.fillColor = 0x40FFFFFFu;
    TextRasterSpec s = TextRasterSpec::fromLayerText(t, 1080);
    EXPECT_EQ(s.wrapWidth, 864);
    EXPECT_TRUE(s.strokeEnabled);
    EXPECT_TRUE(s.backgroundHugsText);
    EXPECT_EQ(s.titleType, 22);
    EXPECT_EQ(s.fontPx, 36.0) << "not scaled yet";
    EXPECT_EQ(buildTextRasterSpec(t, 1080, 2.0).wrapWidth, 432);

    EXPECT_EQ(textWrapWidth(0, 0.8, 1080, 1), 0);
    EXPECT_EQ(textWrapWidth(1, 0.8, 0, 1), 0);
    EXPECT_EQ(textWrapWidth(1, 0.5, 1000, 0), 50000);

    const TextRasterSpec preview = buildTextRasterSpecForPreview(t, 1080);
    EXPECT_FALSE(preview.strokeEnabled);
    EXPECT_FALSE(preview.shadowEnabled);
    EXPECT_EQ(preview.strokeWidth, 0);
    EXPECT_EQ(preview.shadowOffsetY, 0);
    EXPECT_EQ(preview.fillColor, 0xFFFFFFFFu);
    EXPECT_EQ(preview.fontPx, std::lround(36 * 1080 / 375.0));

    TextRasterSpec cleared = s;
    cleared.backgroundEnabled = true;
    cleared.clearDecorations();
    EXPECT_FALSE(cleared.backgroundEnabled);
    EXPECT_FALSE(cleared.strokeEnabled);
    EXPECT_EQ(cleared.shadowBlur, 0);
    EXPECT_EQ(cleared.fillColor, 0xFFFFFFFFu);
}

TEST(TextLayerSpec, PaddingAndRuns)
{
    EXPECT_EQ(textBoxPadding(72, 72), std::make_pair(8, 10));
    EXPECT_EQ(textBoxPadding(18, 18), std::make_pair(4, 5));
    EXPECT_EQ(textBoxPadding(36, 0), std::make_pair(8, 10));

    const std::vector<StyledTextRun> runs { { 2, 5, 0.5, 1.5, 0.25, 0.75, true, 7, true } };
    const auto scaled = scaleTextRuns(runs, 40);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_DOUBLE_EQ(scaled[0].offsetY, -10);
    StyledTextRun expected = runs[0];
    expected.offsetY = -10;
    EXPECT_EQ(scaled[0], expected);
}

class TextLayerLayoutTest : public TextTest { };

TEST_F(TextLayerLayoutTest, BoxFromMeasuredInk)
{
    TextRasterizer rasterizer;
    TextRasterSpec s = sans(40);
    s.strokeEnabled = true;
    s.strokeWidth = 10;
    s.shadowEnabled = true;
    TextLayerBox box;
    ASSERT_TRUE(layoutTextLayer(rasterizer, "Hello", s, 40, box, false));
    TextRasterSpec bare = s;
    bare.clearDecorations();
    const RasterizedText* m = rasterizer.measure("Hello", bare);
    ASSERT_NE(m, nullptr);
    const auto [padX, padY] = textBoxPadding(40, 40);
    EXPECT_EQ(box.width, m->inkRight - m->inkLeft + 1 + 2 * padX);
    EXPECT_EQ(box.height, m->inkBottom - m->inkTop + 1 + 2 * padY);
    EXPECT_DOUBLE_EQ(box.offsetY, (m->inkBottom + m->inkTop + 1) * 0.5 - m->height * 0.5);
    EXPECT_DOUBLE_EQ(box.offsetX, (m->inkRight + m->inkLeft + 1) * 0.5 - m->width * 0.5);
    TextLayerBox centred;
    ASSERT_TRUE(layoutTextLayer(rasterizer, "Hello", s, 40, centred, true));
    EXPECT_EQ(centred.offsetX, 0.0);
    EXPECT_EQ(centred.offsetY, 0.0);

    // A wrap box wider than the text keeps the raster width.
    s.wrapWidth = 600;
    ASSERT_TRUE(layoutTextLayer(rasterizer, "Hello", s, 40, box, false));
    bare.wrapWidth = 600;
    EXPECT_EQ(box.width, rasterizer.measure("Hello", bare)->width);
    EXPECT_EQ(box.offsetX, 0.0);

    // Text without ink measures as the whole raster plus padding.
    s.wrapWidth = 0;
    ASSERT_TRUE(layoutTextLayer(rasterizer, "   ", s, 40, box, false));
    bare.wrapWidth = 0;
    const RasterizedText* blank = rasterizer.measure("   ", bare);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(box.width, blank->width + 2 * padX);
    EXPECT_EQ(box.height, blank->height + 2 * padY);
    EXPECT_EQ(box.offsetX, 0.0);
}

} // namespace
} // namespace kx
