#pragma once
// Physical devices as the Vulkan loader reports them. The loader is opened at run time, so the
// program runs on systems without it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::platform::gpu {

enum class VulkanDeviceType : int {
    Other = 0,
    IntegratedGpu = 1,
    DiscreteGpu = 2,
    VirtualGpu = 3,
    Cpu = 4,
};

struct VulkanDevice {
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    std::string name;
    VulkanDeviceType type = VulkanDeviceType::Other;
    uint64_t deviceLocalBytes = 0; // size of the largest device-local memory heap
    bool hasPciAddress = false;
    uint32_t pciDomain = 0;
    uint32_t pciBus = 0;
    uint32_t pciDevice = 0;
    uint32_t pciFunction = 0;
};

// The physical devices in the loader's order; empty optional when the loader is missing or no
// instance can be created.
std::optional<std::vector<VulkanDevice>> enumerateVulkanDevices();

} // namespace kx::platform::gpu
