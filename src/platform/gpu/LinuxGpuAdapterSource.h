#pragma once
// Adapters on Linux: the DRM cards under /sys/class/drm, described further by the Vulkan loader
// (name, integrated or discrete, memory). Without DRM cards the Vulkan devices alone are listed
// (software rasterisers such as lavapipe count as software adapters).
#include "platform/gpu/DrmAdapters.h"
#include "platform/gpu/GpuAdapterSource.h"
#include "platform/gpu/VulkanAdapters.h"

#include <filesystem>
#include <functional>

namespace kx::platform::gpu {

class LinuxGpuAdapterSource final : public GpuAdapterSource {
public:
    using VulkanEnumerator = std::function<std::optional<std::vector<VulkanDevice>>()>;

    LinuxGpuAdapterSource();
    LinuxGpuAdapterSource(std::filesystem::path drmRoot, VulkanEnumerator vulkan);

    AdapterEnumeration enumerate() const override;
    // High performance: discrete before integrated before others, software last; minimum power:
    // integrated first; unspecified: the enumeration order. Ties keep enumeration order.
    PreferenceOrder byPreference(GpuPreference preference) const override;
    int outputCount(int32_t index) const override;

private:
    struct Listed {
        AdapterDescription description;
        int connectedOutputs = -1;
    };
    std::vector<std::optional<Listed>> list() const;

    std::filesystem::path drmRoot_;
    VulkanEnumerator vulkan_;
};

// A stable locally-unique id for a PCI device: domain in the high part, bus/device/function in
// the low part.
void luidFromPci(
    uint32_t domain, uint32_t bus, uint32_t device, uint32_t function, uint32_t& luidLow, int32_t& luidHigh);

} // namespace kx::platform::gpu
