#pragma once
// Graphics cards as the Linux kernel's DRM subsystem lists them under /sys/class/drm.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::platform::gpu {

struct DrmCard {
    std::string node; // "card0"
    bool readable = false; // vendor and device ids were read
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    std::string pciAddress; // "0000:01:00.0", empty for non-PCI devices
    std::string driver; // kernel driver ("amdgpu", "i915", "nvidia", ...), empty when unknown
    uint64_t vramTotal = 0; // amdgpu's mem_info_vram_total, 0 when not reported
    int connectedOutputs = 0; // connectors whose status is "connected"
    bool bootVga = false; // the firmware's boot display device
};

// The card nodes below `drmRoot` (normally /sys/class/drm) in card-number order; connector nodes
// ("card0-HDMI-A-1") and render nodes are not cards. Empty when the folder does not exist.
std::vector<DrmCard> readDrmCards(const std::filesystem::path& drmRoot);

// "0000:01:00.0" -> domain, bus, device, function; false when the text is not a PCI address.
bool parsePciAddress(const std::string& text, uint32_t& domain, uint32_t& bus, uint32_t& device, uint32_t& function);

} // namespace kx::platform::gpu
