#include "av/GpuVendor.h"

#include "platform/gpu/GpuAdapterSource.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

std::atomic<bool> g_bugListIgnored { false };

struct BugRow {
    GpuVendor vendor;
    uint32_t deviceId;
    GpuBugFlags flags;
};

// Devices whose drivers are known to misbehave with a hardware decoding path.
constexpr BugRow kBugList[] = {
    { GpuVendor::Intel, 0x5912, kGpuBugAvoidD3D11va | kGpuBugAvoidQsv },
    { GpuVendor::Intel, 0x591B, kGpuBugAvoidD3D11va | kGpuBugAvoidQsv },
    { GpuVendor::Intel, 0x3E92, kGpuBugAvoidD3D11va },
    { GpuVendor::Intel, 0x041E, kGpuBugAvoidD3D11va },
    { GpuVendor::Intel, 0x0416, kGpuBugAvoidD3D11va },
    { GpuVendor::Intel, 0x0412, kGpuBugAvoidD3D11va },
    { GpuVendor::Intel, 0x0A26, kGpuBugAvoidD3D11va },
    { GpuVendor::Nvidia, 0x1CB6, kGpuBugAvoidD3D11va },
    { GpuVendor::Nvidia, 0x0F00, kGpuBugAvoidD3D11va },
};

bool sameLuid(const platform::gpu::AdapterDescription& d, uint32_t luidLow, int32_t luidHigh)
{
    return d.luidLow == luidLow && d.luidHigh == luidHigh;
}

const char* kindText(IntegratedKind kind)
{
    switch (kind) {
    case IntegratedKind::Discrete:
        return "No";
    case IntegratedKind::Integrated:
        return "Yes";
    default:
        return "Unknown";
    }
}

void fillPrimaryOutputs(const platform::gpu::AdapterDescription& d, std::string* nameOut, int32_t* deviceIdOut)
{
    if (nameOut) {
        *nameOut = d.name;
    }
    if (deviceIdOut) {
        *deviceIdOut = static_cast<int32_t>(d.deviceId);
    }
}

} // namespace

GpuVendor gpuVendorFromPciId(uint32_t pciVendorId)
{
    switch (pciVendorId) {
    case 0x10DE:
        return GpuVendor::Nvidia;
    case 0x1002:
    case 0x1022:
        return GpuVendor::Amd;
    case 0x8086:
        return GpuVendor::Intel;
    case 0x1414:
        return GpuVendor::Microsoft;
    default:
        return GpuVendor::Other;
    }
}

const char* gpuVendorName(GpuVendor vendor)
{
    switch (vendor) {
    case GpuVendor::Nvidia:
        return "NVIDIA";
    case GpuVendor::Amd:
        return "AMD";
    case GpuVendor::Intel:
        return "Intel";
    case GpuVendor::Microsoft:
        return "Microsoft (BasicRender/WARP)";
    case GpuVendor::Other:
        return "Other";
    default:
        return "Unknown";
    }
}

std::vector<AdapterEntry> enumerateGpuAdapters()
{
    return enumerateGpuAdapters(platform::gpu::systemGpuAdapterSource());
}

std::vector<AdapterEntry> enumerateGpuAdapters(const platform::gpu::GpuAdapterSource& source)
{
    std::vector<AdapterEntry> list;
    const platform::gpu::AdapterEnumeration e = source.enumerate();
    if (!e.ok) {
        return list;
    }
    for (const auto& a : e.adapters) {
        if (!a.description || a.description->software) {
            continue;
        }
        const auto& d = *a.description;
        AdapterEntry entry;
        entry.vendor = gpuVendorFromPciId(d.vendorId);
        entry.dedicatedVideoMemory = d.dedicatedVideoMemory;
        entry.localBudget = d.localBudget.value_or(d.dedicatedVideoMemory);
        entry.deviceId = d.deviceId;
        entry.vendorId = d.vendorId;
        entry.luidLow = d.luidLow;
        entry.luidHigh = d.luidHigh;
        if (d.integrated.has_value()) {
            entry.integrated = *d.integrated ? IntegratedKind::Integrated : IntegratedKind::Discrete;
            entry.integratedSource = IntegratedSource::DxCore;
        }
        entry.dxgiIndex = a.index;
        entry.name = d.name;
        list.push_back(std::move(entry));
    }
    return list;
}

IntegratedKind inferIntegrated(const AdapterEntry& adapter)
{
    switch (adapter.vendor) {
    case GpuVendor::Nvidia:
        return IntegratedKind::Discrete;
    case GpuVendor::Amd:
        return (adapter.dedicatedVideoMemory != 0 && adapter.dedicatedVideoMemory < adapter.localBudget)
            ? IntegratedKind::Integrated
            : IntegratedKind::Discrete;
    case GpuVendor::Intel:
        return adapter.dedicatedVideoMemory < kGiB ? IntegratedKind::Integrated : IntegratedKind::Discrete;
    default:
        return IntegratedKind::Unknown;
    }
}

int memoryTier(const AdapterEntry& adapter)
{
    if (adapter.integrated != IntegratedKind::Discrete) {
        return 0;
    }
    const uint64_t bytes = adapter.dedicatedVideoMemory != 0 ? adapter.dedicatedVideoMemory : adapter.localBudget;
    if (bytes >= 8 * kGiB) {
        return 4;
    }
    if (bytes >= 4 * kGiB) {
        return 3;
    }
    if (bytes >= 2 * kGiB) {
        return 2;
    }
    if (bytes >= kGiB) {
        return 1;
    }
    return 0;
}

HighPerfAdapter queryHighPerfAdapter()
{
    return queryHighPerfAdapter(platform::gpu::systemGpuAdapterSource());
}

HighPerfAdapter queryHighPerfAdapter(const platform::gpu::GpuAdapterSource& source)
{
    const platform::gpu::PreferenceOrder order = source.byPreference(platform::gpu::GpuPreference::HighPerformance);
    if (!order.available) {
        SPDLOG_DEBUG("GpuVendor: IDXGIFactory6 unavailable (hr={:#x}); high-perf adapter bind disabled",
            static_cast<unsigned long>(order.errorCode));
        return {};
    }
    if (order.adapters.empty() || !order.adapters.front() || order.adapters.front()->software) {
        return {};
    }
    const platform::gpu::AdapterDescription& hp = *order.adapters.front();
    const platform::gpu::AdapterEnumeration e = source.enumerate();
    if (e.ok) {
        for (const auto& a : e.adapters) {
            if (a.description && sameLuid(*a.description, hp.luidLow, hp.luidHigh)) {
                HighPerfAdapter r;
                r.found = true;
                r.dxgiIndex = a.index;
                r.vendor = gpuVendorFromPciId(hp.vendorId);
                r.luidLow = hp.luidLow;
                r.luidHigh = hp.luidHigh;
                r.deviceId = hp.deviceId;
                r.name = hp.name;
                return r;
            }
        }
    }
    SPDLOG_DEBUG("GpuVendor: high-perf adapter LUID not found in default enumeration; high-perf adapter bind disabled");
    return {};
}

GpuVendor queryPrimaryAdapter(std::string* nameOut, int32_t* deviceIdOut)
{
    return queryPrimaryAdapter(platform::gpu::systemGpuAdapterSource(), nameOut, deviceIdOut);
}

GpuVendor queryPrimaryAdapter(const platform::gpu::GpuAdapterSource& source, std::string* nameOut, int32_t* deviceIdOut)
{
    const platform::gpu::PreferenceOrder order = source.byPreference(platform::gpu::GpuPreference::HighPerformance);
    if (order.available && !order.adapters.empty() && order.adapters.front() && !order.adapters.front()->software) {
        const auto& d = *order.adapters.front();
        fillPrimaryOutputs(d, nameOut, deviceIdOut);
        return gpuVendorFromPciId(d.vendorId);
    }
    const platform::gpu::AdapterEnumeration e = source.enumerate();
    if (!e.ok) {
        SPDLOG_DEBUG("GpuVendor: CreateDXGIFactory1 failed (hr={:#x})", static_cast<unsigned long>(e.errorCode));
        return GpuVendor::Unknown;
    }
    for (const auto& a : e.adapters) {
        if (a.description && !a.description->software) {
            fillPrimaryOutputs(*a.description, nameOut, deviceIdOut);
            return gpuVendorFromPciId(a.description->vendorId);
        }
    }
    return GpuVendor::Unknown;
}

GpuVendor primaryGpuVendor()
{
    return queryPrimaryAdapter(nullptr, nullptr);
}

GpuVendor primaryGpuVendor(std::string& nameOut)
{
    nameOut.clear();
    return queryPrimaryAdapter(&nameOut, nullptr);
}

bool likelyHasDiscreteGpu(const std::vector<AdapterEntry>& adapters)
{
    if (adapters.empty()) {
        return true;
    }
    return std::any_of(adapters.begin(), adapters.end(),
        [](const AdapterEntry& a) { return a.vendor == GpuVendor::Nvidia || a.vendor == GpuVendor::Amd; });
}

GpuBugFlags gpuBugFlags(GpuVendor vendor, uint32_t deviceId)
{
    if (g_bugListIgnored.load(std::memory_order_relaxed)) {
        return 0;
    }
    for (const BugRow& row : kBugList) {
        if (row.vendor == vendor && row.deviceId == deviceId) {
            return row.flags;
        }
    }
    return 0;
}

void setGpuBugListIgnored(bool ignored)
{
    g_bugListIgnored.store(ignored, std::memory_order_relaxed);
}

bool gpuBugListIgnored()
{
    return g_bugListIgnored.load(std::memory_order_relaxed);
}

GlSupport classifyGlVersion(const char* glVersion)
{
    if (!glVersion) {
        return GlSupport::Unsupported;
    }
    int major = 0;
    int minor = 0;
    if (std::sscanf(glVersion, "%d.%d", &major, &minor) < 2) {
        return GlSupport::Unsupported;
    }
    const double value = major + minor / 10.0;
    // Compare in tenths so that 3.3 and 4.2 land on their own tier despite binary rounding.
    const long tenths = static_cast<long>(value * 10.0 + (value >= 0 ? 0.5 : -0.5));
    if (tenths < 33) {
        return GlSupport::Unsupported;
    }
    if (tenths < 42) {
        return GlSupport::LimitedEffects;
    }
    return GlSupport::Ok;
}

const char* glSupportName(GlSupport support)
{
    switch (support) {
    case GlSupport::LimitedEffects:
        return "LimitedEffects";
    case GlSupport::Ok:
        return "Ok";
    default:
        return "Unsupported";
    }
}

bool isGlStartupLogMessage(const char* category, const char* message)
{
    if (!category || !message || std::strcmp(category, "qt.qpa.gl") != 0) {
        return false;
    }
    static constexpr const char* kNeedles[]
        = { "wglCreateContext", "GPU features", "supportedRenderers", "Using WGL", "OpenGL version", "entry points" };
    for (const char* needle : kNeedles) {
        if (std::strstr(message, needle)) {
            return true;
        }
    }
    return false;
}

void logGpuDiagnostics(const std::vector<AdapterEntry>& adapters)
{
    logGpuDiagnostics(adapters, platform::gpu::systemGpuAdapterSource());
}

void logGpuDiagnostics(const std::vector<AdapterEntry>& adapters, const platform::gpu::GpuAdapterSource& source)
{
    for (const AdapterEntry& a : adapters) {
        const IntegratedKind inferred = inferIntegrated(a);
        char luid[32];
        std::snprintf(luid, sizeof luid, "%08x:%08x", static_cast<uint32_t>(a.luidHigh), a.luidLow);
        const bool mismatch = a.integrated != IntegratedKind::Unknown && a.integrated != inferred;
        SPDLOG_INFO("gpu diag: dxgi={} luid={} name='{}' integrated(dxcore)={} integrated(inferred)={}{}", a.dxgiIndex,
            luid, a.name, kindText(a.integrated), kindText(inferred), mismatch ? " MISMATCH" : "");
    }

    std::vector<const AdapterEntry*> byLuid;
    for (const AdapterEntry& a : adapters) {
        byLuid.push_back(&a);
    }
    std::stable_sort(byLuid.begin(), byLuid.end(), [](const AdapterEntry* x, const AdapterEntry* y) {
        if (x->luidHigh != y->luidHigh) {
            return x->luidHigh < y->luidHigh;
        }
        return x->luidLow < y->luidLow;
    });
    std::string ascending;
    for (const AdapterEntry* a : byLuid) {
        ascending += ' ';
        ascending += std::to_string(a->dxgiIndex);
    }
    SPDLOG_INFO("gpu diag: dxgi indices in ascending LUID order:{}", ascending);

    struct Pref {
        platform::gpu::GpuPreference preference;
        const char* name;
    };
    static constexpr Pref kPrefs[] = { { platform::gpu::GpuPreference::HighPerformance, "HIGH_PERFORMANCE" },
        { platform::gpu::GpuPreference::MinimumPower, "MINIMUM_POWER" } };
    bool first = true;
    for (const Pref& p : kPrefs) {
        const platform::gpu::PreferenceOrder order = source.byPreference(p.preference);
        if (!order.available) {
            if (first) {
                return; // the system offers no preference orders at all
            }
            continue;
        }
        first = false;
        std::string text;
        for (const auto& d : order.adapters) {
            if (!d) {
                continue;
            }
            for (const AdapterEntry& a : adapters) {
                if (sameLuid(*d, a.luidLow, a.luidHigh)) {
                    text += ' ';
                    text += std::to_string(a.dxgiIndex);
                }
            }
        }
        SPDLOG_INFO("gpu diag: dxgi indices in {} order:{}", p.name, text);
    }
}

} // namespace kx
