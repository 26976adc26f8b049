#include "render/compositor/BodyFxPlateStage.h"
#include "render/compositor/CanvasBackgroundHelpers.h"
#include "render/compositor/ClipPlatePrimitives.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/PlateSlot.h"

#include <spdlog/spdlog.h>

namespace kx {

std::string chainedPrimitiveName(ChainedVariant variant, bool yuv)
{
    std::string name = yuv ? "drawYuvOverlay" : "drawRgbaPremulOverlay";
    switch (variant) {
    case ChainedVariant::Blurred:
        return name + "Blurred";
    case ChainedVariant::FilteredBlurred:
        return name + "FilteredBlurred";
    case ChainedVariant::ChromaKeyBlurred:
        return name + "ChromaKeyBlurred";
    case ChainedVariant::ChromaKeyFilteredBlurred:
        return name + "ChromaKeyFilteredBlurred";
    case ChainedVariant::MaskedFilteredBlurred:
        return name + "MaskedFilteredBlurred";
    case ChainedVariant::MaskedChromaKeyFilteredBlurred:
        return name + "MaskedChromaKeyFilteredBlurred";
    case ChainedVariant::CutoutChromaKeyFilteredBlurred:
        return name + "CutoutChromaKeyFilteredBlurred";
    }
    return name;
}

void GpuClipPlatePrimitives::setFilterParams(const FilterParams& f)
{
    m_prims.setFilterParams(f.filterId, f.lutIntensity, f.adjustments.data(), f.hsl.data());
}

void GpuClipPlatePrimitives::setChromaKey(const ChromaKeyParams& k)
{
    m_prims.setChromaKeyParams(k.red, k.green, k.blue, k.intensity, k.spill);
}

void GpuClipPlatePrimitives::stageCutoutMatte(const VideoFrameYuv420* matte, float value1, float value2)
{
    m_prims.setCutoutMatte(matte, value1, value2);
}

void GpuClipPlatePrimitives::setCutoutStroke(int type, float size, float distance, float r, float g, float b, float a)
{
    m_prims.setCutoutStroke(type, size, distance, r, g, b, a);
}

void GpuClipPlatePrimitives::setOpacity(float opacity) { m_prims.setNextOpacity(opacity); }
void GpuClipPlatePrimitives::setSrcRect(float x0, float y0, float x1, float y1) { m_prims.setNextSrcRect(x0, y0, x1, y1); }
void GpuClipPlatePrimitives::setCropAngle(float angleRad) { m_prims.setNextCropAngle(angleRad); }
void GpuClipPlatePrimitives::setQuadRect(double x, double y, double w, double h)
{
    m_prims.setNextSubpixelRect(x, y, w, h);
}

int GpuClipPlatePrimitives::drawChained(const ChainedDraw& d)
{
    using Inner = GpuRasterPrimitive::StageInnerDraw;
    // The plain overlay draw at the stage's coordinates.
    const Inner plain = [this, &d](int x, int y, int w, int h, int cw, int ch) {
        if (d.frame != nullptr) {
            return m_prims.drawYuvOverlay(*d.frame, d.scaleMode, x, y, w, h, cw, ch, d.placement);
        }
        return m_prims.drawRgbaPremulOverlay(d.rgba, d.rgbaWidth, d.rgbaHeight, x, y, w, h, cw, ch, d.placement);
    };
    const bool filtered = d.variant == ChainedVariant::FilteredBlurred
        || d.variant == ChainedVariant::ChromaKeyFilteredBlurred || d.variant == ChainedVariant::CutoutChromaKeyFilteredBlurred;
    const bool keyed = d.variant == ChainedVariant::ChromaKeyBlurred
        || d.variant == ChainedVariant::ChromaKeyFilteredBlurred || d.variant == ChainedVariant::CutoutChromaKeyFilteredBlurred;
    if (d.variant == ChainedVariant::MaskedFilteredBlurred || d.variant == ChainedVariant::MaskedChromaKeyFilteredBlurred) {
        // ---- INTEGRATION POINT: masked chained overlays ------------------------------------------
        // The masked variants (drawYuvOverlayMasked..., drawRgbaPremulOverlayMasked...) belong to the
        // mask stage of the primitive set, which this tree does not have yet. Call them here by the
        // name chainedPrimitiveName() gives once they exist; until then the plate fails and the
        // caller draws the layer directly.
        spdlog::warn("ClipPlateRenderer: {} is not available in this build", chainedPrimitiveName(d.variant, d.frame));
        return kStageMissing;
        // ---- end of integration point -------------------------------------------------------------
    }
    // Innermost first: overlay, then filter, then chroma key, then cutout, then blur around it all.
    Inner step = plain;
    if (filtered) {
        step = [this, inner = step, lut = d.lutPath](int x, int y, int w, int h, int cw, int ch) {
            return m_prims.applyFilteredOverlay(x, y, w, h, cw, ch, lut, inner);
        };
    }
    if (keyed) {
        step = [this, inner = step](int x, int y, int w, int h, int cw, int ch) {
            return m_prims.applyChromaKeyedOverlay(x, y, w, h, cw, ch, inner);
        };
    }
    if (d.variant == ChainedVariant::CutoutChromaKeyFilteredBlurred) {
        step = [this, inner = step, &d](int x, int y, int w, int h, int cw, int ch) {
            return m_prims.applyCutoutMatte(x, y, w, h, cw, ch, d.scaleMode, d.placement, inner);
        };
    }
    if (d.blurType > 0 && d.blurAmount > 0.0) {
        return m_prims.applyBlurredOverlay(d.x, d.y, d.w, d.h, d.plateWidth, d.plateHeight, d.blurType, d.blurAmount,
            d.blurCenterX, d.blurCenterY, step);
    }
    return step(d.x, d.y, d.w, d.h, d.plateWidth, d.plateHeight);
}

int GpuClipPlatePrimitives::drawRgbaPremulTexture(std::uint32_t texture, int x, int y, int w, int h, int /*plateWidth*/,
    int plateHeight, const OverlayPlacement& placement)
{
    return m_prims.drawRgbaPremulFromTex(texture, x, y, w, h, plateHeight, placement);
}

std::uint32_t GpuClipPlatePrimitives::resolveOverlayImageTexture(const std::string& path)
{
    return m_prims.resolveOverlayImageTexture(path);
}

int GpuClipPlatePrimitives::drawBorderBar(const std::uint8_t* rgba1x1, const ClipBorderBar& bar, int plateWidth,
    int plateHeight)
{
    return m_prims.drawRgbaPremulOverlay(
        rgba1x1, 1, 1, bar.x, bar.y, bar.w, bar.h, plateWidth, plateHeight, bar.placement);
}

void GpuClipPlatePrimitives::stageFxMatte(const MatteFrame* /*matte*/)
{
    // INTEGRATION POINT: the fx effect runner stages its matte here (stageFxMatte of the primitive set).
}

int GpuClipPlatePrimitives::drawFx(const PlateDrawParams& /*params*/, bool v2, int /*plateWidth*/, int /*plateHeight*/,
    int /*blurType*/, double /*blurAmount*/, double /*blurCenterX*/, double /*blurCenterY*/)
{
    // ---- INTEGRATION POINT: fx effect runner ------------------------------------------------------
    // drawFxBasic (v2 false) and drawFxV2 (v2 true) of the primitive set draw the params' frame
    // with its fx settings into the bound plate. Not in this tree yet.
    spdlog::warn("ClipPlateRenderer: {} is not available in this build", v2 ? "drawFxV2" : "drawFxBasic");
    return kStageMissing;
}

int GpuClipPlatePrimitives::paintCanvasBackground(const CanvasBackground& background, int plateWidth, int plateHeight)
{
    return kx::paintCanvasBackground(m_prims, plateWidth, plateHeight, background);
}

int GpuClipPlatePrimitives::drawBodyFx(BodyFxPlateStage& stage, PlateSlot& slot, const PlateDrawParams& params,
    float opacity, int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    return stage.drawIntoPlate(m_prims, slot, params, opacity, blurType, blurAmount, blurCenterX, blurCenterY);
}

int GpuClipPlatePrimitives::applyChromaKeyToRgbaTexture(int width, int height)
{
    return m_prims.applyChromaKeyToRgbaTexture(width, height);
}

int GpuClipPlatePrimitives::applyFilterToRgbaTexture(const PlateSlot& slot, const std::string& lutPath)
{
    return m_prims.applyFilterToRgbaTexture(slot.texture, slot.width, slot.height, lutPath);
}

int GpuClipPlatePrimitives::applyCutoutToRgbaTexture(const PlateSlot& slot, int x, int y, int w, int h, int scaleMode,
    const std::array<float, 4>& crop, float cropAngle, const OverlayPlacement& placement)
{
    const CutoutCrop c { crop[0], crop[1], crop[2], crop[3], cropAngle };
    return m_prims.applyCutoutToRgbaTexture(slot.texture, slot.width, slot.height, x, y, w, h, scaleMode, c, placement);
}

int GpuClipPlatePrimitives::applyMaskToRgbaTexture(const PlateSlot& /*slot*/, int /*x*/, int /*y*/, int /*w*/,
    int /*h*/, const MaskModel& /*mask*/, float /*angleDeg*/, int /*contentWidth*/, int /*contentHeight*/,
    bool /*invert*/)
{
    // ---- INTEGRATION POINT: mask stage (applyMaskToRgbaTexture of the primitive set) --------------
    spdlog::warn("ClipPlateRenderer: applyMaskToRgbaTexture is not available in this build");
    return kStageMissing;
}

} // namespace kx
