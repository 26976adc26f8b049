// The CUDA tier against a real hardware device that is not CUDA: Mesa's Vulkan device stands in
// the shared CUDA slot, so the decoder really opens with a device and really asks for CUDA frames,
// and the tier must give up cleanly and let the job finish on the software tiers. Runs in its own
// program because the device slot is process-wide.
#include "av/HwDevicePool.h"
#include "proxy/ProxyEncodeJob.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kx::proxy {
namespace {

namespace fs = std::filesystem;

class P1WithStandInDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AVBufferRef* device = nullptr;
        if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VULKAN, nullptr, nullptr, 0) < 0)
            return;
        installed_ = av::installSharedDeviceForTesting(AV_HWDEVICE_TYPE_CUDA, device);
        av_buffer_unref(&device);
    }

    void SetUp() override
    {
        if (!installed_)
            GTEST_SKIP() << "no Vulkan device (mesa-vulkan-drivers) to stand in for CUDA";
    }

    static bool installed_;
};

bool P1WithStandInDevice::installed_ = false;

TEST_F(P1WithStandInDevice, DecoderWithoutCudaFramesEndsTheTierCleanly)
{
    test::ClipSpec spec;
    spec.durationSec = 0.5;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-p1-vk");
    ProxyEncodeParams params;
    params.outputPath = (dir / "p.mp4").string();
    test::writeFile(dir / "p.mp4.tmp", "stale");

    ProxyEncodeJob job;
    const ProxyResult r = job.runP1CudaPipeline(source.string(), params, {}, {}, {});
    EXPECT_FALSE(isFinalProxyResult(r)) << proxyResultName(r);
    EXPECT_EQ(r, ProxyResult::DecodeFailed) << proxyResultName(r);
    EXPECT_FALSE(fs::exists(dir / "p.mp4.tmp"));
    EXPECT_EQ(job.progressRecord().videoFramesOut, 0);
}

TEST_F(P1WithStandInDevice, UnreadableSourceStillEndsTheJob)
{
    test::TempDir dir("kx-proxy-p1-bad");
    test::writeFile(dir / "bad.mp4", "not a video");
    ProxyEncodeParams params;
    params.outputPath = (dir / "p.mp4").string();
    ProxyEncodeJob job;
    EXPECT_EQ(job.runP1CudaPipeline((dir / "bad.mp4").string(), params, {}, {}, {}), ProxyResult::OpenSourceFailed);

    test::ClipSpec audioOnly;
    audioOnly.video = false;
    audioOnly.container = "m4a";
    EXPECT_EQ(
        job.runP1CudaPipeline(test::makeClip(audioOnly).string(), params, {}, {}, {}), ProxyResult::NoVideoStream);
}

TEST_F(P1WithStandInDevice, JobFallsBackAndFinishesOnSoftware)
{
    setenv("KX_PROXY_FORCE_TIER", "P1", 1);
    test::ClipSpec spec;
    spec.durationSec = 0.5;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-p1-job");
    ProxyEncodeParams params;
    params.outputPath = (dir / "p.mp4").string();
    ProxyEncodeJob job;
    EXPECT_EQ(job.run(source.string(), params, {}, {}, {}), ProxyResult::Ok);
    unsetenv("KX_PROXY_FORCE_TIER");
    EXPECT_EQ(test::ffprobe(dir / "p.mp4.tmp", "v:0", "stream=codec_name"), "codec_name=h264\n");
}

} // namespace
} // namespace kx::proxy
