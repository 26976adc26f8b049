#include "av/GpuDiagnostics.h"

#include "platform/gpu/GpuAdapterSource.h"
#include "platform/gpu/GpuEnvironmentInfo.h"
#include "platform/gpu/GpuPreferenceStore.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace kx {

namespace {

std::string lower(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool readHex4(std::string_view text, size_t at, int32_t& value)
{
    if (at + 4 > text.size()) {
        return false;
    }
    int32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        int d = 0;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else {
            return false;
        }
        v = v * 16 + d;
    }
    value = v;
    return true;
}

const char* modeName(GlPreferenceMode mode)
{
    switch (mode) {
    case GlPreferenceMode::powersaving:
        return "powersaving";
    case GlPreferenceMode::highperformance:
        return "highperformance";
    default:
        return "clear";
    }
}

platform::gpu::GpuPreferenceStore& systemPreferenceStore()
{
    static platform::gpu::FileGpuPreferenceStore* const store
        = new platform::gpu::FileGpuPreferenceStore(appDataDirectory() / "gpu_preferences.json");
    return *store;
}

} // namespace

std::string windowsVersionString()
{
    return platform::gpu::osVersionString();
}

std::filesystem::path currentExePath()
{
    return platform::gpu::currentExecutablePath();
}

std::optional<GlPreferenceMode> parseGlPreferenceMode(std::string_view text)
{
    const std::string v = lower(text);
    if (v == "powersaving" || v == "power" || v == "low") {
        return GlPreferenceMode::powersaving;
    }
    if (v == "highperformance" || v == "high") {
        return GlPreferenceMode::highperformance;
    }
    if (v == "clear" || v == "remove") {
        return GlPreferenceMode::clear;
    }
    return std::nullopt;
}

int parseGpuPreferenceValue(std::string_view text)
{
    static constexpr std::string_view kKey = "GpuPreference=";
    const size_t at = text.find(kKey);
    if (at == std::string_view::npos) {
        return -1;
    }
    size_t i = at + kKey.size();
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        return -1;
    }
    long v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = std::min<long>(v * 10 + (text[i] - '0'), 1000000000L);
        ++i;
    }
    return static_cast<int>(v);
}

VendorDevice parseVendorDevice(std::string_view text)
{
    const std::string s = lower(text);
    VendorDevice r;
    const size_t ven = s.find("ven_");
    const size_t dev = s.find("dev_");
    if (ven == std::string::npos || dev == std::string::npos) {
        return r;
    }
    int32_t v = 0;
    int32_t d = 0;
    if (!readHex4(s, ven + 4, v) || !readHex4(s, dev + 4, d)) {
        return r;
    }
    r.valid = true;
    r.vendorId = v;
    r.deviceId = d;
    return r;
}

std::string dxgiIndicesByPreference(const platform::gpu::GpuAdapterSource& source,
    platform::gpu::GpuPreference preference, const std::vector<AdapterEntry>& adapters)
{
    const platform::gpu::PreferenceOrder order = source.byPreference(preference);
    std::string text;
    for (const auto& d : order.adapters) {
        if (!d) {
            continue;
        }
        for (const AdapterEntry& a : adapters) {
            if (a.luidLow == d->luidLow && a.luidHigh == d->luidHigh) {
                text += ' ';
                text += std::to_string(a.dxgiIndex);
            }
        }
    }
    return text.empty() ? " <none>" : text;
}

DisplayDriverRecord toDisplayDriverRecord(const platform::gpu::DisplayDriverInfo& info)
{
    DisplayDriverRecord r;
    const VendorDevice vd = parseVendorDevice(info.matchingDeviceId);
    r.valid = vd.valid;
    r.vendorId = vd.vendorId;
    r.deviceId = vd.deviceId;
    r.description = info.description;
    r.version = info.version;
    r.openGlDriverNames = info.openGlDriverNames;
    return r;
}

std::vector<DisplayDriverRecord> readDisplayDriverRecords()
{
    std::vector<DisplayDriverRecord> out;
    for (const auto& info : platform::gpu::displayDrivers()) {
        out.push_back(toDisplayDriverRecord(info));
    }
    return out;
}

bool isGlModuleName(std::string_view fileName)
{
    const std::string n = lower(fileName);
    auto has = [&n](std::string_view part) { return n.find(part) != std::string::npos; };
    auto starts = [&n](std::string_view prefix) { return n.rfind(prefix, 0) == 0; };
    if (n == "opengl32.dll" || n == "opengl32sw.dll" || has("gallium") || has("icd") || starts("nvoglv")
        || ((starts("atio") || starts("atig")) && has("xx"))) {
        return true;
    }
    // The same modules under their Linux names: the GL/GLX/EGL dispatch libraries, Mesa's DRI
    // drivers and the NVIDIA GL core.
    const bool soFile = has(".so");
    return soFile
        && (starts("libgl.") || starts("libglx") || starts("libegl") || starts("libopengl.") || has("_dri.")
            || starts("libnvidia-gl") || starts("libnvidia-eglcore"));
}

GpuEnvironmentSources systemGpuEnvironmentSources()
{
    GpuEnvironmentSources s;
    s.adapters = &platform::gpu::systemGpuAdapterSource();
    s.driverRecords = [] { return readDisplayDriverRecords(); };
    s.osVersion = [] { return windowsVersionString(); };
    s.remoteSession = [] { return platform::gpu::isRemoteSession(); };
    s.exePath = [] { return currentExePath(); };
    s.preferences = &systemPreferenceStore();
    s.modules = [] { return platform::gpu::loadedModules(); };
    s.experimentEnv = [] { return static_cast<const char*>(std::getenv("KX_GL_PREF_EXPERIMENT")); };
    return s;
}

void logGpuEnvironment()
{
    logGpuEnvironment(systemGpuEnvironmentSources());
}

void logGpuEnvironment(const GpuEnvironmentSources& src)
{
    SPDLOG_INFO("gpu env: windows={} remote_session={}", src.osVersion ? src.osVersion() : std::string("?"),
        (src.remoteSession && src.remoteSession()) ? "yes" : "no");

    const std::vector<AdapterEntry> adapters
        = src.adapters ? enumerateGpuAdapters(*src.adapters) : std::vector<AdapterEntry> {};
    const std::vector<DisplayDriverRecord> records
        = src.driverRecords ? src.driverRecords() : std::vector<DisplayDriverRecord> {};
    for (const AdapterEntry& a : adapters) {
        const int outputs = src.adapters ? src.adapters->outputCount(a.dxgiIndex) : -1;
        std::string registry;
        std::string icd = "<no registry entry>";
        for (const DisplayDriverRecord& r : records) {
            if (!r.valid || static_cast<uint32_t>(r.vendorId) != a.vendorId
                || static_cast<uint32_t>(r.deviceId) != a.deviceId) {
                continue;
            }
            registry = r.description + " " + r.version;
            if (r.openGlDriverNames.empty()) {
                icd = "<OpenGLDriverName empty>";
            } else {
                icd.clear();
                for (const auto& file : r.openGlDriverNames) {
                    std::error_code ec;
                    if (!icd.empty()) {
                        icd += "; ";
                    }
                    icd += pathToUtf8(file) + (std::filesystem::exists(file, ec) ? " (exists)" : " (MISSING)");
                }
            }
            break;
        }
        char ids[48];
        std::snprintf(ids, sizeof ids, "ven=%#06x dev=%#06x", a.vendorId, a.deviceId);
        SPDLOG_INFO("gpu env: dxgi={} '{}' {} luid={:#x}:{:#x} dedicated={}MB budget={}MB outputs={} registry='{}' "
                    "opengl_icd={}",
            a.dxgiIndex, a.name, ids, static_cast<uint32_t>(a.luidHigh), a.luidLow, a.dedicatedVideoMemory >> 20,
            a.localBudget >> 20, outputs, registry, icd);
    }

    if (src.adapters && src.adapters->byPreference(platform::gpu::GpuPreference::Unspecified).available) {
        SPDLOG_INFO("gpu env: dxgi indices by preference: unspecified={} minimum_power={} high_performance={}",
            dxgiIndicesByPreference(*src.adapters, platform::gpu::GpuPreference::Unspecified, adapters),
            dxgiIndicesByPreference(*src.adapters, platform::gpu::GpuPreference::MinimumPower, adapters),
            dxgiIndicesByPreference(*src.adapters, platform::gpu::GpuPreference::HighPerformance, adapters));
    }

    const std::filesystem::path exe = src.exePath ? src.exePath() : std::filesystem::path();
    std::optional<std::string> stored;
    if (!exe.empty() && src.preferences) {
        stored = src.preferences->read(pathToUtf8(exe));
    }
    std::string pref = "<not set>";
    if (stored) {
        pref = "'" + *stored + "' (GpuPreference=" + std::to_string(parseGpuPreferenceValue(*stored)) + ")";
    }
    SPDLOG_INFO("gpu env: windows graphics preference for this exe: {}", pref);
}

void logLoadedGlModules(const char* stage)
{
    logLoadedGlModules(stage, systemGpuEnvironmentSources());
}

void logLoadedGlModules(const char* stage, const GpuEnvironmentSources& src)
{
    const char* s = stage ? stage : "";
    const platform::gpu::LoadedModules modules = src.modules ? src.modules() : platform::gpu::LoadedModules {};
    if (!modules.ok) {
        SPDLOG_WARN("[GL] loaded OpenGL modules ({}): module snapshot failed", s);
        return;
    }
    std::string list;
    for (const std::string& path : modules.paths) {
        const std::string name = std::filesystem::path(path).filename().string();
        if (!isGlModuleName(name)) {
            continue;
        }
        if (!list.empty()) {
            list += "; ";
        }
        list += path;
    }
    SPDLOG_INFO("[GL] loaded OpenGL modules ({}): {}", s, list.empty() ? "<none>" : list);
}

std::vector<std::string> runGlPreferenceExperiment()
{
    return runGlPreferenceExperiment(systemGpuEnvironmentSources());
}

std::vector<std::string> runGlPreferenceExperiment(const GpuEnvironmentSources& src)
{
    const char* value = src.experimentEnv ? src.experimentEnv() : nullptr;
    if (!value || !*value) {
        return {};
    }
    const std::optional<GlPreferenceMode> mode = parseGlPreferenceMode(value);
    if (!mode) {
        return { std::string("ignored unknown KX_GL_PREF_EXPERIMENT='") + value
            + "' (use powersaving | highperformance | clear)" };
    }
    const std::filesystem::path exe = src.exePath ? src.exePath() : std::filesystem::path();
    if (exe.empty() || !src.preferences) {
        return { "cannot resolve the exe path; experiment skipped" };
    }
    const std::string exeUtf8 = pathToUtf8(exe);
    const std::optional<std::string> previous = src.preferences->read(exeUtf8);
    std::vector<std::string> lines;
    lines.push_back("exe='" + exeUtf8 + "' mode=" + modeName(*mode)
        + " original=" + (previous ? "'" + *previous + "'" : std::string("<none>")));
    int rc = 0;
    switch (*mode) {
    case GlPreferenceMode::powersaving:
        rc = src.preferences->write(exeUtf8, "GpuPreference=1;");
        break;
    case GlPreferenceMode::highperformance:
        rc = src.preferences->write(exeUtf8, "GpuPreference=2;");
        break;
    case GlPreferenceMode::clear:
        rc = src.preferences->remove(exeUtf8);
        break;
    }
    lines.push_back("registry write rc=" + std::to_string(rc) + (rc == 0 ? " (ok)" : " (FAILED)"));
    lines.emplace_back("applied before any graphics call in this process; compare the [GL] startup check below with a "
                       "run without the variable. Undo: run once with KX_GL_PREF_EXPERIMENT=clear, or Windows Settings "
                       "> System > Display > Graphics.");
    return lines;
}

} // namespace kx
