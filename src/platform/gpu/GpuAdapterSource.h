#pragma once
// The system's graphics adapters as the GPU code needs them: the default enumeration, the
// integrated/discrete answer, the local memory budget, and the adapter orders for a GPU
// preference. One implementation per platform; tests implement the interface with fixed lists.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::platform::gpu {

struct AdapterDescription {
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint32_t luidLow = 0;
    int32_t luidHigh = 0;
    bool software = false; // a software rasteriser (Microsoft Basic Render, lavapipe, llvmpipe)
    std::string name; // UTF-8
    // The system's own integrated/discrete answer, when it has one.
    std::optional<bool> integrated;
    // The budget of the adapter's local memory, when the system reports one.
    std::optional<uint64_t> localBudget;
};

// One position of the default enumeration; `description` is empty when it could not be read.
struct EnumeratedAdapter {
    int32_t index = 0;
    std::optional<AdapterDescription> description;
};

enum class GpuPreference : int {
    Unspecified = 0,
    MinimumPower = 1,
    HighPerformance = 2,
};

struct AdapterEnumeration {
    bool ok = false; // false: the system's adapter interface is unusable
    long errorCode = 0; // platform error when !ok
    std::vector<EnumeratedAdapter> adapters;
};

struct PreferenceOrder {
    bool available = false; // false: the system offers no preference order
    long errorCode = 0;
    std::vector<std::optional<AdapterDescription>> adapters; // in that order
};

class GpuAdapterSource {
public:
    virtual ~GpuAdapterSource() = default;
    virtual AdapterEnumeration enumerate() const = 0;
    virtual PreferenceOrder byPreference(GpuPreference preference) const = 0;
    // Number of display outputs of the adapter at `index`; -1 when it cannot be asked.
    virtual int outputCount(int32_t index) const = 0;
};

// The adapter source of this platform (process-wide, stateless between calls).
const GpuAdapterSource& systemGpuAdapterSource();

} // namespace kx::platform::gpu
