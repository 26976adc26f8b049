// The preview's start-up decisions: capability flags for QML, software drivers and the plate-pool
// failure log rate.
#include "ui/preview/renderer/PreviewGlStartup.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(PreviewGlStartup, CapabilityFromTheVersionStringDrivesTheViewModelFlags)
{
    struct Case {
        const char* version;
        PreviewGlFlags expected;
    };
    for (const Case& k : { Case { "4.5 (Core Profile) Mesa 22.3.6", { true, false } },
             Case { "4.1 (Core Profile) Mesa 22.3.6", { false, false } },
             Case { "3.3 (Core Profile) Mesa 22.3.6", { false, false } }, Case { "3.2.0", { false, true } },
             Case { "", { false, true } } })
        EXPECT_EQ(previewGlFlags(classifyGlVersion(k.version)), k.expected) << k.version;
}

TEST(PreviewGlStartup, SoftwareRenderersAreRecognised)
{
    EXPECT_TRUE(isSoftwareGlRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(isSoftwareGlRenderer("Softpipe"));
    EXPECT_FALSE(isSoftwareGlRenderer("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
    EXPECT_FALSE(isSoftwareGlRenderer(""));
}

TEST(PreviewGlStartup, PlatePoolFailuresAreLoggedAtMostEveryFiveSeconds)
{
    PlatePoolLogLimiter limiter;
    EXPECT_TRUE(limiter.shouldLog(100'000));
    EXPECT_FALSE(limiter.shouldLog(100'000));
    EXPECT_FALSE(limiter.shouldLog(104'999));
    EXPECT_TRUE(limiter.shouldLog(105'000));
    EXPECT_FALSE(limiter.shouldLog(109'999));
}

} // namespace
} // namespace kx::test
