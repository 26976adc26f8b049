// Hardware decoding candidates: environment overrides, vendor defaults, bug list, per-source
// filters, the secondary GPU's list and tier, and the adapter description.
#include "av/DecoderHwCandidates.h"
#include "av/support/EnvGuard.h"
#include "av/support/FakeAdapterSource.h"
#include "support/LogCapture.h"

#include <cstdint>
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::adapter;
using test::EnvGuard;
using test::LogCapture;

using M = HwMode;

struct BugListReset {
    ~BugListReset() { setGpuBugListIgnored(false); }
};

DecodeRouting rankedWith(std::vector<AdapterEntry> adapters)
{
    return buildRankedRouting(std::move(adapters), false);
}

TEST(HwCandidates, ModeNamesAndDeviceTypes)
{
    EXPECT_STREQ(hwModeName(M::Software), "Software");
    EXPECT_STREQ(hwModeName(M::D3D11VA), "D3D11VA");
    EXPECT_STREQ(hwModeName(M::DXVA2), "DXVA2");
    EXPECT_STREQ(hwModeName(M::NVDEC), "NVDEC");
    EXPECT_STREQ(hwModeName(M::QSV), "QSV");
    EXPECT_STREQ(hwModeName(static_cast<HwMode>(9)), "?");
    EXPECT_EQ(hwDeviceTypeFor(M::Software), AV_HWDEVICE_TYPE_NONE);
    EXPECT_EQ(hwDeviceTypeFor(M::D3D11VA), AV_HWDEVICE_TYPE_D3D11VA);
    EXPECT_EQ(hwDeviceTypeFor(M::DXVA2), AV_HWDEVICE_TYPE_DXVA2);
    EXPECT_EQ(hwDeviceTypeFor(M::NVDEC), AV_HWDEVICE_TYPE_CUDA);
    EXPECT_EQ(hwDeviceTypeFor(M::QSV), AV_HWDEVICE_TYPE_QSV);
}

TEST(HwCandidates, ParsePriorityList)
{
    const struct {
        const char* text;
        HwModeList list;
        size_t warnings;
    } rows[] = {
        { "qsv,cuda", { M::QSV, M::NVDEC }, 0 },
        { "d3d11va,dxva2,cuda,qsv", { M::D3D11VA, M::DXVA2, M::NVDEC, M::QSV }, 0 },
        { "D3D11VA", {}, 1 }, // case-sensitive
        { "d3d11va,,cuda", { M::D3D11VA, M::NVDEC }, 1 }, // the empty name is warned about
        { "d3d11va,", { M::D3D11VA }, 0 }, // a trailing comma ends the list
        { "d3d11va, cuda", { M::D3D11VA }, 1 }, // no trimming
        { ",qsv", { M::QSV }, 1 },
        { "cuda,cuda", { M::NVDEC, M::NVDEC }, 0 },
        { "", {}, 0 },
    };
    for (const auto& r : rows) {
        LogCapture log;
        EXPECT_EQ(parseHwPriorityList(r.text), r.list) << r.text;
        EXPECT_EQ(log.count("AVDecoder: KX_HWACCEL_PRIORITY contains unknown name '"), r.warnings) << r.text;
    }
    LogCapture log;
    parseHwPriorityList("d3d11va, cuda");
    EXPECT_TRUE(log.contains("unknown name ' cuda', ignoring")) << log.dump();
}

TEST(HwCandidates, EnvironmentOverrides)
{
    {
        EnvGuard disable("KX_DISABLE_HWACCEL", "1");
        EnvGuard prio("KX_HWACCEL_PRIORITY", "d3d11va");
        LogCapture log;
        EXPECT_TRUE(hwPriorityList().empty());
        EXPECT_TRUE(hwPriorityList().empty());
        // Written once per process: at most once here, whatever ran before.
        EXPECT_LE(log.count("AVDecoder: KX_DISABLE_HWACCEL=1 -- hardware decode disabled, software only"), 1u);
    }
    {
        EnvGuard disable("KX_DISABLE_HWACCEL", "0");
        EnvGuard prio("KX_HWACCEL_PRIORITY", "qsv,cuda");
        EXPECT_EQ(hwPriorityList(), (HwModeList { M::QSV, M::NVDEC }));
    }
    {
        EnvGuard disable("KX_DISABLE_HWACCEL", "true"); // only '1' disables
        EnvGuard prio("KX_HWACCEL_PRIORITY", "dxva2");
        EXPECT_EQ(hwPriorityList(), (HwModeList { M::DXVA2 }));
    }
    {
        EnvGuard disable("KX_DISABLE_HWACCEL", nullptr);
        EnvGuard prio("KX_HWACCEL_PRIORITY", "");
        EXPECT_EQ(hwPriorityList(), defaultHwPriorityList());
    }
}

TEST(HwCandidates, DefaultListOnThisMachineIsD3d11vaOnly)
{
    if (!decodeRouting().adapters.empty()) {
        GTEST_SKIP() << "this machine has a hardware GPU adapter";
    }
    // Without adapters: [D3D11VA], which the FFmpeg build then drops per codec (no D3D11VA
    // support on this platform), so decoding ends in software.
    EXPECT_EQ(defaultHwPriorityList(), (HwModeList { M::D3D11VA }));
    EXPECT_TRUE(dropModesWithoutHwConfig(defaultHwPriorityList(), AV_CODEC_ID_H264).empty());
    EXPECT_TRUE(defaultHwPriorityForSecondary().empty());
    EXPECT_EQ(secondaryGpuTier(), -1);
    // No primary adapter and no vendor known: the per-source filters change nothing.
    EXPECT_EQ(filterModesForSourceFormat({ M::D3D11VA }, AV_PIX_FMT_YUV422P10LE, AV_CODEC_ID_H264),
        (HwModeList { M::D3D11VA }));
    EXPECT_EQ(preferD3D11VAForHevc({ M::NVDEC, M::D3D11VA }, AV_CODEC_ID_HEVC), (HwModeList { M::NVDEC, M::D3D11VA }));
}

TEST(HwCandidates, DefaultListPerPrimaryVendor)
{
    const struct {
        const char* label;
        std::vector<AdapterEntry> adapters;
        HwModeList list;
    } rows[] = {
        { "nvidia", { adapter(GpuVendor::Nvidia, 0, "NV", 0x2684, 8 * kGiB) }, { M::NVDEC, M::D3D11VA } },
        { "intel", { adapter(GpuVendor::Intel, 0, "Intel", 0x4680) }, { M::QSV, M::D3D11VA } },
        { "amd", { adapter(GpuVendor::Amd, 0, "AMD", 0x73BF, 16 * kGiB) }, { M::D3D11VA } },
        { "microsoft", { adapter(GpuVendor::Microsoft, 0, "WARP") }, { M::D3D11VA } },
        { "none", {}, { M::D3D11VA } },
        { "intel_bug_3", { adapter(GpuVendor::Intel, 0, "HD 630", 0x5912) }, { M::DXVA2 } },
        { "intel_bug_1", { adapter(GpuVendor::Intel, 0, "UHD 630", 0x3E92) }, { M::QSV, M::DXVA2 } },
        { "nvidia_bug_1", { adapter(GpuVendor::Nvidia, 0, "GTX", 0x1CB6, 2 * kGiB) }, { M::NVDEC, M::DXVA2 } },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(computeDefaultHwPriority(rankedWith(r.adapters)), r.list) << r.label;
    }
}

TEST(HwCandidates, DefaultListLogLine)
{
    LogCapture log;
    computeDefaultHwPriority(rankedWith({}));
    EXPECT_EQ(log.count("AVDecoder: adapters=[none]; primary=<none:no-adapters>; default HW priority = [D3D11VA]"), 1u)
        << log.dump();
    log.clear();
    computeDefaultHwPriority(rankedWith(
        { adapter(GpuVendor::Nvidia, 0, "", 0x2684, 8 * kGiB), adapter(GpuVendor::Intel, 1, "Intel", 0x4680) }));
    EXPECT_EQ(log.count("AVDecoder: adapters=[?(NVIDIA,8192MB,budget=8192MB,integrated=No*,class=2,memTier=4,order=0,"
                        "deviceId=0x2684) Intel(Intel,0MB,budget=0MB,integrated=Yes*,class=1,memTier=0,order=1,"
                        "deviceId=0x4680)]; primary=?; default HW priority = [NVDEC,D3D11VA]"),
        1u)
        << log.dump();
}

TEST(HwCandidates, BugListFilter)
{
    BugListReset reset;
    {
        LogCapture log;
        HwModeList l { M::QSV, M::D3D11VA };
        applyBugListFilter(l, GpuVendor::Intel, 0x5912);
        EXPECT_EQ(l, (HwModeList { M::DXVA2 }));
        EXPECT_EQ(
            log.count("AVDecoder: driver bug list matched vendor=Intel deviceId=0x5912; priority list now [DXVA2]; "
                      "set KX_HWACCEL_PRIORITY to override"),
            1u)
            << log.dump();
    }
    {
        HwModeList l { M::D3D11VA, M::DXVA2 };
        applyBugListFilter(l, GpuVendor::Nvidia, 0x1CB6);
        EXPECT_EQ(l, (HwModeList { M::DXVA2 })); // DXVA2 not appended twice
    }
    {
        LogCapture log;
        HwModeList l { M::NVDEC };
        applyBugListFilter(l, GpuVendor::Nvidia, 0x1CB6); // matched although nothing changes
        EXPECT_EQ(l, (HwModeList { M::NVDEC }));
        EXPECT_EQ(log.count("priority list now [NVDEC]"), 1u);
    }
    {
        setGpuBugListIgnored(true);
        LogCapture log;
        HwModeList l { M::QSV, M::D3D11VA };
        applyBugListFilter(l, GpuVendor::Intel, 0x5912);
        EXPECT_EQ(l, (HwModeList { M::QSV, M::D3D11VA }));
        EXPECT_TRUE(log.records().empty());
        EXPECT_EQ(computeDefaultHwPriority(rankedWith({ adapter(GpuVendor::Intel, 0, "HD 630", 0x5912) })),
            (HwModeList { M::QSV, M::D3D11VA }));
    }
}

TEST(HwCandidates, SourceFormatFilter)
{
    const PrimaryVendorInfo nvidia { GpuVendor::Nvidia, false };
    const PrimaryVendorInfo amd10 { GpuVendor::Amd, true };
    const PrimaryVendorInfo amd { GpuVendor::Amd, false };
    const PrimaryVendorInfo intel { GpuVendor::Intel, true };
    const HwModeList nvList { M::NVDEC, M::D3D11VA };
    const HwModeList d3d { M::D3D11VA };
    const struct {
        const char* label;
        HwModeList list;
        int pixFmt;
        AVCodecID codec;
        PrimaryVendorInfo primary;
        HwModeList expected;
    } rows[] = {
        { "no_format", nvList, -1, AV_CODEC_ID_H264, nvidia, nvList },
        { "8bit_420", nvList, AV_PIX_FMT_YUV420P, AV_CODEC_ID_H264, nvidia, nvList },
        { "h264_422_10bit_nvidia", nvList, AV_PIX_FMT_YUV422P10LE, AV_CODEC_ID_H264, nvidia, { M::NVDEC } },
        { "444_8bit_nvidia", nvList, AV_PIX_FMT_YUV444P, AV_CODEC_ID_H264, nvidia, { M::NVDEC } },
        { "hevc_main10_amd_capable", d3d, AV_PIX_FMT_YUV420P10LE, AV_CODEC_ID_HEVC, amd10, d3d },
        { "hevc_12bit_amd_capable", d3d, AV_PIX_FMT_YUV420P12LE, AV_CODEC_ID_HEVC, amd10, {} },
        { "h264_10bit_amd_capable", d3d, AV_PIX_FMT_YUV420P10LE, AV_CODEC_ID_H264, amd10, {} },
        { "hevc_main10_amd_incapable", d3d, AV_PIX_FMT_YUV420P10LE, AV_CODEC_ID_HEVC, amd, {} },
        { "intel_10bit_untouched", { M::QSV, M::D3D11VA }, AV_PIX_FMT_YUV420P10LE, AV_CODEC_ID_HEVC, intel,
            { M::QSV, M::D3D11VA } },
        { "hw_format_is_other_depth0", nvList, AV_PIX_FMT_CUDA, AV_CODEC_ID_H264, nvidia, nvList },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(filterModesForSourceFormat(r.list, r.pixFmt, r.codec, r.primary), r.expected) << r.label;
    }
    LogCapture log;
    filterModesForSourceFormat({ M::NVDEC }, AV_PIX_FMT_YUV422P10LE, AV_CODEC_ID_H264, nvidia);
    EXPECT_EQ(log.count("AVDecoder: source pix_fmt=yuv422p10le (chroma=4:2:2 depth=10) -- removing D3D11VA (attach "
                        "silently fails get_format on this NVIDIA/AMD primary adapter; NVDEC handles this format "
                        "instead)"),
        1u)
        << log.dump(); // logged even when no D3D11VA was there
}

TEST(HwCandidates, HevcPrefersD3d11vaOnNvidia)
{
    const PrimaryVendorInfo nvidia { GpuVendor::Nvidia, true };
    LogCapture log;
    EXPECT_EQ(preferD3D11VAForHevc({ M::NVDEC, M::D3D11VA }, AV_CODEC_ID_HEVC, nvidia),
        (HwModeList { M::D3D11VA, M::NVDEC }));
    EXPECT_EQ(log.count("AVDecoder: HEVC on NVIDIA -- preferring D3D11VA over NVDEC"), 1u);
    EXPECT_EQ(preferD3D11VAForHevc({ M::NVDEC, M::QSV, M::D3D11VA, M::D3D11VA }, AV_CODEC_ID_HEVC, nvidia),
        (HwModeList { M::D3D11VA, M::NVDEC, M::QSV }));
    EXPECT_EQ(preferD3D11VAForHevc({ M::D3D11VA, M::NVDEC }, AV_CODEC_ID_HEVC, nvidia),
        (HwModeList { M::D3D11VA, M::NVDEC }));
    EXPECT_EQ(preferD3D11VAForHevc({ M::NVDEC, M::D3D11VA }, AV_CODEC_ID_H264, nvidia),
        (HwModeList { M::NVDEC, M::D3D11VA }));
    EXPECT_EQ(
        preferD3D11VAForHevc({ M::NVDEC, M::D3D11VA }, AV_CODEC_ID_HEVC, PrimaryVendorInfo { GpuVendor::Amd, true }),
        (HwModeList { M::NVDEC, M::D3D11VA }));
    EXPECT_EQ(preferD3D11VAForHevc({ M::NVDEC }, AV_CODEC_ID_HEVC, nvidia), (HwModeList { M::NVDEC }));
}

TEST(HwCandidates, DropModesWithoutHwConfigOnThisBuild)
{
    // This FFmpeg build's H.264 decoder offers CUDA (and VA-API/VDPAU) configurations but no
    // D3D11VA or DXVA2 ones; QSV uses named decoders and is always kept.
    const HwModeList all { M::D3D11VA, M::NVDEC, M::DXVA2, M::QSV };
    HwModeList expected;
    for (HwMode m : all) {
        bool has = m == M::QSV;
        const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_H264);
        for (int i = 0; !has && dec; ++i) {
            const AVCodecHWConfig* cfg = avcodec_get_hw_config(dec, i);
            if (!cfg) {
                break;
            }
            has = (cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && cfg->device_type == hwDeviceTypeFor(m);
        }
        if (has) {
            expected.push_back(m);
        }
    }
    EXPECT_EQ(dropModesWithoutHwConfig(all, AV_CODEC_ID_H264), expected);
    EXPECT_EQ(dropModesWithoutHwConfig({}, AV_CODEC_ID_H264), HwModeList {});
    // No decoder for the codec: unchanged.
    EXPECT_EQ(dropModesWithoutHwConfig(all, AV_CODEC_ID_NONE), all);
}

TEST(HwCandidates, DroppedPairIsReportedOncePerProcess)
{
    // A codec that no other test here uses, so the first call is the first for this pair.
    LogCapture log;
    const HwModeList dropped = dropModesWithoutHwConfig({ M::DXVA2, M::D3D11VA }, AV_CODEC_ID_THEORA);
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(log.count("AVDecoder: decoder 'theora' (codec theora) advertises no hwaccel for DXVA2, D3D11VA; skipping "
                        "those backends for this codec"),
        1u)
        << log.dump();
    log.clear();
    EXPECT_TRUE(dropModesWithoutHwConfig({ M::D3D11VA, M::DXVA2 }, AV_CODEC_ID_THEORA).empty());
    EXPECT_TRUE(log.records().empty()) << log.dump();
}

TEST(HwCandidates, SecondaryList)
{
    const struct {
        const char* label;
        DecodeRouting routing;
        HwModeList list;
        const char* line;
    } rows[] = {
        { "nvidia_secondary",
            rankedWith({ adapter(GpuVendor::Amd, 0, "AMD", 0x73BF, 16 * kGiB),
                adapter(GpuVendor::Nvidia, 1, "NV", 0x2684, 2 * kGiB) }),
            { M::NVDEC }, "[HW-ROUTE] pip secondary=NV modes=[NVDEC]" },
        { "intel_secondary",
            rankedWith({ adapter(GpuVendor::Nvidia, 0, "NV", 0x2684, 8 * kGiB),
                adapter(GpuVendor::Intel, 1, "iGPU", 0x4680) }),
            { M::QSV }, "[HW-ROUTE] pip secondary=iGPU modes=[QSV]" },
        { "legacy_nvidia_secondary",
            buildLegacyRouting(
                { adapter(GpuVendor::Amd, 0, "AMD", 0, 16 * kGiB), adapter(GpuVendor::Nvidia, 1, "NV", 0, 2 * kGiB) }),
            { M::NVDEC, M::D3D11VA }, "[HW-ROUTE] pip secondary=NV modes=[NVDEC,D3D11VA]" },
        { "legacy_amd_secondary",
            buildLegacyRouting(
                { adapter(GpuVendor::Nvidia, 0, "NV", 0, 16 * kGiB), adapter(GpuVendor::Amd, 1, "AMD", 0, 2 * kGiB) }),
            { M::D3D11VA }, "[HW-ROUTE] pip secondary=AMD modes=[D3D11VA]" },
        { "none", rankedWith({ adapter(GpuVendor::Nvidia, 0, "NV", 0x2684, 8 * kGiB) }), {},
            "[HW-ROUTE] pip no secondary, using primary cache" },
    };
    for (const auto& r : rows) {
        LogCapture log;
        EXPECT_EQ(defaultHwPriorityForSecondary(r.routing), r.list) << r.label;
        EXPECT_EQ(log.count(r.line), 1u) << r.label << "\n" << log.dump();
    }
    // In rank order an AMD secondary would give an empty list (logged with empty brackets).
    AdapterEntry amd = adapter(GpuVendor::Amd, 1, "AMD", 0x73BF, 16 * kGiB);
    EXPECT_TRUE(secondaryHwModes(amd, false).empty());
    DecodeRouting forced = rankedWith({ adapter(GpuVendor::Nvidia, 0, "NV", 0x2684, 8 * kGiB), amd });
    forced.secondary = 1;
    LogCapture log;
    EXPECT_TRUE(defaultHwPriorityForSecondary(forced).empty());
    EXPECT_EQ(log.count("[HW-ROUTE] pip secondary=AMD modes=[]"), 1u) << log.dump();
}

TEST(HwCandidates, SecondaryTier)
{
    const AdapterEntry nvPrimary = adapter(GpuVendor::Nvidia, 0, "NV", 0x2684, 24 * kGiB);
    const struct {
        const char* label;
        DecodeRouting routing;
        int tier;
    } rows[] = {
        { "discrete_6gib",
            rankedWith({ adapter(GpuVendor::Amd, 0, "AMD", 0x73BF, 16 * kGiB),
                adapter(GpuVendor::Nvidia, 1, "NV", 0x2504, 6 * kGiB) }),
            2 },
        { "discrete_2gib",
            rankedWith({ adapter(GpuVendor::Amd, 0, "AMD", 0x73BF, 16 * kGiB),
                adapter(GpuVendor::Nvidia, 1, "NV", 0x1C82, 2 * kGiB) }),
            1 },
        { "integrated", rankedWith({ nvPrimary, adapter(GpuVendor::Intel, 1, "iGPU", 0x4680) }), 1 },
        { "no_secondary", rankedWith({ nvPrimary }), -1 },
        { "legacy_amd_3gib",
            buildLegacyRouting(
                { adapter(GpuVendor::Nvidia, 0, "NV", 0, 24 * kGiB), adapter(GpuVendor::Amd, 1, "AMD", 0, 3 * kGiB) }),
            1 },
        { "legacy_nvidia_8gib",
            buildLegacyRouting({ adapter(GpuVendor::Nvidia, 0, "NV", 0, 24 * kGiB),
                adapter(GpuVendor::Nvidia, 1, "NV2", 0, 8 * kGiB) }),
            2 },
        { "legacy_intel", buildLegacyRouting({ nvPrimary, adapter(GpuVendor::Intel, 1, "iGPU") }), 1 },
        { "legacy_other", buildLegacyRouting({ nvPrimary, adapter(GpuVendor::Other, 1, "Other") }), 0 },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(secondaryGpuTier(r.routing), r.tier) << r.label;
    }
}

TEST(HwCandidates, DescribeAdapter)
{
    AdapterEntry a
        = adapter(GpuVendor::Nvidia, 1, "NVIDIA GeForce RTX 4090", 0x2684, 8192ull << 20, IntegratedKind::Discrete);
    a.localBudget = 7000ull << 20;
    a.integratedSource = IntegratedSource::DxCore;
    EXPECT_EQ(describeAdapter(a),
        "NVIDIA GeForce RTX 4090(NVIDIA,8192MB,budget=7000MB,integrated=No,class=2,memTier=4,"
        "order=1,deviceId=0x2684)");
    a.legacyScore = 100;
    a.systemOrder = 3;
    a = test::withCaps(a, true, true, true, false);
    a.demoted = false;
    EXPECT_EQ(describeAdapter(a),
        "NVIDIA GeForce RTX 4090(NVIDIA,8192MB,budget=7000MB,integrated=No,class=2,memTier=4,"
        "order=3,deviceId=0x2684,score=100,caps=Capable[h264,hevc,hevc10])");
    AdapterEntry warp;
    warp.vendor = GpuVendor::Microsoft;
    warp.dxgiIndex = 2;
    warp.demoted = true;
    warp.integratedSource = IntegratedSource::Inferred;
    EXPECT_EQ(describeAdapter(warp),
        "?(Microsoft (BasicRender/WARP),0MB,budget=0MB,integrated=Unknown*,class=0,"
        "memTier=0,order=2,deviceId=000000,caps=Unknown!demoted)");
}

} // namespace
} // namespace kx
