// The preferred encoder chain from the GPU vendors present, with a fake encoder opener.
#include "av/HwEncoderProbe.h"
#include "av/support/FakeAdapterSource.h"
#include "support/LogCapture.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

namespace kx {
namespace {

using test::adapter;
using test::LogCapture;

using Chain = std::vector<std::string>;

// Opens the encoders in `working`; records every attempt.
struct FakeOpener {
    std::set<std::string> working;
    Chain attempts;
    std::function<bool(const std::string&)> fn()
    {
        return [this](const std::string& name) {
            attempts.push_back(name);
            return working.count(name) > 0;
        };
    }
};

TEST(HwEncoderProbe, VendorCandidateTable)
{
    using A = std::array<const char*, 4>;
    auto eq = [](A a, std::vector<std::string> b) { return std::vector<std::string>(a.begin(), a.end()) == b; };
    EXPECT_TRUE(eq(vendorEncoderCandidates(GpuVendor::Nvidia), { "h264_nvenc", "h264_mf", "h264_amf", "h264_qsv" }));
    EXPECT_TRUE(eq(vendorEncoderCandidates(GpuVendor::Amd), { "h264_amf", "h264_mf", "h264_nvenc", "h264_qsv" }));
    EXPECT_TRUE(eq(vendorEncoderCandidates(GpuVendor::Intel), { "h264_qsv", "h264_mf", "h264_nvenc", "h264_amf" }));
    for (GpuVendor v : { GpuVendor::Unknown, GpuVendor::Microsoft, GpuVendor::Other }) {
        EXPECT_TRUE(eq(vendorEncoderCandidates(v), { "h264_nvenc", "h264_mf", "h264_amf", "h264_qsv" }));
    }
}

TEST(HwEncoderProbe, NvidiaOnly)
{
    FakeOpener opener { { "h264_nvenc", "h264_mf" }, {} };
    LogCapture log;
    const Chain chain = HwEncoderProbe::computeChain(
        { adapter(GpuVendor::Nvidia, 0, "RTX", 0x2684, 8 * kGiB) }, GpuVendor::Nvidia, "RTX", opener.fn());
    EXPECT_EQ(chain, (Chain { "h264_nvenc", "h264_mf", "libopenh264" }));
    EXPECT_EQ(opener.attempts, (Chain { "h264_nvenc", "h264_mf" })); // AMF and QSV never opened
    EXPECT_EQ(log.count("HwEncoderProbe: h264_amf probe skipped -- no AMD adapter present"), 1u) << log.dump();
    EXPECT_EQ(log.count("HwEncoderProbe: h264_qsv probe skipped -- no Intel adapter present"), 1u) << log.dump();
}

TEST(HwEncoderProbe, IntelPrimaryWithNvidiaSecondary)
{
    FakeOpener opener { { "h264_nvenc" }, {} };
    LogCapture log;
    const Chain chain = HwEncoderProbe::computeChain(
        { adapter(GpuVendor::Intel, 0, "UHD", 0x4680), adapter(GpuVendor::Nvidia, 1, "RTX", 0x2684, 8 * kGiB) },
        GpuVendor::Intel, "UHD", opener.fn());
    // Intel pass: qsv, mf, nvenc (amf skipped); NVIDIA pass: what failed is tried again.
    EXPECT_EQ(opener.attempts, (Chain { "h264_qsv", "h264_mf", "h264_nvenc", "h264_mf", "h264_qsv" }));
    EXPECT_EQ(chain, (Chain { "h264_nvenc", "libopenh264" }));
    EXPECT_EQ(log.count("HwEncoderProbe: secondary GPU vendor = NVIDIA (RTX, deviceId=0x2684)"), 1u) << log.dump();
}

TEST(HwEncoderProbe, ChainKeepsFirstSuccessOrder)
{
    FakeOpener opener { { "h264_amf", "h264_qsv", "h264_mf" }, {} };
    const Chain chain = HwEncoderProbe::computeChain(
        { adapter(GpuVendor::Amd, 0, "AMD", 0x73BF, 16 * kGiB), adapter(GpuVendor::Intel, 1, "UHD", 0x4680),
            adapter(GpuVendor::Microsoft, 2, "WARP"), adapter(GpuVendor::Amd, 3, "AMD 2", 0x73BF, 16 * kGiB) },
        GpuVendor::Amd, "AMD", opener.fn());
    EXPECT_EQ(chain, (Chain { "h264_amf", "h264_mf", "h264_qsv", "libopenh264" }));
}

TEST(HwEncoderProbe, NoAdaptersProbesMediaFoundationTwice)
{
    FakeOpener opener;
    LogCapture log;
    const Chain chain = HwEncoderProbe::computeChain({}, GpuVendor::Unknown, "", opener.fn());
    EXPECT_EQ(chain, (Chain { "libopenh264" }));
    EXPECT_EQ(opener.attempts, (Chain { "h264_mf", "h264_mf" }));
    EXPECT_EQ(log.count("HwEncoderProbe: h264_nvenc probe skipped -- no NVIDIA adapter present"), 2u) << log.dump();
}

TEST(HwEncoderProbe, ResultsAreComputedOncePerObject)
{
    std::atomic<int> enumerations { 0 };
    HwEncoderProbe::Environment env;
    env.enumerateAdapters = [&] {
        ++enumerations;
        return std::vector<AdapterEntry> { adapter(GpuVendor::Nvidia, 0, "RTX", 0x2684, 8 * kGiB) };
    };
    env.primaryGpuVendor = [](std::string& name) {
        name = "RTX";
        return GpuVendor::Nvidia;
    };
    env.probeSingleCodec = [](const std::string& name) { return name == "h264_nvenc"; };
    env.probeHwInput = [](const std::string&, int fmt) { return fmt == AV_PIX_FMT_CUDA; };
    env.filterExists = [](const char* name) { return std::string(name) == "scale_cuda"; };
    HwEncoderProbe probe(env);
    LogCapture log;
    std::latch go(2);
    const Chain* seen[2] = {};
    std::thread a([&] {
        go.arrive_and_wait();
        seen[0] = &probe.results();
    });
    std::thread b([&] {
        go.arrive_and_wait();
        seen[1] = &probe.results();
    });
    a.join();
    b.join();
    EXPECT_EQ(enumerations.load(), 1);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(*seen[0], (Chain { "h264_nvenc", "libopenh264" }));
    EXPECT_EQ(log.count("HwEncoderProbe: primary GPU = NVIDIA (RTX, deviceId=0x2684), 1 DXGI adapter(s) found"), 1u)
        << log.dump();
    EXPECT_EQ(log.count("; preferred chain = [h264_nvenc,libopenh264]"), 1u) << log.dump();

    EXPECT_TRUE(probe.cudaInputSupported());
    EXPECT_TRUE(probe.scaleCudaAvailable());
    EXPECT_FALSE(probe.d3d11InputSupported());
    EXPECT_FALSE(probe.scaleD3d11Available());
    EXPECT_EQ(log.count("scale_cuda=true scale_d3d11=false cuda_input=true d3d11_input=false"), 1u) << log.dump();
}

TEST(HwEncoderProbe, AFailedProbeRunsAgainOnTheNextCall)
{
    int attempts = 0;
    HwEncoderProbe::Environment env;
    env.enumerateAdapters = [&]() -> std::vector<AdapterEntry> {
        if (attempts++ == 0) {
            throw std::runtime_error("driver went away");
        }
        return {};
    };
    env.primaryGpuVendor = [](std::string&) { return GpuVendor::Unknown; };
    env.probeSingleCodec = [](const std::string&) { return false; };
    HwEncoderProbe probe(env);
    EXPECT_THROW(probe.results(), std::runtime_error);
    EXPECT_EQ(probe.results(), (Chain { "libopenh264" }));
    EXPECT_EQ(attempts, 2);
}

} // namespace
} // namespace kx
