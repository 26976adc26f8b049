#include "render/geometry/AspectFit.h"

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

bool usable(double v)
{
    return std::isfinite(v) && v > 0.0;
}

} // namespace

FitRect fitRectContain(double sw, double sh, double dw, double dh)
{
    if (!usable(sw) || !usable(sh) || !usable(dw) || !usable(dh))
        return {};
    const double sy = dh / sh;
    const double sx = dw / sw;
    const double s = std::min(sy, sx);
    if (s <= 0.0)
        return {};
    double w = 0.0;
    double h = 0.0;
    if (sy > sx) {
        w = dw;
        h = s * sh;
    } else {
        h = dh;
        w = s * sw;
    }
    return { (dw - w) * 0.5, (dh - h) * 0.5, w, h };
}

double fitScale(double sw, double sh, double dw, double dh, bool cover)
{
    if (!usable(sw) || !usable(sh) || !usable(dw) || !usable(dh))
        return 0.0;
    const double sx = dw / sw;
    const double sy = dh / sh;
    return cover ? std::max(sy, sx) : std::min(sy, sx);
}

} // namespace kx
