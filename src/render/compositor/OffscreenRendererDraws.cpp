// OffscreenRenderer's draw operations: each checks its preconditions, makes the renderer's
// context current, draws into the canvas through the shared drawing core (which falls back from a
// variant to the simpler draw exactly as the preview does), binds framebuffer 0 and releases the
// context on every path.
#include "render/compositor/OffscreenRendererImpl.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

namespace kx {

namespace {

constexpr int kNoContextFrame = -3;
constexpr int kNoContextOverlay = -4;
constexpr int kNoContextMasked = -5;

bool hasMask(const MaskModel& mask)
{
    return mask.type != 0;
}

} // namespace

template <class F> int OffscreenRenderer::run(const char* op, bool logged, int noContextCode, F&& f)
{
    if (!m_impl || !m_impl->initialized) {
        if (logged)
            spdlog::error("OffscreenRenderer::{}: not initialized", op);
        return -1;
    }
    Impl& d = *m_impl;
    if (!d.makeCurrent()) {
        if (logged)
            spdlog::error("OffscreenRenderer::{}: makeCurrent failed", op);
        return noContextCode;
    }
    d.core.setTarget(d.canvasFbo, d.width, d.height);
    glBindFramebuffer(GL_FRAMEBUFFER, d.canvasFbo);
    const int rc = f(d.core);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.doneCurrent();
    return rc;
}

int OffscreenRenderer::renderClear()
{
    return run("renderClear", true, kNoContextFrame, [&](QuickCompositorBackend& c) { return c.renderClear(); });
}

int OffscreenRenderer::renderFrame(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement)
{
    if (m_impl && m_impl->initialized && !isDrawableFrame(frame)) {
        spdlog::error("OffscreenRenderer::renderFrame: src invalid");
        return -2;
    }
    return run("renderFrame", true, kNoContextFrame,
        [&](QuickCompositorBackend& c) { return c.renderFrame(frame, scaleMode, placement); });
}

int OffscreenRenderer::renderFrameBlurred(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement,
    int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    if (blurType <= 0 || blurAmount <= 0.0)
        return renderFrame(frame, scaleMode, placement);
    if (!isDrawableFrame(frame))
        return -1;
    return run("renderFrameBlurred", false, kNoContextFrame, [&](QuickCompositorBackend& c) {
        return c.renderFrameBlurred(frame, scaleMode, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    });
}

int OffscreenRenderer::renderFrameFiltered(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement,
    std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust, const FilterHslBlock& hsl,
    const std::string& lutPath)
{
    if (filterId < 0)
        return renderFrame(frame, scaleMode, placement);
    return run("renderFrameFiltered", false, kNoContextFrame, [&](QuickCompositorBackend& c) {
        return c.renderFrameFiltered(frame, scaleMode, placement, filterId, filterIntensity, adjust, hsl, lutPath);
    });
}

int OffscreenRenderer::renderFrameFilteredBlurred(const VideoFrameYuv420& frame, int scaleMode,
    OverlayPlacement placement, std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust,
    const FilterHslBlock& hsl, int blurType, double blurAmount, double blurCenterX, double blurCenterY,
    const std::string& lutPath)
{
    if (filterId < 0)
        return renderFrameBlurred(frame, scaleMode, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    return run("renderFrameFilteredBlurred", false, kNoContextFrame, [&](QuickCompositorBackend& c) {
        return c.renderFrameFilteredBlurred(frame, scaleMode, placement, filterId, filterIntensity, adjust, hsl,
            blurType, blurAmount, blurCenterX, blurCenterY, lutPath);
    });
}

int OffscreenRenderer::renderFrameMasked(
    const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement, const MaskModel& mask, bool maskInvert)
{
    if (!hasMask(mask))
        return renderFrame(frame, scaleMode, placement);
    return run("renderFrameMasked", false, kNoContextMasked,
        [&](QuickCompositorBackend& c) { return c.renderFrameMasked(frame, scaleMode, placement, mask, maskInvert); });
}

int OffscreenRenderer::renderFrameMaskedFiltered(const VideoFrameYuv420& frame, int scaleMode,
    OverlayPlacement placement, const MaskModel& mask, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert)
{
    if (!hasMask(mask))
        return renderFrameFiltered(frame, scaleMode, placement, filterId, filterIntensity, adjust, hsl, lutPath);
    return run("renderFrameMaskedFiltered", false, kNoContextMasked, [&](QuickCompositorBackend& c) {
        return c.renderFrameMaskedFiltered(
            frame, scaleMode, placement, mask, filterId, filterIntensity, adjust, hsl, lutPath, maskInvert);
    });
}

int OffscreenRenderer::renderFrameOverlay(
    const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h, OverlayPlacement placement)
{
    if (m_impl && m_impl->initialized) {
        if (!isDrawableFrame(frame)) {
            spdlog::error("OffscreenRenderer::renderFrameOverlay: src invalid");
            return -2;
        }
        if (w < 1 || h < 1) {
            spdlog::error("OffscreenRenderer::renderFrameOverlay: bad dst {}x{}", w, h);
            return -3;
        }
    }
    return run("renderFrameOverlay", true, kNoContextOverlay,
        [&](QuickCompositorBackend& c) { return c.renderFrameOverlay(frame, scaleMode, x, y, w, h, placement); });
}

int OffscreenRenderer::renderFrameOverlayBlurred(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w,
    int h, OverlayPlacement placement, int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    if (blurType <= 0 || blurAmount <= 0.0)
        return renderFrameOverlay(frame, scaleMode, x, y, w, h, placement);
    if (!isDrawableFrame(frame) || w <= 0 || h <= 0)
        return -1;
    return run("renderFrameOverlayBlurred", false, kNoContextOverlay, [&](QuickCompositorBackend& c) {
        return c.renderFrameOverlayBlurred(
            frame, scaleMode, x, y, w, h, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    });
}

int OffscreenRenderer::renderFrameOverlayChromaKey(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w,
    int h, OverlayPlacement placement, const ChromaKeyParams& key)
{
    return run("renderFrameOverlayChromaKey", false, kNoContextOverlay, [&](QuickCompositorBackend& c) {
        return c.renderFrameOverlayChromaKey(frame, scaleMode, x, y, w, h, placement, key);
    });
}

int OffscreenRenderer::renderFrameOverlayFilteredBlurred(const VideoFrameYuv420& frame, int scaleMode, int x, int y,
    int w, int h, OverlayPlacement placement, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, int blurType, double blurAmount, double blurCenterX,
    double blurCenterY, const std::string& lutPath)
{
    if (filterId < 0)
        return renderFrameOverlayBlurred(
            frame, scaleMode, x, y, w, h, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    return run("renderFrameOverlayFilteredBlurred", false, kNoContextOverlay, [&](QuickCompositorBackend& c) {
        return c.renderFrameOverlayFilteredBlurred(frame, scaleMode, x, y, w, h, placement, filterId, filterIntensity,
            adjust, hsl, blurType, blurAmount, blurCenterX, blurCenterY, lutPath);
    });
}

int OffscreenRenderer::renderFrameOverlayMasked(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w,
    int h, OverlayPlacement placement, const MaskModel& mask, bool maskInvert)
{
    if (!hasMask(mask))
        return renderFrameOverlay(frame, scaleMode, x, y, w, h, placement);
    return run("renderFrameOverlayMasked", false, kNoContextMasked, [&](QuickCompositorBackend& c) {
        return c.renderFrameOverlayMasked(frame, scaleMode, x, y, w, h, placement, mask, maskInvert);
    });
}

int OffscreenRenderer::renderFrameOverlayMaskedChromaKey(const VideoFrameYuv420& frame, int scaleMode, int x, int y,
    int w, int h, OverlayPlacement placement, const MaskModel& mask, const ChromaKeyParams& key)
{
    return run("renderFrameOverlayMaskedChromaKey", false, hasMask(mask) ? kNoContextMasked : kNoContextOverlay,
        [&](QuickCompositorBackend& c) {
            return c.renderFrameOverlayMaskedChromaKey(frame, scaleMode, x, y, w, h, placement, mask, key);
        });
}

int OffscreenRenderer::renderFrameOverlayMaskedFiltered(const VideoFrameYuv420& frame, int scaleMode, int x, int y,
    int w, int h, OverlayPlacement placement, const MaskModel& mask, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert)
{
    return run("renderFrameOverlayMaskedFiltered", false, kNoContextOverlay, [&](QuickCompositorBackend& c) {
        return c.renderFrameOverlayMaskedFiltered(
            frame, scaleMode, x, y, w, h, placement, mask, filterId, filterIntensity, adjust, hsl, lutPath, maskInvert);
    });
}

int OffscreenRenderer::renderImageOverlay(
    const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h, OverlayPlacement placement)
{
    return run("renderImageOverlay", true, kNoContextMasked,
        [&](QuickCompositorBackend& c) { return c.renderImageOverlay(pixels, iw, ih, x, y, w, h, placement); });
}

int OffscreenRenderer::renderImageOverlayBlurred(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h,
    OverlayPlacement placement, int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    if (blurType <= 0 || blurAmount <= 0.0)
        return renderImageOverlay(pixels, iw, ih, x, y, w, h, placement);
    if (!pixels || iw <= 0 || ih <= 0 || w <= 0 || h <= 0)
        return -1;
    return run("renderImageOverlayBlurred", false, kNoContextMasked, [&](QuickCompositorBackend& c) {
        spdlog::trace("[{}] outputFbo={} img={}x{} dst={}x{} blurType={}", "renderImageOverlayBlurred",
            m_impl->canvasFbo, iw, ih, w, h, blurType);
        const int rc = c.renderImageOverlayBlurred(
            pixels, iw, ih, x, y, w, h, placement, blurType, blurAmount, blurCenterX, blurCenterY);
        spdlog::trace("[{}] done rc={}", "renderImageOverlayBlurred", rc);
        return rc;
    });
}

int OffscreenRenderer::renderImageOverlayChromaKey(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w,
    int h, OverlayPlacement placement, const ChromaKeyParams& key)
{
    return run("renderImageOverlayChromaKey", false, kNoContextMasked, [&](QuickCompositorBackend& c) {
        return c.renderImageOverlayChromaKey(pixels, iw, ih, x, y, w, h, placement, key);
    });
}

int OffscreenRenderer::renderImageOverlayFilteredBlurred(const std::uint8_t* pixels, int iw, int ih, int x, int y,
    int w, int h, OverlayPlacement placement, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, int blurType, double blurAmount, double blurCenterX,
    double blurCenterY, const std::string& lutPath)
{
    if (filterId < 0)
        return renderImageOverlayBlurred(
            pixels, iw, ih, x, y, w, h, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    return run("renderImageOverlayFilteredBlurred", false, kNoContextMasked, [&](QuickCompositorBackend& c) {
        return c.renderImageOverlayFilteredBlurred(pixels, iw, ih, x, y, w, h, placement, filterId, filterIntensity,
            adjust, hsl, blurType, blurAmount, blurCenterX, blurCenterY, lutPath);
    });
}

int OffscreenRenderer::renderImageOverlayMasked(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h,
    OverlayPlacement placement, const MaskModel& mask, const MaskModel& secondMask, bool maskInvert)
{
    if (!hasMask(mask))
        return renderImageOverlay(pixels, iw, ih, x, y, w, h, placement);
    return run("renderImageOverlayMasked", false, kNoContextMasked, [&](QuickCompositorBackend& c) {
        return c.renderImageOverlayMasked(pixels, iw, ih, x, y, w, h, placement, mask, secondMask, maskInvert);
    });
}

int OffscreenRenderer::renderImageOverlayMaskedChromaKey(const std::uint8_t* pixels, int iw, int ih, int x, int y,
    int w, int h, OverlayPlacement placement, const MaskModel& mask, const ChromaKeyParams& key)
{
    return run("renderImageOverlayMaskedChromaKey", false, kNoContextMasked, [&](QuickCompositorBackend& c) {
        return c.renderImageOverlayMaskedChromaKey(pixels, iw, ih, x, y, w, h, placement, mask, key);
    });
}

int OffscreenRenderer::renderImageOverlayMaskedFiltered(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w,
    int h, OverlayPlacement placement, const MaskModel& mask, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert)
{
    return run("renderImageOverlayMaskedFiltered", false, kNoContextMasked, [&](QuickCompositorBackend& c) {
        return c.renderImageOverlayMaskedFiltered(
            pixels, iw, ih, x, y, w, h, placement, mask, filterId, filterIntensity, adjust, hsl, lutPath, maskInvert);
    });
}

int OffscreenRenderer::renderPlateToCanvas(const PlateSlot& plate, int blendMode)
{
    return run("renderPlateToCanvas", true, kNoContextOverlay,
        [&](QuickCompositorBackend& c) { return c.renderPlateToCanvas(plate, blendMode); });
}

int OffscreenRenderer::renderDualClipFromPlates(
    const PlateSlot& a, const PlateSlot& b, const DualClipPlateParams& params)
{
    return run("renderDualClipFromPlates", true, kNoContextOverlay,
        [&](QuickCompositorBackend& c) { return c.renderDualClipFromPlates(a, b, params); });
}

template <class Draw>
int OffscreenRenderer::dual(const char* op, const VideoFrameYuv420& a, const VideoFrameYuv420& b, Draw&& draw)
{
    if (!m_impl || !m_impl->initialized) {
        spdlog::error("OffscreenRenderer::{}: not initialized", op);
        return -1;
    }
    const bool aValid = isDrawableFrame(a);
    const bool bValid = isDrawableFrame(b);
    if (!aValid || !bValid) {
        spdlog::error("OffscreenRenderer::{}: A or B frame invalid (a.valid={} b.valid={})", op, aValid, bValid);
        return -2;
    }
    return run(op, true, kNoContextOverlay, std::forward<Draw>(draw));
}

int OffscreenRenderer::renderDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,
    OverlayPlacement pa, OverlayPlacement pb, float dirX, float dirY, float progress, float softness, int curtainMode)
{
    return dual("renderDualClip", a, b, [&](QuickCompositorBackend& c) {
        return c.renderDualClip(a, b, scaleMode, pa, pb, dirX, dirY, progress, softness, curtainMode);
    });
}

int OffscreenRenderer::renderDualClipSlide(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,
    OverlayPlacement pa, OverlayPlacement pb, float dirX, float dirY, float progress, bool pushMode)
{
    return dual("renderDualClipSlide", a, b, [&](QuickCompositorBackend& c) {
        return c.renderDualClipSlide(a, b, scaleMode, pa, pb, dirX, dirY, progress, pushMode);
    });
}

#define KX_OFFSCREEN_VARIANT_DUAL_CLIP(op)                                                                             \
    int OffscreenRenderer::op(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,                     \
        OverlayPlacement pa, OverlayPlacement pb, int variant, float progress)                                         \
    {                                                                                                                  \
        return dual(                                                                                                   \
            #op, a, b, [&](QuickCompositorBackend& c) { return c.op(a, b, scaleMode, pa, pb, variant, progress); });   \
    }
KX_OFFSCREEN_VARIANT_DUAL_CLIP(renderDualClipDissolve)
KX_OFFSCREEN_VARIANT_DUAL_CLIP(renderDualClipCircle)
KX_OFFSCREEN_VARIANT_DUAL_CLIP(renderDualClipZoom)
KX_OFFSCREEN_VARIANT_DUAL_CLIP(renderDualClipRotate)
KX_OFFSCREEN_VARIANT_DUAL_CLIP(renderDualClipShake)
#undef KX_OFFSCREEN_VARIANT_DUAL_CLIP

int OffscreenRenderer::renderDualClipBlur(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,
    OverlayPlacement pa, OverlayPlacement pb, float progress)
{
    return dual("renderDualClipBlur", a, b,
        [&](QuickCompositorBackend& c) { return c.renderDualClipBlur(a, b, scaleMode, pa, pb, progress); });
}

int OffscreenRenderer::renderDualClipPixelate(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,
    OverlayPlacement pa, OverlayPlacement pb, float progress)
{
    return dual("renderDualClipPixelate", a, b,
        [&](QuickCompositorBackend& c) { return c.renderDualClipPixelate(a, b, scaleMode, pa, pb, progress); });
}

int OffscreenRenderer::renderDualClipOverlay(
    const VideoFrameYuv420& a, int scaleMode, OverlayPlacement pa, int variant, float progress)
{
    if (!m_impl || !m_impl->initialized) {
        spdlog::error("OffscreenRenderer::renderDualClipOverlay: not initialized");
        return -1;
    }
    if (!isDrawableFrame(a)) {
        spdlog::error("OffscreenRenderer::renderDualClipOverlay: A frame invalid (a.valid={})", false);
        return -2;
    }
    return run("renderDualClipOverlay", true, kNoContextOverlay,
        [&](QuickCompositorBackend& c) { return c.renderDualClipOverlay(a, scaleMode, pa, variant, progress); });
}

int OffscreenRenderer::compositeMagnifier(
    int x, int y, int w, int h, const MagnifierModel& model, float opacity, OverlayPlacement placement)
{
    return run("compositeMagnifier", true, kNoContextMasked,
        [&](QuickCompositorBackend& c) { return c.compositeMagnifier(x, y, w, h, model, opacity, placement); });
}

int OffscreenRenderer::compositeMosaic(
    int x, int y, int w, int h, int style, double size, float opacity, const std::string& maskSvg)
{
    return run("compositeMosaic", true, kNoContextMasked,
        [&](QuickCompositorBackend& c) { return c.compositeMosaic(x, y, w, h, style, size, opacity, maskSvg); });
}

} // namespace kx
