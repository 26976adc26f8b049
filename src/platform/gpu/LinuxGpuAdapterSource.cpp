#include "platform/gpu/LinuxGpuAdapterSource.h"

#include <algorithm>
#include <cstdio>

namespace kx::platform::gpu {

void luidFromPci(
    uint32_t domain, uint32_t bus, uint32_t device, uint32_t function, uint32_t& luidLow, int32_t& luidHigh)
{
    luidLow = ((bus & 0xFFu) << 8) | ((device & 0x1Fu) << 3) | (function & 0x7u);
    luidHigh = static_cast<int32_t>(domain & 0x7FFFFFFFu);
}

namespace {

// Devices without a PCI address get ids above every PCI-derived one.
constexpr uint32_t kNonPciLuidBase = 0x10000u;

void applyVulkan(AdapterDescription& d, const VulkanDevice& v)
{
    d.name = v.name;
    switch (v.type) {
    case VulkanDeviceType::IntegratedGpu:
        d.integrated = true;
        d.dedicatedVideoMemory = 0;
        break;
    case VulkanDeviceType::DiscreteGpu:
        d.integrated = false;
        if (d.dedicatedVideoMemory == 0) {
            d.dedicatedVideoMemory = v.deviceLocalBytes;
        }
        break;
    case VulkanDeviceType::Cpu:
        d.software = true;
        break;
    default:
        break;
    }
}

int preferenceRank(const AdapterDescription& d, GpuPreference preference)
{
    if (d.software) {
        return 3;
    }
    const bool known = d.integrated.has_value();
    const bool integrated = known && *d.integrated;
    if (preference == GpuPreference::HighPerformance) {
        return !known ? 2 : (integrated ? 1 : 0);
    }
    return !known ? 2 : (integrated ? 0 : 1);
}

} // namespace

LinuxGpuAdapterSource::LinuxGpuAdapterSource()
    : LinuxGpuAdapterSource("/sys/class/drm", [] { return enumerateVulkanDevices(); })
{
}

LinuxGpuAdapterSource::LinuxGpuAdapterSource(std::filesystem::path drmRoot, VulkanEnumerator vulkan)
    : drmRoot_(std::move(drmRoot))
    , vulkan_(std::move(vulkan))
{
}

std::vector<std::optional<LinuxGpuAdapterSource::Listed>> LinuxGpuAdapterSource::list() const
{
    std::vector<std::optional<Listed>> out;
    const std::vector<DrmCard> cards = readDrmCards(drmRoot_);
    std::optional<std::vector<VulkanDevice>> vk;
    if (vulkan_) {
        vk = vulkan_();
    }
    std::vector<bool> vkUsed(vk ? vk->size() : 0, false);

    if (!cards.empty()) {
        for (const DrmCard& card : cards) {
            if (!card.readable) {
                out.emplace_back(std::nullopt);
                continue;
            }
            Listed l;
            AdapterDescription& d = l.description;
            d.vendorId = card.vendorId;
            d.deviceId = card.deviceId;
            d.dedicatedVideoMemory = card.vramTotal;
            uint32_t dom = 0, bus = 0, dev = 0, fn = 0;
            const bool pci = parsePciAddress(card.pciAddress, dom, bus, dev, fn);
            if (pci) {
                luidFromPci(dom, bus, dev, fn, d.luidLow, d.luidHigh);
            } else {
                d.luidLow = kNonPciLuidBase + static_cast<uint32_t>(out.size());
            }
            char fallbackName[64];
            std::snprintf(fallbackName, sizeof fallbackName, "PCI %04x:%04x", card.vendorId, card.deviceId);
            d.name = card.driver.empty() ? std::string(fallbackName)
                                         : std::string(fallbackName) + " (" + card.driver + ")";
            l.connectedOutputs = card.connectedOutputs;
            if (vk) {
                // Match by PCI address first, then by ids.
                bool matched = false;
                for (size_t i = 0; i < vk->size(); ++i) {
                    const VulkanDevice& v = (*vk)[i];
                    if (!vkUsed[i] && pci && v.hasPciAddress && v.pciDomain == dom && v.pciBus == bus
                        && v.pciDevice == dev && v.pciFunction == fn) {
                        vkUsed[i] = true;
                        applyVulkan(d, v);
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    for (size_t i = 0; i < vk->size(); ++i) {
                        const VulkanDevice& v = (*vk)[i];
                        if (!vkUsed[i] && v.vendorId == card.vendorId && v.deviceId == card.deviceId
                            && v.type != VulkanDeviceType::Cpu) {
                            vkUsed[i] = true;
                            applyVulkan(d, v);
                            break;
                        }
                    }
                }
            }
            out.emplace_back(std::move(l));
        }
        return out;
    }

    if (vk) {
        for (size_t i = 0; i < vk->size(); ++i) {
            const VulkanDevice& v = (*vk)[i];
            Listed l;
            AdapterDescription& d = l.description;
            d.vendorId = v.vendorId;
            d.deviceId = v.deviceId;
            if (v.hasPciAddress) {
                luidFromPci(v.pciDomain, v.pciBus, v.pciDevice, v.pciFunction, d.luidLow, d.luidHigh);
            } else {
                d.luidLow = kNonPciLuidBase + static_cast<uint32_t>(i);
            }
            applyVulkan(d, v);
            l.connectedOutputs = 0;
            out.emplace_back(std::move(l));
        }
    }
    return out;
}

AdapterEnumeration LinuxGpuAdapterSource::enumerate() const
{
    AdapterEnumeration e;
    e.ok = true;
    const auto listed = list();
    for (size_t i = 0; i < listed.size(); ++i) {
        EnumeratedAdapter a;
        a.index = static_cast<int32_t>(i);
        if (listed[i]) {
            a.description = listed[i]->description;
        }
        e.adapters.push_back(std::move(a));
    }
    return e;
}

PreferenceOrder LinuxGpuAdapterSource::byPreference(GpuPreference preference) const
{
    PreferenceOrder order;
    order.available = true;
    std::vector<AdapterDescription> readable;
    for (auto& l : list()) {
        if (l) {
            readable.push_back(l->description);
        }
    }
    if (preference != GpuPreference::Unspecified) {
        std::stable_sort(readable.begin(), readable.end(), [preference](const auto& a, const auto& b) {
            return preferenceRank(a, preference) < preferenceRank(b, preference);
        });
    }
    for (auto& d : readable) {
        order.adapters.emplace_back(std::move(d));
    }
    return order;
}

int LinuxGpuAdapterSource::outputCount(int32_t index) const
{
    const auto listed = list();
    if (index < 0 || static_cast<size_t>(index) >= listed.size() || !listed[size_t(index)]) {
        return -1;
    }
    return listed[size_t(index)]->connectedOutputs;
}

const GpuAdapterSource& systemGpuAdapterSource()
{
    static const LinuxGpuAdapterSource source;
    return source;
}

} // namespace kx::platform::gpu
