// OffscreenRenderer's plate operations: one clip painted into a plate of the renderer's pool with
// all its per-clip effects, the caller's logical canvas geometry converted to plate pixels first.
#include "render/compositor/OffscreenRendererImpl.h"

#include "render/compositor/ClipPlatePrimitives.h"
#include "render/compositor/LayerEffectPass.h"

#include <spdlog/spdlog.h>

namespace kx {

namespace {

// The logical rectangle and border of `in` in plate pixels; the other inputs pass unchanged.
ClipPlateInputs toPlateGeometry(const PlatePool& pool, const ClipPlateInputs& in)
{
    ClipPlateInputs out = in;
    const PlatePool::RectI r = pool.toPlateRect(in.dstRect[0], in.dstRect[1], in.dstRect[2], in.dstRect[3]);
    out.dstRect = { r.x, r.y, r.w, r.h };
    out.borderWidth = pool.toPlateLength(in.borderWidth);
    out.maskInvert = false;
    return out;
}

// A field-by-field copy (the record is move-only because it owns its layer list).
PlateDrawParams copyOf(const PlateDrawParams& p)
{
    PlateDrawParams c;
    c.frame = p.frame;
    c.fxMatte = p.fxMatte;
    c.kind = p.kind;
    c.fxLayers = p.fxLayers;
    c.localTimeSec = p.localTimeSec;
    c.localTimeUs = p.localTimeUs;
    c.progress = p.progress;
    c.layerFlag = p.layerFlag;
    c.durationUs = p.durationUs;
    c.loopUs = p.loopUs;
    c.intensity = p.intensity;
    c.dstX = p.dstX;
    c.dstY = p.dstY;
    c.dstW = p.dstW;
    c.dstH = p.dstH;
    c.rotationDeg = p.rotationDeg;
    c.workW = p.workW;
    c.workH = p.workH;
    c.flipX = p.flipX;
    c.flipY = p.flipY;
    c.cropX0 = p.cropX0;
    c.cropY0 = p.cropY0;
    c.cropX1 = p.cropX1;
    c.cropY1 = p.cropY1;
    c.cropAngleRad = p.cropAngleRad;
    c.bodyFx = p.bodyFx;
    c.scaleMode = p.scaleMode;
    return c;
}

} // namespace

PlateSlot* OffscreenRenderer::paintClipPlate(const VideoFrameYuv420& frame, const ClipPlateInputs& logical)
{
    if (!m_impl || !m_impl->initialized || !platePoolReady())
        return nullptr;
    Impl& d = *m_impl;
    if (!isDrawableFrame(frame)) {
        spdlog::debug("OffscreenRenderer::paintClipPlate: invalid src yuv");
        return nullptr;
    }
    if (!d.makeCurrent()) {
        spdlog::error("OffscreenRenderer::paintClipPlate: makeCurrent failed");
        return nullptr;
    }
    PlateSlot* slot = nullptr;
    const int index = d.platePool.acquire(&slot);
    if (index < 0 || !slot) {
        spdlog::debug("OffscreenRenderer::paintClipPlate: pool exhausted");
        d.doneCurrent();
        return nullptr;
    }
    ClipPlateInputs in = toPlateGeometry(d.platePool, logical);
    std::array<double, 4> subpixel {};
    if (logical.subpixelRect) {
        const auto& s = *logical.subpixelRect;
        const PlatePool::RectD r = d.platePool.toPlateRectF(s[0], s[1], s[2], s[3]);
        subpixel = { r.x, r.y, r.w, r.h };
        in.subpixelRect = &subpixel;
    }
    PlateDrawParams params;
    if (logical.plateDrawParams) {
        params = copyOf(*logical.plateDrawParams);
        const PlatePool::RectI r = d.platePool.toPlateRect(params.dstX, params.dstY, params.dstW, params.dstH);
        params.dstX = r.x;
        params.dstY = r.y;
        params.dstW = r.w;
        params.dstH = r.h;
        d.platePool.toPlateSize(&params.workW, &params.workH);
        in.plateDrawParams = &params;
    }
    GpuClipPlatePrimitives prims(d.core.primitives);
    const int rc = d.plateRenderer.renderYuvToPlate(prims, *slot, frame, in);
    d.doneCurrent();
    if (rc != 0) {
        spdlog::debug("OffscreenRenderer::paintClipPlate: renderYuvToPlate rc={}", rc);
        d.platePool.release(index);
        return nullptr;
    }
    d.framePlates.push_back(index);
    return slot;
}

PlateSlot* OffscreenRenderer::paintClipPlateRgba(
    const std::uint8_t* rgba, int width, int height, const ClipPlateInputs& logical)
{
    if (!m_impl || !m_impl->initialized || !platePoolReady())
        return nullptr;
    Impl& d = *m_impl;
    if (!rgba || width <= 0 || height <= 0) {
        spdlog::debug("OffscreenRenderer::paintClipPlateRgba: invalid src");
        return nullptr;
    }
    if (!d.makeCurrent()) {
        spdlog::error("OffscreenRenderer::paintClipPlateRgba: makeCurrent failed");
        return nullptr;
    }
    PlateSlot* slot = nullptr;
    const int index = d.platePool.acquire(&slot);
    if (index < 0 || !slot) {
        spdlog::debug("OffscreenRenderer::paintClipPlateRgba: pool exhausted");
        d.doneCurrent();
        return nullptr;
    }
    const ClipPlateInputs in = toPlateGeometry(d.platePool, logical);
    GpuClipPlatePrimitives prims(d.core.primitives);
    const int rc = d.plateRenderer.renderRgbaToPlate(prims, *slot, rgba, width, height, in);
    d.doneCurrent();
    if (rc != 0) {
        spdlog::debug("OffscreenRenderer::paintClipPlateRgba: renderRgbaToPlate rc={}", rc);
        d.platePool.release(index);
        return nullptr;
    }
    d.framePlates.push_back(index);
    return slot;
}

} // namespace kx
