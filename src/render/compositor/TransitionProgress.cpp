#include "render/compositor/TransitionProgress.h"

#include <algorithm>
#include <cmath>

namespace kx {

double windowProgress(std::int64_t timeUs, std::int64_t startUs, std::int64_t endUs)
{
    if (startUs < endUs && startUs < timeUs && timeUs < endUs)
        return static_cast<double>(timeUs - startUs) / static_cast<double>(endUs - startUs);
    return 0.0;
}

double easeTransitionProgress(double p)
{
    if (!(p > 0.0))
        return 0.0;
    return std::min(p / 0.92, 1.0);
}

double easeMatteProgress(double p, double windowUs, double frameUs)
{
    if (!(p > 0.0))
        return 0.0;
    const double w = std::max(windowUs, 1.0);
    const double f = std::max(frameUs, 0.0);
    const double lead = std::min(f, w * (1.0 - 0.92));
    return std::min(p / (1.0 - lead / w), 1.0);
}

WashColor packWashColor(double alpha, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    if (!(alpha >= 0.0))
        return 0;
    const double a = std::min(alpha, 1.0);
    if (a <= 0.0)
        return 0;
    const long A = std::lround(a * 255.0);
    if (A == 0)
        return 0;
    const auto R = static_cast<std::uint32_t>(std::lround(r * a));
    const auto G = static_cast<std::uint32_t>(std::lround(g * a));
    const auto B = static_cast<std::uint32_t>(std::lround(b * a));
    return R | (G << 8) | (B << 16) | (static_cast<std::uint32_t>(A) << 24);
}

WashColor transitionOverlayColor(std::int32_t type, double progress, std::int32_t half)
{
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    constexpr std::int32_t kBlack = 1;
    constexpr std::int32_t kWhite = 2;
    constexpr std::int32_t kLight = 5;
    constexpr std::int32_t kBlink = 8;
    if (half == 1 || half == 2) {
        const double a = half == 1 ? 1.0 - p : p;
        if (type == kBlack)
            return packWashColor(a, 0, 0, 0);
        if (type == kWhite)
            return packWashColor(a, 255, 255, 255);
        return 0;
    }
    switch (type) {
    case kBlack:
        return packWashColor(1.0 - std::abs(2.0 * p - 1.0), 0, 0, 0);
    case kWhite:
        return packWashColor(1.0 - std::abs(2.0 * p - 1.0), 255, 255, 255);
    case kLight: {
        const double z = (p - 0.5) / 0.12;
        return packWashColor(std::exp(-0.5 * z * z), 255, 255, 255);
    }
    case kBlink:
        for (double c : { 1.0 / 6.0, 0.5, 5.0 / 6.0 })
            if (std::abs(p - c) <= 0.03)
                return packWashColor(1.0, 0, 0, 0);
        return 0;
    default:
        return 0;
    }
}

} // namespace kx
