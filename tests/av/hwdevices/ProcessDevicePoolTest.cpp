// The process-wide device pool on this machine: the vendor device types fail and leave software
// decoding, and a real FFmpeg device (Vulkan on Mesa's lavapipe) goes through the shared path.
// Each test touches its own device types, because the pool creates every type once per process.
#include "av/DecoderHwCandidates.h"
#include "av/HwDevicePool.h"
#include "support/LogCapture.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace kx::av {
namespace {

using test::LogCapture;

// Whether FFmpeg can make a Vulkan device here at all (needs a Vulkan driver, e.g. lavapipe).
bool vulkanDeviceAvailable(std::string* why)
{
    AVBufferRef* dev = nullptr;
    const int rc = av_hwdevice_ctx_create(&dev, AV_HWDEVICE_TYPE_VULKAN, nullptr, nullptr, 0);
    av_buffer_unref(&dev);
    if (rc < 0 && why) {
        *why = "av_hwdevice_ctx_create(vulkan) failed with " + std::to_string(rc)
            + " (install mesa-vulkan-drivers for a software Vulkan device)";
    }
    return rc >= 0;
}

TEST(ProcessDevicePool, VendorDevicesFailAndMeanSoftwareHere)
{
    if (!decodeRouting().adapters.empty()) {
        GTEST_SKIP() << "this machine has a hardware GPU adapter";
    }
    LogCapture log;
    for (AVHWDeviceType type :
        { AV_HWDEVICE_TYPE_CUDA, AV_HWDEVICE_TYPE_QSV, AV_HWDEVICE_TYPE_D3D11VA, AV_HWDEVICE_TYPE_DXVA2 }) {
        const char* name = av_hwdevice_get_type_name(type);
        EXPECT_EQ(sharedDevice(type), nullptr) << (name ? name : "?");
        EXPECT_EQ(sharedDevice(type), nullptr); // the failed slot is not retried
        EXPECT_EQ(acquireCount(type), 0);
        const std::string line
            = std::string("HwDevicePool: av_hwdevice_ctx_create(") + (name ? name : "?") + ") failed rc=";
        EXPECT_EQ(log.count(line), 1u) << log.dump();
    }
    EXPECT_EQ(log.count("-- this hwaccel will not be available; sw decode will be used"), 4u) << log.dump();
    EXPECT_FALSE(qsvConcurrentSafe());
    // Every decoder mode therefore has no device, and the default list holds nothing the
    // H.264 decoder of this build can use: decoding is software.
    for (HwMode m : { HwMode::D3D11VA, HwMode::DXVA2, HwMode::NVDEC, HwMode::QSV }) {
        EXPECT_EQ(sharedDevice(hwDeviceTypeFor(m)), nullptr) << hwModeName(m);
    }
}

TEST(ProcessDevicePool, VulkanDeviceIsSharedOnce)
{
    std::string why;
    if (!vulkanDeviceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    LogCapture log;
    std::latch go(4);
    AVBufferRef* got[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            got[i] = sharedDevice(AV_HWDEVICE_TYPE_VULKAN);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_NE(got[0], nullptr) << log.dump();
    for (AVBufferRef* g : got) {
        EXPECT_EQ(g, got[0]);
    }
    EXPECT_EQ(acquireCount(AV_HWDEVICE_TYPE_VULKAN), 4);
    EXPECT_EQ(log.count("HwDevicePool: created shared device for vulkan on OS default adapter (deviceRef=0x"), 1u)
        << log.dump();

    // A caller that keeps the device takes its own reference; the pool's stays.
    AVBufferRef* mine = av_buffer_ref(got[0]);
    ASSERT_NE(mine, nullptr);
    auto* ctx = reinterpret_cast<AVHWDeviceContext*>(mine->data);
    EXPECT_EQ(ctx->type, AV_HWDEVICE_TYPE_VULKAN);

    // The device really works: a frames context with NV12 frames can be made on it.
    AVBufferRef* frames = av_hwframe_ctx_alloc(mine);
    ASSERT_NE(frames, nullptr);
    auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
    fc->format = AV_PIX_FMT_VULKAN;
    fc->sw_format = AV_PIX_FMT_NV12;
    fc->width = 64;
    fc->height = 32;
    EXPECT_GE(av_hwframe_ctx_init(frames), 0);
    av_buffer_unref(&frames);
    av_buffer_unref(&mine);
    EXPECT_EQ(sharedDevice(AV_HWDEVICE_TYPE_VULKAN), got[0]);
    EXPECT_EQ(acquireCount(AV_HWDEVICE_TYPE_VULKAN), 5);
}

TEST(ProcessDevicePool, InstalledDeviceStandsInForAVendorType)
{
    // Tests of the decoder's fallback paths put a working device into a vendor slot this way.
    std::string why;
    if (!vulkanDeviceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    AVBufferRef* vk = nullptr;
    ASSERT_GE(av_hwdevice_ctx_create(&vk, AV_HWDEVICE_TYPE_VULKAN, nullptr, nullptr, 0), 0);
    // VDPAU: a vendor type no other test here asks for.
    ASSERT_TRUE(installSharedDeviceForTesting(AV_HWDEVICE_TYPE_VDPAU, vk));
    EXPECT_FALSE(installSharedDeviceForTesting(AV_HWDEVICE_TYPE_VDPAU, vk));
    AVBufferRef* got = sharedDevice(AV_HWDEVICE_TYPE_VDPAU);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->data, vk->data);
    EXPECT_EQ(acquireCount(AV_HWDEVICE_TYPE_VDPAU), 1);
    av_buffer_unref(&vk);
    EXPECT_EQ(reinterpret_cast<AVHWDeviceContext*>(sharedDevice(AV_HWDEVICE_TYPE_VDPAU)->data)->type,
        AV_HWDEVICE_TYPE_VULKAN);
}

TEST(ProcessDevicePool, SlotRangeWarning)
{
    LogCapture log;
    EXPECT_EQ(sharedDevice(AV_HWDEVICE_TYPE_NONE), nullptr);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(sharedDevice(40), nullptr);
    EXPECT_EQ(log.count("requested type 40 out of slot range (kMaxSlots=32)"), 1u) << log.dump();
}

} // namespace
} // namespace kx::av
