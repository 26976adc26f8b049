#pragma once
// The graphics environment for the start-up diagnostics: the system version, whether the session
// is remote, the display drivers and their OpenGL driver files, the loaded modules of this
// process and the program's own path.
#include <filesystem>
#include <string>
#include <vector>

namespace kx::platform::gpu {

// One display driver instance.
struct DisplayDriverInfo {
    std::string matchingDeviceId; // "PCI\VEN_10DE&DEV_2684..." style id naming vendor and device
    std::string description; // the driver's description
    std::string version; // empty when unknown
    std::vector<std::filesystem::path> openGlDriverNames; // the OpenGL driver files it installs
};

// "major.minor.build" of the operating system (kernel release on Linux); "?" when unknown.
std::string osVersionString();
// Whether the session runs remotely (remote desktop, X forwarding or an SSH login).
bool isRemoteSession();
// The display drivers (from /sys/class/drm on Linux, below `drmRoot`).
std::vector<DisplayDriverInfo> displayDrivers();
std::vector<DisplayDriverInfo> displayDrivers(
    const std::filesystem::path& drmRoot, const std::filesystem::path& driverLibraryDir);
// Full paths of the shared libraries mapped into this process; empty optional-like result with
// ok=false when the list cannot be read.
struct LoadedModules {
    bool ok = false;
    std::vector<std::string> paths;
};
LoadedModules loadedModules();
// The running program's full path; empty when it cannot be determined.
std::filesystem::path currentExecutablePath();

} // namespace kx::platform::gpu
