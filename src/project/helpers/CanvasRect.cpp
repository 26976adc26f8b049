#include "project/helpers/CanvasRect.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

double positiveOr1(double v)
{
    return std::isfinite(v) && v > 0.0 ? v : 1.0;
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

bool isNeutral(const SliceTransform& t)
{
    return t.posXNorm == 0.5 && t.posYNorm == 0.5 && t.scale == 1.0 && t.scaleX == 1.0 && t.scaleY == 1.0
        && t.panningScaleCommitted == 1.0 && t.anchorPointX01 == 0.5 && t.anchorPointY01 == 0.5
        && t.offsetXBase375 == 0.0 && t.offsetYBase375 == 0.0;
}

std::int32_t roundHalfAway(double v)
{
    return static_cast<std::int32_t>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

} // namespace

PixelRect transformedCanvasRect(const PixelRect& canvas, const PixelRect& base, const SliceTransform& t)
{
    if (isNeutral(t) || canvas.width <= 0 || canvas.height <= 0)
        return base;
    const double scale = positiveOr1(t.scale);
    const double scaleX = positiveOr1(t.scaleX);
    const double scaleY = positiveOr1(t.scaleY);
    const double panning = positiveOr1(t.panningScaleCommitted);
    const double posX = finiteOr(t.posXNorm, 0.5);
    const double posY = finiteOr(t.posYNorm, 0.5);
    const std::int32_t larger = std::max(canvas.width, canvas.height);
    if (scale == static_cast<double>(larger)) {
        return { canvas.x + roundHalfAway(canvas.width * posX) - canvas.width / 2,
            canvas.y + roundHalfAway(canvas.height * posY) - canvas.height / 2, canvas.width, canvas.height };
    }
    const double limit = 4.0 * larger;
    const auto size = [limit](double v) {
        v = std::trunc(std::min(v + 0.5, 2147483647.0));
        return static_cast<std::int32_t>(std::clamp(v, 1.0, limit));
    };
    const std::int32_t w = size(base.width * scale * scaleX * panning);
    const std::int32_t h = size(base.height * scale * scaleY * panning);
    const double anchorX = finiteOr(t.anchorPointX01, 0.5);
    const double anchorY = finiteOr(t.anchorPointY01, 0.5);
    const double offsetX = finiteOr(t.offsetXBase375, 0.0);
    const double offsetY = finiteOr(t.offsetYBase375, 0.0);
    const double k = canvas.width / 375.0;
    const std::int32_t x = canvas.x + roundHalfAway(offsetX * k + posX * canvas.width - w * anchorX + w * 0.5) - w / 2;
    const std::int32_t y = canvas.y + roundHalfAway(canvas.height * posY + offsetY * k - h * anchorY + h * 0.5) - h / 2;
    return { x, y, w, h };
}

} // namespace kx
