#pragma once
// Which video formats each adapter decodes in hardware: H.264 and HEVC Main to NV12, whether the
// HEVC Main10 profile is listed, and HEVC Main10 to P010. Adapters are probed in parallel on
// detached threads; the caller waits at most the given time.
#include "av/GpuVendor.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx::platform::gpu {
struct DecoderProfileReport;
}

namespace kx {

struct DecodeCapsResult {
    bool probed = false;
    bool h264 = false;
    bool hevc = false;
    bool hevc10 = false;
    bool p010 = false;
};

// Probes every adapter of the list (changed in place) and waits at most waitMs milliseconds.
void probeDecodeCaps(std::vector<AdapterEntry>& adapters, int32_t waitMs);

// One adapter, identified by its enumeration index and LUID; may block as long as the driver.
DecodeCapsResult probeAdapterDecodeCaps(int32_t dxgiIndex, uint32_t luidLow, int32_t luidHigh);

// The answer for an adapter's decoder profile list: all false when no device was created, no
// profile is listed, or any profile read or output format check failed.
DecodeCapsResult decodeCapsFromProfiles(const platform::gpu::DecoderProfileReport& report);

// "Capable[h264,hevc]", "Incapable[h264]", "Unknown", "Unknown!demoted", ...
std::string describeDecodeCaps(const AdapterEntry& adapter);

// The probe's moving parts, replaceable for tests: the per-adapter probe (runs on a probe
// thread) and the thread starter (returns false when no thread could be started).
struct DecodeCapsProbeHooks {
    std::function<DecodeCapsResult(int32_t dxgiIndex, uint32_t luidLow, int32_t luidHigh)> probeAdapter;
    std::function<bool(std::function<void()> task)> startDetached;
};

DecodeCapsProbeHooks defaultDecodeCapsProbeHooks();
void probeDecodeCaps(std::vector<AdapterEntry>& adapters, int32_t waitMs, const DecodeCapsProbeHooks& hooks);

} // namespace kx
