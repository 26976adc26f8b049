#include "render/text/ArgbFromHex.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kx::text {

std::uint32_t argbFromHex(std::string_view hex, double opacity)
{
    const std::string text(hex); // strtoul needs a terminated string
    std::uint32_t rgb = 0xFFFFFFu;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    // strtoull accepts "-"; strtoul would wrap the negated value into its own 32-bit-or-wider
    // type. Only numbers that fit 32 bits (after that wrap, as an unsigned long of 32 bits
    // would hold them) count.
    bool negative = false;
    for (char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        negative = c == '-';
        break;
    }
    if (end != text.c_str() && errno != ERANGE) {
        const unsigned long long magnitude = negative ? (0ULL - value) : value;
        if (magnitude <= 0xFFFFFFFFULL)
            rgb = static_cast<std::uint32_t>(value) & 0xFFFFFFu;
    }
    double a = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    const auto alpha = static_cast<std::uint32_t>(std::lround(a * 255.0));
    return (alpha << 24) | rgb;
}

} // namespace kx::text
