#include "render/compositor/QuickCompositorBackend.h"

#include "render/compositor/CanvasBackgroundHelpers.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <utility>

namespace kx {

namespace {

// Binds a framebuffer for reading and drawing and binds the one found before on destruction, so
// every way out of a draw (a throwing one included) leaves the caller's binding in place.
class FramebufferScope {
public:
    explicit FramebufferScope(std::uint32_t target)
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_previous);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
    }
    ~FramebufferScope() { glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_previous)); }
    FramebufferScope(const FramebufferScope&) = delete;
    FramebufferScope& operator=(const FramebufferScope&) = delete;

private:
    GLint m_previous = 0;
};

bool hasMask(const MaskModel& mask)
{
    return mask.type != 0;
}

} // namespace

bool isDrawableFrame(const VideoFrameYuv420& frame)
{
    return frame.width > 0 && frame.height > 0 && !frame.y.empty();
}

QuickCompositorBackend::QuickCompositorBackend() = default;
QuickCompositorBackend::~QuickCompositorBackend() = default;

int QuickCompositorBackend::init(const std::string& shaderDir, const std::filesystem::path& programCacheDir)
{
    const int rc = primitives.init(shaderDir, programCacheDir);
    if (rc != 0) {
        spdlog::error("QuickCompositorBackend: GpuRasterPrimitive init failed (rc={})", rc);
        return rc;
    }
    spdlog::info("QuickCompositorBackend: initialized (shaderDir={})", shaderDir);
    return 0;
}

void QuickCompositorBackend::setTarget(std::uint32_t framebuffer, std::int32_t width, std::int32_t height)
{
    targetFbo = framebuffer;
    targetWidth = width;
    targetHeight = height;
    hasTarget = width > 0 && height > 0;
}

void QuickCompositorBackend::shutdown()
{
    primitives.release();
    backdrop.release();
    hasTarget = false;
    targetFbo = 0;
    targetWidth = 0;
    targetHeight = 0;
}

void QuickCompositorBackend::setCanvasBackground(const CanvasBackground& background)
{
    canvasBackground = background;
}

void QuickCompositorBackend::setOpacity(float value)
{
    opacity = value;
    primitives.setNextOpacity(value);
}

void QuickCompositorBackend::setSrcRect(float x0, float y0, float x1, float y1)
{
    primitives.setNextSrcRect(x0, y0, x1, y1);
}

void QuickCompositorBackend::setCropAngle(float angle)
{
    primitives.setNextCropAngle(angle);
}

void QuickCompositorBackend::setQuadRect(double x, double y, double w, double h)
{
    primitives.setNextSubpixelRect(x, y, w, h);
}

template <class Work> int QuickCompositorBackend::bound(const char* op, Work&& work)
{
    if (!hasTarget) {
        if (op)
            spdlog::error("QuickCompositorBackend::{}: setTarget not called this frame", op);
        return -10;
    }
    FramebufferScope scope(targetFbo);
    return std::forward<Work>(work)();
}

int QuickCompositorBackend::paintBackground()
{
    primitives.setNextOpacity(1.0f);
    return paintCanvasBackground(primitives, targetWidth, targetHeight, canvasBackground);
}

// ---- whole-canvas frame family ----------------------------------------------------------------

int QuickCompositorBackend::renderFrame(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement)
{
    return bound("renderFrame", [&] {
        if (const int rc = paintBackground(); rc != 0)
            return rc;
        if (!(opacity > 0.0f))
            return 0;
        primitives.setNextOpacity(opacity);
        return primitives.drawYuvFullscreen(frame, scaleMode, targetWidth, targetHeight, placement);
    });
}

int QuickCompositorBackend::renderFrameBlurred(const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement,
    int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    if (blurType <= 0 || blurAmount <= 0.0)
        return renderFrame(frame, scaleMode, placement);
    return bound(nullptr, [&] {
        if (const int rc = paintBackground(); rc != 0)
            return rc;
        primitives.setNextOpacity(opacity);
        return primitives.drawYuvFullscreenBlurred(
            frame, scaleMode, targetWidth, targetHeight, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    });
}

int QuickCompositorBackend::renderFrameFiltered(const VideoFrameYuv420& frame, int scaleMode,
    OverlayPlacement placement, std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust,
    const FilterHslBlock& hsl, const std::string& lutPath)
{
    if (filterId < 0)
        return renderFrame(frame, scaleMode, placement);
    const int rc = bound(nullptr, [&] {
        if (const int bg = paintBackground(); bg != 0)
            return bg;
        primitives.setNextOpacity(opacity);
        primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
        return primitives.drawYuvFullscreenFiltered(frame, scaleMode, targetWidth, targetHeight, placement, lutPath);
    });
    return rc == kDrawUnavailable ? renderFrame(frame, scaleMode, placement) : rc;
}

int QuickCompositorBackend::renderFrameFilteredBlurred(const VideoFrameYuv420& frame, int scaleMode,
    OverlayPlacement placement, std::int64_t filterId, float filterIntensity, const FilterAdjustBlock& adjust,
    const FilterHslBlock& hsl, int blurType, double blurAmount, double blurCenterX, double blurCenterY,
    const std::string& lutPath)
{
    if (filterId < 0)
        return renderFrameBlurred(frame, scaleMode, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    const int rc = bound(nullptr, [&] {
        if (const int bg = paintBackground(); bg != 0)
            return bg;
        primitives.setNextOpacity(opacity);
        primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
        return primitives.drawYuvFullscreenFilteredBlurred(frame, scaleMode, targetWidth, targetHeight, placement,
            blurType, blurAmount, blurCenterX, blurCenterY, lutPath);
    });
    return rc == kDrawUnavailable
        ? renderFrameBlurred(frame, scaleMode, placement, blurType, blurAmount, blurCenterX, blurCenterY)
        : rc;
}

int QuickCompositorBackend::renderFrameMasked(
    const VideoFrameYuv420& frame, int scaleMode, OverlayPlacement placement, const MaskModel& mask, bool maskInvert)
{
    if (!hasMask(mask))
        return renderFrame(frame, scaleMode, placement);
    const int rc = bound(nullptr, [&] {
        if (const int bg = paintBackground(); bg != 0)
            return bg;
        primitives.setNextOpacity(opacity);
        return primitives.drawYuvFullscreenMasked(
            frame, scaleMode, targetWidth, targetHeight, placement, mask, maskInvert);
    });
    return rc == kDrawUnavailable ? renderFrame(frame, scaleMode, placement) : rc;
}

int QuickCompositorBackend::renderFrameMaskedFiltered(const VideoFrameYuv420& frame, int scaleMode,
    OverlayPlacement placement, const MaskModel& mask, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert)
{
    if (!hasMask(mask))
        return renderFrameFiltered(frame, scaleMode, placement, filterId, filterIntensity, adjust, hsl, lutPath);
    const int rc = bound(nullptr, [&] {
        if (const int bg = paintBackground(); bg != 0)
            return bg;
        primitives.setNextOpacity(opacity);
        primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
        return primitives.drawYuvFullscreenMaskedFilteredBlurred(
            frame, scaleMode, targetWidth, targetHeight, placement, mask, lutPath, maskInvert);
    });
    return rc == kDrawUnavailable
        ? renderFrameFiltered(frame, scaleMode, placement, filterId, filterIntensity, adjust, hsl, lutPath)
        : rc;
}

// ---- overlay frame family ---------------------------------------------------------------------

int QuickCompositorBackend::renderFrameOverlay(
    const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w, int h, OverlayPlacement placement)
{
    return bound("renderFrameOverlay",
        [&] { return primitives.drawYuvOverlay(frame, scaleMode, x, y, w, h, targetWidth, targetHeight, placement); });
}

int QuickCompositorBackend::renderFrameOverlayBlurred(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w,
    int h, OverlayPlacement placement, int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    if (blurType <= 0 || blurAmount <= 0.0)
        return renderFrameOverlay(frame, scaleMode, x, y, w, h, placement);
    return bound(nullptr, [&] {
        return primitives.drawYuvOverlayBlurred(frame, scaleMode, x, y, w, h, targetWidth, targetHeight, placement,
            blurType, blurAmount, blurCenterX, blurCenterY);
    });
}

int QuickCompositorBackend::renderFrameOverlayChromaKey(const VideoFrameYuv420& frame, int scaleMode, int x, int y,
    int w, int h, OverlayPlacement placement, const ChromaKeyParams& key)
{
    const int rc = bound(nullptr, [&] {
        primitives.setNextOpacity(opacity);
        primitives.setChromaKeyParams(key.red, key.green, key.blue, key.intensity, key.spill);
        return primitives.drawYuvOverlayChromaKey(frame, scaleMode, x, y, w, h, targetWidth, targetHeight, placement);
    });
    return rc == kDrawUnavailable ? renderFrameOverlay(frame, scaleMode, x, y, w, h, placement) : rc;
}

int QuickCompositorBackend::renderFrameOverlayFilteredBlurred(const VideoFrameYuv420& frame, int scaleMode, int x,
    int y, int w, int h, OverlayPlacement placement, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, int blurType, double blurAmount, double blurCenterX,
    double blurCenterY, const std::string& lutPath)
{
    auto blurred = [&] {
        return renderFrameOverlayBlurred(
            frame, scaleMode, x, y, w, h, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    };
    if (filterId < 0)
        return blurred();
    const int rc = bound(nullptr, [&] {
        primitives.setNextOpacity(opacity);
        primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
        return primitives.drawYuvOverlayFilteredBlurred(frame, scaleMode, x, y, w, h, targetWidth, targetHeight,
            placement, blurType, blurAmount, blurCenterX, blurCenterY, lutPath);
    });
    return rc == kDrawUnavailable ? blurred() : rc;
}

int QuickCompositorBackend::renderFrameOverlayMasked(const VideoFrameYuv420& frame, int scaleMode, int x, int y, int w,
    int h, OverlayPlacement placement, const MaskModel& mask, bool maskInvert)
{
    if (!hasMask(mask))
        return renderFrameOverlay(frame, scaleMode, x, y, w, h, placement);
    return bound(nullptr, [&] {
        return primitives.drawYuvOverlayMasked(
            frame, scaleMode, x, y, w, h, targetWidth, targetHeight, placement, mask, maskInvert);
    });
}

int QuickCompositorBackend::renderFrameOverlayMaskedChromaKey(const VideoFrameYuv420& frame, int scaleMode, int x,
    int y, int w, int h, OverlayPlacement placement, const MaskModel& mask, const ChromaKeyParams& key)
{
    bool plainKey = false;
    const int rc = bound(nullptr, [&] {
        primitives.setNextOpacity(opacity);
        primitives.setChromaKeyParams(key.red, key.green, key.blue, key.intensity, key.spill);
        if (!hasMask(mask)) {
            plainKey = true;
            return primitives.drawYuvOverlayChromaKey(
                frame, scaleMode, x, y, w, h, targetWidth, targetHeight, placement);
        }
        // The masked draw's result is final, without a fallback.
        return primitives.drawYuvOverlayMaskedChromaKeyFilteredBlurred(frame, scaleMode, x, y, w, h, targetWidth,
            targetHeight, placement, mask, 0, 0.0, 0.5, 0.5, std::string(), false);
    });
    return plainKey && rc == kDrawUnavailable ? renderFrameOverlay(frame, scaleMode, x, y, w, h, placement) : rc;
}

int QuickCompositorBackend::renderFrameOverlayMaskedFiltered(const VideoFrameYuv420& frame, int scaleMode, int x, int y,
    int w, int h, OverlayPlacement placement, const MaskModel& mask, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert)
{
    if (!hasMask(mask)) {
        if (filterId < 0)
            return renderFrameOverlay(frame, scaleMode, x, y, w, h, placement);
        const int rc = bound(nullptr, [&] {
            primitives.setNextOpacity(opacity);
            primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
            return primitives.drawYuvOverlayFiltered(
                frame, scaleMode, x, y, w, h, targetWidth, targetHeight, placement, lutPath);
        });
        return rc == kDrawUnavailable ? renderFrameOverlay(frame, scaleMode, x, y, w, h, placement) : rc;
    }
    return bound(nullptr, [&] {
        primitives.setNextOpacity(opacity);
        primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
        return primitives.drawYuvOverlayMaskedFilteredBlurred(frame, scaleMode, x, y, w, h, targetWidth, targetHeight,
            placement, mask, 0, 0.0, 0.5, 0.5, lutPath, maskInvert);
    });
}

// ---- image family -----------------------------------------------------------------------------

int QuickCompositorBackend::renderImageOverlay(
    const std::uint8_t* pixels, int iw, int ih, int x, int y, int w, int h, OverlayPlacement placement)
{
    return bound("renderImageOverlay", [&] {
        return primitives.drawRgbaPremulOverlay(pixels, iw, ih, x, y, w, h, targetWidth, targetHeight, placement);
    });
}

int QuickCompositorBackend::renderImageOverlayBlurred(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w,
    int h, OverlayPlacement placement, int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    if (blurType <= 0 || blurAmount <= 0.0)
        return renderImageOverlay(pixels, iw, ih, x, y, w, h, placement);
    return bound(nullptr, [&] {
        return primitives.drawRgbaPremulOverlayBlurred(pixels, iw, ih, x, y, w, h, targetWidth, targetHeight, placement,
            blurType, blurAmount, blurCenterX, blurCenterY);
    });
}

int QuickCompositorBackend::renderImageOverlayChromaKey(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w,
    int h, OverlayPlacement placement, const ChromaKeyParams& key)
{
    const int rc = bound(nullptr, [&] {
        primitives.setNextOpacity(opacity);
        primitives.setChromaKeyParams(key.red, key.green, key.blue, key.intensity, key.spill);
        return primitives.drawRgbaPremulOverlayChromaKey(
            pixels, iw, ih, x, y, w, h, targetWidth, targetHeight, placement);
    });
    return rc == kDrawUnavailable ? renderImageOverlay(pixels, iw, ih, x, y, w, h, placement) : rc;
}

int QuickCompositorBackend::renderImageOverlayFilteredBlurred(const std::uint8_t* pixels, int iw, int ih, int x, int y,
    int w, int h, OverlayPlacement placement, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, int blurType, double blurAmount, double blurCenterX,
    double blurCenterY, const std::string& lutPath)
{
    auto blurred = [&] {
        return renderImageOverlayBlurred(
            pixels, iw, ih, x, y, w, h, placement, blurType, blurAmount, blurCenterX, blurCenterY);
    };
    if (filterId < 0)
        return blurred();
    const int rc = bound(nullptr, [&] {
        primitives.setNextOpacity(opacity);
        primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
        return primitives.drawRgbaPremulOverlayFilteredBlurred(pixels, iw, ih, x, y, w, h, targetWidth, targetHeight,
            placement, blurType, blurAmount, blurCenterX, blurCenterY, lutPath);
    });
    return rc == kDrawUnavailable ? blurred() : rc;
}

int QuickCompositorBackend::renderImageOverlayMasked(const std::uint8_t* pixels, int iw, int ih, int x, int y, int w,
    int h, OverlayPlacement placement, const MaskModel& mask, const MaskModel& secondMask, bool maskInvert)
{
    if (!hasMask(mask))
        return renderImageOverlay(pixels, iw, ih, x, y, w, h, placement);
    return bound(nullptr, [&] {
        return primitives.drawRgbaPremulOverlayMasked(
            pixels, iw, ih, x, y, w, h, targetWidth, targetHeight, placement, mask, &secondMask, maskInvert);
    });
}

int QuickCompositorBackend::renderImageOverlayMaskedChromaKey(const std::uint8_t* pixels, int iw, int ih, int x, int y,
    int w, int h, OverlayPlacement placement, const MaskModel& mask, const ChromaKeyParams& key)
{
    bool plainKey = false;
    const int rc = bound(nullptr, [&] {
        primitives.setNextOpacity(opacity);
        primitives.setChromaKeyParams(key.red, key.green, key.blue, key.intensity, key.spill);
        if (!hasMask(mask)) {
            plainKey = true;
            return primitives.drawRgbaPremulOverlayChromaKey(
                pixels, iw, ih, x, y, w, h, targetWidth, targetHeight, placement);
        }
        return primitives.drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred(pixels, iw, ih, x, y, w, h, targetWidth,
            targetHeight, placement, mask, 0, 0.0, 0.5, 0.5, std::string(), false);
    });
    return plainKey && rc == kDrawUnavailable ? renderImageOverlay(pixels, iw, ih, x, y, w, h, placement) : rc;
}

int QuickCompositorBackend::renderImageOverlayMaskedFiltered(const std::uint8_t* pixels, int iw, int ih, int x, int y,
    int w, int h, OverlayPlacement placement, const MaskModel& mask, std::int64_t filterId, float filterIntensity,
    const FilterAdjustBlock& adjust, const FilterHslBlock& hsl, const std::string& lutPath, bool maskInvert)
{
    if (!hasMask(mask)) {
        if (filterId < 0)
            return renderImageOverlay(pixels, iw, ih, x, y, w, h, placement);
        const int rc = bound(nullptr, [&] {
            primitives.setNextOpacity(opacity);
            primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
            return primitives.drawRgbaPremulOverlayFiltered(
                pixels, iw, ih, x, y, w, h, targetWidth, targetHeight, placement, lutPath);
        });
        return rc == kDrawUnavailable ? renderImageOverlay(pixels, iw, ih, x, y, w, h, placement) : rc;
    }
    return bound(nullptr, [&] {
        primitives.setNextOpacity(opacity);
        primitives.setFilterParams(filterId, filterIntensity, adjust.data(), hsl.data());
        return primitives.drawRgbaPremulOverlayMaskedFilteredBlurred(pixels, iw, ih, x, y, w, h, targetWidth,
            targetHeight, placement, mask, 0, 0.0, 0.5, 0.5, lutPath, maskInvert);
    });
}

int QuickCompositorBackend::renderImageOverlayFromTexture(
    std::uint32_t texture, int x, int y, int w, int h, OverlayPlacement placement)
{
    return bound("renderImageOverlayFromTexture",
        [&] { return primitives.drawRgbaPremulFromTex(texture, x, y, w, h, targetHeight, placement); });
}

// ---- canvas, plates, transitions ----------------------------------------------------------------

int QuickCompositorBackend::renderClear()
{
    return bound("renderClear", [&] { return paintBackground(); });
}

int QuickCompositorBackend::renderPlateToCanvas(const PlateSlot& plate, int blendMode)
{
    return bound("renderPlateToCanvas", [&] {
        std::uint32_t backdropTex = 0;
        if (blendMode != 0)
            backdropTex = backdrop.capture(0, 0, targetWidth, targetHeight, targetHeight);
        return primitives.drawPlateToCanvas(
            plate, targetWidth, targetHeight, blendMode, backdropTex, backdrop.scratchWidth, backdrop.scratchHeight);
    });
}

int QuickCompositorBackend::renderDualClipFromPlates(
    const PlateSlot& a, const PlateSlot& b, const DualClipPlateParams& params)
{
    return bound("renderDualClipFromPlates",
        [&] { return primitives.drawDualClipFromPlates(a, b, targetWidth, targetHeight, params); });
}

template <class Draw>
int QuickCompositorBackend::dualClip(const char* op, const VideoFrameYuv420& a, const VideoFrameYuv420& b, Draw&& draw)
{
    if (!hasTarget)
        return bound(op, [] { return 0; });
    const bool aValid = isDrawableFrame(a);
    const bool bValid = isDrawableFrame(b);
    if (!aValid || !bValid) {
        spdlog::error("QuickCompositorBackend::{}: A or B frame invalid (a.valid={} b.valid={})", op, aValid, bValid);
        return -2;
    }
    return bound(op, std::forward<Draw>(draw));
}

int QuickCompositorBackend::renderDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,
    OverlayPlacement pa, OverlayPlacement pb, float dirX, float dirY, float progress, float softness, int curtainMode)
{
    return dualClip("renderDualClip", a, b, [&] {
        return primitives.drawWipeDualClip(
            a, b, scaleMode, pa, pb, targetWidth, targetHeight, dirX, dirY, progress, softness, curtainMode);
    });
}

int QuickCompositorBackend::renderDualClipSlide(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,
    OverlayPlacement pa, OverlayPlacement pb, float dirX, float dirY, float progress, bool pushMode)
{
    return dualClip("renderDualClipSlide", a, b, [&] {
        return primitives.drawSlideDualClip(
            a, b, scaleMode, pa, pb, targetWidth, targetHeight, dirX, dirY, progress, pushMode);
    });
}

#define KX_VARIANT_DUAL_CLIP(op, primitive)                                                                            \
    int QuickCompositorBackend::op(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,                \
        OverlayPlacement pa, OverlayPlacement pb, int variant, float progress)                                         \
    {                                                                                                                  \
        return dualClip(#op, a, b, [&] {                                                                               \
            return primitives.primitive(a, b, scaleMode, pa, pb, targetWidth, targetHeight, variant, progress);        \
        });                                                                                                            \
    }
KX_VARIANT_DUAL_CLIP(renderDualClipDissolve, drawDissolveDualClip)
KX_VARIANT_DUAL_CLIP(renderDualClipCircle, drawCircleDualClip)
KX_VARIANT_DUAL_CLIP(renderDualClipZoom, drawZoomDualClip)
KX_VARIANT_DUAL_CLIP(renderDualClipRotate, drawRotateDualClip)
KX_VARIANT_DUAL_CLIP(renderDualClipShake, drawShakeDualClip)
#undef KX_VARIANT_DUAL_CLIP

int QuickCompositorBackend::renderDualClipBlur(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,
    OverlayPlacement pa, OverlayPlacement pb, float progress)
{
    constexpr float kStrength = 0.01f;
    return dualClip("renderDualClipBlur", a, b, [&] {
        return primitives.drawBlurDualClip(a, b, scaleMode, pa, pb, targetWidth, targetHeight, progress, kStrength);
    });
}

int QuickCompositorBackend::renderDualClipPixelate(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int scaleMode,
    OverlayPlacement pa, OverlayPlacement pb, float progress)
{
    constexpr float kLargestBlock = 50.0f;
    return dualClip("renderDualClipPixelate", a, b, [&] {
        return primitives.drawPixelateDualClip(
            a, b, scaleMode, pa, pb, targetWidth, targetHeight, progress, kLargestBlock);
    });
}

int QuickCompositorBackend::renderDualClipOverlay(
    const VideoFrameYuv420& a, int scaleMode, OverlayPlacement pa, int variant, float progress)
{
    if (!hasTarget)
        return bound("renderDualClipOverlay", [] { return 0; });
    if (!isDrawableFrame(a)) {
        spdlog::error("QuickCompositorBackend::renderDualClipOverlay: A frame invalid (a.valid={})", false);
        return -2;
    }
    return bound("renderDualClipOverlay",
        [&] { return primitives.drawOverlayDualClip(a, scaleMode, pa, targetWidth, targetHeight, variant, progress); });
}

} // namespace kx
