// The width a preview text is rasterised at: stepped by 64 px to the compose size, never below
// 640 px and never above the canvas-space target.
#include "ui/preview/renderer/PreviewRenderer.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(TextRasterWidth, StepsBy64FromTheComposeSizeNeverBelow640NorAboveTheTarget)
{
    struct Case {
        const char* name;
        int target, compose, canvas, expected;
    };
    const Case cases[] = {
        { "compose at canvas size keeps the target", 1920, 1920, 1920, 1920 },
        { "compose above canvas keeps the target", 1920, 3840, 1920, 1920 },
        { "no compose size keeps the target", 1920, 0, 1920, 1920 },
        { "half size rounds up to 64", 1920, 960, 1920, 960 },
        { "a third steps up to the next 64", 1920, 640, 1920, 640 },
        { "a raised width is still capped by the target", 1000, 701, 1920, 640 },
        { "small compose raised to 640", 1920, 320, 1920, 640 },
        { "640 floor capped by a small target", 300, 320, 1920, 300 },
        { "not a multiple of 64 before stepping", 1920, 1000, 1920, 1024 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = textRasterWidth(c.target, c.compose, c.canvas);
        EXPECT_EQ(w, c.expected);
        if (w != c.target) {
            EXPECT_EQ(w % 64, 0);
            EXPECT_GE(w, 640);
        }
    }
}

} // namespace
} // namespace kx::test
