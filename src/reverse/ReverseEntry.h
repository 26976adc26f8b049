#pragma once
// One record of the reverse index: a source whose reversed copy was requested.
#include <cstdint>
#include <string>

namespace kx::reverse {

enum class ReverseStatus : std::uint8_t {
    Queued = 0,
    Running = 1,
    Ready = 2,
    Failed = 3,
    Stale = 4,
};

inline constexpr const char* kReverseEncoderVersion = "kx-reverse-1";

struct ReverseEntry {
    std::string sourceHash;
    std::string originalAbsPath;
    std::string reversedRelPath;
    ReverseStatus status = ReverseStatus::Queued;
    std::int64_t srcSizeBytes = 0;
    std::int64_t srcMtimeUnix = 0; // whole seconds since 1601-01-01 UTC; compared for equality only
    std::int64_t sourceDurationUs = 0;
    std::int32_t failureCount = 0;
    std::string encoderVersion = kReverseEncoderVersion;
};

// The names of the proxy index: "queued", "running", "ready", "failed", "stale", else "unknown".
const char* statusName(ReverseStatus status);

} // namespace kx::reverse
