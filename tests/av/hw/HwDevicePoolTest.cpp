// The device pool's creation rules, run against a fake routing and a fake device factory.
#include "av/HwDevicePool.h"
#include "av/support/FakeAdapterSource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace kx::av {
namespace {

using test::adapter;
using test::LogCapture;

struct CreateCall {
    AVHWDeviceType type;
    std::string device; // "<null>" for a null device string
    std::string childType;
    std::string childDevice;
};

// A fake environment: answers creations from a script and records them.
struct FakeDevices {
    DecodeRouting routing;
    HighPerfAdapter highPerf;
    int highPerfQueries = 0;
    const char* defaultAdapterEnv = nullptr;
    std::function<int(const CreateCall&)> result = [](const CreateCall&) { return 0; };
    std::vector<CreateCall> calls;
    std::mutex mutex;
    int d3d11Hooks = 0;
    bool oneVpl = false;

    HwDevicePool::Environment env()
    {
        HwDevicePool::Environment e;
        e.routing = [this]() -> const DecodeRouting& { return routing; };
        e.queryHighPerfAdapter = [this] {
            ++highPerfQueries;
            return highPerf;
        };
        e.defaultAdapterEnv = [this] { return defaultAdapterEnv; };
        e.createDevice = [this](AVBufferRef** out, AVHWDeviceType type, const char* device, AVDictionary* opts) {
            CreateCall c { type, device ? device : "<null>", "", "" };
            if (const AVDictionaryEntry* t = av_dict_get(opts, "child_device_type", nullptr, 0)) {
                c.childType = t->value;
            }
            if (const AVDictionaryEntry* d = av_dict_get(opts, "child_device", nullptr, 0)) {
                c.childDevice = d->value;
            }
            int rc = 0;
            {
                std::lock_guard lock(mutex);
                calls.push_back(c);
                rc = result(c);
            }
            if (rc >= 0) {
                *out = av_buffer_allocz(16); // stands in for a device context
            }
            return rc;
        };
        e.onD3d11Created = [this](AVBufferRef*) { ++d3d11Hooks; };
        e.qsvUsesOneVpl = [this](AVBufferRef*) { return oneVpl; };
        return e;
    }
};

TEST(HwDevicePool, SlotRange)
{
    FakeDevices fake;
    HwDevicePool pool(fake.env());
    LogCapture log;
    EXPECT_EQ(pool.sharedDevice(AV_HWDEVICE_TYPE_NONE), nullptr);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(pool.sharedDevice(40), nullptr);
    EXPECT_EQ(
        log.count("HwDevicePool: requested type 40 out of slot range (kMaxSlots=32); rebuild with larger kMaxSlots"),
        1u)
        << log.dump();
    EXPECT_EQ(pool.sharedDevice(static_cast<AVHWDeviceType>(-3)), nullptr); // compared as unsigned
    EXPECT_EQ(pool.acquireCount(AV_HWDEVICE_TYPE_NONE), 0);
    EXPECT_EQ(pool.acquireCount(40), 0);
    EXPECT_EQ(pool.acquireCount(AV_HWDEVICE_TYPE_CUDA), 0); // never requested
    EXPECT_TRUE(fake.calls.empty());
}

TEST(HwDevicePool, ConcurrentRequestsShareOneDevice)
{
    FakeDevices fake;
    HwDevicePool pool(fake.env());
    std::latch start(2);
    AVBufferRef* got[2] = {};
    std::thread t0([&] {
        start.arrive_and_wait();
        got[0] = pool.sharedDevice(AV_HWDEVICE_TYPE_D3D11VA);
    });
    std::thread t1([&] {
        start.arrive_and_wait();
        got[1] = pool.sharedDevice(AV_HWDEVICE_TYPE_D3D11VA);
    });
    t0.join();
    t1.join();
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(pool.acquireCount(AV_HWDEVICE_TYPE_D3D11VA), 2);
    EXPECT_EQ(fake.d3d11Hooks, 1);
}

TEST(HwDevicePool, FailedSlotStaysFailedWithoutFurtherLogs)
{
    FakeDevices fake;
    fake.result = [](const CreateCall&) { return AVERROR(EPERM); };
    HwDevicePool pool(fake.env());
    LogCapture log;
    EXPECT_EQ(pool.sharedDevice(AV_HWDEVICE_TYPE_CUDA), nullptr);
    EXPECT_EQ(
        log.count("HwDevicePool: av_hwdevice_ctx_create(cuda) failed rc=-1 'Operation not permitted' -- this hwaccel "
                  "will not be available; sw decode will be used"),
        1u)
        << log.dump();
    log.clear();
    EXPECT_EQ(pool.sharedDevice(AV_HWDEVICE_TYPE_CUDA), nullptr);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(pool.acquireCount(AV_HWDEVICE_TYPE_CUDA), 0);
}

TEST(HwDevicePool, OtherTypesGoToTheDefaultDevice)
{
    FakeDevices fake;
    HwDevicePool pool(fake.env());
    LogCapture log;
    ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_CUDA), nullptr);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].device, "<null>");
    EXPECT_EQ(fake.calls[0].childType, "");
    EXPECT_TRUE(log.contains("HwDevicePool: created shared device for cuda on OS default adapter (deviceRef=0x"))
        << log.dump();
    EXPECT_EQ(fake.highPerfQueries, 0);
}

TEST(HwDevicePool, D3d11vaWalksTheRoutingAdapters)
{
    FakeDevices fake;
    fake.routing = buildRankedRouting(
        { adapter(GpuVendor::Nvidia, 1, "NVIDIA", 0x2684, 8 * kGiB), adapter(GpuVendor::Intel, 0, "Intel", 0x4680) },
        false);
    fake.result = [](const CreateCall& c) { return c.device == "1" ? AVERROR(EIO) : 0; };
    HwDevicePool pool(fake.env());
    LogCapture log;
    ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_D3D11VA), nullptr);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].device, "1");
    EXPECT_EQ(fake.calls[1].device, "0");
    EXPECT_EQ(
        log.count("HwDevicePool: D3D11VA bind to adapter dxgiIndex=1 failed (rc=-5 'Input/output error'); trying the "
                  "next candidate"),
        1u)
        << log.dump();
    EXPECT_EQ(log.count("created shared device for d3d11va on fallback adapter 'Intel' (dxgiIndex=0)"), 1u)
        << log.dump();
    EXPECT_EQ(fake.highPerfQueries, 0); // the ranked routing names the adapters itself
}

TEST(HwDevicePool, D3d11vaFallsBackToTheOsDefaultWhenEveryCandidateFails)
{
    FakeDevices fake;
    fake.routing = buildRankedRouting({ adapter(GpuVendor::Nvidia, 0, "NVIDIA", 0x2684, 8 * kGiB) }, false);
    fake.result = [](const CreateCall& c) { return c.device == "<null>" ? 0 : AVERROR(EIO); };
    HwDevicePool pool(fake.env());
    LogCapture log;
    ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_D3D11VA), nullptr);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[1].device, "<null>");
    EXPECT_EQ(log.count("created shared device for d3d11va on OS default adapter"), 1u) << log.dump();
}

TEST(HwDevicePool, D3d11vaDisabledByTheBugListOnTheFirstCandidate)
{
    FakeDevices fake;
    fake.routing = buildRankedRouting({ adapter(GpuVendor::Intel, 0, "Intel HD 630", 0x5912) }, false);
    HwDevicePool pool(fake.env());
    LogCapture log;
    EXPECT_EQ(pool.sharedDevice(AV_HWDEVICE_TYPE_D3D11VA), nullptr);
    EXPECT_EQ(pool.sharedDevice(AV_HWDEVICE_TYPE_QSV), nullptr);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(
        log.count("HwDevicePool: D3D11VA disabled for 'Intel HD 630' (vendor=Intel, deviceId=0x5912) -- known driver "
                  "bug; set KX_HWACCEL_PRIORITY to override"),
        1u)
        << log.dump();
    EXPECT_EQ(log.count("HwDevicePool: QSV disabled for 'Intel HD 630' (vendor=Intel, deviceId=0x5912) -- known driver "
                        "bug; set KX_HWACCEL_PRIORITY to override"),
        1u)
        << log.dump();
    EXPECT_EQ(log.records().size(), 2u) << log.dump(); // no creation failure line after a veto

    setGpuBugListIgnored(true);
    FakeDevices again;
    again.routing = fake.routing;
    HwDevicePool ignoring(again.env());
    EXPECT_NE(ignoring.sharedDevice(AV_HWDEVICE_TYPE_D3D11VA), nullptr);
    EXPECT_NE(ignoring.sharedDevice(AV_HWDEVICE_TYPE_QSV), nullptr);
    setGpuBugListIgnored(false);
}

TEST(HwDevicePool, LaterBugListedCandidatesAreSkipped)
{
    const DecodeRouting routing = buildRankedRouting(
        { adapter(GpuVendor::Amd, 0, "AMD", 0x73BF, 16 * kGiB), adapter(GpuVendor::Intel, 1, "Intel", 0x3E92),
            adapter(GpuVendor::Nvidia, 2, "NV", 0x2684, 4 * kGiB) },
        false);
    const D3d11Candidates c = buildD3d11Candidates(routing, {}, false);
    EXPECT_FALSE(c.disabled);
    ASSERT_EQ(c.list.size(), 2u);
    EXPECT_EQ(c.list[0].name, "AMD");
    EXPECT_EQ(c.list[1].name, "NV");

    AdapterEntry negative = adapter(GpuVendor::Nvidia, -1, "no index");
    EXPECT_TRUE(buildD3d11Candidates(buildRankedRouting({ negative }, false), {}, false).list.empty());
}

TEST(HwDevicePool, DefaultAdapterSwitchUsesTheOsDefaultAndSkipsTheBugList)
{
    FakeDevices fake;
    fake.routing = buildRankedRouting({ adapter(GpuVendor::Intel, 0, "Intel HD 630", 0x5912) }, false);
    fake.defaultAdapterEnv = "1";
    HwDevicePool pool(fake.env());
    LogCapture log;
    ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_D3D11VA), nullptr);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].device, "<null>");
    EXPECT_EQ(fake.highPerfQueries, 0); // the switch keeps the "not found" record without asking
    EXPECT_EQ(log.count("HwDevicePool: KX_HWACCEL_DEFAULT_ADAPTER=1 -- HW devices will use the OS default adapter "
                        "(device=null)"),
        1u)
        << log.dump();
    EXPECT_EQ(log.count("created shared device for d3d11va on OS default adapter"), 1u) << log.dump();
    EXPECT_FALSE(log.contains("disabled")) << log.dump();
}

TEST(HwDevicePool, LegacyRoutingBindsToTheHighPerformanceAdapter)
{
    FakeDevices fake;
    fake.routing = buildLegacyRouting(
        { adapter(GpuVendor::Intel, 0, "Intel"), adapter(GpuVendor::Nvidia, 1, "NV", 0x2684, 8 * kGiB) });
    fake.highPerf = { true, GpuVendor::Nvidia, 1, 0x1001, 0, 0x2684, "NV" };
    HwDevicePool pool(fake.env());
    LogCapture log;
    ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_D3D11VA), nullptr);
    ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_QSV), nullptr);
    EXPECT_EQ(fake.highPerfQueries, 1); // looked up once for both
    EXPECT_EQ(fake.calls[0].device, "1");
    EXPECT_EQ(
        log.count("HwDevicePool: high-perf adapter = 'NV' (vendor=NVIDIA, dxgiIndex=1, luid=0x0:0x1001); HW devices "
                  "will bind to it where the backend mapping is safe"),
        1u)
        << log.dump();
    EXPECT_EQ(log.count("created shared device for d3d11va on primary adapter 'NV' (dxgiIndex=1)"), 1u);
    // Legacy order never pins QSV.
    EXPECT_EQ(fake.calls[1].childDevice, "");
    EXPECT_EQ(fake.calls[1].childType, "d3d11va");
}

TEST(HwDevicePool, QsvIsPinnedOnlyWithTwoIntelAdapters)
{
    {
        FakeDevices fake;
        fake.routing = buildRankedRouting({ adapter(GpuVendor::Intel, 3, "Arc A770", 0x56A0, 16 * kGiB),
                                              adapter(GpuVendor::Intel, 0, "UHD 770", 0x4680) },
            false);
        HwDevicePool pool(fake.env());
        LogCapture log;
        ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_QSV), nullptr);
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0].childType, "d3d11va");
        EXPECT_EQ(fake.calls[0].childDevice, "3");
        EXPECT_EQ(log.count("created shared device for qsv on Intel adapter pinned at dxgiIndex=3"), 1u) << log.dump();
        EXPECT_EQ(log.count("HwDevicePool: QSV impl=legacy-libmfx (single-session)"), 1u) << log.dump();
        EXPECT_FALSE(pool.qsvConcurrentSafe());
    }
    {
        FakeDevices fake;
        fake.routing = buildRankedRouting(
            { adapter(GpuVendor::Nvidia, 0, "NV", 0x2684, 8 * kGiB), adapter(GpuVendor::Intel, 1, "UHD 770", 0x4680) },
            false);
        fake.oneVpl = true;
        HwDevicePool pool(fake.env());
        EXPECT_FALSE(pool.qsvConcurrentSafe()); // never requested
        LogCapture log;
        ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_QSV), nullptr);
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0].childDevice, "");
        EXPECT_EQ(log.count("HwDevicePool: QSV impl=oneVPL (concurrent-safe)"), 1u) << log.dump();
        EXPECT_TRUE(pool.qsvConcurrentSafe());
    }
}

TEST(HwDevicePool, QsvFallbackChain)
{
    FakeDevices fake;
    fake.routing = buildRankedRouting(
        { adapter(GpuVendor::Intel, 3, "Arc", 0x56A0, 16 * kGiB), adapter(GpuVendor::Intel, 0, "UHD", 0x4680) }, false);
    fake.result = [](const CreateCall& c) { return c.childType == "dxva2" ? 0 : AVERROR(ENOSYS); };
    HwDevicePool pool(fake.env());
    LogCapture log;
    ASSERT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_QSV), nullptr);
    ASSERT_EQ(fake.calls.size(), 3u);
    EXPECT_EQ(fake.calls[0].childDevice, "3");
    EXPECT_EQ(fake.calls[1].childType, "d3d11va");
    EXPECT_EQ(fake.calls[1].childDevice, "");
    EXPECT_EQ(fake.calls[2].childType, "dxva2");
    EXPECT_EQ(log.count("HwDevicePool: QSV pinned to dxgiIndex=3 failed (rc=-38 'Function not implemented'); retrying "
                        "without the pin"),
        1u)
        << log.dump();
    EXPECT_EQ(log.count("HwDevicePool: QSV with child_device_type=d3d11va failed (rc=-38 'Function not implemented'); "
                        "retrying with child_device_type=dxva2"),
        1u)
        << log.dump();
    EXPECT_EQ(log.count("created shared device for qsv on OS default adapter"), 1u) << log.dump();

    FakeDevices allFail;
    allFail.result = [](const CreateCall&) { return AVERROR_EXTERNAL; };
    HwDevicePool failing(allFail.env());
    log.clear();
    EXPECT_EQ(failing.sharedDevice(AV_HWDEVICE_TYPE_QSV), nullptr);
    EXPECT_EQ(allFail.calls.size(), 2u);
    EXPECT_EQ(log.count("HwDevicePool: av_hwdevice_ctx_create(qsv) failed rc="), 1u) << log.dump();
    EXPECT_FALSE(failing.qsvConcurrentSafe());
}

TEST(HwDevicePool, InstalledDeviceIsHandedOut)
{
    FakeDevices fake;
    HwDevicePool pool(fake.env());
    AVBufferRef* dev = av_buffer_allocz(8);
    EXPECT_TRUE(pool.installDevice(AV_HWDEVICE_TYPE_CUDA, dev));
    EXPECT_FALSE(pool.installDevice(AV_HWDEVICE_TYPE_CUDA, dev)); // only before the first use
    EXPECT_EQ(pool.sharedDevice(AV_HWDEVICE_TYPE_CUDA)->data, dev->data);
    EXPECT_EQ(pool.acquireCount(AV_HWDEVICE_TYPE_CUDA), 1);
    EXPECT_TRUE(fake.calls.empty());
    av_buffer_unref(&dev); // the pool holds its own reference
    EXPECT_NE(pool.sharedDevice(AV_HWDEVICE_TYPE_CUDA), nullptr);
}

} // namespace
} // namespace kx::av
