#include "platform/gpu/GpuEnvironmentInfo.h"

#include "platform/gpu/DrmAdapters.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

namespace kx::platform::gpu {

namespace {

std::string readFirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// The Mesa (or vendor) OpenGL driver a kernel driver goes with.
std::vector<std::string> openGlDriverFilesFor(const std::string& kernelDriver)
{
    if (kernelDriver == "i915") {
        return { "iris_dri.so", "crocus_dri.so", "i965_dri.so" };
    }
    if (kernelDriver == "xe") {
        return { "iris_dri.so" };
    }
    if (kernelDriver == "amdgpu") {
        return { "radeonsi_dri.so" };
    }
    if (kernelDriver == "radeon") {
        return { "r600_dri.so", "r300_dri.so" };
    }
    if (kernelDriver == "nouveau") {
        return { "nouveau_dri.so" };
    }
    if (kernelDriver == "nvidia" || kernelDriver == "nvidia-drm") {
        return { "libGLX_nvidia.so.0" };
    }
    if (kernelDriver == "virtio_gpu" || kernelDriver == "virtio-pci") {
        return { "virtio_gpu_dri.so" };
    }
    if (kernelDriver == "vmwgfx") {
        return { "vmwgfx_dri.so" };
    }
    return {};
}

} // namespace

std::string osVersionString()
{
    struct utsname u { };
    if (uname(&u) != 0) {
        return "?";
    }
    unsigned major = 0, minor = 0, build = 0;
    const int n = std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
    if (n < 2) {
        return "?";
    }
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(n >= 3 ? build : 0);
}

bool isRemoteSession()
{
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("SSH_CONNECTION") || set("SSH_CLIENT") || set("XRDP_SESSION")) {
        return true;
    }
    // An X display on another host ("host:0") is a forwarded session.
    const char* display = std::getenv("DISPLAY");
    if (display && *display && display[0] != ':') {
        const std::string d(display);
        const auto colon = d.find(':');
        const std::string host = colon == std::string::npos ? d : d.substr(0, colon);
        return !host.empty() && host != "unix" && host.rfind('/', 0) != 0;
    }
    return false;
}

std::vector<DisplayDriverInfo> displayDrivers()
{
    return displayDrivers("/sys/class/drm", "/usr/lib/x86_64-linux-gnu/dri");
}

std::vector<DisplayDriverInfo> displayDrivers(
    const std::filesystem::path& drmRoot, const std::filesystem::path& driverLibraryDir)
{
    std::vector<DisplayDriverInfo> out;
    for (const DrmCard& card : readDrmCards(drmRoot)) {
        if (card.driver.empty()) {
            continue; // no driver bound: nothing describes it
        }
        DisplayDriverInfo info;
        if (card.readable) {
            char id[64];
            std::snprintf(id, sizeof id, "pci\\ven_%04x&dev_%04x", card.vendorId & 0xFFFFu, card.deviceId & 0xFFFFu);
            info.matchingDeviceId = id;
        }
        info.description = card.driver;
        info.version = readFirstLine(drmRoot / card.node / "device" / "driver" / "module" / "version");
        for (const std::string& file : openGlDriverFilesFor(card.driver)) {
            // Vendor GL libraries live on the library path, Mesa drivers in the DRI folder.
            info.openGlDriverNames.push_back(
                file.rfind("lib", 0) == 0 ? driverLibraryDir.parent_path() / file : driverLibraryDir / file);
        }
        out.push_back(std::move(info));
    }
    return out;
}

LoadedModules loadedModules()
{
    LoadedModules result;
    std::ifstream maps("/proc/self/maps");
    if (!maps) {
        return result;
    }
    result.ok = true;
    std::set<std::string> seen;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        std::string path = line.substr(slash);
        if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0) {
            path.resize(path.size() - 10);
        }
        if (seen.insert(path).second) {
            result.paths.push_back(path);
        }
    }
    return result;
}

std::filesystem::path currentExecutablePath()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

} // namespace kx::platform::gpu
