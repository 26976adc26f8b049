// The centred cover crop of a source for an aspect, with quarter turns.
#include "project/helpers/CoverCrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CoverCrop, CentredCropForAspectAndTurns)
{
    struct Case {
        int w;
        int h;
        int turns;
        double aspect;
        kx::CropRectF expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { 1920, 1080, 0, 16.0 / 9.0, { 0, 0, 1, 1, 0 } },
        { 1920, 1080, 0, 1.0, { 0.21875, 0, 0.78125, 1, 0 } }, // left and right cut
        { 1080, 1920, 0, 1.0, { 0, 0.21875, 1, 0.78125, 0 } }, // top and bottom cut
        // On its side the 16:9 source shows 9:16: a square cuts the shown height, which is the
        // unrotated source's width.
        { 1920, 1080, 1, 1.0, { 0.21875, 0, 0.78125, 1, 0 } },
        { 1920, 1080, -3, 1.0, { 0.21875, 0, 0.78125, 1, 0 } },
        { 1920, 1080, 1, 16.0 / 9.0, { 0.341796875, 0, 0.658203125, 1, 0 } },
        { 1920, 1080, 2, 1.0, { 0.21875, 0, 0.78125, 1, 0 } },
        { 0, 1080, 0, 1.0, { 0, 0, 1, 1, 0 } },
        { 1920, 1080, 0, 0.0, { 0, 0, 1, 1, 0 } },
        { 1920, 1080, 0, nan, { 0, 0, 1, 1, 0 } },
        { 1920, 1080, 0, std::numeric_limits<double>::infinity(), { 0, 0, 1, 1, 0 } },
    };
    for (const Case& c : cases) {
        const kx::CropRectF r = kx::coverCropRect(c.w, c.h, c.turns, c.aspect);
        EXPECT_NEAR(r.left, c.expected.left, 1e-9) << c.w << "x" << c.h << " turns " << c.turns << " a " << c.aspect;
        EXPECT_NEAR(r.top, c.expected.top, 1e-9) << c.w << "x" << c.h << " turns " << c.turns;
        EXPECT_NEAR(r.right, c.expected.right, 1e-9) << c.w << "x" << c.h << " turns " << c.turns;
        EXPECT_NEAR(r.bottom, c.expected.bottom, 1e-9) << c.w << "x" << c.h << " turns " << c.turns;
        EXPECT_EQ(r.angle, 0.0);
    }
}

} // namespace
