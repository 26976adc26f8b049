// Multi-pass renderings of the blur, zoom and Light transitions through the blur scratch set.
#include "render/gpu/GlHelpers.h"
#include "render/gpu/TransitionCommon.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

bool drawBlurTwoPass(GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta,
    const OverlayTransform& tb, float progress, float strength, int canvasWidth, int canvasHeight)
{
    const bool transform = impl.program(ProgramId::TransitionRotateZoomTransform).isLoaded();
    const bool gaussian = impl.program(ProgramId::BlurGaussian).isLoaded();
    if (!transform || !gaussian) {
        SPDLOG_DEBUG("drawBlurDualClip: separable path inactive (rotatezoomTransform={} gaussianShader={}) -- 5x5 box "
                     "fallback",
            transform, gaussian);
        return false;
    }
    (void)draw;
    (void)ta;
    (void)tb;
    (void)progress;
    (void)strength;
    (void)canvasWidth;
    (void)canvasHeight;
    return false;
}

bool drawRotateZoomChain(GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta,
    const OverlayTransform& tb, float progress, const ZoomPlateBlock& values)
{
    for (ProgramId id : { ProgramId::TransitionRotateZoomTransform, ProgramId::TransitionRotateZoomSoulRed,
             ProgramId::TransitionRotateZoomZoomBlur, ProgramId::TransitionRotateZoomSwirl })
        if (!impl.program(id).isLoaded())
            return false;
    (void)draw;
    (void)ta;
    (void)tb;
    (void)progress;
    (void)values;
    return false;
}

bool drawFloodlightChain(
    GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta, float progress)
{
    for (ProgramId id : { ProgramId::TransitionFloodlightHighlight, ProgramId::TransitionFloodlightBlur,
             ProgramId::TransitionFloodlightSelect })
        if (!impl.program(id).isLoaded())
            return false;
    (void)draw;
    (void)ta;
    (void)progress;
    return false;
}

} // namespace kx
