#include "render/geometry/LayerGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {
namespace {

double sanitiseScale(double v, double cap)
{
    if (!std::isfinite(v) || v <= 0.0)
        v = 1.0;
    return std::min(v, cap);
}

LayerRect centred(const LayerRect& r, int w, int h)
{
    return { r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h };
}

// Single-precision contain or cover of a source size in `r`, snapping near-equal aspects.
LayerRect fitFloat(const LayerRect& r, int sw, int sh, bool cover)
{
    if (sw <= 0 || sh <= 0 || r.w <= 0 || r.h <= 0)
        return r;
    const float a = static_cast<float>(sw) / static_cast<float>(sh);
    const float ra = static_cast<float>(r.w) / static_cast<float>(r.h);
    if (aspectsNearlyEqual(a, ra))
        return r;
    int w = r.w;
    int h = r.h;
    if ((a > ra) != cover)
        h = static_cast<int>(static_cast<float>(r.w) / a + 0.5f);
    else
        w = static_cast<int>(static_cast<float>(r.h) * a + 0.5f);
    return centred(r, w, h);
}

LayerRect fitDouble(const LayerRect& r, double a, bool cover)
{
    if (!(a > 0.0) || !std::isfinite(a) || r.w <= 0 || r.h <= 0)
        return r;
    const double ra = static_cast<double>(r.w) / r.h;
    if (aspectsNearlyEqual(a, ra))
        return r;
    int w = r.w;
    int h = r.h;
    if ((a > ra) != cover)
        h = static_cast<int>(r.w / a + 0.5);
    else
        w = static_cast<int>(r.h * a + 0.5);
    return centred(r, w, h);
}

double croppedAspect(const CropRectF& crop, double sw, double sh)
{
    const double cw = std::max(1e-6, std::max(1e-6, crop.right - crop.left) * sw);
    const double ch = std::max(1e-6, std::max(1e-6, crop.bottom - crop.top) * sh);
    return cw / ch;
}

struct Transformed {
    int x, y, w, h;
    ResolvedLayerTransform r;
};

Transformed transformRect(const LayerRect& c, const LayerRect& b, const LayerTransform& t)
{
    const ResolvedLayerTransform r = resolveLayerTransform(t, c.w, c.h);
    const int w = std::max(1, static_cast<int>(b.w * r.scale * r.scaleX * r.zoomScale + 0.5));
    const int h = std::max(1, static_cast<int>(b.h * r.scale * r.scaleY * r.zoomScale + 0.5));
    const int x = c.x + static_cast<int>(std::lround(r.px - w * r.anchorX));
    const int y = c.y + static_cast<int>(std::lround(r.py - h * r.anchorY));
    return { x, y, w, h, r };
}

} // namespace

ResolvedLayerTransform resolveLayerTransform(const LayerTransform& t, double width, double height)
{
    ResolvedLayerTransform r;
    const double cap = std::max(width, height);
    r.scale = sanitiseScale(t.scale, cap);
    r.scaleX = sanitiseScale(t.scaleX, cap);
    r.scaleY = sanitiseScale(t.scaleY, cap);
    r.zoomScale = sanitiseScale(t.zoomScale, cap);
    r.anchorX = std::isfinite(t.anchorX) ? t.anchorX : 0.5;
    r.anchorY = std::isfinite(t.anchorY) ? t.anchorY : 0.5;
    const double posX = std::isfinite(t.posXNorm) ? t.posXNorm : 0.5;
    const double posY = std::isfinite(t.posYNorm) ? t.posYNorm : 0.5;
    const double offX = std::isfinite(t.offsetX) ? t.offsetX : 0.0;
    const double offY = std::isfinite(t.offsetY) ? t.offsetY : 0.0;
    r.px = width / 375.0 * offX + width * posX;
    r.py = height * posY + width / 375.0 * offY;
    return r;
}

bool isFullCrop(const CropRectF& c)
{
    constexpr double e = 0.0005;
    return std::abs(c.left) < e && std::abs(c.top) < e && std::abs(c.right - 1.0) < e && std::abs(c.bottom - 1.0) < e
        && std::abs(c.angle) < e;
}

bool aspectsNearlyEqual(double a, double b)
{
    return b > 0.0 && std::abs(a / b - 1.0) <= 0.02;
}

LayerRect fitRectAspect(int tw, int th, int sw, int sh)
{
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0)
        return { 0, 0, tw, th };
    return fitFloat({ 0, 0, tw, th }, sw, sh, false);
}

LayerRect scaleRectToPlate(const LayerRect& r, int sw, int sh)
{
    return fitFloat(r, sw, sh, false);
}
LayerRect coverAspectInRect(const LayerRect& r, int sw, int sh)
{
    return fitFloat(r, sw, sh, true);
}
LayerRect containRectByAspect(const LayerRect& r, double aspect)
{
    return fitDouble(r, aspect, false);
}
LayerRect coverRectByAspect(const LayerRect& r, double aspect)
{
    return fitDouble(r, aspect, true);
}

LayerRect photoLayerPixelSize(const LayerRect& r, std::int32_t mode, double aspect)
{
    if (!(aspect > 0.0) || r.w <= 0 || r.h <= 0)
        return r;
    if (mode == kSliceScaleContain)
        return containRectByAspect(r, aspect);
    if (mode == kSliceScaleCover)
        return coverRectByAspect(r, aspect);
    return r;
}

LayerRect containSizeInRect(const LayerRect& r, int sw, int sh)
{
    if (r.w <= 0 || r.h <= 0 || sw <= 0 || sh <= 0)
        return {};
    const double ry = static_cast<double>(r.h) / sh;
    const double rx = static_cast<double>(r.w) / sw;
    const double s = std::min(ry, rx);
    double fw = s * sw;
    double fh = s * sh;
    if (ry > rx)
        fw = r.w;
    else
        fh = r.h;
    const int w = std::max(1, static_cast<int>(std::lround(fw)));
    const int h = std::max(1, static_cast<int>(std::lround(fh)));
    return centred(r, w, h);
}

LayerRect computeSliceCanvasRect(
    int W, int H, int sw, int sh, std::int32_t mode, const CropRectF& crop, const LayerTransform& t)
{
    if (W <= 0 || H <= 0)
        return { 0, 0, W, H };
    const bool containLike = mode == kSliceScaleContain || mode == kSliceScaleThird;
    if (t.isIdentity() && isFullCrop(crop))
        return containLike ? fitRectAspect(W, H, sw, sh) : coverAspectInRect({ 0, 0, W, H }, sw, sh);
    const double a = croppedAspect(crop, sw <= 0 ? W : sw, sh <= 0 ? H : sh);
    return containLike ? containRectByAspect({ 0, 0, W, H }, a) : coverRectByAspect({ 0, 0, W, H }, a);
}

LayerRect layerTransformToCanvasQuad(const LayerRect& c, const LayerRect& b, const LayerTransform& t)
{
    if (t.isIdentityPlacement() || c.w <= 0 || c.h <= 0)
        return b;
    const Transformed tr = transformRect(c, b, t);
    return { tr.x, tr.y, tr.w, tr.h };
}

LayerRectF applyLayerTransformF(const LayerRect& c, const LayerRect& b, const LayerTransform& t)
{
    if (t.isIdentityPlacement() || c.w <= 0 || c.h <= 0)
        return { static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.w),
            static_cast<double>(b.h) };
    const ResolvedLayerTransform r = resolveLayerTransform(t, c.w, c.h);
    const double w = std::max(1.0, b.w * r.scale * r.scaleX * r.zoomScale);
    const double h = std::max(1.0, b.h * r.scale * r.scaleY * r.zoomScale);
    return { c.x + r.px - w * r.anchorX, c.y + r.py - h * r.anchorY, w, h };
}

MainVideoLayout computeMainVideoLayout(
    int W, int H, int sw, int sh, const LayerTransform& t, const CropRectF& crop, bool cover)
{
    MainVideoLayout out;
    LayerRect base { 0, 0, W, H };
    if (sw > 0 && sh > 0) {
        const double a = croppedAspect(crop, sw, sh);
        base = cover ? coverRectByAspect(base, a) : containRectByAspect(base, a);
    }
    const bool identity = t.isIdentityPlacement();
    LayerRect moved = base;
    ResolvedLayerTransform r = resolveLayerTransform(t, W, H);
    if (!identity && W > 0 && H > 0) {
        const Transformed tr = transformRect({ 0, 0, W, H }, base, t);
        moved = { tr.x, tr.y, tr.w, tr.h };
    }
    // A rotation that is not a number is drawn unrotated.
    const double rotation = std::isfinite(t.rotationDeg) ? t.rotationDeg : 0.0;
    if (rotation != 0.0) {
        const double rad = rotation * std::numbers::pi / 180.0;
        const double c = std::abs(std::cos(rad));
        const double s = std::abs(std::sin(rad));
        const int bw = static_cast<int>(std::lround(c * moved.w + s * moved.h));
        const int bh = static_cast<int>(std::lround(s * moved.w + c * moved.h));
        out.rect = { moved.x + moved.w / 2 - bw / 2, moved.y + moved.h / 2 - bh / 2, bw, bh };
    } else {
        out.rect = moved;
        if (identity) {
            out.exactRect = { static_cast<double>(base.x), static_cast<double>(base.y), static_cast<double>(base.w),
                static_cast<double>(base.h) };
        } else {
            const double ew = std::max(1.0, base.w * r.scale * r.scaleX * r.zoomScale);
            const double eh = std::max(1.0, base.h * r.scale * r.scaleY * r.zoomScale);
            out.exactRect = { r.px - ew * r.anchorX, r.py - eh * r.anchorY, ew, eh };
        }
        if (isFullCrop(crop))
            return out;
    }
    out.contentWidth = moved.w;
    out.contentHeight = moved.h;
    out.rotatedOrCropped = true;
    return out;
}

LayerRect computePhotoCanvasRect(bool canvasBase, std::int32_t mode, int W, int H, double aspect, int* cascade)
{
    LayerRect start { 0, 0, W, H };
    if (!canvasBase) {
        const int s = std::max(80, std::min(W, H) / 4);
        const int step = std::max(8, s >> 3);
        const int off = (cascade ? *cascade : 0) * step;
        int x = off + (W - s) / 2;
        if (x + s > W)
            x = W - s;
        x = std::max(0, x);
        int y = off + (H - s) / 2;
        if (y + s > H)
            y = H - s;
        y = std::max(0, y);
        if (cascade)
            ++*cascade;
        start = { x, y, s, s };
    }
    if (!(aspect > 0.0))
        return start;
    if (canvasBase && mode != kSliceScaleContain)
        return coverRectByAspect(start, aspect);
    return containRectByAspect(start, aspect);
}

LayerRect computePipCanvasRect(const LayerRect& r, int sw, int sh, std::int32_t mode)
{
    if (mode == kSliceScaleCover)
        return coverAspectInRect(r, sw, sh);
    if (r.w < 1 || r.h < 1 || sw <= 0 || sh <= 0)
        return {};
    return containSizeInRect(r, sw, sh);
}

LayerRect computePipCanvasRectForSize(const LayerRect& r, int index)
{
    if (r.w <= 0 || r.h <= 0)
        return {};
    int s = std::max(80, std::min(r.w, r.h) / 4);
    s = std::min({ s, r.w, r.h });
    const int step = s / 8 < 9 ? 8 : s / 8;
    const int a = index * step;
    int y = r.y + a + 4;
    int x = r.x + r.w - a - s - 4;
    x = std::min(std::max(x, r.x), r.x + r.w - s);
    y = std::min(std::max(y, r.y), r.y + r.h - s);
    return { x, y, s, s };
}

bool layerNeedsPlate(const LayerTransform& t, const CropRectF& crop, double borderWidth, std::int32_t blurType)
{
    return !t.isIdentity() || !isFullCrop(crop) || borderWidth > 0.0 || blurType > 0;
}

} // namespace kx
