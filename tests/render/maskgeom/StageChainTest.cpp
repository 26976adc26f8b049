// The stage adapters of the overlay variants forward to a primitive's stage when it has one, with
// the arguments in order, and answer -7 when it has none.
#include "render/gpu/StageChain.h"
#include "render/gpu/GpuRasterPrimitive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::gpu {

namespace {

struct WithStages {
    std::vector<int> blurArgs;
    std::string lut;
    int calls = 0;

    template <class Inner>
    int applyBlurredOverlay(
        int x, int y, int w, int h, int cw, int ch, int type, double radius, double cx, double cy, Inner&& inner)
    {
        blurArgs = { x, y, w, h, cw, ch, type, static_cast<int>(radius), static_cast<int>(cx * 10),
            static_cast<int>(cy * 10) };
        return inner(1, 2, w, h, w + 2, h + 4);
    }
    template <class Inner> int applyChromaKeyedOverlay(int, int, int, int, int, int, Inner&& inner)
    {
        ++calls;
        return inner(0, 0, 1, 1, 1, 1);
    }
    template <class Inner>
    int applyFilteredOverlay(int, int, int, int, int, int, const std::string& lutPath, Inner&& inner)
    {
        lut = lutPath;
        return inner(0, 0, 1, 1, 1, 1);
    }
    template <class Step>
    int applyCutoutMatte(int, int, int, int, int, int, int fitMode, const OverlayTransform&, Step&& step)
    {
        return fitMode == 3 ? step(0, 0, 1, 1, 1, 1) : -5;
    }
};

struct WithoutStages { };

TEST(StageChain, ForwardsToPresentStages)
{
    WithStages p;
    std::vector<int> innerArgs;
    const int rc
        = runBlurStage(p, 10, 20, 30, 40, 50, 60, 2, 8.0, 0.5, 0.7, [&](int x, int y, int w, int h, int cw, int ch) {
              innerArgs = { x, y, w, h, cw, ch };
              return 0;
          });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(p.blurArgs, (std::vector<int> { 10, 20, 30, 40, 50, 60, 2, 8, 5, 7 }));
    EXPECT_EQ(innerArgs, (std::vector<int> { 1, 2, 30, 40, 32, 44 }));
    EXPECT_EQ(runChromaKeyStage(p, 0, 0, 1, 1, 1, 1, [] { return -3; }), -3);
    EXPECT_EQ(p.calls, 1);
    EXPECT_EQ(runFilterStage(p, 0, 0, 1, 1, 1, 1, "a.cube", [](int, int, int, int, int, int) { return 0; }), 0);
    EXPECT_EQ(p.lut, "a.cube");
    EXPECT_EQ(runCutoutStage(p, 0, 0, 1, 1, 1, 1, 3, OverlayTransform {}, [] { return 0; }), 0);
}

TEST(StageChain, MissingStagesDoNotApply)
{
    WithoutStages p;
    bool called = false;
    const auto inner6 = [&](int, int, int, int, int, int) {
        called = true;
        return 0;
    };
    const auto inner0 = [&] {
        called = true;
        return 0;
    };
    EXPECT_EQ(runBlurStage(p, 0, 0, 1, 1, 1, 1, 1, 4.0, 0.5, 0.5, inner6), kStageDoesNotApply);
    EXPECT_EQ(runChromaKeyStage(p, 0, 0, 1, 1, 1, 1, inner0), kStageDoesNotApply);
    EXPECT_EQ(runFilterStage(p, 0, 0, 1, 1, 1, 1, "", inner6), kStageDoesNotApply);
    EXPECT_EQ(runCutoutStage(p, 0, 0, 1, 1, 1, 1, 0, OverlayTransform {}, inner0), kStageDoesNotApply);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace kx::gpu

namespace kx::gpu {
namespace {

// The drawing primitives' own stages take the inner draw the chained variants hand them: a
// mismatch in their calling convention would otherwise make every chained variant take its
// "stage not in this build" fallback.
TEST(StageChain, ThePrimitiveOffersEveryStage)
{
    auto inner0 = [] { return 0; };
    auto inner6 = [](int, int, int, int, int, int) { return 0; };
    constexpr bool blur = requires(GpuRasterPrimitive& p) {
        p.applyBlurredOverlay(0, 0, 1, 1, 1, 1, 1, 1.0, 0.5, 0.5, stageInner(inner6));
    };
    constexpr bool chroma = requires(GpuRasterPrimitive& p) { p.applyChromaKeyedOverlay(0, 0, 1, 1, 1, 1, stageInner(inner0)); };
    constexpr bool filter = requires(GpuRasterPrimitive& p) {
        p.applyFilteredOverlay(0, 0, 1, 1, 1, 1, std::string(), stageInner(inner6));
    };
    constexpr bool cutout = requires(GpuRasterPrimitive& p) {
        p.applyCutoutMatte(0, 0, 1, 1, 1, 1, 0, OverlayTransform {}, stageInner(inner0));
    };
    EXPECT_TRUE(blur);
    EXPECT_TRUE(chroma);
    EXPECT_TRUE(filter);
    EXPECT_TRUE(cutout);
}

} // namespace
} // namespace kx::gpu
