#pragma once

#include <string>

namespace kx::proxy {

// Answers which file the media layer reads for a source path: the source's ready proxy when
// proxies are in use for preview, otherwise the path unchanged. Never answers with an empty
// string for a non-empty path. Callable from any thread; implementations never call back into
// the media source cache.
class IProxyResolver {
public:
    virtual ~IProxyResolver() = default;
    virtual std::string resolve(const std::string& path) = 0;
};

} // namespace kx::proxy
