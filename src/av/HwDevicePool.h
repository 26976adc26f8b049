#pragma once
// The process's shared FFmpeg hardware devices: one device context per FFmpeg device type,
// created on the first request, bound to the decode adapter the routing chose, and kept for the
// life of the process. Every decoder, encoder, proxy job and export borrows from here.
#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
}

#include "av/DecodeRouting.h"
#include "av/GpuVendor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kx::av {

inline constexpr int kMaxSlots = 32;

struct HwDeviceSlot {
    std::once_flag once;
    AVBufferRef* device = nullptr; // the pool's own reference; null until created or when creation failed
    AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
    std::atomic<bool> failed { false };
    std::atomic<int32_t> acquireCount { 0 };
    std::atomic<bool> concurrentSafe { false }; // QSV only: created on a oneVPL implementation
};

// Borrowed reference to the shared device of `type`, or null when it is unavailable. A caller
// that keeps the device takes its own av_buffer_ref and unrefs only that.
AVBufferRef* sharedDevice(AVHWDeviceType type);
// The same for a raw device-type number, such as one read from a setting; numbers outside the
// slot table are refused with a warning (a cast of such a number to the enum would not be valid).
AVBufferRef* sharedDevice(int type);
// How often sharedDevice handed out the device of `type`.
int acquireCount(AVHWDeviceType type);
// True when the QSV device was created on a oneVPL implementation (request QSV first).
bool qsvConcurrentSafe();

// Test seam: puts `device` (a new reference is taken) into the process-wide slot of `type` as if
// it had been created there, so code that asks for e.g. the CUDA device receives it. Only works
// before anything asked for that type; returns whether the device was installed.
bool installSharedDeviceForTesting(AVHWDeviceType type, AVBufferRef* device);

// D3D11VA adapter candidates for one creation attempt.
struct D3d11Candidate {
    int32_t dxgiIndex = -1;
    GpuVendor vendor = GpuVendor::Unknown;
    uint32_t deviceId = 0;
    std::string name;
};

struct D3d11Candidates {
    std::vector<D3d11Candidate> list;
    bool disabled = false; // the first candidate is on the driver bug list: no D3D11VA on this machine
    int32_t dxgiIndex = -1; // the adapter that disabled D3D11VA
    GpuVendor vendor = GpuVendor::Unknown;
    uint32_t deviceId = 0;
    std::string name;
};

// The candidate list from the routing (or, for a legacy routing, the high-performance adapter),
// after the driver bug list. useOsDefaultAdapter (KX_HWACCEL_DEFAULT_ADAPTER=1) gives no candidates.
D3d11Candidates buildD3d11Candidates(
    const DecodeRouting& routing, const HighPerfAdapter& highPerf, bool useOsDefaultAdapter);

// Where the QSV device goes.
struct QsvPlan {
    bool hasTarget = false;
    AdapterEntry target; // the Intel adapter (or the high-performance adapter, legacy)
    bool disabledByBugList = false;
    int32_t pinDxgiIndex = -1; // >= 0: pin the device to this adapter (two or more Intel adapters)
};

QsvPlan planQsvDevice(const DecodeRouting& routing, const HighPerfAdapter& highPerf);

// The slot table with its creation rules. The process has one (behind sharedDevice); tests build
// their own with a fake environment.
class HwDevicePool {
public:
    struct Environment {
        std::function<const DecodeRouting&()> routing;
        std::function<HighPerfAdapter()> queryHighPerfAdapter; // asked at most once per pool
        std::function<const char*()> defaultAdapterEnv; // KX_HWACCEL_DEFAULT_ADAPTER
        // av_hwdevice_ctx_create
        std::function<int(AVBufferRef** out, AVHWDeviceType type, const char* device, AVDictionary* opts)> createDevice;
        // Runs after a D3D11VA device was created (multithread protection).
        std::function<void(AVBufferRef* device)> onD3d11Created;
        // Whether a created QSV device runs on oneVPL.
        std::function<bool(AVBufferRef* device)> qsvUsesOneVpl;
    };

    // The environment of the real process (system routing, FFmpeg, getenv).
    static Environment systemEnvironment();

    explicit HwDevicePool(Environment env);
    // Releases the devices. The process-wide pool is never destroyed.
    ~HwDevicePool();
    HwDevicePool(const HwDevicePool&) = delete;
    HwDevicePool& operator=(const HwDevicePool&) = delete;

    AVBufferRef* sharedDevice(AVHWDeviceType type);
    AVBufferRef* sharedDevice(int type);
    int acquireCount(AVHWDeviceType type) const;
    int acquireCount(int type) const;
    bool qsvConcurrentSafe() const;
    bool installDevice(AVHWDeviceType type, AVBufferRef* device);

    // The high-performance adapter (looked up once, on first use).
    const HighPerfAdapter& highPerfAdapter();

private:
    struct Created {
        AVBufferRef* device = nullptr;
        int rc = 0;
        bool disabled = false; // the driver bug list vetoed the type; nothing was attempted
    };
    void initSlot(HwDeviceSlot& slot, AVHWDeviceType type);
    Created createQsv(std::string& description);
    Created createD3d11va(std::string& description);
    static bool defaultAdapterRequested(const char* value);

    Environment env_;
    HwDeviceSlot slots_[kMaxSlots];
    std::once_flag highPerfOnce_;
    HighPerfAdapter highPerf_;
};

// The process-wide pool (created on first use, never destroyed).
HwDevicePool& processHwDevicePool();

} // namespace kx::av
