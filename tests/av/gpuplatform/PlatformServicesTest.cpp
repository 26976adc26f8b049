// The preference store file, display driver records and thread priority.
#include "platform/gpu/GpuEnvironmentInfo.h"
#include "platform/gpu/GpuPreferenceStore.h"
#include "platform/thread/ThreadPriority.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace kx::platform {
namespace {

namespace fs = std::filesystem;

TEST(GpuPreferenceStore, ReadWriteRemove)
{
    test::TempDir dir("kx-media1-prefs");
    gpu::FileGpuPreferenceStore store(dir / "nested" / "gpu_preferences.json");
    EXPECT_FALSE(store.read("/opt/kx/kx_editor").has_value());
    EXPECT_EQ(store.remove("/opt/kx/kx_editor"), 0); // nothing stored: still success
    EXPECT_EQ(store.write("/opt/kx/kx_editor", "GpuPreference=2;"), 0);
    EXPECT_EQ(store.write("/usr/bin/other", "GpuPreference=1;"), 0);
    EXPECT_EQ(store.read("/opt/kx/kx_editor"), std::optional<std::string>("GpuPreference=2;"));
    gpu::FileGpuPreferenceStore reopened(dir / "nested" / "gpu_preferences.json");
    EXPECT_EQ(reopened.read("/usr/bin/other"), std::optional<std::string>("GpuPreference=1;"));
    EXPECT_EQ(reopened.remove("/opt/kx/kx_editor"), 0);
    EXPECT_FALSE(store.read("/opt/kx/kx_editor").has_value());
    EXPECT_TRUE(store.read("/usr/bin/other").has_value());
}

TEST(GpuPreferenceStore, DamagedFileIsReportedAndKept)
{
    test::TempDir dir("kx-media1-prefs");
    const auto file = dir / "gpu_preferences.json";
    test::writeFile(file, "{ not json");
    gpu::FileGpuPreferenceStore store(file);
    EXPECT_FALSE(store.read("x").has_value());
    EXPECT_NE(store.write("x", "GpuPreference=2;"), 0);
    EXPECT_NE(store.remove("x"), 0);
    EXPECT_EQ(test::readFile(file), "{ not json"); // not overwritten
}

TEST(GpuEnvironmentInfo, DisplayDriversFromDrm)
{
    test::TempDir dir("kx-media1-drm");
    const fs::path drm = dir / "drm";
    const fs::path dev = dir / "devices" / "0000:03:00.0";
    fs::create_directories(dev);
    test::writeFile(dev / "vendor", "0x1002\n");
    test::writeFile(dev / "device", "0x73bf\n");
    test::writeFile(dev / "uevent", "DRIVER=amdgpu\n");
    fs::create_directories(drm / "card0");
    fs::create_symlink(dev, drm / "card0" / "device");
    const fs::path dri = dir / "lib" / "dri";
    fs::create_directories(dri);
    test::writeFile(dri / "radeonsi_dri.so", "");

    const auto drivers = gpu::displayDrivers(drm, dri);
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].matchingDeviceId, "pci\\ven_1002&dev_73bf");
    EXPECT_EQ(drivers[0].description, "amdgpu");
    ASSERT_EQ(drivers[0].openGlDriverNames.size(), 1u);
    EXPECT_EQ(drivers[0].openGlDriverNames[0], dri / "radeonsi_dri.so");
}

TEST(GpuEnvironmentInfo, SystemAnswers)
{
    const std::string version = gpu::osVersionString();
    EXPECT_TRUE(version == "?" || std::count(version.begin(), version.end(), '.') == 2) << version;
    const gpu::LoadedModules modules = gpu::loadedModules();
    ASSERT_TRUE(modules.ok);
    bool sawLibc = false;
    for (const auto& p : modules.paths) {
        sawLibc = sawLibc || p.find("libc.so") != std::string::npos;
    }
    EXPECT_TRUE(sawLibc);
    EXPECT_TRUE(fs::exists(gpu::currentExecutablePath()));
}

TEST(ThreadPriority, LowersOnlyTheCallingThread)
{
    const int before = currentThreadNiceValue();
    if (before > niceValueFor(ThreadPriority::Lowest)) {
        GTEST_SKIP() << "the process already runs below the lowest worker priority";
    }
    int inThread = 0;
    bool ok = false;
    std::thread t([&] {
        ok = setCurrentThreadPriority(ThreadPriority::Lowest);
        inThread = currentThreadNiceValue();
    });
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(inThread, 10);
    EXPECT_EQ(currentThreadNiceValue(), before); // the test's own thread is untouched
    EXPECT_EQ(niceValueFor(ThreadPriority::BelowNormal), 5);
    EXPECT_EQ(niceValueFor(ThreadPriority::Normal), 0);
    EXPECT_LT(niceValueFor(ThreadPriority::Highest), niceValueFor(ThreadPriority::AboveNormal));
}

} // namespace
} // namespace kx::platform
