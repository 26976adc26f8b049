// Decode routing over fake adapter lists: ranking, demotion, secondary choice, reasons, the
// legacy scoring and the once-per-process computation.
#include "av/DecodeRouting.h"
#include "av/support/FakeAdapterSource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::adapter;
using test::LogCapture;
using test::withCaps;

struct BugListReset {
    ~BugListReset() { setGpuBugListIgnored(false); }
};

const AdapterEntry* byName(const DecodeRouting& r, const std::string& name)
{
    for (const auto& a : r.adapters) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

std::string primaryName(const DecodeRouting& r)
{
    return r.primaryAdapter() ? r.primaryAdapter()->name : "<none>";
}
std::string secondaryName(const DecodeRouting& r)
{
    return r.secondaryAdapter() ? r.secondaryAdapter()->name : "<none>";
}

// One ranked-routing scenario: adapters as enumerated (with probe answers), whether the probe ran,
// and the expected primary, secondary and reason.
struct RankedCase {
    const char* label;
    std::vector<AdapterEntry> adapters;
    bool probeRan;
    std::string primary;
    std::string secondary;
    std::string reason;
};

class RankedRouting : public ::testing::TestWithParam<RankedCase> { };

TEST_P(RankedRouting, ChoosesPrimarySecondaryAndReason)
{
    const RankedCase& c = GetParam();
    const DecodeRouting r = buildRankedRouting(c.adapters, c.probeRan);
    EXPECT_FALSE(r.legacy);
    EXPECT_EQ(primaryName(r), c.primary);
    EXPECT_EQ(secondaryName(r), c.secondary);
    EXPECT_EQ(r.reason, c.reason);
}

const AdapterEntry kIntelIgpu = adapter(GpuVendor::Intel, 0, "Intel UHD", 0x9BC4, 128ull << 20);
const AdapterEntry kNvidiaLaptop = adapter(GpuVendor::Nvidia, 1, "NVIDIA RTX", 0x2560, 6 * kGiB);

INSTANTIATE_TEST_SUITE_P(Scenarios, RankedRouting,
    ::testing::Values(RankedCase { "single_intel", { adapter(GpuVendor::Intel, 0, "Intel") }, false, "Intel", "<none>",
                          "single-adapter" },
        RankedCase { "single_amd_probed", { withCaps(adapter(GpuVendor::Amd, 0, "AMD"), true, true) }, true, "AMD",
            "<none>", "single-adapter" },
        RankedCase { "hybrid_laptop_both_capable",
            { withCaps(kIntelIgpu, true, true, true, true), withCaps(kNvidiaLaptop, true, true, true, true) }, true,
            "NVIDIA RTX", "Intel UHD", "class" },
        RankedCase { "hybrid_laptop_qsv_unsafe_intel",
            { withCaps(adapter(GpuVendor::Intel, 0, "Intel HD 630", 0x5912, 128ull << 20), true, true, true, true),
                withCaps(kNvidiaLaptop, true, true, true, true) },
            true, "NVIDIA RTX", "<none>", "decodeCaps" },
        RankedCase { "hybrid_laptop_nvidia_h264_only",
            { withCaps(kIntelIgpu, true, true, true, true), withCaps(kNvidiaLaptop, true, false) }, true, "Intel UHD",
            "<none>", "capability" },
        RankedCase { "two_nvidia_never_secondary",
            { adapter(GpuVendor::Nvidia, 0, "NV A", 0x2684, 24 * kGiB),
                adapter(GpuVendor::Nvidia, 1, "NV B", 0x2204, 10 * kGiB) },
            true, "NV A", "<none>", "dxgiIndex" },
        RankedCase { "amd_primary_intel_secondary",
            { adapter(GpuVendor::Amd, 0, "AMD dGPU", 0x73BF, 16 * kGiB),
                adapter(GpuVendor::Intel, 1, "Intel iGPU", 0x4680, 128ull << 20) },
            true, "AMD dGPU", "Intel iGPU", "class" },
        RankedCase { "amd_behind_nvidia_never_secondary",
            { adapter(GpuVendor::Nvidia, 0, "NVIDIA", 0x2684, 24 * kGiB),
                adapter(GpuVendor::Amd, 1, "AMD", 0x73BF, 2 * kGiB) },
            true, "NVIDIA", "<none>", "memoryTier" },
        RankedCase { "every_hw_adapter_fails_check_nobody_demoted",
            { withCaps(adapter(GpuVendor::Intel, 0, "Intel", 0x4680, 128ull << 20), true, false, true, false),
                withCaps(adapter(GpuVendor::Nvidia, 1, "NVIDIA", 0x1C82, 4 * kGiB), true, false) },
            true, "Intel", "NVIDIA", "decodeCaps" },
        RankedCase { "microsoft_next_to_intel",
            { adapter(GpuVendor::Microsoft, 0, "WARP"), withCaps(adapter(GpuVendor::Intel, 1, "Intel"), true, true) },
            true, "Intel", "<none>", "capability" },
        RankedCase { "no_adapters", {}, false, "<none>", "<none>", "" }),
    [](const ::testing::TestParamInfo<RankedCase>& info) { return std::string(info.param.label); });

TEST(DecodeRouting, DemotionAndDecodeScores)
{
    const DecodeRouting r
        = buildRankedRouting({ adapter(GpuVendor::Microsoft, 0, "WARP"),
                                 withCaps(adapter(GpuVendor::Intel, 1, "Intel"), true, true, true, false),
                                 withCaps(adapter(GpuVendor::Nvidia, 2, "NV h264 only"), true, false) },
            true);
    EXPECT_TRUE(byName(r, "WARP")->demoted); // a hardware adapter is left, so non-hardware ones go down
    EXPECT_EQ(byName(r, "WARP")->decodeScore, 0);
    EXPECT_FALSE(byName(r, "Intel")->demoted);
    EXPECT_EQ(byName(r, "Intel")->decodeScore, 3);
    EXPECT_TRUE(byName(r, "NV h264 only")->demoted);
    EXPECT_EQ(byName(r, "NV h264 only")->decodeScore, 1);

    // Without the probe nothing is demoted and every score stays 4.
    const DecodeRouting noProbe = buildRankedRouting(
        { adapter(GpuVendor::Microsoft, 0, "WARP"), adapter(GpuVendor::Intel, 1, "Intel") }, false);
    for (const auto& a : noProbe.adapters) {
        EXPECT_FALSE(a.demoted);
        EXPECT_EQ(a.decodeScore, 4);
    }
}

TEST(DecodeRouting, BugListZeroesDecodeScoreUnlessIgnored)
{
    BugListReset reset;
    const std::vector<AdapterEntry> list { adapter(GpuVendor::Intel, 0, "Intel HD 630", 0x5912, 128ull << 20),
        adapter(GpuVendor::Amd, 1, "AMD", 0x1638, 512ull << 20) };
    DecodeRouting r = buildRankedRouting(list, true);
    EXPECT_EQ(byName(r, "Intel HD 630")->decodeScore, 0);
    EXPECT_EQ(byName(r, "AMD")->decodeScore, 4);
    EXPECT_EQ(primaryName(r), "AMD");
    EXPECT_EQ(secondaryName(r), "<none>"); // QSV must not be used on that Intel device

    setGpuBugListIgnored(true);
    r = buildRankedRouting(list, true);
    EXPECT_EQ(byName(r, "Intel HD 630")->decodeScore, 4);
    EXPECT_EQ(primaryName(r), "AMD"); // now only the discrete/integrated class decides
    EXPECT_EQ(r.reason, "class");
    EXPECT_EQ(secondaryName(r), "Intel HD 630");
}

TEST(DecodeRouting, IntegratedKindIsInferredExceptForMicrosoft)
{
    AdapterEntry warp = adapter(GpuVendor::Microsoft, 0, "WARP");
    warp.integrated = IntegratedKind::Integrated;
    warp.integratedSource = IntegratedSource::DxCore;
    AdapterEntry other = adapter(GpuVendor::Other, 1, "Other");
    AdapterEntry amd = adapter(GpuVendor::Amd, 2, "AMD APU", 0x1638, 512ull << 20);
    amd.localBudget = 8 * kGiB;
    AdapterEntry nvKnown = adapter(GpuVendor::Nvidia, 3, "NV", 0x2684, 8 * kGiB, IntegratedKind::Discrete);
    nvKnown.integratedSource = IntegratedSource::DxCore;
    const DecodeRouting r = buildRankedRouting({ warp, other, amd, nvKnown }, false);
    EXPECT_EQ(byName(r, "WARP")->integrated, IntegratedKind::Unknown);
    EXPECT_EQ(byName(r, "WARP")->integratedSource, IntegratedSource::None);
    EXPECT_EQ(byName(r, "Other")->integrated, IntegratedKind::Unknown);
    EXPECT_EQ(byName(r, "Other")->integratedSource, IntegratedSource::Inferred);
    EXPECT_EQ(byName(r, "AMD APU")->integrated, IntegratedKind::Integrated);
    EXPECT_EQ(byName(r, "AMD APU")->integratedSource, IntegratedSource::Inferred);
    EXPECT_EQ(byName(r, "NV")->integratedSource, IntegratedSource::DxCore);
}

TEST(DecodeRouting, SystemOrderAndTie)
{
    AdapterEntry a = adapter(GpuVendor::Nvidia, 0, "A", 0x2684, 8 * kGiB);
    AdapterEntry b = adapter(GpuVendor::Nvidia, 1, "B", 0x2684, 8 * kGiB);
    a.systemOrder = 1;
    b.systemOrder = 0;
    DecodeRouting r = buildRankedRouting({ a, b }, false);
    EXPECT_TRUE(r.systemOrdered);
    EXPECT_EQ(primaryName(r), "B");
    EXPECT_EQ(r.reason, "systemOrder");

    // Only one order known: the difference is reported as the enumeration index.
    a.systemOrder = -1;
    b.systemOrder = 5;
    r = buildRankedRouting({ a, b }, false);
    EXPECT_FALSE(r.systemOrdered);
    EXPECT_EQ(r.reason, "dxgiIndex");

    AdapterEntry c = adapter(GpuVendor::Nvidia, 0, "C", 0x2684, 8 * kGiB);
    AdapterEntry d = adapter(GpuVendor::Nvidia, 0, "D", 0x2684, 8 * kGiB);
    r = buildRankedRouting({ c, d }, false);
    EXPECT_EQ(r.reason, "tie");
    EXPECT_EQ(primaryName(r), "C"); // stable: equal keys keep the enumeration order
}

TEST(DecodeRouting, RoutingKeyElements)
{
    AdapterEntry a = adapter(GpuVendor::Nvidia, 3, "NV", 0x2684, 8 * kGiB, IntegratedKind::Discrete);
    a.decodeScore = 2;
    EXPECT_EQ(routingKey(a).v, (std::array<int32_t, 6> { 1, 2, 2, 4, -3, -3 }));
    a.demoted = true;
    a.systemOrder = 1;
    a.integrated = IntegratedKind::Integrated;
    EXPECT_EQ(routingKey(a).v, (std::array<int32_t, 6> { 0, 2, 1, 0, -1, -3 }));
}

TEST(DecodeRouting, LegacyScoring)
{
    AdapterEntry intel = adapter(GpuVendor::Intel, 0, "Intel");
    AdapterEntry nv = adapter(GpuVendor::Nvidia, 1, "NVIDIA", 0x2560, 6 * kGiB);
    DecodeRouting r = buildLegacyRouting({ intel, nv });
    EXPECT_TRUE(r.legacy);
    EXPECT_FALSE(r.systemOrdered);
    EXPECT_EQ(r.reason, "KX_HWACCEL_CAPS_ROUTING=0");
    EXPECT_EQ(primaryName(r), "NVIDIA");
    EXPECT_EQ(secondaryName(r), "Intel");
    EXPECT_EQ(byName(r, "NVIDIA")->legacyScore, 90);
    EXPECT_EQ(byName(r, "Intel")->legacyScore, 45);

    r = buildLegacyRouting(
        { adapter(GpuVendor::Nvidia, 0, "NV A", 0, 8 * kGiB), adapter(GpuVendor::Nvidia, 1, "NV B", 0, 8 * kGiB) });
    EXPECT_EQ(r.secondary, 1); // vendors are not looked at
    EXPECT_EQ(primaryName(r), "NV A");

    r = buildLegacyRouting({ adapter(GpuVendor::Microsoft, 0, "WARP"), adapter(GpuVendor::Other, 1, "Other"),
        adapter(GpuVendor::Amd, 2, "AMD small", 0, 512ull << 20) });
    EXPECT_EQ(byName(r, "WARP")->legacyScore, 5);
    EXPECT_EQ(byName(r, "Other")->legacyScore, 25);
    EXPECT_EQ(byName(r, "AMD small")->legacyScore, 65);
    EXPECT_EQ(primaryName(r), "AMD small");

    r = buildLegacyRouting({});
    EXPECT_EQ(r.primary, -1);
    EXPECT_EQ(r.secondary, -1);
    EXPECT_EQ(r.reason, "");
}

struct FakeInputs {
    std::vector<AdapterEntry> adapters;
    int probeCalls = 0;
    int diagCalls = 0;
    DecodeRoutingInputs make(const char* capsEnv, const char* diagEnv)
    {
        DecodeRoutingInputs in;
        in.enumerate = [this] { return adapters; };
        in.probe = [this](std::vector<AdapterEntry>& list) {
            ++probeCalls;
            for (auto& a : list) {
                a = withCaps(a, true, a.vendor != GpuVendor::Nvidia);
            }
        };
        in.diag = [this](const std::vector<AdapterEntry>&) { ++diagCalls; };
        in.capsRoutingEnv = capsEnv;
        in.gpuDiagEnv = diagEnv;
        return in;
    }
};

TEST(DecodeRouting, ComputeRunsTheProbeOnlyWhereItHelps)
{
    FakeInputs one;
    one.adapters = { adapter(GpuVendor::Intel, 0, "Intel") };
    computeDecodeRouting(one.make(nullptr, nullptr));
    EXPECT_EQ(one.probeCalls, 0);

    FakeInputs amd;
    amd.adapters = { adapter(GpuVendor::Amd, 0, "AMD") };
    const DecodeRouting r = computeDecodeRouting(amd.make(nullptr, nullptr));
    EXPECT_EQ(amd.probeCalls, 1);
    EXPECT_TRUE(r.adapters[0].capsProbed);

    FakeInputs two;
    two.adapters = { adapter(GpuVendor::Intel, 0, "Intel", 0x4680, 128ull << 20),
        adapter(GpuVendor::Nvidia, 1, "NVIDIA", 0x2684, 8 * kGiB) };
    LogCapture log;
    const DecodeRouting hybrid = computeDecodeRouting(two.make("1", "0"));
    EXPECT_EQ(two.probeCalls, 1);
    EXPECT_EQ(two.diagCalls, 0);
    // The fake probe makes the NVIDIA adapter H.264-only: it is demoted and the Intel adapter wins.
    EXPECT_EQ(primaryName(hybrid), "Intel");
    EXPECT_EQ(log.count("decode routing: primary=Intel secondary=<none> source=rank order=dxgi reason=capability"), 1u)
        << log.dump();
}

TEST(DecodeRouting, ComputeLegacyAndDiagnosticsSwitches)
{
    FakeInputs two;
    two.adapters = { adapter(GpuVendor::Intel, 0, "Intel"), adapter(GpuVendor::Nvidia, 1, "NVIDIA", 0x2684, 6 * kGiB) };
    LogCapture log;
    const DecodeRouting r = computeDecodeRouting(two.make("0", "1"));
    EXPECT_TRUE(r.legacy);
    EXPECT_EQ(two.probeCalls, 0);
    EXPECT_EQ(two.diagCalls, 1);
    EXPECT_EQ(log.count("decode routing: primary=NVIDIA secondary=Intel source=legacy order=dxgi "
                        "reason=KX_HWACCEL_CAPS_ROUTING=0"),
        1u)
        << log.dump();

    FakeInputs other;
    other.adapters = two.adapters;
    EXPECT_FALSE(computeDecodeRouting(other.make("true", "yes")).legacy);
    EXPECT_EQ(other.diagCalls, 0);

    FakeInputs none;
    log.clear();
    const DecodeRouting empty = computeDecodeRouting(none.make(nullptr, nullptr));
    EXPECT_TRUE(empty.adapters.empty());
    EXPECT_EQ(
        log.count("decode routing: primary=<none> secondary=<none> source=rank order=dxgi reason=<no-adapters>"), 1u)
        << log.dump();
}

TEST(DecodeRouting, ThisMachineHasNoHardwareAdapters)
{
    // Software rasterisers (lavapipe) are not hardware adapters, so the record is empty here and
    // every decode path ends in software.
    const DecodeRouting& r = decodeRouting();
    EXPECT_EQ(&r, &decodeRouting()); // one record per process
    if (!enumerateGpuAdapters().empty()) {
        GTEST_SKIP() << "this machine has a hardware GPU adapter";
    }
    EXPECT_TRUE(r.adapters.empty());
    EXPECT_EQ(r.primary, -1);
    EXPECT_EQ(r.secondary, -1);
}

} // namespace
} // namespace kx
