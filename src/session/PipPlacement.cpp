#include "session/PipPlacement.h"
#include "render/geometry/SliceLayerTransform.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {
namespace {

struct Size {
    int w = 1;
    int h = 1;
};

Size sourceSize(const VideoSlice& s)
{
    return { std::max(1, s.mediaInfo.imageWidth), std::max(1, s.mediaInfo.imageHeight) };
}

bool isPhoto(const VideoSlice& s)
{
    return s.mediaInfo.type == media_type::Photo;
}

} // namespace


LayerRect mainBaseRect(int W, int H, const VideoSlice& slice, std::int32_t scaleMode)
{
    const Size sz = sourceSize(slice);
    if (isPhoto(slice))
        return computePhotoCanvasRect(true, scaleMode, W, H, static_cast<double>(sz.w) / sz.h);
    return scaleMode == kSliceScaleCover ? coverAspectInRect({ 0, 0, W, H }, sz.w, sz.h)
                                         : fitRectAspect(W, H, sz.w, sz.h);
}

LayerRect overlayBaseRect(int W, int H, const VideoSlice& slice)
{
    const Size sz = sourceSize(slice);
    const LayerRect canvas { 0, 0, W, H };
    if (slice.transform.pipBaseRectVersion >= 2)
        return computePipCanvasRect(canvas, sz.w, sz.h, slice.scaleMode);
    if (isPhoto(slice))
        return computePhotoCanvasRect(false, slice.scaleMode, W, H, static_cast<double>(sz.w) / sz.h);
    return scaleRectToPlate(computePipCanvasRectForSize(canvas, 0), sz.w, sz.h);
}

LayerRect displayedRect(int W, int H, const LayerRect& base, const SliceTransform& t)
{
    return layerTransformToCanvasQuad({ 0, 0, W, H }, base, toLayerTransform(t));
}

PipPreserveResult computePipPreserveTransform(int W, int H, const VideoSlice& source, VideoSlice& copy)
{
    PipPreserveResult r;
    W = std::max(1, W);
    H = std::max(1, H);
    const Size sz = sourceSize(source);
    const LayerRect canvas { 0, 0, W, H };
    r.main = mainBaseRect(W, H, source, source.scaleMode);
    if (isPhoto(source))
        r.pipAuto = computePhotoCanvasRect(false, source.scaleMode, W, H, static_cast<double>(sz.w) / sz.h);
    else
        // The compositor squares overlays in the canvas (not in the letterboxed main rectangle).
        r.pipAuto = scaleRectToPlate(computePipCanvasRectForSize(canvas, 0), sz.w, sz.h);
    r.displayed = displayedRect(W, H, r.main, source.transform);
    // A source whose size is not known yet (an import still running) has no picture to keep in
    // place: sized as 1 x 1 it would shrink to a dot, so it is treated as degenerate.
    const bool unknownSize = source.mediaInfo.imageWidth < 1 || source.mediaInfo.imageHeight < 1;
    if (unknownSize || r.pipAuto.w <= 0 || r.pipAuto.h <= 0 || r.displayed.w <= 0 || r.displayed.h <= 0) {
        spdlog::warn("convertSliceToPip: degenerate dims canvas={}x{} src={}x{} mainFinal={}x{} pipAuto={}x{} -- "
                     "leaving source.transform untouched",
            W, H, sz.w, sz.h, r.displayed.w, r.displayed.h, r.pipAuto.w, r.pipAuto.h);
        return r;
    }
    const SliceTransform& st = source.transform;
    SliceTransform t;
    t.rotationDeg = st.rotationDeg;
    const bool untouched = st.posXNorm == 0.5 && st.posYNorm == 0.5 && st.scale == 1.0;
    if (untouched) {
        r.natural = true;
        copy.scaleMode = scale_mode::Fit;
        t.posXNorm = 0.5;
        t.posYNorm = 0.5;
        t.scale = 1.0
            / std::max(1.0,
                std::min(static_cast<double>(H) / static_cast<double>(sz.h),
                    static_cast<double>(W) / static_cast<double>(sz.w)));
        t.pipBaseRectVersion = 2;
    } else {
        // Back-solved against the versioned (canvas-sized) overlay rectangle: the automatic square
        // is only a few hundred pixels, so its rounded aspect would move the far edge of a large
        // picture by several pixels. The scale follows the base's longer side.
        const LayerRect base = computePipCanvasRect(canvas, sz.w, sz.h, copy.scaleMode);
        if (base.w > 0 && base.h > 0) {
            t.posXNorm = (r.displayed.x + r.displayed.w * 0.5) / W;
            t.posYNorm = (r.displayed.y + r.displayed.h * 0.5) / H;
            t.scale = base.w >= base.h ? static_cast<double>(r.displayed.w) / base.w
                                       : static_cast<double>(r.displayed.h) / base.h;
            t.pipBaseRectVersion = 2;
        } else {
            t.posXNorm = (r.displayed.x + r.displayed.w * 0.5) / W;
            t.posYNorm = (r.displayed.y + r.displayed.h * 0.5) / H;
            t.scale = static_cast<double>(r.displayed.w) / static_cast<double>(r.pipAuto.w);
            t.pipBaseRectVersion = 1;
        }
    }
    t.scaleX = 1.0;
    t.scaleY = 1.0;
    t.anchorPointX01 = 0.5;
    t.anchorPointY01 = 0.5;
    t.offsetXBase375 = 0.0;
    t.offsetYBase375 = 0.0;
    t.gridPosition = -1;
    t.panningScaleCommitted = 1.0;
    copy.transform = t;
    r.applied = true;
    spdlog::info("convertSliceToPip: preserve-rect mode={} src={}x{} canvas={}x{} main=({},{},{}x{}) "
                 "pipAuto=({},{},{}x{}) T(scale={:.3f} pos=({:.3f},{:.3f}) rot={:.1f})",
        r.natural ? "natural-size-x0.8" : "back-solve", sz.w, sz.h, W, H, r.main.x, r.main.y, r.main.w, r.main.h,
        r.pipAuto.x, r.pipAuto.y, r.pipAuto.w, r.pipAuto.h, t.scale, t.posXNorm, t.posYNorm, t.rotationDeg);
    spdlog::trace("[{}] target scaleMode={} pipBaseRectVersion={} scale={:.3f}", "convertSliceToPip", copy.scaleMode,
        t.pipBaseRectVersion, t.scale);
    return r;
}

double mainScaleKeepingOverlaySize(int W, int H, const VideoSlice& overlay, std::int32_t newScaleMode)
{
    W = std::max(1, W);
    H = std::max(1, H);
    const LayerRect over = overlayBaseRect(W, H, overlay);
    const LayerRect main = mainBaseRect(W, H, overlay, newScaleMode);
    if (over.w <= 0 || main.w <= 0)
        return -1.0;
    return static_cast<double>(over.w) / static_cast<double>(main.w) * overlay.transform.scale;
}

} // namespace kx
