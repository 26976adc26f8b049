#include "av/HwDevicePool.h"

#include "av/AvError.h"
#include "av/D3d11Multithread.h"
#include "av/FfmpegCompat.h"

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace kx::av {

namespace {

const char* typeName(AVHWDeviceType type)
{
    const char* name = av_hwdevice_get_type_name(type);
    return name ? name : "?";
}

const char* nameOrQuestion(const std::string& name)
{
    return name.empty() ? "?" : name.c_str();
}

int createWith(const HwDevicePool::Environment& env, AVBufferRef** out, AVHWDeviceType type, const char* device,
    AVDictionary* opts)
{
    *out = nullptr;
    const int rc = env.createDevice ? env.createDevice(out, type, device, opts) : AVERROR(ENOSYS);
    if (rc < 0 && *out) {
        av_buffer_unref(out); // partial result
    }
    return rc;
}

} // namespace

D3d11Candidates buildD3d11Candidates(
    const DecodeRouting& routing, const HighPerfAdapter& highPerf, bool useOsDefaultAdapter)
{
    D3d11Candidates c;
    std::vector<D3d11Candidate> raw;
    if (useOsDefaultAdapter) {
        return c;
    }
    if (!routing.legacy) {
        for (const AdapterEntry& a : routing.adapters) {
            if (a.dxgiIndex >= 0) {
                raw.push_back({ a.dxgiIndex, a.vendor, a.deviceId, a.name });
            }
        }
    } else if (highPerf.found && highPerf.dxgiIndex >= 0) {
        raw.push_back({ highPerf.dxgiIndex, highPerf.vendor, highPerf.deviceId, highPerf.name });
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        const bool avoid = (gpuBugFlags(raw[i].vendor, raw[i].deviceId) & kGpuBugAvoidD3D11va) != 0;
        if (!avoid) {
            c.list.push_back(raw[i]);
            continue;
        }
        if (i == 0) {
            c.disabled = true;
            c.dxgiIndex = raw[i].dxgiIndex;
            c.vendor = raw[i].vendor;
            c.deviceId = raw[i].deviceId;
            c.name = raw[i].name;
            c.list.clear();
            return c;
        }
        // a later candidate with the driver bug is simply not tried
    }
    return c;
}

QsvPlan planQsvDevice(const DecodeRouting& routing, const HighPerfAdapter& highPerf)
{
    QsvPlan plan;
    if (routing.legacy) {
        if (highPerf.found) {
            plan.hasTarget = true;
            plan.target.vendor = highPerf.vendor;
            plan.target.deviceId = highPerf.deviceId;
            plan.target.dxgiIndex = highPerf.dxgiIndex;
            plan.target.luidLow = highPerf.luidLow;
            plan.target.luidHigh = highPerf.luidHigh;
            plan.target.name = highPerf.name;
        }
    } else {
        for (const AdapterEntry& a : routing.adapters) {
            if (a.vendor == GpuVendor::Intel) {
                plan.hasTarget = true;
                plan.target = a;
                break;
            }
        }
    }
    if (plan.hasTarget && (gpuBugFlags(plan.target.vendor, plan.target.deviceId) & kGpuBugAvoidQsv) != 0) {
        plan.disabledByBugList = true;
        return plan;
    }
    if (!routing.legacy) {
        int intelCount = 0;
        int32_t firstIndex = -1;
        for (const AdapterEntry& a : routing.adapters) {
            if (a.vendor != GpuVendor::Intel) {
                continue;
            }
            ++intelCount;
            if (firstIndex < 0 && a.dxgiIndex >= 0) {
                firstIndex = a.dxgiIndex;
            }
        }
        if (intelCount >= 2 && firstIndex >= 0) {
            plan.pinDxgiIndex = firstIndex;
        }
    }
    return plan;
}

HwDevicePool::Environment HwDevicePool::systemEnvironment()
{
    Environment env;
    env.routing = []() -> const DecodeRouting& { return decodeRouting(); };
    env.queryHighPerfAdapter = [] { return kx::queryHighPerfAdapter(); };
    env.defaultAdapterEnv = [] { return static_cast<const char*>(std::getenv("KX_HWACCEL_DEFAULT_ADAPTER")); };
    env.createDevice = [](AVBufferRef** out, AVHWDeviceType type, const char* device, AVDictionary* opts) {
        return av_hwdevice_ctx_create(out, type, device, opts, 0);
    };
    env.onD3d11Created = [](AVBufferRef* device) { enableD3D11MultithreadProtection(device); };
    env.qsvUsesOneVpl = [](AVBufferRef* device) {
        return device && compat::qsvDeviceUsesOneVpl(reinterpret_cast<const AVHWDeviceContext*>(device->data));
    };
    return env;
}

HwDevicePool::HwDevicePool(Environment env)
    : env_(std::move(env))
{
}

HwDevicePool::~HwDevicePool()
{
    for (HwDeviceSlot& slot : slots_) {
        if (slot.device) {
            av_buffer_unref(&slot.device);
        }
    }
}

bool HwDevicePool::defaultAdapterRequested(const char* value)
{
    return value && value[0] == '1';
}

const HighPerfAdapter& HwDevicePool::highPerfAdapter()
{
    std::call_once(highPerfOnce_, [this] {
        if (defaultAdapterRequested(env_.defaultAdapterEnv ? env_.defaultAdapterEnv() : nullptr)) {
            SPDLOG_INFO("HwDevicePool: KX_HWACCEL_DEFAULT_ADAPTER=1 -- HW devices will use the OS default adapter "
                        "(device=null)");
            return;
        }
        highPerf_ = env_.queryHighPerfAdapter ? env_.queryHighPerfAdapter() : HighPerfAdapter {};
        if (highPerf_.found) {
            SPDLOG_INFO("HwDevicePool: high-perf adapter = '{}' (vendor={}, dxgiIndex={}, luid={:#x}:{:#x}); HW "
                        "devices will bind to it where the backend mapping is safe",
                nameOrQuestion(highPerf_.name), gpuVendorName(highPerf_.vendor), highPerf_.dxgiIndex,
                static_cast<uint32_t>(highPerf_.luidHigh), highPerf_.luidLow);
        } else {
            SPDLOG_INFO("HwDevicePool: no bindable high-perf adapter from DXGI; HW devices will use the OS default "
                        "adapter (device=null)");
        }
    });
    return highPerf_;
}

AVBufferRef* HwDevicePool::sharedDevice(AVHWDeviceType type)
{
    return sharedDevice(static_cast<int>(type));
}

AVBufferRef* HwDevicePool::sharedDevice(int t)
{
    if (t == 0) {
        return nullptr;
    }
    if (static_cast<unsigned>(t) >= static_cast<unsigned>(kMaxSlots)) {
        SPDLOG_WARN("HwDevicePool: requested type {} out of slot range (kMaxSlots={}); rebuild with larger kMaxSlots",
            t, kMaxSlots);
        return nullptr;
    }
    HwDeviceSlot& slot = slots_[t];
    std::call_once(slot.once, [&] { initSlot(slot, static_cast<AVHWDeviceType>(t)); });
    if (slot.failed.load(std::memory_order_acquire)) {
        return nullptr;
    }
    slot.acquireCount.fetch_add(1, std::memory_order_relaxed);
    return slot.device;
}

int HwDevicePool::acquireCount(AVHWDeviceType type) const
{
    return acquireCount(static_cast<int>(type));
}

int HwDevicePool::acquireCount(int t) const
{
    if (t <= 0 || t >= kMaxSlots) {
        return 0;
    }
    return slots_[t].acquireCount.load(std::memory_order_relaxed);
}

bool HwDevicePool::qsvConcurrentSafe() const
{
    const HwDeviceSlot& slot = slots_[static_cast<int>(AV_HWDEVICE_TYPE_QSV)];
    return !slot.failed.load(std::memory_order_acquire) && slot.concurrentSafe.load(std::memory_order_acquire);
}

bool HwDevicePool::installDevice(AVHWDeviceType type, AVBufferRef* device)
{
    const int t = static_cast<int>(type);
    if (t <= 0 || t >= kMaxSlots || !device) {
        return false;
    }
    HwDeviceSlot& slot = slots_[t];
    bool installed = false;
    std::call_once(slot.once, [&] {
        slot.type = type;
        slot.device = av_buffer_ref(device);
        slot.failed.store(slot.device == nullptr, std::memory_order_release);
        installed = slot.device != nullptr;
    });
    return installed;
}

HwDevicePool::Created HwDevicePool::createQsv(std::string& description)
{
    const DecodeRouting& routing = env_.routing();
    const HighPerfAdapter hp = routing.legacy ? highPerfAdapter() : HighPerfAdapter {};
    const QsvPlan plan = planQsvDevice(routing, hp);
    if (plan.disabledByBugList) {
        SPDLOG_WARN("HwDevicePool: QSV disabled for '{}' (vendor={}, deviceId={:#x}) -- known driver bug; set "
                    "KX_HWACCEL_PRIORITY to override",
            nameOrQuestion(plan.target.name), gpuVendorName(plan.target.vendor), plan.target.deviceId);
        return { nullptr, 0, true };
    }

    AVBufferRef* device = nullptr;
    int rc = 0;
    if (plan.pinDxgiIndex >= 0) {
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "child_device_type", "d3d11va", 0);
        av_dict_set(&opts, "child_device", std::to_string(plan.pinDxgiIndex).c_str(), 0);
        rc = createWith(env_, &device, AV_HWDEVICE_TYPE_QSV, nullptr, opts);
        av_dict_free(&opts);
        if (rc >= 0 && device) {
            description = "Intel adapter pinned at dxgiIndex=" + std::to_string(plan.pinDxgiIndex);
        } else {
            SPDLOG_WARN("HwDevicePool: QSV pinned to dxgiIndex={} failed (rc={} '{}'); retrying without the pin",
                plan.pinDxgiIndex, rc, avErrorText(rc));
            av_buffer_unref(&device);
        }
    }
    if (!device) {
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "child_device_type", "d3d11va", 0);
        rc = createWith(env_, &device, AV_HWDEVICE_TYPE_QSV, nullptr, opts);
        av_dict_free(&opts);
        if (rc < 0 || !device) {
            SPDLOG_WARN("HwDevicePool: QSV with child_device_type=d3d11va failed (rc={} '{}'); retrying with "
                        "child_device_type=dxva2",
                rc, avErrorText(rc));
            av_buffer_unref(&device);
            av_dict_set(&opts, "child_device_type", "dxva2", 0);
            rc = createWith(env_, &device, AV_HWDEVICE_TYPE_QSV, nullptr, opts);
            av_dict_free(&opts);
        }
    }
    return { device, rc, false };
}

HwDevicePool::Created HwDevicePool::createD3d11va(std::string& description)
{
    const DecodeRouting& routing = env_.routing();
    const bool useDefault = defaultAdapterRequested(env_.defaultAdapterEnv ? env_.defaultAdapterEnv() : nullptr);
    const HighPerfAdapter hp = (routing.legacy || useDefault) ? highPerfAdapter() : HighPerfAdapter {};
    // The variable is read again here: the high-performance lookup may have happened long ago.
    const bool osDefault = defaultAdapterRequested(env_.defaultAdapterEnv ? env_.defaultAdapterEnv() : nullptr);
    const D3d11Candidates candidates = buildD3d11Candidates(routing, hp, osDefault);
    if (candidates.disabled) {
        SPDLOG_WARN("HwDevicePool: D3D11VA disabled for '{}' (vendor={}, deviceId={:#x}) -- known driver bug; set "
                    "KX_HWACCEL_PRIORITY to override",
            nameOrQuestion(candidates.name), gpuVendorName(candidates.vendor), candidates.deviceId);
        return { nullptr, 0, true };
    }
    AVBufferRef* device = nullptr;
    int rc = 0;
    for (size_t i = 0; i < candidates.list.size(); ++i) {
        const D3d11Candidate& c = candidates.list[i];
        rc = createWith(env_, &device, AV_HWDEVICE_TYPE_D3D11VA, std::to_string(c.dxgiIndex).c_str(), nullptr);
        if (rc >= 0 && device) {
            description = std::string(i == 0 ? "primary" : "fallback") + " adapter '" + nameOrQuestion(c.name)
                + "' (dxgiIndex=" + std::to_string(c.dxgiIndex) + ")";
            return { device, rc, false };
        }
        SPDLOG_WARN("HwDevicePool: D3D11VA bind to adapter dxgiIndex={} failed (rc={} '{}'); trying the next candidate",
            c.dxgiIndex, rc, avErrorText(rc));
        av_buffer_unref(&device);
    }
    rc = createWith(env_, &device, AV_HWDEVICE_TYPE_D3D11VA, nullptr, nullptr);
    return { device, rc, false };
}

void HwDevicePool::initSlot(HwDeviceSlot& slot, AVHWDeviceType type)
{
    slot.type = type;
    std::string description = "OS default adapter";
    Created created;
    if (type == AV_HWDEVICE_TYPE_QSV) {
        created = createQsv(description);
    } else if (type == AV_HWDEVICE_TYPE_D3D11VA) {
        created = createD3d11va(description);
    } else {
        created.rc = createWith(env_, &created.device, type, nullptr, nullptr);
    }
    if (created.disabled) {
        // on the driver bug list: nothing was attempted, the warning is already written
        slot.failed.store(true, std::memory_order_release);
        return;
    }
    AVBufferRef* device = created.device;
    const int rc = created.rc;
    if (rc >= 0 && device) {
        SPDLOG_INFO("HwDevicePool: created shared device for {} on {} (deviceRef={})", typeName(type), description,
            fmt::ptr(device->buffer));
        slot.device = device;
        if (type == AV_HWDEVICE_TYPE_D3D11VA && env_.onD3d11Created) {
            env_.onD3d11Created(device);
        }
        if (type == AV_HWDEVICE_TYPE_QSV) {
            const bool oneVpl = env_.qsvUsesOneVpl && env_.qsvUsesOneVpl(device);
            slot.concurrentSafe.store(oneVpl, std::memory_order_release);
            SPDLOG_INFO("HwDevicePool: QSV impl={} ({})", oneVpl ? "oneVPL" : "legacy-libmfx",
                oneVpl ? "concurrent-safe" : "single-session");
        }
        return;
    }
    SPDLOG_WARN("HwDevicePool: av_hwdevice_ctx_create({}) failed rc={} '{}' -- this hwaccel will not be available; sw "
                "decode will be used",
        typeName(type), rc, avErrorText(rc));
    av_buffer_unref(&device);
    slot.failed.store(true, std::memory_order_release);
}

HwDevicePool& processHwDevicePool()
{
    // Never destroyed: the devices must outlive every decoder, including ones on detached threads.
    static HwDevicePool* const pool = new HwDevicePool(HwDevicePool::systemEnvironment());
    return *pool;
}

AVBufferRef* sharedDevice(AVHWDeviceType type)
{
    return processHwDevicePool().sharedDevice(type);
}

AVBufferRef* sharedDevice(int type)
{
    return processHwDevicePool().sharedDevice(type);
}

int acquireCount(AVHWDeviceType type)
{
    return processHwDevicePool().acquireCount(type);
}

bool qsvConcurrentSafe()
{
    return processHwDevicePool().qsvConcurrentSafe();
}

bool installSharedDeviceForTesting(AVHWDeviceType type, AVBufferRef* device)
{
    return processHwDevicePool().installDevice(type, device);
}

} // namespace kx::av
