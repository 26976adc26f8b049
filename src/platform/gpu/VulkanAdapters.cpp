#include "platform/gpu/VulkanAdapters.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kx::platform::gpu {

namespace {

// The loader stays loaded once opened: unloading it while other code (FFmpeg's Vulkan device,
// Qt) holds instances is not safe.
PFN_vkGetInstanceProcAddr loaderEntry()
{
    static PFN_vkGetInstanceProcAddr entry = []() -> PFN_vkGetInstanceProcAddr {
        void* lib = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            lib = dlopen("libvulkan.so", RTLD_NOW | RTLD_LOCAL);
        }
        if (!lib) {
            return nullptr;
        }
        return reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(lib, "vkGetInstanceProcAddr"));
    }();
    return entry;
}

template <typename Fn> Fn instanceFn(PFN_vkGetInstanceProcAddr gipa, VkInstance instance, const char* name)
{
    return reinterpret_cast<Fn>(gipa(instance, name));
}

VulkanDeviceType toType(VkPhysicalDeviceType t)
{
    switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return VulkanDeviceType::IntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return VulkanDeviceType::DiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return VulkanDeviceType::VirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return VulkanDeviceType::Cpu;
    default:
        return VulkanDeviceType::Other;
    }
}

} // namespace

std::optional<std::vector<VulkanDevice>> enumerateVulkanDevices()
{
    const PFN_vkGetInstanceProcAddr gipa = loaderEntry();
    if (!gipa) {
        return std::nullopt;
    }
    auto createInstance = instanceFn<PFN_vkCreateInstance>(gipa, nullptr, "vkCreateInstance");
    if (!createInstance) {
        return std::nullopt;
    }
    VkApplicationInfo app {};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "KX adapter enumeration";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (createInstance(&info, nullptr, &instance) != VK_SUCCESS || instance == VK_NULL_HANDLE) {
        return std::nullopt;
    }

    auto destroyInstance = instanceFn<PFN_vkDestroyInstance>(gipa, instance, "vkDestroyInstance");
    auto enumerateDevices = instanceFn<PFN_vkEnumeratePhysicalDevices>(gipa, instance, "vkEnumeratePhysicalDevices");
    auto getProperties = instanceFn<PFN_vkGetPhysicalDeviceProperties>(gipa, instance, "vkGetPhysicalDeviceProperties");
    auto getProperties2
        = instanceFn<PFN_vkGetPhysicalDeviceProperties2>(gipa, instance, "vkGetPhysicalDeviceProperties2");
    auto getMemory
        = instanceFn<PFN_vkGetPhysicalDeviceMemoryProperties>(gipa, instance, "vkGetPhysicalDeviceMemoryProperties");
    auto enumerateExtensions
        = instanceFn<PFN_vkEnumerateDeviceExtensionProperties>(gipa, instance, "vkEnumerateDeviceExtensionProperties");

    std::optional<std::vector<VulkanDevice>> result;
    uint32_t count = 0;
    if (enumerateDevices && getProperties && getMemory && enumerateDevices(instance, &count, nullptr) == VK_SUCCESS) {
        std::vector<VkPhysicalDevice> physical(count);
        if (count == 0 || enumerateDevices(instance, &count, physical.data()) >= VK_SUCCESS) {
            physical.resize(count);
            result.emplace();
            for (VkPhysicalDevice pd : physical) {
                VkPhysicalDeviceProperties props {};
                getProperties(pd, &props);
                VulkanDevice dev;
                dev.vendorId = props.vendorID;
                dev.deviceId = props.deviceID;
                dev.name = std::string(props.deviceName, strnlen(props.deviceName, sizeof(props.deviceName)));
                dev.type = toType(props.deviceType);

                VkPhysicalDeviceMemoryProperties mem {};
                getMemory(pd, &mem);
                for (uint32_t h = 0; h < mem.memoryHeapCount; ++h) {
                    if ((mem.memoryHeaps[h].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0) {
                        dev.deviceLocalBytes = std::max<uint64_t>(dev.deviceLocalBytes, mem.memoryHeaps[h].size);
                    }
                }

                bool hasPciExt = false;
                uint32_t extCount = 0;
                if (enumerateExtensions && enumerateExtensions(pd, nullptr, &extCount, nullptr) == VK_SUCCESS) {
                    std::vector<VkExtensionProperties> exts(extCount);
                    if (enumerateExtensions(pd, nullptr, &extCount, exts.data()) >= VK_SUCCESS) {
                        for (uint32_t e = 0; e < extCount; ++e) {
                            if (std::strcmp(exts[e].extensionName, VK_EXT_PCI_BUS_INFO_EXTENSION_NAME) == 0) {
                                hasPciExt = true;
                            }
                        }
                    }
                }
                if (hasPciExt && getProperties2 && props.apiVersion >= VK_API_VERSION_1_1) {
                    VkPhysicalDevicePCIBusInfoPropertiesEXT pci {};
                    pci.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PCI_BUS_INFO_PROPERTIES_EXT;
                    VkPhysicalDeviceProperties2 props2 {};
                    props2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
                    props2.pNext = &pci;
                    getProperties2(pd, &props2);
                    dev.hasPciAddress = true;
                    dev.pciDomain = pci.pciDomain;
                    dev.pciBus = pci.pciBus;
                    dev.pciDevice = pci.pciDevice;
                    dev.pciFunction = pci.pciFunction;
                }
                result->push_back(std::move(dev));
            }
        }
    }
    if (destroyInstance) {
        destroyInstance(instance, nullptr);
    }
    return result;
}

} // namespace kx::platform::gpu
