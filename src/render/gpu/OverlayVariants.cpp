// The chained overlay variants: one call per combination of per-clip effects. Each variant runs
// its outermost stage around the next simpler variant and falls back to that variant when the
// stage does not apply (-7).
#include "core/media/VideoFrameYuv420.h"
#include "project/model/Mask.h"
#include "render/gpu/FrameFit.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/StageChain.h"
#include "utils/log/WarnOnce.h"

#include <spdlog/spdlog.h>

#include <string>

namespace kx {

namespace gpu {

void warnStageUnavailable(const char* stage)
{
    if (shouldWarnOnce(std::string("overlay-stage-unavailable:") + stage))
        SPDLOG_WARN("GpuRasterPrimitive: the {} stage is not available in this build; its effect is skipped", stage);
}

} // namespace gpu

namespace {

using gpu::kStageDoesNotApply;

bool yuvInputsOk(const GpuRasterPrimitive& p, const VideoFrameYuv420& frame, int dstW, int dstH)
{
    return p.isInitialized() && frame.width >= 1 && frame.height >= 1 && !frame.y.empty() && dstW >= 1 && dstH >= 1;
}

bool rgbaInputsOk(const GpuRasterPrimitive& p, const std::uint8_t* pixels, int srcW, int srcH, int dstW, int dstH)
{
    return p.isInitialized() && pixels != nullptr && srcW >= 1 && srcH >= 1 && dstW >= 1 && dstH >= 1;
}

// The part of the layer's rotation the mask stage turns its geometry by, and the layer's
// unrotated box (sides swapped for an odd number of quarter turns).
struct MaskPlacementArgs {
    float extraRotationDeg = 0.0f;
    int aspectW = 0;
    int aspectH = 0;
};

MaskPlacementArgs maskPlacement(const OverlayTransform& t)
{
    MaskPlacementArgs a;
    a.extraRotationDeg = t.rotationDeg - static_cast<float>(t.quarterTurns) * 90.0f;
    const bool odd = (t.quarterTurns % 2) != 0;
    a.aspectW = odd ? t.unrotHeight : t.unrotWidth;
    a.aspectH = odd ? t.unrotWidth : t.unrotHeight;
    return a;
}

// Destination of a masked YUV variant: the fitted picture rectangle, so that the mask applies
// to the visible picture.
struct FittedDestination {
    int x, y, w, h, fitMode;
};

FittedDestination fitForMask(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW, int dstH,
    const OverlayTransform& t)
{
    FittedDestination d { dstX, dstY, dstW, dstH, fitMode };
    if ((t.unrotWidth >= 1 && t.unrotHeight >= 1) || fitMode == static_cast<int>(FitMode::Stretch))
        return d;
    const FitRect fit = aspectFit(frame.width, frame.height, t.rotationDeg, fitMode, dstW, dstH);
    if (fit.width < 1 || fit.height < 1 || (fit.width == dstW && fit.height == dstH))
        return d;
    // The fit's offsets count from the bottom-left corner; the destination's y from the top.
    d.x = dstX + fit.x;
    d.y = dstY + (dstH - fit.y - fit.height);
    d.w = fit.width;
    d.h = fit.height;
    d.fitMode = static_cast<int>(FitMode::Stretch);
    return d;
}

} // namespace

// ---- YUV variants ------------------------------------------------------------------------

int GpuRasterPrimitive::drawYuvOverlayBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY,
    int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType, double blurRadius,
    double blurCenterX, double blurCenterY)
{
    if (blurType < 1 || blurRadius <= 0.0)
        return drawYuvOverlay(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayBlurred: bad inputs");
        return -1;
    }
    const int rc = gpu::runBlurStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, blurType, blurRadius, blurCenterX,
        blurCenterY, [&](int x, int y, int w, int h, int cw, int ch) {
            return drawYuvOverlay(frame, fitMode, x, y, w, h, cw, ch, transform);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawYuvOverlayBlurred: unsupported blurType={} or shader not loaded, falling back "
                "to plain draw",
        blurType);
    return drawYuvOverlay(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawYuvOverlayChromaKey(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY,
    int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayChromaKey: bad inputs");
        return -1;
    }
    const int rc = gpu::runChromaKeyStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH,
        [&]() { return drawYuvOverlay(frame, fitMode, 0, 0, dstW, dstH, dstW, dstH, transform); });
    if (rc != kStageDoesNotApply)
        return rc;
    return drawYuvOverlay(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawYuvOverlayChromaKeyBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX,
    int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
    double blurRadius, double blurCenterX, double blurCenterY)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayChromaKeyBlurred: bad inputs");
        return -1;
    }
    if (blurType <= 0 || blurRadius <= 0.0)
        return drawYuvOverlayChromaKey(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
    const int rc = gpu::runBlurStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, blurType, blurRadius, blurCenterX,
        blurCenterY, [&](int x, int y, int w, int h, int cw, int ch) {
            return drawYuvOverlayChromaKey(frame, fitMode, x, y, w, h, cw, ch, transform);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    return drawYuvOverlayChromaKey(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawYuvOverlayChromaKeyFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX,
    int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
    double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayChromaKeyFilteredBlurred: bad inputs");
        return -1;
    }
    const int rc = gpu::runFilterStage(
        *this, dstX, dstY, dstW, dstH, canvasW, canvasH, lutPath, [&](int x, int y, int w, int h, int cw, int ch) {
            return drawYuvOverlayChromaKeyBlurred(frame, fitMode, x, y, w, h, cw, ch, transform, blurType, blurRadius,
                blurCenterX, blurCenterY);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    return drawYuvOverlayChromaKeyBlurred(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform, blurType,
        blurRadius, blurCenterX, blurCenterY);
}

int GpuRasterPrimitive::drawYuvOverlayCutoutChromaKeyFilteredBlurred(const VideoFrameYuv420& frame, int fitMode,
    int dstX, int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
    double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayCutoutChromaKeyFilteredBlurred: bad inputs");
        return -1;
    }
    // The clip step of the cutout: chroma key and filter, no blur, filling the cutout's scratch.
    const auto clipStep = [&](int w, int h) {
        return [&, w, h]() {
            return drawYuvOverlayChromaKeyFilteredBlurred(
                frame, fitMode, 0, 0, w, h, w, h, transform, 0, 0.0, 0.0, 0.0, lutPath);
        };
    };
    int rc = gpu::runBlurStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, blurType, blurRadius, blurCenterX,
        blurCenterY, [&](int x, int y, int w, int h, int cw, int ch) {
            return gpu::runCutoutStage(*this, x, y, w, h, cw, ch, fitMode, transform, clipStep(w, h));
        });
    if (rc != kStageDoesNotApply)
        return rc;
    rc = gpu::runCutoutStage(
        *this, dstX, dstY, dstW, dstH, canvasW, canvasH, fitMode, transform, clipStep(dstW, dstH));
    if (rc != kStageDoesNotApply)
        return rc;
    return drawYuvOverlayChromaKeyFilteredBlurred(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform,
        blurType, blurRadius, blurCenterX, blurCenterY, lutPath);
}

int GpuRasterPrimitive::drawYuvOverlayFiltered(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY,
    int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const std::string& lutPath)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayFiltered: bad inputs");
        return -1;
    }
    const int rc = gpu::runFilterStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, lutPath,
        [&](int x, int y, int w, int h, int cw, int ch) {
            return drawYuvOverlay(frame, fitMode, x, y, w, h, cw, ch, transform);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawYuvOverlayFiltered: filter shaders unavailable or no-op, falling back to "
                "plain draw");
    return drawYuvOverlay(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawYuvOverlayFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY,
    int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType, double blurRadius,
    double blurCenterX, double blurCenterY, const std::string& lutPath)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayFilteredBlurred: bad inputs");
        return -1;
    }
    const int rc = gpu::runFilterStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, lutPath,
        [&](int x, int y, int w, int h, int cw, int ch) {
            return drawYuvOverlayBlurred(
                frame, fitMode, x, y, w, h, cw, ch, transform, blurType, blurRadius, blurCenterX, blurCenterY);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    return drawYuvOverlayBlurred(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform, blurType,
        blurRadius, blurCenterX, blurCenterY);
}

int GpuRasterPrimitive::drawYuvOverlayMasked(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstW,
    int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask, bool fullPreview)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayMasked: bad inputs");
        return -1;
    }
    const FittedDestination d = fitForMask(frame, fitMode, dstX, dstY, dstW, dstH, transform);
    const MaskPlacementArgs m = maskPlacement(transform);
    const int rc = applyMaskOverlay(d.x, d.y, d.w, d.h, canvasW, canvasH, mask, m.extraRotationDeg, m.aspectW,
        m.aspectH, [&]() { return drawYuvOverlay(frame, d.fitMode, 0, 0, d.w, d.h, d.w, d.h, transform); }, nullptr,
        fullPreview);
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawYuvOverlayMasked: mask shader not loaded or unsupported type={}, falling back "
                "to plain draw",
        mask.type);
    return drawYuvOverlay(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawYuvOverlayMaskedChromaKeyFilteredBlurred(const VideoFrameYuv420& frame, int fitMode,
    int dstX, int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform,
    const MaskModel& mask, int blurType, double blurRadius, double blurCenterX, double blurCenterY,
    const std::string& lutPath, bool fullPreview)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayMaskedChromaKeyFilteredBlurred: bad inputs");
        return -1;
    }
    const FittedDestination d = fitForMask(frame, fitMode, dstX, dstY, dstW, dstH, transform);
    const MaskPlacementArgs m = maskPlacement(transform);
    const int rc = applyMaskOverlay(
        d.x, d.y, d.w, d.h, canvasW, canvasH, mask, m.extraRotationDeg, m.aspectW, m.aspectH,
        [&]() {
            return drawYuvOverlayChromaKeyFilteredBlurred(frame, d.fitMode, 0, 0, d.w, d.h, d.w, d.h, transform,
                blurType, blurRadius, blurCenterX, blurCenterY, lutPath);
        },
        nullptr, fullPreview);
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawYuvOverlayMaskedChromaKeyFilteredBlurred: mask shader not loaded or "
                "unsupported type={}, falling back to chroma+filter+blur draw",
        mask.type);
    return drawYuvOverlayChromaKeyFilteredBlurred(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform,
        blurType, blurRadius, blurCenterX, blurCenterY, lutPath);
}

int GpuRasterPrimitive::drawYuvOverlayMaskedFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int dstX,
    int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask,
    int blurType, double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath,
    bool fullPreview)
{
    if (!yuvInputsOk(*this, frame, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlayMaskedFilteredBlurred: bad inputs");
        return -1;
    }
    const FittedDestination d = fitForMask(frame, fitMode, dstX, dstY, dstW, dstH, transform);
    const MaskPlacementArgs m = maskPlacement(transform);
    const int rc = applyMaskOverlay(
        d.x, d.y, d.w, d.h, canvasW, canvasH, mask, m.extraRotationDeg, m.aspectW, m.aspectH,
        [&]() {
            return drawYuvOverlayFilteredBlurred(frame, d.fitMode, 0, 0, d.w, d.h, d.w, d.h, transform, blurType,
                blurRadius, blurCenterX, blurCenterY, lutPath);
        },
        nullptr, fullPreview);
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawYuvOverlayMaskedFilteredBlurred: mask shader not loaded or unsupported "
                "type={}, falling back to filter+blur draw",
        mask.type);
    return drawYuvOverlayFilteredBlurred(frame, fitMode, dstX, dstY, dstW, dstH, canvasW, canvasH, transform, blurType,
        blurRadius, blurCenterX, blurCenterY, lutPath);
}

// ---- RGBA variants -----------------------------------------------------------------------

int GpuRasterPrimitive::drawRgbaPremulOverlayBlurred(const std::uint8_t* pixels, int srcW, int srcH, int dstX,
    int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
    double blurRadius, double blurCenterX, double blurCenterY)
{
    if (blurType < 1 || blurRadius <= 0.0)
        return drawRgbaPremulOverlay(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayBlurred: bad inputs");
        return -1;
    }
    const int rc = gpu::runBlurStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, blurType, blurRadius, blurCenterX,
        blurCenterY, [&](int x, int y, int w, int h, int cw, int ch) {
            return drawRgbaPremulOverlay(pixels, srcW, srcH, x, y, w, h, cw, ch, transform);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawRgbaPremulOverlayBlurred: unsupported blurType={} or shader not loaded, "
                "falling back to plain draw",
        blurType);
    return drawRgbaPremulOverlay(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawRgbaPremulOverlayChromaKey(const std::uint8_t* pixels, int srcW, int srcH, int dstX,
    int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform)
{
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayChromaKey: bad inputs");
        return -1;
    }
    const int rc = gpu::runChromaKeyStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH,
        [&]() { return drawRgbaPremulOverlay(pixels, srcW, srcH, 0, 0, dstW, dstH, dstW, dstH, transform); });
    if (rc != kStageDoesNotApply)
        return rc;
    return drawRgbaPremulOverlay(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawRgbaPremulOverlayChromaKeyBlurred(const std::uint8_t* pixels, int srcW, int srcH,
    int dstX, int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
    double blurRadius, double blurCenterX, double blurCenterY)
{
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayChromaKeyBlurred: bad inputs");
        return -1;
    }
    if (blurType <= 0 || blurRadius <= 0.0)
        return drawRgbaPremulOverlayChromaKey(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
    const int rc = gpu::runBlurStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, blurType, blurRadius, blurCenterX,
        blurCenterY, [&](int x, int y, int w, int h, int cw, int ch) {
            return drawRgbaPremulOverlayChromaKey(pixels, srcW, srcH, x, y, w, h, cw, ch, transform);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    return drawRgbaPremulOverlayChromaKey(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawRgbaPremulOverlayChromaKeyFilteredBlurred(const std::uint8_t* pixels, int srcW, int srcH,
    int dstX, int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
    double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath)
{
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayChromaKeyFilteredBlurred: bad inputs");
        return -1;
    }
    const int rc = gpu::runFilterStage(
        *this, dstX, dstY, dstW, dstH, canvasW, canvasH, lutPath, [&](int x, int y, int w, int h, int cw, int ch) {
            return drawRgbaPremulOverlayChromaKeyBlurred(pixels, srcW, srcH, x, y, w, h, cw, ch, transform, blurType,
                blurRadius, blurCenterX, blurCenterY);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    return drawRgbaPremulOverlayChromaKeyBlurred(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH,
        transform, blurType, blurRadius, blurCenterX, blurCenterY);
}

int GpuRasterPrimitive::drawRgbaPremulOverlayFiltered(const std::uint8_t* pixels, int srcW, int srcH, int dstX,
    int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform,
    const std::string& lutPath)
{
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayFiltered: bad inputs");
        return -1;
    }
    const int rc = gpu::runFilterStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, lutPath,
        [&](int x, int y, int w, int h, int cw, int ch) {
            return drawRgbaPremulOverlay(pixels, srcW, srcH, x, y, w, h, cw, ch, transform);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawRgbaPremulOverlayFiltered: filter shaders unavailable or no-op, falling back "
                "to plain draw");
    return drawRgbaPremulOverlay(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawRgbaPremulOverlayFilteredBlurred(const std::uint8_t* pixels, int srcW, int srcH, int dstX,
    int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, int blurType,
    double blurRadius, double blurCenterX, double blurCenterY, const std::string& lutPath)
{
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayFilteredBlurred: bad inputs");
        return -1;
    }
    const int rc = gpu::runFilterStage(*this, dstX, dstY, dstW, dstH, canvasW, canvasH, lutPath,
        [&](int x, int y, int w, int h, int cw, int ch) {
            return drawRgbaPremulOverlayBlurred(
                pixels, srcW, srcH, x, y, w, h, cw, ch, transform, blurType, blurRadius, blurCenterX, blurCenterY);
        });
    if (rc != kStageDoesNotApply)
        return rc;
    return drawRgbaPremulOverlayBlurred(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform,
        blurType, blurRadius, blurCenterX, blurCenterY);
}

int GpuRasterPrimitive::drawRgbaPremulOverlayMasked(const std::uint8_t* pixels, int srcW, int srcH, int dstX,
    int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask,
    const MaskModel* animMask, bool fullPreview)
{
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayMasked: bad inputs");
        return -1;
    }
    const MaskPlacementArgs m = maskPlacement(transform);
    const int rc = applyMaskOverlay(
        dstX, dstY, dstW, dstH, canvasW, canvasH, mask, m.extraRotationDeg, m.aspectW, m.aspectH,
        [&]() { return drawRgbaPremulOverlay(pixels, srcW, srcH, 0, 0, dstW, dstH, dstW, dstH, transform); }, animMask,
        fullPreview);
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawRgbaPremulOverlayMasked: mask shader not loaded or unsupported type={}, "
                "falling back to plain draw",
        mask.type);
    return drawRgbaPremulOverlay(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform);
}

int GpuRasterPrimitive::drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred(const std::uint8_t* pixels, int srcW,
    int srcH, int dstX, int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform,
    const MaskModel& mask, int blurType, double blurRadius, double blurCenterX, double blurCenterY,
    const std::string& lutPath, bool fullPreview)
{
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred: bad inputs");
        return -1;
    }
    const MaskPlacementArgs m = maskPlacement(transform);
    const int rc = applyMaskOverlay(
        dstX, dstY, dstW, dstH, canvasW, canvasH, mask, m.extraRotationDeg, m.aspectW, m.aspectH,
        [&]() {
            return drawRgbaPremulOverlayChromaKeyFilteredBlurred(pixels, srcW, srcH, 0, 0, dstW, dstH, dstW, dstH,
                transform, blurType, blurRadius, blurCenterX, blurCenterY, lutPath);
        },
        nullptr, fullPreview);
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred: mask shader not loaded or "
                "unsupported type={}, falling back to chroma+filter+blur draw",
        mask.type);
    return drawRgbaPremulOverlayChromaKeyFilteredBlurred(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH,
        transform, blurType, blurRadius, blurCenterX, blurCenterY, lutPath);
}

int GpuRasterPrimitive::drawRgbaPremulOverlayMaskedFilteredBlurred(const std::uint8_t* pixels, int srcW, int srcH,
    int dstX, int dstY, int dstW, int dstH, int canvasW, int canvasH, const OverlayTransform& transform,
    const MaskModel& mask, int blurType, double blurRadius, double blurCenterX, double blurCenterY,
    const std::string& lutPath, bool fullPreview)
{
    if (!rgbaInputsOk(*this, pixels, srcW, srcH, dstW, dstH)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlayMaskedFilteredBlurred: bad inputs");
        return -1;
    }
    const MaskPlacementArgs m = maskPlacement(transform);
    const int rc = applyMaskOverlay(
        dstX, dstY, dstW, dstH, canvasW, canvasH, mask, m.extraRotationDeg, m.aspectW, m.aspectH,
        [&]() {
            return drawRgbaPremulOverlayFilteredBlurred(pixels, srcW, srcH, 0, 0, dstW, dstH, dstW, dstH, transform,
                blurType, blurRadius, blurCenterX, blurCenterY, lutPath);
        },
        nullptr, fullPreview);
    if (rc != kStageDoesNotApply)
        return rc;
    SPDLOG_WARN("GpuRasterPrimitive::drawRgbaPremulOverlayMaskedFilteredBlurred: mask shader not loaded or unsupported "
                "type={}, falling back to filter+blur draw",
        mask.type);
    return drawRgbaPremulOverlayFilteredBlurred(pixels, srcW, srcH, dstX, dstY, dstW, dstH, canvasW, canvasH, transform,
        blurType, blurRadius, blurCenterX, blurCenterY, lutPath);
}

// ---- Whole-canvas forms ------------------------------------------------------------------

int GpuRasterPrimitive::drawYuvFullscreenBlurred(const VideoFrameYuv420& frame, int fitMode, int canvasW, int canvasH,
    const OverlayTransform& transform, int blurType, double blurRadius, double blurCenterX, double blurCenterY)
{
    if (blurType < 1 || blurRadius <= 0.0)
        return drawYuvFullscreen(frame, fitMode, canvasW, canvasH, transform);
    return drawYuvOverlayBlurred(frame, fitMode, 0, 0, canvasW, canvasH, canvasW, canvasH, transform, blurType,
        blurRadius, blurCenterX, blurCenterY);
}

int GpuRasterPrimitive::drawYuvFullscreenFiltered(const VideoFrameYuv420& frame, int fitMode, int canvasW, int canvasH,
    const OverlayTransform& transform, const std::string& lutPath)
{
    return drawYuvOverlayFiltered(frame, fitMode, 0, 0, canvasW, canvasH, canvasW, canvasH, transform, lutPath);
}

int GpuRasterPrimitive::drawYuvFullscreenFilteredBlurred(const VideoFrameYuv420& frame, int fitMode, int canvasW,
    int canvasH, const OverlayTransform& transform, int blurType, double blurRadius, double blurCenterX,
    double blurCenterY, const std::string& lutPath)
{
    return drawYuvOverlayFilteredBlurred(frame, fitMode, 0, 0, canvasW, canvasH, canvasW, canvasH, transform, blurType,
        blurRadius, blurCenterX, blurCenterY, lutPath);
}

int GpuRasterPrimitive::drawYuvFullscreenMasked(const VideoFrameYuv420& frame, int fitMode, int canvasW, int canvasH,
    const OverlayTransform& transform, const MaskModel& mask, bool fullPreview)
{
    return drawYuvOverlayMasked(frame, fitMode, 0, 0, canvasW, canvasH, canvasW, canvasH, transform, mask, fullPreview);
}

int GpuRasterPrimitive::drawYuvFullscreenMaskedFilteredBlurred(const VideoFrameYuv420& frame, int fitMode,
    int canvasW, int canvasH, const OverlayTransform& transform, const MaskModel& mask, const std::string& lutPath,
    bool fullPreview)
{
    return drawYuvOverlayMaskedFilteredBlurred(frame, fitMode, 0, 0, canvasW, canvasH, canvasW, canvasH, transform,
        mask, 0, 0.0, 0.5, 0.5, lutPath, fullPreview);
}

} // namespace kx
