#include "render/geometry/ViewMapping.h"

#include <cmath>
#include <numbers>

namespace kx {

LayerRectF fitCanvasInView(int vw, int vh, int cw, int ch)
{
    if (vw <= 0 || vh <= 0)
        return {};
    if (cw <= 0 || ch <= 0)
        return { 0.0, 0.0, static_cast<double>(vw), static_cast<double>(vh) };
    const double g = static_cast<double>(cw) / ch;
    double w = 0.0;
    double h = 0.0;
    if (g > static_cast<double>(vw) / vh) {
        w = vw;
        h = vw / g;
    } else {
        h = vh;
        w = vh * g;
    }
    return { (vw - w) / 2.0, (vh - h) / 2.0, w, h };
}

ViewPoint normalizedToViewPoint(double u, double v, int vw, int vh, int cw, int ch)
{
    if (vw <= 0 || vh <= 0 || cw <= 0 || ch <= 0)
        return {};
    const LayerRectF f = fitCanvasInView(vw, vh, cw, ch);
    return { f.w * u + f.x, f.h * v + f.y };
}

ViewPoint viewToNormalizedPoint(double px, double py, int vw, int vh, int cw, int ch)
{
    if (vw <= 0 || vh <= 0 || cw <= 0 || ch <= 0)
        return { 0.5, 0.5 };
    const LayerRectF f = fitCanvasInView(vw, vh, cw, ch);
    if (!(f.w > 0.0) || !(f.h > 0.0))
        return { 0.5, 0.5 };
    return { (px - f.x) / f.w, (py - f.y) / f.h };
}

LayerRectF canvasRectToView(const LayerRect& r, int vw, int vh, int cw, int ch)
{
    if (vw <= 0 || vh <= 0 || cw <= 0 || ch <= 0)
        return {};
    const LayerRectF f = fitCanvasInView(vw, vh, cw, ch);
    const double sx = f.w / cw;
    const double sy = f.h / ch;
    return { r.x * sx + f.x, r.y * sy + f.y, r.w * sx, r.h * sy };
}

ViewPoint rotatedRectPoint(const LayerRect& r, double u, double v, double angleDeg)
{
    const double w = r.w;
    const double h = r.h;
    const double a = angleDeg * std::numbers::pi / 180.0;
    const double hx = w * u / 2.0;
    const double hy = h * v / 2.0;
    return { r.x + w / 2.0 + hx * std::cos(a) - hy * std::sin(a), r.y + h / 2.0 + hx * std::sin(a) + hy * std::cos(a) };
}

LayerRect computeTextAnchorRect(
    int bx, int by, int w, int h, const TextAnchorStyle& style, double bw, double bh, double ox, double oy)
{
    if (w <= 0 || h <= 0)
        return { 0, 0, w, h };
    const int x
        = static_cast<int>(std::lround((0.5 - style.alignX) * (bw <= 0.0 ? w : bw) + bx * style.posX - ox - w * 0.5));
    const double f = style.verticalMode == 0 ? 0.0 : (style.verticalMode == 2 ? 1.0 : style.customVerticalFraction);
    const int y = static_cast<int>(std::lround((0.5 - f) * (bh <= 0.0 ? h : bh) + by * style.posY - oy - h * 0.5));
    return { x, y, w, h };
}

LayerRect placeTextRectHorizontally(
    const LayerRect& r, double p, int W, double bw, double ox, double f, const LayerTransform& t)
{
    LayerTransform unscaled = t;
    unscaled.scale = 1.0;
    if (W <= 0 || !std::isfinite(p) || !unscaled.isIdentityPlacement())
        return r;
    LayerRect out = r;
    out.x = static_cast<int>(std::lround(W * p + (0.5 - f) * bw - ox - r.w * 0.5));
    return out;
}

LayerRect computeTextCanvasRect(const LayerRect& r, std::int32_t mode, double p, int H, double bh, double oy, double f)
{
    if (H <= 0 || !std::isfinite(p))
        return r;
    if (mode == 0)
        f = 0.0;
    else if (mode == 2)
        f = 1.0;
    LayerRect out = r;
    out.y = static_cast<int>(std::lround((0.5 - f) * bh + H * p - oy - r.h * 0.5));
    return out;
}

} // namespace kx
