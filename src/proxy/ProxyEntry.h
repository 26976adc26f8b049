#pragma once
// One record of the proxy index: a source that wants a proxy, and where that proxy stands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::proxy {

enum class ProxyStatus : std::uint8_t {
    Queued = 0, // waiting for the manager's worker
    Running = 1, // an encode is in progress
    Ready = 2, // the proxy file exists and may be used
    Failed = 3, // given up after repeated failures
    Stale = 4, // the proxy must be made again
};

// Tag of the encoder that makes proxies now; proxies of any other tag are rebuilt.
inline constexpr const char* kProxyEncoderVersion = "kx-proxy-2";
// The tag a record carries before the index has stamped it.
inline constexpr const char* kProxyEncoderVersionDefault = "kx-proxy-1";

struct ProxyEntry {
    std::string sourceHash;
    std::string originalAbsPath;
    std::string proxyRelPath;
    ProxyStatus status = ProxyStatus::Queued;
    std::int64_t srcSizeBytes = 0;
    std::int64_t srcMtimeUnix = 0; // whole seconds since 1601-01-01 UTC; compared for equality only
    std::int32_t failureCount = 0;
    std::string encoderVersion = kProxyEncoderVersionDefault;
};

// "queued", "running", "ready", "failed", "stale"; "unknown" for any other value.
const char* statusName(ProxyStatus status);
// The status of one of the five names (exact, case-sensitive); nothing for any other text.
std::optional<ProxyStatus> parseStatus(std::string_view name);

} // namespace kx::proxy
