#include "render/gpu/FxV2Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kx {

float fxV2Param(const std::map<std::string, float>& params, const char* name, float fallback)
{
    const auto it = params.find(name);
    return it == params.end() ? fallback : it->second;
}

std::pair<float, float> fxV2ShakeOffset(float fps, float intensityScale, float intensity, float timeSec)
{
    const float amplitude = intensityScale * intensity;
    if (!(amplitude > 0.f) || !(fps > 0.f))
        return { 0.f, 0.f };
    const double steps = std::max(std::floor(static_cast<double>(fps) * timeSec), 0.0);
    const auto step = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::min(steps, 4294967295.0)));
    std::uint32_t e = 1013904223u - step * 1640531535u;
    e ^= e >> 15;
    e *= 0x85EBCA77u;
    e ^= e >> 13;
    std::uint32_t f = 374761393u - e * 0x3D4D51C3u;
    f ^= f >> 16;
    f *= 0x27D4EB2Fu;
    f ^= f >> 15;
    const double unitE = static_cast<double>(e >> 1) * (1.0 / 2147483648.0) * 2.0 - 1.0;
    const double unitF = static_cast<double>(f >> 1) * (1.0 / 2147483648.0) * 2.0 - 1.0;
    return { static_cast<float>(amplitude * unitE), static_cast<float>(amplitude * unitF) };
}

int fxV2JitterDirection(float angleDeg)
{
    return static_cast<int>(std::lround(angleDeg / 90.f)) & 1;
}

} // namespace kx
