#include "render/photo/PhotoCacheKeys.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kx {

std::string svgColorMapSignature(const SvgColorMap& colorMap)
{
    std::string sig;
    for (const auto& [from, to] : colorMap) {
        sig += from;
        sig += '>';
        sig += to;
        sig += ';';
    }
    return sig;
}

std::string makePhotoVariantKey(const std::string& path, const SvgColorMap& colorMap)
{
    if (colorMap.empty()) {
        return path;
    }
    return path + "#" + svgColorMapSignature(colorMap);
}

std::string makePhotoCacheKey(const std::string& variantKey, int maxLongEdge)
{
    return variantKey + "|" + std::to_string(maxLongEdge > 0 ? maxLongEdge : 0);
}

int parsePhotoCacheKeyEdge(const std::string& cacheKey)
{
    const std::size_t bar = cacheKey.rfind('|');
    if (cacheKey.empty() || bar == std::string::npos || bar + 1 >= cacheKey.size()) {
        return 0;
    }
    const std::string rest = cacheKey.substr(bar + 1);
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || errno == ERANGE || v > INT_MAX || v < INT_MIN) {
        return 0;
    }
    return static_cast<int>(v);
}

} // namespace kx
