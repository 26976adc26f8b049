// GPU environment diagnostics and the graphics-preference experiment, over fake sources.
#include "av/GpuDiagnostics.h"
#include "av/support/FakeAdapterSource.h"
#include "platform/gpu/GpuEnvironmentInfo.h"
#include "platform/gpu/GpuPreferenceStore.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::desc;
using test::FakeAdapterSource;
using test::LogCapture;

TEST(GpuDiagnostics, ParseVendorDevice)
{
    auto vd = parseVendorDevice("PCI\\VEN_10DE&DEV_2684&SUBSYS_16F010DE");
    EXPECT_TRUE(vd.valid);
    EXPECT_EQ(vd.vendorId, 0x10DE);
    EXPECT_EQ(vd.deviceId, 0x2684);
    EXPECT_FALSE(parseVendorDevice("PCI\\VEN_10DE").valid);
    EXPECT_FALSE(parseVendorDevice("ven_10dg&dev_2684").valid);
    EXPECT_FALSE(parseVendorDevice("ven_10d").valid);
    EXPECT_TRUE(parseVendorDevice("dev_abcd ven_8086").valid); // order does not matter
}

TEST(GpuDiagnostics, ParsePreferenceTexts)
{
    EXPECT_EQ(parseGpuPreferenceValue("GpuPreference=2;"), 2);
    EXPECT_EQ(parseGpuPreferenceValue("SwapEffectUpgradeEnable=1;GpuPreference=1;"), 1);
    EXPECT_EQ(parseGpuPreferenceValue("GpuPreference=;"), -1);
    EXPECT_EQ(parseGpuPreferenceValue("VRROptimizeEnable=0;"), -1);
    EXPECT_EQ(parseGlPreferenceMode("High"), std::optional(GlPreferenceMode::highperformance));
    EXPECT_EQ(parseGlPreferenceMode("HIGHPERFORMANCE"), std::optional(GlPreferenceMode::highperformance));
    EXPECT_EQ(parseGlPreferenceMode("power"), std::optional(GlPreferenceMode::powersaving));
    EXPECT_EQ(parseGlPreferenceMode("low"), std::optional(GlPreferenceMode::powersaving));
    EXPECT_EQ(parseGlPreferenceMode("Remove"), std::optional(GlPreferenceMode::clear));
    EXPECT_FALSE(parseGlPreferenceMode("off").has_value());
}

TEST(GpuDiagnostics, GlModuleNames)
{
    for (const char* yes : { "opengl32.dll", "OPENGL32SW.DLL", "nvoglv64.dll", "atio6axx.dll", "atig6pxx.dll",
             "ig9icd64.dll", "libgallium-24.so", "libGL.so.1", "libGLX_mesa.so.0", "libEGL.so.1", "iris_dri.so",
             "libnvidia-glcore.so.550.54" }) {
        EXPECT_TRUE(isGlModuleName(yes)) << yes;
    }
    for (const char* no : { "atiadlxx.dll", "kernel32.dll", "libc.so.6", "libavcodec.so.59", "libGLU.so" }) {
        EXPECT_FALSE(isGlModuleName(no)) << no;
    }
}

struct Fixture {
    test::TempDir dir { "kx-media1-diag" };
    FakeAdapterSource adapters;
    platform::gpu::FileGpuPreferenceStore store { dir / "gpu_preferences.json" };
    std::vector<DisplayDriverRecord> records;
    std::filesystem::path exe = "/opt/kx/bin/kx_editor";
    const char* experiment = nullptr;
    platform::gpu::LoadedModules modules { true, {} };

    GpuEnvironmentSources sources()
    {
        GpuEnvironmentSources s;
        s.adapters = &adapters;
        s.driverRecords = [this] { return records; };
        s.osVersion = [] { return std::string("10.0.22631"); };
        s.remoteSession = [] { return true; };
        s.exePath = [this] { return exe; };
        s.preferences = &store;
        s.modules = [this] { return modules; };
        s.experimentEnv = [this] { return experiment; };
        return s;
    }
};

TEST(GpuDiagnostics, ExperimentWritesAndClears)
{
    Fixture f;
    f.experiment = "High";
    auto lines = runGlPreferenceExperiment(f.sources());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "exe='/opt/kx/bin/kx_editor' mode=highperformance original=<none>");
    EXPECT_EQ(lines[1], "registry write rc=0 (ok)");
    EXPECT_EQ(lines[2].rfind("applied before any graphics call in this process;", 0), 0u);
    EXPECT_EQ(f.store.read("/opt/kx/bin/kx_editor"), std::optional<std::string>("GpuPreference=2;"));

    f.experiment = "powersaving";
    lines = runGlPreferenceExperiment(f.sources());
    EXPECT_EQ(lines[0], "exe='/opt/kx/bin/kx_editor' mode=powersaving original='GpuPreference=2;'");
    EXPECT_EQ(f.store.read("/opt/kx/bin/kx_editor"), std::optional<std::string>("GpuPreference=1;"));

    f.experiment = "clear";
    lines = runGlPreferenceExperiment(f.sources());
    EXPECT_EQ(lines[1], "registry write rc=0 (ok)");
    EXPECT_FALSE(f.store.read("/opt/kx/bin/kx_editor").has_value());
    lines = runGlPreferenceExperiment(f.sources()); // nothing stored any more: still 0
    EXPECT_EQ(lines[0], "exe='/opt/kx/bin/kx_editor' mode=clear original=<none>");
    EXPECT_EQ(lines[1], "registry write rc=0 (ok)");
}

TEST(GpuDiagnostics, ExperimentRefusals)
{
    Fixture f;
    LogCapture log;
    EXPECT_TRUE(runGlPreferenceExperiment(f.sources()).empty());
    f.experiment = "";
    EXPECT_TRUE(runGlPreferenceExperiment(f.sources()).empty());
    f.experiment = "off";
    EXPECT_EQ(runGlPreferenceExperiment(f.sources()),
        (std::vector<std::string> { "ignored unknown KX_GL_PREF_EXPERIMENT='off' (use powersaving | "
                                    "highperformance | clear)" }));
    EXPECT_FALSE(std::filesystem::exists(f.dir / "gpu_preferences.json")); // nothing written
    f.experiment = "high";
    f.exe.clear();
    EXPECT_EQ(runGlPreferenceExperiment(f.sources()),
        (std::vector<std::string> { "cannot resolve the exe path; experiment skipped" }));
    EXPECT_TRUE(log.records().empty()); // the experiment logs nothing itself

    f.exe = "/opt/kx/bin/kx_editor";
    test::writeFile(f.dir / "gpu_preferences.json", "[broken");
    const auto lines = runGlPreferenceExperiment(f.sources());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(" (FAILED)"), std::string::npos) << lines[1];
}

TEST(GpuDiagnostics, EnvironmentLog)
{
    Fixture f;
    auto nv = desc(0x10DE, 0x2684, 0x100, "NVIDIA GeForce RTX 4090", 24 * kGiB);
    nv.localBudget = 22 * kGiB;
    f.adapters.add(nv);
    f.adapters.add(desc(0x8086, 0x4680, 0x200, "Intel UHD 770", 128ull << 20));
    f.adapters.outputs[0] = 2;
    f.adapters.orders[platform::gpu::GpuPreference::Unspecified]
        = { true, 0, { nv, desc(0x8086, 0x4680, 0x200, "Intel") } };
    f.adapters.orders[platform::gpu::GpuPreference::MinimumPower]
        = { true, 0, { desc(0x8086, 0x4680, 0x200, "Intel"), nv } };
    f.adapters.orders[platform::gpu::GpuPreference::HighPerformance]
        = { true, 0, { desc(0x1414, 0x8C, 0x999, "WARP", 0, true) } };
    test::writeFile(f.dir / "nvoglv64.so", "");
    DisplayDriverRecord r;
    r.valid = true;
    r.vendorId = 0x10DE;
    r.deviceId = 0x2684;
    r.description = "NVIDIA GeForce RTX 4090";
    r.version = "32.0.15.5599";
    r.openGlDriverNames = { f.dir / "nvoglv64.so", f.dir / "missing.so" };
    f.records = { r };
    ASSERT_EQ(f.store.write("/opt/kx/bin/kx_editor", "GpuPreference=2;"), 0);

    LogCapture log;
    logGpuEnvironment(f.sources());
    const auto lines = log.records();
    ASSERT_EQ(lines.size(), 5u) << log.dump();
    EXPECT_EQ(lines[0].message, "gpu env: windows=10.0.22631 remote_session=yes");
    EXPECT_EQ(lines[1].message,
        "gpu env: dxgi=0 'NVIDIA GeForce RTX 4090' ven=0x10de dev=0x2684 luid=0x0:0x100 "
        "dedicated=24576MB budget=22528MB outputs=2 registry='NVIDIA GeForce RTX 4090 "
        "32.0.15.5599' opengl_icd="
            + (f.dir / "nvoglv64.so").string() + " (exists); " + (f.dir / "missing.so").string() + " (MISSING)");
    EXPECT_EQ(lines[2].message,
        "gpu env: dxgi=1 'Intel UHD 770' ven=0x8086 dev=0x4680 luid=0x0:0x200 dedicated=128MB "
        "budget=128MB outputs=-1 registry='' opengl_icd=<no registry entry>");
    EXPECT_EQ(lines[3].message,
        "gpu env: dxgi indices by preference: unspecified= 0 1 minimum_power= 1 0 "
        "high_performance= <none>");
    EXPECT_EQ(
        lines[4].message, "gpu env: windows graphics preference for this exe: 'GpuPreference=2;' (GpuPreference=2)");

    // A record without OpenGL driver names, a stored value without the key, no preference orders.
    f.records[0].openGlDriverNames.clear();
    f.adapters.orders.clear();
    ASSERT_EQ(f.store.write("/opt/kx/bin/kx_editor", "SwapEffectUpgradeEnable=1;"), 0);
    log.clear();
    logGpuEnvironment(f.sources());
    EXPECT_EQ(log.count("opengl_icd=<OpenGLDriverName empty>"), 1u) << log.dump();
    EXPECT_FALSE(log.contains("dxgi indices by preference")) << log.dump();
    EXPECT_EQ(log.count("graphics preference for this exe: 'SwapEffectUpgradeEnable=1;' (GpuPreference=-1)"), 1u);
    f.store.remove("/opt/kx/bin/kx_editor");
    log.clear();
    logGpuEnvironment(f.sources());
    EXPECT_EQ(log.count("gpu env: windows graphics preference for this exe: <not set>"), 1u) << log.dump();
}

TEST(GpuDiagnostics, LoadedGlModules)
{
    Fixture f;
    f.modules.paths = { "/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0",
        "/usr/lib/x86_64-linux-gnu/dri/iris_dri.so" };
    LogCapture log;
    logLoadedGlModules("startup check", f.sources());
    EXPECT_EQ(log.count("[GL] loaded OpenGL modules (startup check): /usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0; "
                        "/usr/lib/x86_64-linux-gnu/dri/iris_dri.so"),
        1u)
        << log.dump();
    f.modules.paths = { "/usr/lib/x86_64-linux-gnu/libc.so.6" };
    logLoadedGlModules("startup check", f.sources());
    EXPECT_EQ(log.count("[GL] loaded OpenGL modules (startup check): <none>"), 1u);
    f.modules.ok = false;
    logLoadedGlModules("startup check", f.sources());
    EXPECT_EQ(log.count("[GL] loaded OpenGL modules (startup check): module snapshot failed"), 1u);
    EXPECT_EQ(log.records().back().level, spdlog::level::warn);
}

TEST(GpuDiagnostics, SystemServicesRunHere)
{
    LogCapture log;
    logGpuEnvironment();
    logLoadedGlModules("startup check");
    EXPECT_EQ(log.count("gpu env: windows="), 1u) << log.dump();
    EXPECT_EQ(log.count("gpu env: windows graphics preference for this exe: "), 1u) << log.dump();
    EXPECT_EQ(log.count("[GL] loaded OpenGL modules (startup check): "), 1u) << log.dump();
}

} // namespace
} // namespace kx
