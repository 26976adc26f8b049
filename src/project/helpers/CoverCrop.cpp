#include "project/helpers/CoverCrop.h"

#include <cmath>
#include <utility>

namespace kx {

CropRectF coverCropRect(int w, int h, int rotationQuarterTurns, double a)
{
    CropRectF rect;
    if (w <= 0 || h <= 0 || !std::isfinite(a) || a <= 0.0)
        return rect;
    const int q = ((rotationQuarterTurns % 4) + 4) % 4;
    const bool onSide = (q % 2) == 1;
    const double s = onSide ? static_cast<double>(h) / w : static_cast<double>(w) / h;
    double fw = 1.0;
    double fh = 1.0;
    if (a < s)
        fw = a / s;
    else
        fh = s / a;
    if (onSide)
        std::swap(fw, fh);
    rect.left = (1.0 - fw) / 2.0;
    rect.top = (1.0 - fh) / 2.0;
    rect.right = rect.left + fw;
    rect.bottom = rect.top + fh;
    rect.angle = 0.0;
    return rect;
}

} // namespace kx
