#pragma once
// The machine's GPU adapters: vendor classes, the adapter record, the high-performance and primary
// adapter lookups, the driver bug list, OpenGL version tiers and the Qt OpenGL start-up message
// filter. The system's adapter interfaces are reached through platform/gpu/GpuAdapterSource.h;
// every lookup has an overload that takes the source explicitly (tests pass fakes).
#include <cstdint>
#include <string>
#include <vector>

namespace kx::platform::gpu {
class GpuAdapterSource;
}

namespace kx {

enum class GpuVendor : int32_t {
    Unknown = 0,
    Nvidia = 1,
    Amd = 2,
    Intel = 3,
    Microsoft = 4,
    Other = 5,
};

enum class IntegratedKind : int32_t {
    Unknown = 0,
    Discrete = 1,
    Integrated = 2,
};

// Where AdapterEntry::integrated came from. `DxCore` is the system's own answer (DXCore on
// Windows, the Vulkan device type elsewhere); `Inferred` is the vendor rule of inferIntegrated.
enum class IntegratedSource : int32_t {
    None = 0,
    DxCore = 1,
    Inferred = 2,
};

struct AdapterEntry {
    GpuVendor vendor = GpuVendor::Unknown;
    uint64_t dedicatedVideoMemory = 0;
    uint64_t localBudget = 0;
    int32_t legacyScore = 0;
    uint32_t deviceId = 0;
    uint32_t vendorId = 0;
    uint32_t luidLow = 0;
    int32_t luidHigh = 0;
    IntegratedKind integrated = IntegratedKind::Unknown;
    IntegratedSource integratedSource = IntegratedSource::None;
    int32_t systemOrder = -1;
    bool capsProbed = false;
    bool h264 = false;
    bool hevc = false;
    bool hevc10 = false;
    bool p010 = false;
    bool demoted = false;
    int32_t decodeScore = 4;
    int32_t dxgiIndex = -1;
    std::string name;
};

struct HighPerfAdapter {
    bool found = false;
    GpuVendor vendor = GpuVendor::Unknown;
    int32_t dxgiIndex = -1;
    uint32_t luidLow = 0;
    int32_t luidHigh = 0;
    uint32_t deviceId = 0;
    std::string name;
};

// Driver bug flags (bit set).
using GpuBugFlags = int;
inline constexpr GpuBugFlags kGpuBugAvoidD3D11va = 1;
inline constexpr GpuBugFlags kGpuBugAvoidQsv = 2;

enum class GlSupport : int {
    Unsupported = 0,
    LimitedEffects = 1,
    Ok = 2,
};

inline constexpr uint64_t kGiB = 1073741824ull;

// Hardware adapters in the system's enumeration order; software adapters and adapters whose
// description cannot be read are left out (their index is still used up). Empty when the
// system's adapter interface is unusable.
std::vector<AdapterEntry> enumerateGpuAdapters();
std::vector<AdapterEntry> enumerateGpuAdapters(const platform::gpu::GpuAdapterSource& source);

GpuVendor gpuVendorFromPciId(uint32_t pciVendorId);
const char* gpuVendorName(GpuVendor vendor);

IntegratedKind inferIntegrated(const AdapterEntry& adapter);
// Memory class 0..4 of a discrete adapter; 0 for every other kind.
int memoryTier(const AdapterEntry& adapter);

HighPerfAdapter queryHighPerfAdapter();
HighPerfAdapter queryHighPerfAdapter(const platform::gpu::GpuAdapterSource& source);

// The primary adapter's vendor; writes its name and device id where the pointers are not null.
GpuVendor queryPrimaryAdapter(std::string* nameOut, int32_t* deviceIdOut);
GpuVendor queryPrimaryAdapter(
    const platform::gpu::GpuAdapterSource& source, std::string* nameOut, int32_t* deviceIdOut);
GpuVendor primaryGpuVendor();
GpuVendor primaryGpuVendor(std::string& nameOut);

bool likelyHasDiscreteGpu(const std::vector<AdapterEntry>& adapters);

// The bug flags of the first bug-list row with this vendor and device; 0 while the bug list is
// ignored. The debug options call setGpuBugListIgnored at start and whenever their
// "ignoreGpuBugList" option changes.
GpuBugFlags gpuBugFlags(GpuVendor vendor, uint32_t deviceId);
void setGpuBugListIgnored(bool ignored);
bool gpuBugListIgnored();

GlSupport classifyGlVersion(const char* glVersion);
const char* glSupportName(GlSupport support);
bool isGlStartupLogMessage(const char* category, const char* message);

// "gpu diag:" lines for the adapters (asked for by KX_GPU_DIAG=1 at the first routing).
void logGpuDiagnostics(const std::vector<AdapterEntry>& adapters);
void logGpuDiagnostics(const std::vector<AdapterEntry>& adapters, const platform::gpu::GpuAdapterSource& source);

} // namespace kx
