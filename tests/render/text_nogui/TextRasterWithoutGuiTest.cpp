// The rasteriser in a program without a GUI application: builds fail cleanly and nothing is
// cached, so a later call can succeed once an application exists.
#include "render/text/TextLayerLayout.h"
#include "render/text/TextRasterizer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(TextRasterWithoutGui, BuildsFailAndNothingIsCached)
{
    test::LogCapture log;
    TextRasterizer rasterizer(4);
    TextRasterSpec spec;
    EXPECT_EQ(rasterizer.rasterize("Hello", spec), nullptr);
    EXPECT_EQ(rasterizer.measure("Hello", spec), nullptr);
    spec.titleType = 2; // a composite layout fails through its parts
    EXPECT_EQ(rasterizer.rasterize("12\n30", spec), nullptr);
    EXPECT_EQ(rasterizer.cacheSize(), 0u);
    EXPECT_EQ(rasterizer.measureCacheSize(), 0u);
    EXPECT_GE(log.count(spdlog::level::err, "TextRasterizer: no QGuiApplication, cannot rasterise"), 3);
    EXPECT_EQ(log.count(spdlog::level::warn, "composite raster: run '12' failed to rasterize"), 1);

    TextLayerBox box { 7, 8, 1.5, 2.5 };
    EXPECT_FALSE(layoutTextLayer(rasterizer, "Hello", TextRasterSpec {}, 36, box, false));
    EXPECT_EQ(box.width, 7);
    EXPECT_EQ(box.offsetY, 2.5);
}

} // namespace
} // namespace kx
