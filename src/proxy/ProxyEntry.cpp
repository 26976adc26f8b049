#include "proxy/ProxyEntry.h"

namespace kx::proxy {

const char* statusName(ProxyStatus status)
{
    switch (status) {
    case ProxyStatus::Queued:
        return "queued";
    case ProxyStatus::Running:
        return "running";
    case ProxyStatus::Ready:
        return "ready";
    case ProxyStatus::Failed:
        return "failed";
    case ProxyStatus::Stale:
        return "stale";
    }
    return "unknown";
}

std::optional<ProxyStatus> parseStatus(std::string_view name)
{
    if (name == "queued")
        return ProxyStatus::Queued;
    if (name == "running")
        return ProxyStatus::Running;
    if (name == "ready")
        return ProxyStatus::Ready;
    if (name == "failed")
        return ProxyStatus::Failed;
    if (name == "stale")
        return ProxyStatus::Stale;
    return std::nullopt;
}

} // namespace kx::proxy
