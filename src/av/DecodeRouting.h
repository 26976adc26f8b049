#pragma once
// Which adapters decode video: once per process the adapters are enumerated, probed and ranked,
// and a primary (and possibly a secondary) decode adapter is chosen. Every decode path reads the
// one record that decodeRouting() returns.
#include "av/DecodeCapsProbe.h"
#include "av/GpuVendor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

struct DecodeRouting {
    std::vector<AdapterEntry> adapters;
    int32_t primary = -1;
    int32_t secondary = -1;
    bool legacy = false;
    bool systemOrdered = false;
    std::string reason;

    const AdapterEntry* primaryAdapter() const { return primary >= 0 ? &adapters[size_t(primary)] : nullptr; }
    const AdapterEntry* secondaryAdapter() const { return secondary >= 0 ? &adapters[size_t(secondary)] : nullptr; }
};

// Six ranking elements; a larger key ranks earlier (lexicographic comparison).
struct RoutingKey {
    std::array<int32_t, 6> v {};
    auto operator<=>(const RoutingKey&) const = default;
};

// Names of the key elements, used as `reason` words.
inline constexpr const char* kRoutingKeyNames[6]
    = { "capability", "decodeCaps", "class", "memoryTier", "systemOrder", "dxgiIndex" };

// The process-wide record; the first call computes it (may block up to the probe's 3000 ms).
const DecodeRouting& decodeRouting();

DecodeRouting buildLegacyRouting(std::vector<AdapterEntry> adapters);
DecodeRouting buildRankedRouting(std::vector<AdapterEntry> adapters, bool probeRan);
RoutingKey routingKey(const AdapterEntry& adapter);

// Everything the process-wide computation reads, so tests can run it with fakes.
struct DecodeRoutingInputs {
    std::function<std::vector<AdapterEntry>()> enumerate; // the adapters as enumerated
    std::function<void(std::vector<AdapterEntry>&)> probe; // the capability probe (3000 ms wait)
    std::function<void(const std::vector<AdapterEntry>&)> diag; // the KX_GPU_DIAG diagnostics
    const char* capsRoutingEnv = nullptr; // value of KX_HWACCEL_CAPS_ROUTING
    const char* gpuDiagEnv = nullptr; // value of KX_GPU_DIAG
};

// The inputs of the real process: system enumeration, the real probe, the environment.
DecodeRoutingInputs systemDecodeRoutingInputs();

// Computes a routing record the way decodeRouting() does on its first call (and logs the
// "decode routing:" line). decodeRouting() is exactly this with systemDecodeRoutingInputs().
DecodeRouting computeDecodeRouting(const DecodeRoutingInputs& inputs);

} // namespace kx
