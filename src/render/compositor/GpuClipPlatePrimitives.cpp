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

void GpuClipPlatePrimitives::setOpacity(float opacity)
{
    m_prims.setNextOpacity(opacity);
}
void GpuClipPlatePrimitives::setSrcRect(float x0, float y0, float x1, float y1)
{
    m_prims.setNextSrcRect(x0, y0, x1, y1);
}
void GpuClipPlatePrimitives::setCropAngle(float angleRad)
{
    m_prims.setNextCropAngle(angleRad);
}
void GpuClipPlatePrimitives::setQuadRect(double x, double y, double w, double h)
{
    m_prims.setNextSubpixelRect(x, y, w, h);
}

int GpuClipPlatePrimitives::drawChained(const ChainedDraw& d)
{
    // The invert switch travels with the mask record.
    MaskModel mask = d.mask != nullptr ? *d.mask : MaskModel {};
    mask.isForward = d.maskInvert;
    const auto& t = d.placement;
    if (d.frame != nullptr) {
        const VideoFrameYuv420& f = *d.frame;
        switch (d.variant) {
        case ChainedVariant::Blurred:
            return m_prims.drawYuvOverlayBlurred(f, d.scaleMode, d.x, d.y, d.w, d.h, d.plateWidth, d.plateHeight, t,
                d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY);
        case ChainedVariant::FilteredBlurred:
            return m_prims.drawYuvOverlayFilteredBlurred(f, d.scaleMode, d.x, d.y, d.w, d.h, d.plateWidth,
                d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath);
        case ChainedVariant::ChromaKeyBlurred:
            return m_prims.drawYuvOverlayChromaKeyBlurred(f, d.scaleMode, d.x, d.y, d.w, d.h, d.plateWidth,
                d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY);
        case ChainedVariant::ChromaKeyFilteredBlurred:
            return m_prims.drawYuvOverlayChromaKeyFilteredBlurred(f, d.scaleMode, d.x, d.y, d.w, d.h, d.plateWidth,
                d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath);
        case ChainedVariant::MaskedFilteredBlurred:
            return m_prims.drawYuvOverlayMaskedFilteredBlurred(f, d.scaleMode, d.x, d.y, d.w, d.h, d.plateWidth,
                d.plateHeight, t, mask, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath, false);
        case ChainedVariant::MaskedChromaKeyFilteredBlurred:
            return m_prims.drawYuvOverlayMaskedChromaKeyFilteredBlurred(f, d.scaleMode, d.x, d.y, d.w, d.h,
                d.plateWidth, d.plateHeight, t, mask, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath,
                false);
        case ChainedVariant::CutoutChromaKeyFilteredBlurred:
            return m_prims.drawYuvOverlayCutoutChromaKeyFilteredBlurred(f, d.scaleMode, d.x, d.y, d.w, d.h,
                d.plateWidth, d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath);
        }
        return -1;
    }
    const std::uint8_t* px = d.rgba;
    switch (d.variant) {
    case ChainedVariant::Blurred:
        return m_prims.drawRgbaPremulOverlayBlurred(px, d.rgbaWidth, d.rgbaHeight, d.x, d.y, d.w, d.h, d.plateWidth,
            d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY);
    case ChainedVariant::FilteredBlurred:
        return m_prims.drawRgbaPremulOverlayFilteredBlurred(px, d.rgbaWidth, d.rgbaHeight, d.x, d.y, d.w, d.h,
            d.plateWidth, d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath);
    case ChainedVariant::ChromaKeyBlurred:
        return m_prims.drawRgbaPremulOverlayChromaKeyBlurred(px, d.rgbaWidth, d.rgbaHeight, d.x, d.y, d.w, d.h,
            d.plateWidth, d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY);
    case ChainedVariant::ChromaKeyFilteredBlurred:
        return m_prims.drawRgbaPremulOverlayChromaKeyFilteredBlurred(px, d.rgbaWidth, d.rgbaHeight, d.x, d.y, d.w, d.h,
            d.plateWidth, d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath);
    case ChainedVariant::MaskedFilteredBlurred:
        return m_prims.drawRgbaPremulOverlayMaskedFilteredBlurred(px, d.rgbaWidth, d.rgbaHeight, d.x, d.y, d.w, d.h,
            d.plateWidth, d.plateHeight, t, mask, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath,
            false);
    case ChainedVariant::MaskedChromaKeyFilteredBlurred:
        return m_prims.drawRgbaPremulOverlayMaskedChromaKeyFilteredBlurred(px, d.rgbaWidth, d.rgbaHeight, d.x, d.y, d.w,
            d.h, d.plateWidth, d.plateHeight, t, mask, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY,
            d.lutPath, false);
    case ChainedVariant::CutoutChromaKeyFilteredBlurred:
        // There is no cutout RGBA variant: the matte is only staged for RGBA clips.
        return m_prims.drawRgbaPremulOverlayChromaKeyFilteredBlurred(px, d.rgbaWidth, d.rgbaHeight, d.x, d.y, d.w, d.h,
            d.plateWidth, d.plateHeight, t, d.blurType, d.blurAmount, d.blurCenterX, d.blurCenterY, d.lutPath);
    }
    return -1;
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

int GpuClipPlatePrimitives::drawBorderBar(
    const std::uint8_t* rgba1x1, const ClipBorderBar& bar, int plateWidth, int plateHeight)
{
    return m_prims.drawRgbaPremulOverlay(
        rgba1x1, 1, 1, bar.x, bar.y, bar.w, bar.h, plateWidth, plateHeight, bar.placement);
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

int GpuClipPlatePrimitives::applyMaskToRgbaTexture(const PlateSlot& slot, int x, int y, int w, int h,
    const MaskModel& mask, float angleDeg, int contentWidth, int contentHeight, bool invert)
{
    MaskModel m = mask;
    m.isForward = invert;
    return m_prims.applyMaskToRgbaTexture(
        slot.texture, slot.width, slot.height, x, y, w, h, m, angleDeg, contentWidth, contentHeight, false);
}

} // namespace kx
