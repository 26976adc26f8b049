// Preview sizing: oversample factor, target long side, render size with its cap, decode long
// edge, size-change tolerance, canvas-to-target scaling and the log throttle.
#include "proxy/PreviewRenderSize.h"
#include "platform/gpu/GpuAdapterSource.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace kx::proxy {
namespace {

class FixedAdapters : public platform::gpu::GpuAdapterSource {
public:
    explicit FixedAdapters(platform::gpu::PreferenceOrder order)
        : order_(std::move(order))
    {
    }
    platform::gpu::AdapterEnumeration enumerate() const override { return {}; }
    platform::gpu::PreferenceOrder byPreference(platform::gpu::GpuPreference) const override
    {
        ++calls;
        return order_;
    }
    int outputCount(int32_t) const override { return -1; }
    mutable int calls = 0;

private:
    platform::gpu::PreferenceOrder order_;
};

platform::gpu::PreferenceOrder oneAdapter(std::uint64_t memory, bool software)
{
    platform::gpu::PreferenceOrder o;
    o.available = true;
    platform::gpu::AdapterDescription d;
    d.dedicatedVideoMemory = memory;
    d.software = software;
    o.adapters.push_back(d);
    return o;
}

TEST(GpuPreviewHint, ProbesOnceAndNeedsSixGibOfHardwareMemory)
{
    FixedAdapters big(oneAdapter(8ULL << 30, false));
    GpuPreviewHint hint;
    hint.probe(big);
    hint.probe(big);
    EXPECT_EQ(big.calls, 1);
    EXPECT_TRUE(hint.highEndDiscreteGpu);
    EXPECT_FLOAT_EQ(previewOversampleFactor(&hint), 2.0f);
    hint.notePlatePoolFailure();
    EXPECT_FLOAT_EQ(previewOversampleFactor(&hint), 1.5f) << "a plate pool failure sticks";

    GpuPreviewHint justBelow;
    FixedAdapters below(oneAdapter(GpuPreviewHint::kHighEndVideoMemory - 1, false));
    justBelow.probe(below);
    EXPECT_FALSE(justBelow.highEndDiscreteGpu);

    GpuPreviewHint soft;
    FixedAdapters software(oneAdapter(16ULL << 30, true));
    soft.probe(software);
    EXPECT_FALSE(soft.highEndDiscreteGpu);

    GpuPreviewHint none;
    FixedAdapters unavailable(platform::gpu::PreferenceOrder {});
    none.probe(unavailable);
    EXPECT_TRUE(none.probed);
    EXPECT_FALSE(none.highEndDiscreteGpu);
    EXPECT_FLOAT_EQ(previewOversampleFactor(nullptr), 1.5f);
}

TEST(PreviewScale, ModeForLevel)
{
    EXPECT_EQ(previewScaleModeForLevel(1), PreviewScaleMode::FitViewport);
    EXPECT_EQ(previewScaleModeForLevel(3), PreviewScaleMode::FullResolution);
    EXPECT_EQ(previewScaleModeForLevel(0), PreviewScaleMode::Oversampled);
    EXPECT_EQ(previewScaleModeForLevel(2), PreviewScaleMode::Oversampled);
    EXPECT_EQ(previewScaleModeForLevel(-7), PreviewScaleMode::Oversampled);
}

struct SizeCase {
    const char* name;
    int cw, ch, vw, vh, level;
    bool highEnd;
    int w, h, decodeEdge;
};

// Names the case in test listings (the default would print its bytes).
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderSizeTest : public ::testing::TestWithParam<SizeCase> { };

TEST_P(RenderSizeTest, Computes)
{
    const SizeCase& c = GetParam();
    GpuPreviewHint hint;
    hint.probed = true;
    hint.highEndDiscreteGpu = c.highEnd;
    const PreviewRenderSize r
        = computePreviewRenderSize(c.cw, c.ch, c.vw, c.vh, previewScaleModeForLevel(c.level), &hint);
    EXPECT_EQ(r.sourceWidth, c.cw);
    EXPECT_EQ(r.sourceHeight, c.ch);
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
    EXPECT_EQ(previewDecodeLongEdge(c.cw, c.ch, c.vw, c.vh, c.level, &hint), c.decodeEdge);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderSizeTest,
    ::testing::Values(
        // 562.5 rounds to 563, then the lowest bit is cleared.
        SizeCase { "FitViewport4K", 3840, 2160, 1000, 500, 1, false, 1000, 562, 1000 },
        // V = 1568, T = min(1920, 2352) = 1920 = M: the canvas size.
        SizeCase { "OversampledFullHd", 1920, 1080, 1568, 573, 0, false, 1920, 1080, 1920 },
        SizeCase { "OversampledHighEnd4K", 3840, 2160, 1000, 500, 2, true, 2000, 1124, 2000 },
        SizeCase { "FullResolutionCapped", 8000, 2000, 800, 600, 3, false, 4096, 1024, 0 },
        SizeCase { "OddCanvasPassesThrough", 1921, 1081, 4000, 4000, 0, false, 1921, 1081, 1921 },
        SizeCase { "ZeroCanvas", 0, 1080, 1000, 500, 1, false, 0, 0, 128 },
        SizeCase { "TinyTargetFloorsAtTwo", 4000, 10, 1, 1, 1, false, 2, 2, 128 },
        SizeCase { "PortraitFit", 1080, 1920, 300, 400, 1, false, 224, 400, 400 }),
    [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

TEST(PreviewScale, TargetLongSideWithoutHint)
{
    EXPECT_EQ(previewTargetLongSide(PreviewScaleMode::Oversampled, 1000, 500, 3840, 2160, nullptr), 1500);
    EXPECT_EQ(previewTargetLongSide(PreviewScaleMode::Oversampled, 0, 0, 3840, 2160, nullptr), 2) << "viewport 1x1";
    EXPECT_EQ(previewTargetLongSide(PreviewScaleMode::FullResolution, 1000, 500, 0, 0, nullptr), 1);
    EXPECT_EQ(previewTargetLongSide(static_cast<PreviewScaleMode>(9), 1000, 500, 3840, 2160, nullptr), 3840);
}

TEST(PreviewScale, CapKeepsAspectWithEvenSides)
{
    EXPECT_EQ(capRenderSize(4096, 4096), (PreviewSize { 4096, 4096 }));
    EXPECT_EQ(capRenderSize(8000, 2000), (PreviewSize { 4096, 1024 }));
    EXPECT_EQ(capRenderSize(5001, 3001), (PreviewSize { 4096, 2458 }));
    EXPECT_EQ(capRenderSize(100000, 1), (PreviewSize { 4096, 2 }));
}

TEST(PreviewScale, PhotoPrewarmUsesTheFixedViewport)
{
    EXPECT_EQ(photoPrewarmLongEdge(1920, 1080, nullptr), 1920);
    EXPECT_EQ(photoPrewarmLongEdge(3840, 2160, nullptr), 2352);
}

TEST(PreviewScale, ChangedBeyondTolerance)
{
    EXPECT_FALSE(renderSizeChangedBeyond(1920, 1080, 1984, 1080, 64));
    EXPECT_TRUE(renderSizeChangedBeyond(1920, 1080, 1985, 1080, 64));
    EXPECT_TRUE(renderSizeChangedBeyond(1920, 1080, 1920, 1015, 64));
    EXPECT_TRUE(renderSizeChangedBeyond(0, 1080, 0, 1080, 64));
    EXPECT_TRUE(renderSizeChangedBeyond(1920, 1080, 1920, 0, 64));
}

TEST(PreviewScale, CanvasGeometryMapsIntoASmallerTarget)
{
    const PreviewRenderSize r { 3840, 2160, 1920, 1080 };
    EXPECT_EQ(r.scaleLength(101), 51); // 50.5 rounds half away from zero
    EXPECT_EQ(r.scaleLength(1), 1); // 0.5 -> 1
    EXPECT_EQ(r.scaleLength(-4), -4);
    EXPECT_EQ(r.scaleRect({ 10, 11, 1, 1 }), (PreviewRect { 5, 6, 1, 1 }));
    EXPECT_EQ(r.scaleRectF({ 10.0, 11.0, 1.0, 4.0 }), (PreviewRectF { 5.0, 5.5, 1.0, 2.0 }));

    const PreviewRenderSize same { 1920, 1080, 1920, 1080 };
    EXPECT_EQ(same.scaleLength(101), 101);
    EXPECT_EQ(same.scaleRect({ 1, 2, 3, 4 }), (PreviewRect { 1, 2, 3, 4 }));
    const PreviewRenderSize empty { 0, 0, 0, 0 };
    EXPECT_EQ(empty.scaleLength(7), 7);
}

TEST(LogThrottleTest, FiveSecondGate)
{
    LogThrottle t;
    EXPECT_TRUE(t.shouldLog(100));
    t.markLogged(100);
    EXPECT_FALSE(t.shouldLog(5099));
    EXPECT_TRUE(t.shouldLog(5100));
    t.markLogged(-1);
    EXPECT_TRUE(t.shouldLog(0)) << "a negative last time always logs";
}

} // namespace
} // namespace kx::proxy
