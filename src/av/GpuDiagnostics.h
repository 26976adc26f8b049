#pragma once
// Start-up descriptions of the graphics environment for the log (system version, remote session,
// adapters with their drivers and OpenGL driver files, adapter orders per GPU preference, the
// graphics preference stored for this program), the loaded OpenGL modules at a named stage, and
// the opt-in experiment KX_GL_PREF_EXPERIMENT that writes or clears this program's graphics
// preference before any graphics call.
#include "av/GpuVendor.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::platform::gpu {
class GpuAdapterSource;
class GpuPreferenceStore;
struct DisplayDriverInfo;
struct LoadedModules;
enum class GpuPreference : int;
} // namespace kx::platform::gpu

namespace kx {

enum class GlPreferenceMode : int {
    clear = 0,
    powersaving = 1,
    highperformance = 2,
};

struct DisplayDriverRecord {
    bool valid = false; // vendor and device ids parsed
    int32_t vendorId = 0;
    int32_t deviceId = 0;
    std::string description;
    std::string version;
    std::vector<std::filesystem::path> openGlDriverNames;
};

struct VendorDevice {
    bool valid = false;
    int32_t vendorId = 0;
    int32_t deviceId = 0;
};

void logGpuEnvironment();
void logLoadedGlModules(const char* stage);
// The report lines (empty when KX_GL_PREF_EXPERIMENT is unset or empty); logs nothing itself.
std::vector<std::string> runGlPreferenceExperiment();

std::string windowsVersionString();
std::filesystem::path currentExePath();
std::optional<GlPreferenceMode> parseGlPreferenceMode(std::string_view text);
int parseGpuPreferenceValue(std::string_view text);
VendorDevice parseVendorDevice(std::string_view text);
std::string dxgiIndicesByPreference(const platform::gpu::GpuAdapterSource& source,
    platform::gpu::GpuPreference preference, const std::vector<AdapterEntry>& adapters);
std::vector<DisplayDriverRecord> readDisplayDriverRecords();
DisplayDriverRecord toDisplayDriverRecord(const platform::gpu::DisplayDriverInfo& info);
// Whether a module file name (any case) is an OpenGL driver or loader module.
bool isGlModuleName(std::string_view fileName);

// Everything the three services read, so tests can run them against fakes.
struct GpuEnvironmentSources {
    const platform::gpu::GpuAdapterSource* adapters = nullptr;
    std::function<std::vector<DisplayDriverRecord>()> driverRecords;
    std::function<std::string()> osVersion;
    std::function<bool()> remoteSession;
    std::function<std::filesystem::path()> exePath;
    platform::gpu::GpuPreferenceStore* preferences = nullptr;
    std::function<platform::gpu::LoadedModules()> modules;
    std::function<const char*()> experimentEnv; // KX_GL_PREF_EXPERIMENT
};

GpuEnvironmentSources systemGpuEnvironmentSources();
void logGpuEnvironment(const GpuEnvironmentSources& sources);
void logLoadedGlModules(const char* stage, const GpuEnvironmentSources& sources);
std::vector<std::string> runGlPreferenceExperiment(const GpuEnvironmentSources& sources);

} // namespace kx
