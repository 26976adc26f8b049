// Adapter records, vendor rules, bug list, OpenGL tiers and the adapter lookups over a fake
// adapter source.
#include "av/GpuVendor.h"
#include "av/support/FakeAdapterSource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::desc;
using test::FakeAdapterSource;
using test::LogCapture;

struct BugListReset {
    ~BugListReset() { setGpuBugListIgnored(false); }
};

TEST(GpuVendor, VendorFromPciIdAndNames)
{
    const struct {
        uint32_t pci;
        GpuVendor vendor;
        const char* name;
    } rows[] = {
        { 0x10DE, GpuVendor::Nvidia, "NVIDIA" },
        { 0x1002, GpuVendor::Amd, "AMD" },
        { 0x1022, GpuVendor::Amd, "AMD" },
        { 0x8086, GpuVendor::Intel, "Intel" },
        { 0x1414, GpuVendor::Microsoft, "Microsoft (BasicRender/WARP)" },
        { 0x5143, GpuVendor::Other, "Other" },
        { 0x0000, GpuVendor::Other, "Other" },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(gpuVendorFromPciId(r.pci), r.vendor) << std::hex << r.pci;
        EXPECT_STREQ(gpuVendorName(r.vendor), r.name);
    }
    EXPECT_STREQ(gpuVendorName(GpuVendor::Unknown), "Unknown");
    EXPECT_STREQ(gpuVendorName(static_cast<GpuVendor>(9)), "Unknown");
}

TEST(GpuVendor, InferIntegratedByVendorRule)
{
    auto entry = [](GpuVendor v, uint64_t dedicated, uint64_t budget) {
        AdapterEntry a;
        a.vendor = v;
        a.dedicatedVideoMemory = dedicated;
        a.localBudget = budget;
        return a;
    };
    EXPECT_EQ(inferIntegrated(entry(GpuVendor::Nvidia, 0, 0)), IntegratedKind::Discrete);
    EXPECT_EQ(inferIntegrated(entry(GpuVendor::Amd, 0, 8 * kGiB)), IntegratedKind::Discrete);
    EXPECT_EQ(inferIntegrated(entry(GpuVendor::Amd, 512ull << 20, 8 * kGiB)), IntegratedKind::Integrated);
    EXPECT_EQ(inferIntegrated(entry(GpuVendor::Amd, 8 * kGiB, 8 * kGiB)), IntegratedKind::Discrete);
    EXPECT_EQ(inferIntegrated(entry(GpuVendor::Intel, kGiB, 0)), IntegratedKind::Discrete);
    EXPECT_EQ(inferIntegrated(entry(GpuVendor::Intel, kGiB - 1, 0)), IntegratedKind::Integrated);
    EXPECT_EQ(inferIntegrated(entry(GpuVendor::Microsoft, 0, 0)), IntegratedKind::Unknown);
    EXPECT_EQ(inferIntegrated(entry(GpuVendor::Other, 4 * kGiB, 0)), IntegratedKind::Unknown);
}

TEST(GpuVendor, MemoryTierOfDiscreteAdaptersOnly)
{
    auto entry = [](IntegratedKind kind, uint64_t dedicated, uint64_t budget) {
        AdapterEntry a;
        a.integrated = kind;
        a.dedicatedVideoMemory = dedicated;
        a.localBudget = budget;
        return a;
    };
    const struct {
        AdapterEntry a;
        int tier;
    } rows[] = {
        { entry(IntegratedKind::Discrete, 8 * kGiB, 0), 4 },
        { entry(IntegratedKind::Discrete, 8 * kGiB - 1, 0), 3 },
        { entry(IntegratedKind::Discrete, 4 * kGiB, 0), 3 },
        { entry(IntegratedKind::Discrete, 2 * kGiB, 0), 2 },
        { entry(IntegratedKind::Discrete, kGiB, 0), 1 },
        { entry(IntegratedKind::Discrete, kGiB - 1, 0), 0 },
        { entry(IntegratedKind::Discrete, 0, 6 * kGiB), 3 }, // no dedicated size: the budget counts
        { entry(IntegratedKind::Integrated, 16 * kGiB, 16 * kGiB), 0 },
        { entry(IntegratedKind::Unknown, 16 * kGiB, 16 * kGiB), 0 },
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(memoryTier(rows[i].a), rows[i].tier) << "row " << i;
    }
}

TEST(GpuVendor, BugListRowsAndIgnoreSwitch)
{
    BugListReset reset;
    EXPECT_EQ(gpuBugFlags(GpuVendor::Intel, 0x5912), 3);
    EXPECT_EQ(gpuBugFlags(GpuVendor::Intel, 0x591B), 3);
    EXPECT_EQ(gpuBugFlags(GpuVendor::Intel, 0x3E92), kGpuBugAvoidD3D11va);
    EXPECT_EQ(gpuBugFlags(GpuVendor::Intel, 0x0A26), kGpuBugAvoidD3D11va);
    EXPECT_EQ(gpuBugFlags(GpuVendor::Nvidia, 0x1CB6), kGpuBugAvoidD3D11va);
    EXPECT_EQ(gpuBugFlags(GpuVendor::Nvidia, 0x0F00), kGpuBugAvoidD3D11va);
    EXPECT_EQ(gpuBugFlags(GpuVendor::Amd, 0x5912), 0); // the vendor must match as well
    EXPECT_EQ(gpuBugFlags(GpuVendor::Intel, 0x1234), 0);

    setGpuBugListIgnored(true);
    EXPECT_TRUE(gpuBugListIgnored());
    EXPECT_EQ(gpuBugFlags(GpuVendor::Intel, 0x5912), 0);
    EXPECT_EQ(gpuBugFlags(GpuVendor::Intel, 0x3E92), 0);
    setGpuBugListIgnored(false);
    EXPECT_EQ(gpuBugFlags(GpuVendor::Intel, 0x5912), 3);
}

TEST(GpuVendor, ClassifyGlVersion)
{
    const struct {
        const char* text;
        GlSupport tier;
    } rows[] = {
        { "4.6.0 NVIDIA 551.23", GlSupport::Ok },
        { "4.2", GlSupport::Ok },
        { "4.1 Metal - 83", GlSupport::LimitedEffects },
        { "3.3.0 - Build 27.20", GlSupport::LimitedEffects },
        { "3.2", GlSupport::Unsupported },
        { "4", GlSupport::Unsupported },
        { "OpenGL ES 3.0 Mesa", GlSupport::Unsupported },
        { "", GlSupport::Unsupported },
        { nullptr, GlSupport::Unsupported },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(classifyGlVersion(r.text), r.tier) << (r.text ? r.text : "(null)");
    }
    EXPECT_STREQ(glSupportName(GlSupport::Ok), "Ok");
    EXPECT_STREQ(glSupportName(GlSupport::LimitedEffects), "LimitedEffects");
    EXPECT_STREQ(glSupportName(GlSupport::Unsupported), "Unsupported");
    EXPECT_STREQ(glSupportName(static_cast<GlSupport>(7)), "Unsupported");
}

TEST(GpuVendor, GlStartupMessageFilter)
{
    EXPECT_TRUE(isGlStartupLogMessage("qt.qpa.gl", "blah Using WGL context blah"));
    EXPECT_TRUE(isGlStartupLogMessage("qt.qpa.gl", "OpenGL version 4.6"));
    EXPECT_TRUE(isGlStartupLogMessage("qt.qpa.gl", "resolved 12 entry points"));
    EXPECT_FALSE(isGlStartupLogMessage("qt.qpa.gl.debug", "Using WGL"));
    EXPECT_FALSE(isGlStartupLogMessage("qt.qpa", "Using WGL"));
    EXPECT_FALSE(isGlStartupLogMessage("qt.qpa.gl", "using wgl")); // case-sensitive
    EXPECT_FALSE(isGlStartupLogMessage(nullptr, "Using WGL"));
    EXPECT_FALSE(isGlStartupLogMessage("qt.qpa.gl", nullptr));
}

TEST(GpuVendor, LikelyHasDiscreteGpu)
{
    EXPECT_TRUE(likelyHasDiscreteGpu({}));
    EXPECT_FALSE(likelyHasDiscreteGpu({ test::adapter(GpuVendor::Intel, 0, "iGPU") }));
    EXPECT_TRUE(
        likelyHasDiscreteGpu({ test::adapter(GpuVendor::Intel, 0, "iGPU"), test::adapter(GpuVendor::Amd, 1, "dGPU") }));
    EXPECT_TRUE(likelyHasDiscreteGpu({ test::adapter(GpuVendor::Nvidia, 0, "dGPU") }));
}

TEST(GpuVendor, EnumerationSkipsSoftwareAndUnreadableAdaptersButKeepsIndices)
{
    FakeAdapterSource src;
    src.add(desc(0x8086, 0x3E92, 0x10, "Intel UHD 630", 128ull << 20));
    src.add(std::nullopt); // description cannot be read
    auto nv = desc(0x10DE, 0x2684, 0x20, "NVIDIA RTX", 8 * kGiB);
    nv.integrated = false;
    nv.localBudget = 7000ull << 20;
    src.add(nv);
    src.add(desc(0x1414, 0x008C, 0x30, "Microsoft Basic Render Driver", 0, true));
    auto intel2 = desc(0x8086, 0x56A0, 0x40, "Intel Arc", 8 * kGiB);
    intel2.integrated = true;
    src.add(intel2);

    const auto list = enumerateGpuAdapters(src);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].dxgiIndex, 0);
    EXPECT_EQ(list[1].dxgiIndex, 2);
    EXPECT_EQ(list[2].dxgiIndex, 4);

    EXPECT_EQ(list[0].vendor, GpuVendor::Intel);
    EXPECT_EQ(list[0].integrated, IntegratedKind::Unknown); // no system answer
    EXPECT_EQ(list[0].integratedSource, IntegratedSource::None);
    EXPECT_EQ(list[0].localBudget, 128ull << 20); // no budget query: the dedicated size
    EXPECT_EQ(list[0].decodeScore, 4);
    EXPECT_EQ(list[0].systemOrder, -1);
    EXPECT_FALSE(list[0].capsProbed);

    EXPECT_EQ(list[1].vendor, GpuVendor::Nvidia);
    EXPECT_EQ(list[1].integrated, IntegratedKind::Discrete);
    EXPECT_EQ(list[1].integratedSource, IntegratedSource::DxCore);
    EXPECT_EQ(list[1].localBudget, 7000ull << 20);
    EXPECT_EQ(list[1].name, "NVIDIA RTX");
    EXPECT_EQ(list[1].luidLow, 0x20u);

    EXPECT_EQ(list[2].integrated, IntegratedKind::Integrated);

    FakeAdapterSource broken;
    broken.enumeration.ok = false;
    EXPECT_TRUE(enumerateGpuAdapters(broken).empty());
}

TEST(GpuVendor, HighPerfAdapterIsMatchedByLuidInTheDefaultEnumeration)
{
    FakeAdapterSource src;
    src.add(desc(0x8086, 0x9BC4, 0x10, "Intel iGPU", 128ull << 20));
    src.add(desc(0x10DE, 0x2560, 0x20, "NVIDIA laptop", 6 * kGiB));
    src.orders[platform::gpu::GpuPreference::HighPerformance].available = true;
    src.orders[platform::gpu::GpuPreference::HighPerformance].adapters
        = { desc(0x10DE, 0x2560, 0x20, "NVIDIA laptop"), desc(0x8086, 0x9BC4, 0x10, "Intel iGPU") };
    const HighPerfAdapter hp = queryHighPerfAdapter(src);
    EXPECT_TRUE(hp.found);
    EXPECT_EQ(hp.dxgiIndex, 1);
    EXPECT_EQ(hp.vendor, GpuVendor::Nvidia);
    EXPECT_EQ(hp.deviceId, 0x2560u);
    EXPECT_EQ(hp.luidLow, 0x20u);
    EXPECT_EQ(hp.name, "NVIDIA laptop");

    std::string name = "stale";
    int32_t device = -7;
    EXPECT_EQ(queryPrimaryAdapter(src, &name, &device), GpuVendor::Nvidia);
    EXPECT_EQ(name, "NVIDIA laptop");
    EXPECT_EQ(device, 0x2560);
}

TEST(GpuVendor, HighPerfAdapterFailures)
{
    LogCapture log;
    {
        FakeAdapterSource noFactory6; // no preference order at all
        EXPECT_FALSE(queryHighPerfAdapter(noFactory6).found);
        EXPECT_EQ(
            log.count("GpuVendor: IDXGIFactory6 unavailable (hr=0x80004002); high-perf adapter bind disabled"), 1u)
            << log.dump();
    }
    log.clear();
    {
        FakeAdapterSource software;
        software.add(desc(0x1414, 0x8C, 0x30, "Microsoft Basic Render Driver", 0, true));
        software.orders[platform::gpu::GpuPreference::HighPerformance]
            = { true, 0, { desc(0x1414, 0x8C, 0x30, "WARP", 0, true) } };
        EXPECT_FALSE(queryHighPerfAdapter(software).found);
        EXPECT_TRUE(log.records().empty()) << log.dump();
    }
    {
        FakeAdapterSource replaced; // the preferred adapter is not in the default enumeration
        replaced.add(desc(0x10DE, 0x2560, 0x20, "NVIDIA"));
        replaced.orders[platform::gpu::GpuPreference::HighPerformance]
            = { true, 0, { desc(0x10DE, 0x2560, 0x99, "NVIDIA") } };
        EXPECT_FALSE(queryHighPerfAdapter(replaced).found);
        EXPECT_TRUE(log.contains("GpuVendor: high-perf adapter LUID not found in default enumeration")) << log.dump();
    }
}

TEST(GpuVendor, PrimaryAdapterFallsBackToTheFirstHardwareAdapter)
{
    FakeAdapterSource src; // no preference order: walk the default enumeration
    src.add(desc(0x1414, 0x8C, 0x30, "WARP", 0, true));
    src.add(std::nullopt);
    src.add(desc(0x1002, 0x73BF, 0x40, "AMD Radeon", 16 * kGiB));
    std::string name;
    int32_t device = 0;
    EXPECT_EQ(queryPrimaryAdapter(src, &name, &device), GpuVendor::Amd);
    EXPECT_EQ(name, "AMD Radeon");
    EXPECT_EQ(device, 0x73BF);

    FakeAdapterSource onlySoftware;
    onlySoftware.add(desc(0x1414, 0x8C, 0x30, "Microsoft Basic Render Driver", 0, true));
    EXPECT_TRUE(enumerateGpuAdapters(onlySoftware).empty());
    name = "untouched";
    device = 42;
    EXPECT_EQ(queryPrimaryAdapter(onlySoftware, &name, &device), GpuVendor::Unknown);
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(device, 42);
    EXPECT_EQ(queryPrimaryAdapter(onlySoftware, nullptr, nullptr), GpuVendor::Unknown);

    LogCapture log;
    FakeAdapterSource broken;
    broken.enumeration = { false, 0x887A0001L, {} };
    EXPECT_EQ(queryPrimaryAdapter(broken, &name, nullptr), GpuVendor::Unknown);
    EXPECT_TRUE(log.contains("GpuVendor: CreateDXGIFactory1 failed (hr=0x887a0001)")) << log.dump();
}

TEST(GpuVendor, DiagnosticsLinesWithMismatchLuidOrderAndPreferenceOrders)
{
    std::vector<AdapterEntry> list;
    AdapterEntry intel = test::adapter(GpuVendor::Intel, 0, "Intel Arc", 0x56A0, 2 * kGiB, IntegratedKind::Integrated);
    intel.luidHigh = 0;
    intel.luidLow = 0x200;
    AdapterEntry nv = test::adapter(GpuVendor::Nvidia, 1, "NVIDIA", 0x2684, 8 * kGiB, IntegratedKind::Unknown);
    nv.luidHigh = 0;
    nv.luidLow = 0x100;
    list = { intel, nv };

    FakeAdapterSource src;
    src.orders[platform::gpu::GpuPreference::HighPerformance] = { true, 0,
        { desc(0x10DE, 0x2684, 0x100, "NVIDIA"), desc(0x8086, 0x56A0, 0x200, "Intel"),
            desc(0x1414, 0x8C, 0x300, "WARP", 0, true) } };
    src.orders[platform::gpu::GpuPreference::MinimumPower]
        = { true, 0, { desc(0x8086, 0x56A0, 0x200, "Intel"), desc(0x10DE, 0x2684, 0x100, "NVIDIA") } };
    LogCapture log;
    logGpuDiagnostics(list, src);
    const auto lines = log.records();
    ASSERT_EQ(lines.size(), 5u) << log.dump();
    // 2 GiB dedicated infers Discrete, but the system said integrated.
    EXPECT_EQ(lines[0].message,
        "gpu diag: dxgi=0 luid=00000000:00000200 name='Intel Arc' integrated(dxcore)=Yes "
        "integrated(inferred)=No MISMATCH");
    EXPECT_EQ(lines[1].message,
        "gpu diag: dxgi=1 luid=00000000:00000100 name='NVIDIA' integrated(dxcore)=Unknown "
        "integrated(inferred)=No");
    EXPECT_EQ(lines[2].message, "gpu diag: dxgi indices in ascending LUID order: 1 0");
    EXPECT_EQ(lines[3].message, "gpu diag: dxgi indices in HIGH_PERFORMANCE order: 1 0");
    EXPECT_EQ(lines[4].message, "gpu diag: dxgi indices in MINIMUM_POWER order: 0 1");

    log.clear();
    FakeAdapterSource noOrders;
    logGpuDiagnostics(list, noOrders);
    EXPECT_EQ(log.records().size(), 3u) << log.dump();
}

} // namespace
} // namespace kx
