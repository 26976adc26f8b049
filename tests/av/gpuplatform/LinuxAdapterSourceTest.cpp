// The Linux adapter layer: DRM cards from a sysfs-shaped folder, merged with Vulkan device
// descriptions, and what the GPU code makes of them.
#include "av/GpuVendor.h"
#include "platform/gpu/DrmAdapters.h"
#include "platform/gpu/LinuxGpuAdapterSource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kx::platform::gpu {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    test::writeFile(file, text);
}

// A sysfs-like tree: /class/drm/cardN -> device links into /devices/..., as the kernel lays it out.
struct FakeSysfs {
    test::TempDir dir { "kx-media1-sysfs" };
    fs::path drm() const { return dir.path() / "class" / "drm"; }

    void pciCard(const std::string& node, const std::string& pci, const std::string& vendor, const std::string& device,
        const std::string& driver, bool driverLink = true, const std::string& vram = "")
    {
        const fs::path dev = dir.path() / "devices" / "pci0000:00" / pci;
        write(dev / "vendor", vendor + "\n");
        write(dev / "device", device + "\n");
        write(dev / "boot_vga", node == "card0" ? "1\n" : "0\n");
        if (!vram.empty()) {
            write(dev / "mem_info_vram_total", vram + "\n");
        }
        if (driverLink) {
            fs::create_directories(dir.path() / "bus" / "pci" / "drivers" / driver / "module");
            write(dir.path() / "bus" / "pci" / "drivers" / driver / "module" / "version", "1.2.3\n");
            fs::create_symlink(dir.path() / "bus" / "pci" / "drivers" / driver, dev / "driver");
        } else {
            write(dev / "uevent", "DRIVER=" + driver + "\nPCI_ID=X\n");
        }
        fs::create_directories(drm() / node);
        fs::create_symlink(dev, drm() / node / "device");
    }
    void connector(const std::string& name, const std::string& status)
    {
        write(drm() / name / "status", status + "\n");
    }
};

TEST(DrmAdapters, ParsePciAddress)
{
    uint32_t d = 0, b = 0, s = 0, f = 0;
    EXPECT_TRUE(parsePciAddress("0000:01:00.0", d, b, s, f));
    EXPECT_EQ(b, 1u);
    EXPECT_TRUE(parsePciAddress("0001:c1:1f.7", d, b, s, f));
    EXPECT_EQ(d, 1u);
    EXPECT_EQ(b, 0xC1u);
    EXPECT_EQ(s, 0x1Fu);
    EXPECT_EQ(f, 7u);
    EXPECT_FALSE(parsePciAddress("0000:01:00.8", d, b, s, f));
    EXPECT_FALSE(parsePciAddress("card0", d, b, s, f));
    EXPECT_FALSE(parsePciAddress("", d, b, s, f));
}

TEST(DrmAdapters, CardsConnectorsAndDrivers)
{
    FakeSysfs sys;
    sys.pciCard("card0", "0000:00:02.0", "0x8086", "0x4680", "i915", false);
    sys.pciCard("card1", "0000:01:00.0", "0x1002", "0x73bf", "amdgpu", true, "17163091968");
    sys.connector("card0-eDP-1", "connected");
    sys.connector("card1-DP-1", "connected");
    sys.connector("card1-DP-2", "disconnected");
    sys.connector("card1-HDMI-A-1", "connected");
    fs::create_directories(sys.drm() / "renderD128");
    fs::create_directories(sys.drm() / "card10"); // no device folder: unreadable
    const auto cards = readDrmCards(sys.drm());
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].node, "card0");
    EXPECT_TRUE(cards[0].readable);
    EXPECT_EQ(cards[0].vendorId, 0x8086u);
    EXPECT_EQ(cards[0].deviceId, 0x4680u);
    EXPECT_EQ(cards[0].driver, "i915");
    EXPECT_EQ(cards[0].pciAddress, "0000:00:02.0");
    EXPECT_TRUE(cards[0].bootVga);
    EXPECT_EQ(cards[0].connectedOutputs, 1);
    EXPECT_EQ(cards[1].driver, "amdgpu");
    EXPECT_EQ(cards[1].vramTotal, 17163091968ull);
    EXPECT_EQ(cards[1].connectedOutputs, 2);
    EXPECT_FALSE(cards[1].bootVga);
    EXPECT_EQ(cards[2].node, "card10"); // numeric order, not text order
    EXPECT_FALSE(cards[2].readable);

    EXPECT_TRUE(readDrmCards(sys.dir.path() / "absent").empty());
}

VulkanDevice vk(uint32_t vendor, uint32_t device, const char* name, VulkanDeviceType type, uint64_t local, int bus = -1)
{
    VulkanDevice v;
    v.vendorId = vendor;
    v.deviceId = device;
    v.name = name;
    v.type = type;
    v.deviceLocalBytes = local;
    if (bus >= 0) {
        v.hasPciAddress = true;
        v.pciBus = uint32_t(bus);
    }
    return v;
}

TEST(LinuxAdapterSource, DrmCardsDescribedByVulkan)
{
    FakeSysfs sys;
    sys.pciCard("card0", "0000:00:02.0", "0x8086", "0x4680", "i915", false);
    sys.pciCard("card1", "0000:01:00.0", "0x10de", "0x2684", "nvidia");
    sys.pciCard("card2", "0000:02:00.0", "0x1002", "0x73bf", "amdgpu", true, "8589934592");
    fs::create_directories(sys.drm() / "card3");
    sys.connector("card1-DP-1", "connected");
    const std::vector<VulkanDevice> devices {
        vk(0x10DE, 0x2684, "NVIDIA GeForce RTX 4090", VulkanDeviceType::DiscreteGpu, 24 * kGiB, 1),
        vk(0x10005, 0, "llvmpipe (LLVM 15.0.6, 256 bits)", VulkanDeviceType::Cpu, 8 * kGiB),
        vk(0x8086, 0x4680, "Intel(R) UHD Graphics 770", VulkanDeviceType::IntegratedGpu, 16 * kGiB), // matched by ids
    };
    LinuxGpuAdapterSource source(sys.drm(), [devices] { return std::optional(devices); });

    const AdapterEnumeration e = source.enumerate();
    ASSERT_TRUE(e.ok);
    ASSERT_EQ(e.adapters.size(), 4u);
    EXPECT_FALSE(e.adapters[3].description.has_value()); // unreadable card keeps its position
    const auto& intel = *e.adapters[0].description;
    EXPECT_EQ(intel.name, "Intel(R) UHD Graphics 770");
    EXPECT_EQ(intel.integrated, std::optional<bool>(true));
    EXPECT_EQ(intel.dedicatedVideoMemory, 0u);
    EXPECT_EQ(intel.luidLow, (0u << 8) | (2u << 3));
    const auto& nv = *e.adapters[1].description;
    EXPECT_EQ(nv.name, "NVIDIA GeForce RTX 4090");
    EXPECT_EQ(nv.integrated, std::optional<bool>(false));
    EXPECT_EQ(nv.dedicatedVideoMemory, 24 * kGiB);
    EXPECT_EQ(nv.luidLow, 1u << 8);
    const auto& amd = *e.adapters[2].description;
    EXPECT_EQ(amd.name, "PCI 1002:73bf (amdgpu)"); // no Vulkan description: ids and driver
    EXPECT_FALSE(amd.integrated.has_value());
    EXPECT_EQ(amd.dedicatedVideoMemory, 8 * kGiB);
    EXPECT_EQ(source.outputCount(1), 1);
    EXPECT_EQ(source.outputCount(0), 0);
    EXPECT_EQ(source.outputCount(3), -1);
    EXPECT_EQ(source.outputCount(9), -1);

    // What the GPU code makes of it.
    const auto adapters = enumerateGpuAdapters(source);
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].integratedSource, IntegratedSource::DxCore);
    EXPECT_EQ(adapters[2].integratedSource, IntegratedSource::None);
    const HighPerfAdapter hp = queryHighPerfAdapter(source);
    ASSERT_TRUE(hp.found);
    EXPECT_EQ(hp.vendor, GpuVendor::Nvidia);
    EXPECT_EQ(hp.dxgiIndex, 1);

    const PreferenceOrder power = source.byPreference(GpuPreference::MinimumPower);
    ASSERT_EQ(power.adapters.size(), 3u);
    EXPECT_EQ(power.adapters[0]->vendorId, 0x8086u);
    EXPECT_EQ(power.adapters[1]->vendorId, 0x10DEu);
    EXPECT_EQ(power.adapters[2]->vendorId, 0x1002u); // kind unknown: after the known ones
    const PreferenceOrder plain = source.byPreference(GpuPreference::Unspecified);
    EXPECT_EQ(plain.adapters[0]->vendorId, 0x8086u);
    EXPECT_EQ(plain.adapters[2]->vendorId, 0x1002u);
}

TEST(LinuxAdapterSource, WithoutDrmOnlyVulkanDevicesCount)
{
    test::TempDir empty("kx-media1-sysfs");
    const std::vector<VulkanDevice> devices { vk(0x10005, 0, "llvmpipe", VulkanDeviceType::Cpu, 8 * kGiB) };
    LinuxGpuAdapterSource source(empty.path() / "none", [devices] { return std::optional(devices); });
    const AdapterEnumeration e = source.enumerate();
    ASSERT_EQ(e.adapters.size(), 1u);
    EXPECT_TRUE(e.adapters[0].description->software);
    EXPECT_TRUE(enumerateGpuAdapters(source).empty());
    EXPECT_FALSE(queryHighPerfAdapter(source).found); // a software adapter is never the high-perf one
    EXPECT_EQ(queryPrimaryAdapter(source, nullptr, nullptr), GpuVendor::Unknown);

    LinuxGpuAdapterSource nothing(empty.path() / "none", [] { return std::optional<std::vector<VulkanDevice>>(); });
    EXPECT_TRUE(nothing.enumerate().ok);
    EXPECT_TRUE(nothing.enumerate().adapters.empty());
}

TEST(LinuxAdapterSource, ThisMachine)
{
    // Whatever the machine has, enumeration works and lists no software rasteriser.
    const auto adapters = enumerateGpuAdapters();
    for (const auto& a : adapters) {
        EXPECT_NE(a.vendorId, 0x10005u) << a.name; // Mesa's software vendor id
    }
    const auto devices = enumerateVulkanDevices();
    if (devices) {
        for (const auto& d : *devices) {
            EXPECT_FALSE(d.name.empty());
        }
    }
}

} // namespace
} // namespace kx::platform::gpu
