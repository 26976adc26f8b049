#pragma once
// A fixed adapter list standing in for the system's adapter interface.
#include "av/GpuVendor.h"
#include "platform/gpu/GpuAdapterSource.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

class FakeAdapterSource : public platform::gpu::GpuAdapterSource {
public:
    platform::gpu::AdapterEnumeration enumeration { true, 0, {} };
    std::map<platform::gpu::GpuPreference, platform::gpu::PreferenceOrder> orders;
    std::map<int32_t, int> outputs;

    platform::gpu::AdapterEnumeration enumerate() const override { return enumeration; }
    platform::gpu::PreferenceOrder byPreference(platform::gpu::GpuPreference p) const override
    {
        auto it = orders.find(p);
        if (it == orders.end()) {
            return { false, 0x80004002L, {} };
        }
        return it->second;
    }
    int outputCount(int32_t index) const override
    {
        auto it = outputs.find(index);
        return it == outputs.end() ? -1 : it->second;
    }

    // Appends an adapter at the next index (nullopt: an unreadable description).
    void add(std::optional<platform::gpu::AdapterDescription> d)
    {
        enumeration.adapters.push_back({ int32_t(enumeration.adapters.size()), std::move(d) });
    }
};

inline platform::gpu::AdapterDescription desc(uint32_t vendorId, uint32_t deviceId, uint32_t luidLow,
    const std::string& name, uint64_t dedicated = 0, bool software = false)
{
    platform::gpu::AdapterDescription d;
    d.vendorId = vendorId;
    d.deviceId = deviceId;
    d.luidLow = luidLow;
    d.name = name;
    d.dedicatedVideoMemory = dedicated;
    d.software = software;
    return d;
}

// A routing-ready adapter record.
inline AdapterEntry adapter(GpuVendor vendor, int32_t dxgiIndex, const std::string& name, uint32_t deviceId = 0,
    uint64_t dedicated = 0, IntegratedKind integrated = IntegratedKind::Unknown)
{
    AdapterEntry a;
    a.vendor = vendor;
    a.vendorId = vendor == GpuVendor::Nvidia ? 0x10DE
        : vendor == GpuVendor::Amd           ? 0x1002
        : vendor == GpuVendor::Intel         ? 0x8086
        : vendor == GpuVendor::Microsoft     ? 0x1414
                                             : 0x1234;
    a.dxgiIndex = dxgiIndex;
    a.name = name;
    a.deviceId = deviceId;
    a.dedicatedVideoMemory = dedicated;
    a.localBudget = dedicated;
    a.integrated = integrated;
    a.luidLow = 0x1000u + uint32_t(dxgiIndex);
    return a;
}

inline AdapterEntry withCaps(AdapterEntry a, bool h264, bool hevc, bool hevc10 = false, bool p010 = false)
{
    a.capsProbed = true;
    a.h264 = h264;
    a.hevc = hevc;
    a.hevc10 = hevc10;
    a.p010 = p010;
    return a;
}

} // namespace kx::test
