#include "render/gpu/CutoutStroke.h"

#include <algorithm>
#include <cmath>

namespace kx {

CutoutStrokeSettings cutoutStrokeSettings(int style)
{
    switch (style) {
    case 1:
        return { true, false, 0.f, 100.f, 0.f, 0.f, 30.f, 0.f, 0.2f, 0.3f };
    case 3:
        return { true, true, 0.f, 100.f, 0.f, 100.f, 30.f, 20.f, 0.2f, 0.3f };
    case 5:
        return { true, true, -50.f, 50.f, -50.f, 50.f, 20.f, 0.f, 0.8f, 0.8f };
    case 6:
        return { true, true, 0.f, 100.f, 0.f, 100.f, 30.f, 0.f, 1.0f, 0.3f };
    case 7:
        return { true, false, 0.f, 100.f, 0.f, 0.f, 30.f, 0.f, 0.6f, 0.3f };
    case 8:
        return { true, false, 0.f, 60.f, 0.f, 0.f, 30.f, 0.f, 0.6f, 0.3f };
    default:
        return {};
    }
}

int effectiveCutoutStrokeStyle(int style)
{
    return (style < 0 || style > 9 || style == 2 || style == 4) ? 0 : style;
}

float cutoutStrokeSizePx(int style, float size, float width)
{
    return width / 375.f * size * cutoutStrokeSettings(style).sizeScale;
}

float cutoutStrokeDistancePx(int style, float distance, float width, float feather, float expand)
{
    return (feather * 5.f + distance + expand * 10.f) * width / 375.f * cutoutStrokeSettings(style).distanceScale;
}

float cutoutStrokeMaxDistancePx(int style, float width)
{
    const CutoutStrokeSettings s = cutoutStrokeSettings(style);
    return std::fabs((s.distanceMax + 5.f + 10.f) * width / 375.f * s.distanceScale)
        + std::fabs(width / 375.f * s.sizeMax * s.sizeScale);
}

int cutoutFeatherRadius(float feather)
{
    return std::clamp(static_cast<int>(std::lround(feather * 32.f)), 0, 32);
}

int cutoutExpandRadius(float expand)
{
    return std::clamp(static_cast<int>(std::lround(std::fabs(expand) * 32.f)), 0, 32);
}

CutoutSdfPlan planCutoutSdf(int width, int height, float maxDistancePx)
{
    CutoutSdfPlan plan;
    const int larger = std::max(width, height);
    const double k = larger <= kStrokeSdfComputeMaxSize ? 1.0 : static_cast<double>(kStrokeSdfComputeMaxSize) / larger;
    plan.width = std::max(1, static_cast<int>(std::lround(width * k)));
    plan.height = std::max(1, static_cast<int>(std::lround(height * k)));
    plan.pxPerTexel = static_cast<float>(width) / static_cast<float>(plan.width);
    const int d = static_cast<int>(std::ceil(maxDistancePx / std::max(plan.pxPerTexel, 1.f)));
    int s = 1;
    if (d > 1) {
        const int side = std::max(plan.width, plan.height);
        while (s < side && s < d)
            s *= 2;
    }
    plan.firstStep = s;
    plan.passes = 1;
    for (int t = s; t > 1; t /= 2)
        ++plan.passes;
    return plan;
}

} // namespace kx
