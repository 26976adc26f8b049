// Capability tiers on contexts of different versions, and the program binary cache gate: no
// cache file below OpenGL 4.1. Each test asks Mesa for its version before creating its context.
#include "render/gpu/GlCapability.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/ProgramTable.h"
#include "render/gpu/Shader.h"

#include "av/GpuVendor.h"
#include "support/EglContext.h"
#include "support/LogCapture.h"
#include "support/ProgramCacheCount.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

std::unique_ptr<kx::test::EglContext> contextWithVersion(const char* version)
{
    kx::test::pinSoftwareRendererThreads();
    kx::test::setEnvironment("MESA_GL_VERSION_OVERRIDE", version);
    auto context = kx::test::EglContext::create();
    kx::test::setEnvironment("MESA_GL_VERSION_OVERRIDE", nullptr);
    return context;
}

struct TierCase {
    const char* override;
    const char* versionPrefix;
    int tier;
    bool binaries;
};

class GlTier : public ::testing::TestWithParam<TierCase> { };

TEST_P(GlTier, TierAndBinaryCacheFollowTheContextVersion)
{
    const TierCase& c = GetParam();
    auto context = contextWithVersion(c.override);
    if (!context)
        GTEST_SKIP() << "no EGL context";
    if (context->version().rfind(c.versionPrefix, 0) != 0)
        GTEST_SKIP() << "the driver ignored the version request: " << context->version();
    EXPECT_EQ(kx::tryInitGlCapability(true), c.tier) << context->version();
    EXPECT_EQ(kx::programBinariesAvailable(), c.binaries) << context->version();

    // The primitive's cached programs write files only where binaries are available.
    kx::test::TempDir cache("kx-tier-cache");
    kx::GpuRasterPrimitive primitive;
    ASSERT_EQ(primitive.init(kx::test::shaderSourceDir(), cache.path()), 0);
    const auto files = std::distance(std::filesystem::directory_iterator(cache.path()), {});
    // One file per cached program that loaded (at least yuv420p, nv12, nv12_p010 and image); the
    // plate programs are not cached.
    std::ptrdiff_t cachedLoaded = 0;
    for (const kx::ProgramRow& row : kx::programTable())
        cachedLoaded += row.cached && primitive.impl().program(row.id).isLoaded() ? 1 : 0;
    if (c.binaries) {
        EXPECT_GE(cachedLoaded, 4);
        EXPECT_EQ(files, cachedLoaded);
    }
    else
        EXPECT_EQ(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, GlTier,
    ::testing::Values(TierCase { "3.3", "3.3", 1, false }, TierCase { "4.0", "4.0", 1, false },
        TierCase { "4.1", "4.1", 1, true }, TierCase { "4.5", "4.5", 2, true }),
    [](const auto& info) {
        std::string name = std::string("gl") + info.param.override;
        name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
        return name;
    });

TEST(GlCapabilityProbe, GladFailureAndMissingEntryPoints)
{
    auto context = contextWithVersion(nullptr);
    if (!context)
        GTEST_SKIP() << "no EGL context";
    kx::test::LogCapture log;
    EXPECT_EQ(kx::tryInitGlCapability(false), 0);
    EXPECT_EQ(log.count(spdlog::level::err, "tryInitGlCapability: GLAD load failed -- GL entry points unavailable"), 1);
    EXPECT_EQ(log.lines().size(), 1u);

    const auto saved = glad_glGenVertexArrays;
    glad_glGenVertexArrays = nullptr;
    EXPECT_EQ(kx::tryInitGlCapability(true), 0);
    glad_glGenVertexArrays = saved;
    EXPECT_EQ(log.count(spdlog::level::err,
                  "tryInitGlCapability: core GL entry points unresolved (getString=true, createShader=true, "
                  "createProgram=true, genVertexArrays=false)"),
        1);
    EXPECT_GE(kx::tryInitGlCapability(true), 1);
}

// Stands in for a driver entry point that faults.
void GLAD_API_PTR faultingBufferData(GLenum, GLsizeiptr, const void*, GLenum)
{
    throw std::runtime_error("driver fault");
}

TEST(GlCapabilityProbe, QuadCreationFaultFailsInitWithoutEndingTheProgram)
{
    auto context = contextWithVersion(nullptr);
    if (!context)
        GTEST_SKIP() << "no EGL context";
    kx::test::LogCapture log;
    const auto saved = glad_glBufferData;
    glad_glBufferData = faultingBufferData;
    kx::GpuRasterPrimitive primitive;
    const int rc = primitive.init(kx::test::shaderSourceDir(), {});
    glad_glBufferData = saved;
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(log.count(spdlog::level::err,
                  "GpuRasterPrimitive::init: quad geometry setup crashed (SEH exception) -- GPU driver bug detected"),
        1);
    EXPECT_FALSE(primitive.isInitialized());
    EXPECT_EQ(primitive.drawRgbaPremulFromTex(1, 0, 0, 4, 4, 4, {}), -1);
    // A later attempt on a sound driver succeeds.
    EXPECT_EQ(primitive.init(kx::test::shaderSourceDir(), {}), 0);
}

TEST(GlCapabilityProbe, VersionStringTable)
{
    const std::pair<const char*, int> cases[] = { { "3.3.0 Mesa", 1 }, { "4.1 Core", 1 }, { "4.2", 2 },
        { "4.6.0 NVIDIA", 2 }, { "3.2", 0 }, { "4.10", 2 }, { "OpenGL ES 3.2", 0 }, { nullptr, 0 } };
    for (const auto& [text, tier] : cases)
        EXPECT_EQ(static_cast<int>(kx::classifyGlVersion(text)), tier) << (text ? text : "null");
}

} // namespace
