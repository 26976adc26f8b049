// Fx effects of a clip plate: the staged matte becomes the alpha plane of the next fx draw, and the
// params' frame is drawn with its basic fx (no layers) or its fx v2 layers into the bound plate.
#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/ClipPlatePrimitives.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/MatteFrame.h"
#include "render/fx/FxEvaluate.h"
#include "render/gpu/GpuRasterPrimitive.h"

#include <spdlog/spdlog.h>

namespace kx {

void GpuClipPlatePrimitives::stageFxMatte(const MatteFrame* matte)
{
    const bool usable = matte != nullptr && matte->width >= 1 && matte->height >= 1
        && matte->pixels.size() >= static_cast<std::size_t>(matte->width) * static_cast<std::size_t>(matte->height);
    m_fxMatteStaged = usable;
    if (!usable)
        return;
    if (!m_fxMatte)
        m_fxMatte = std::make_shared<VideoFrameYuv420>();
    if (m_fxMatteId != matte->id || m_fxMatte->width != matte->width || m_fxMatte->height != matte->height
        || matte->id == 0) {
        m_fxMatte->width = matte->width;
        m_fxMatte->height = matte->height;
        m_fxMatte->strideY = matte->width;
        m_fxMatte->y = matte->pixels;
        m_fxMatteId = matte->id;
    }
}

int GpuClipPlatePrimitives::drawFx(const PlateDrawParams& params, bool v2, int plateWidth, int plateHeight,
    int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    // The staged matte applies to this draw only.
    m_prims.setNextAlphaFrame(m_fxMatteStaged ? m_fxMatte.get() : nullptr);
    m_fxMatteStaged = false;
    if (params.frame == nullptr) {
        m_prims.setNextAlphaFrame(nullptr);
        spdlog::error("ClipPlateRenderer: fx draw without a frame");
        return -2;
    }
    GpuRasterPrimitive::FxBasicCrop crop;
    crop.left = params.cropX0;
    crop.top = params.cropY0;
    crop.right = params.cropX1;
    crop.bottom = params.cropY1;
    crop.angleRad = params.cropAngleRad;
    if (v2) {
        FxFrame fx;
        fx.layers = params.fxLayers;
        fx.localTimeSec = params.localTimeSec;
        fx.localTimeUs = params.localTimeUs;
        return m_prims.drawFxV2(*params.frame, fx, params.scaleMode, plateWidth, plateHeight, params.dstX, params.dstY,
            params.dstW, params.dstH, params.rotationDeg, params.workW, params.workH, params.flipX, params.flipY, crop,
            blurType, blurAmount, blurCenterX, blurCenterY);
    }
    return m_prims.drawFxBasic(*params.frame, params.kind, params.progress, params.scaleMode, plateWidth, plateHeight,
        params.durationUs, params.loopUs, params.intensity, params.dstX, params.dstY, params.dstW, params.dstH,
        params.rotationDeg, params.workW, params.workH, params.flipX, params.flipY, crop, blurType, blurAmount,
        blurCenterX, blurCenterY);
}

} // namespace kx
