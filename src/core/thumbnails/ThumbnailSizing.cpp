#include "core/thumbnails/ThumbnailSizing.h"

#include <algorithm>
#include <cmath>

namespace kx::thumbnails {

std::optional<CellGeometry> cellRule(int srcW, int srcH, int w, int h)
{
    if (srcW <= 0 || srcH <= 0 || w <= 0 || h <= 0) {
        return std::nullopt;
    }
    const double s = std::max(double(w) / srcW, double(h) / srcH);
    CellGeometry g;
    g.width = std::max(w, static_cast<int>(std::lround(s * srcW)));
    g.height = std::max(h, static_cast<int>(std::lround(s * srcH)));
    g.x0 = (g.width - w) / 2;
    g.y0 = (g.height - h) / 2;
    return g;
}

std::optional<FitSize> fitRule(int srcW, int srcH, int w, int h)
{
    if (srcW <= 0 || srcH <= 0 || w <= 0 || h <= 0) {
        return std::nullopt;
    }
    const double s = std::min(double(w) / srcW, double(h) / srcH);
    return FitSize { std::max(1, static_cast<int>(std::lround(s * srcW))),
        std::max(1, static_cast<int>(std::lround(s * srcH))) };
}

} // namespace kx::thumbnails
