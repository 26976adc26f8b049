#include "project/helpers/SubtitleGrid.h"

#include <array>
#include <cmath>

namespace kx {

namespace {

constexpr std::array<double, 3> kCellStops { 0.0, 0.5, 1.0 };

// Index of the grid stop v lies on, -1 when none (NaN lies on none).
int stopIndex(double v, double tolerance)
{
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(v - kCellStops[static_cast<std::size_t>(i)]) <= tolerance)
            return i;
    }
    return -1;
}

bool within(double v, double tolerance)
{
    return std::fabs(v) <= tolerance;
}

} // namespace

SubtitleGridPlacement subtitleGridPlacement(std::int32_t gridEnum)
{
    SubtitleGridPlacement p;
    if (gridEnum < 0 || gridEnum > 8)
        return p;
    const double x = kCellStops[static_cast<std::size_t>(gridEnum % 3)];
    const double y = kCellStops[static_cast<std::size_t>(gridEnum / 3)];
    p.posXNorm = p.anchorPointX01 = x;
    p.posYNorm = p.anchorPointY01 = y;
    return p;
}

std::int32_t gridPositionFromPlacement(
    double posX, double posY, double anchorX, double anchorY, double offsetX, double offsetY, double tolerance)
{
    if (!within(offsetX, tolerance) || !within(offsetY, tolerance))
        return -1;
    if (!within(anchorX - posX, tolerance) || !within(anchorY - posY, tolerance))
        return -1;
    const int column = stopIndex(posX, tolerance);
    const int row = stopIndex(posY, tolerance);
    if (column < 0 || row < 0)
        return -1;
    return row * 3 + column;
}

} // namespace kx
