#include "render/compositor/DualClipPlateParams.h"

#include "project/catalog/MatteCatalog.h"
#include "render/compositor/LayerStack.h"
#include "render/compositor/TransitionShaderRegistry.h"

namespace kx {

bool LayerStackTransition::buildPlateParams(std::int32_t family, DualClipPlateParams* params) const
{
    if (params == nullptr)
        return false;
    if (family < TransitionShaderFamily::Wipe || family > TransitionShaderFamily::Matte)
        return false;
    params->family = family;
    params->progress = progress;
    switch (family) {
    case TransitionShaderFamily::Wipe:
        wipeDirectionOf(type, &params->direction[0], &params->direction[1]);
        params->softness = 0.02f;
        params->curtainMode = wipeCurtainModeOf(type);
        return true;
    case TransitionShaderFamily::Slide:
        slideDirectionOf(type, &params->direction[0], &params->direction[1]);
        params->pushMode = false;
        if (params->direction[0] == 0.0f && params->direction[1] == 0.0f) {
            pushDirectionOf(type, &params->direction[0], &params->direction[1]);
            params->pushMode = params->direction[0] != 0.0f || params->direction[1] != 0.0f;
        }
        return params->direction[0] != 0.0f || params->direction[1] != 0.0f;
    case TransitionShaderFamily::Dissolve:
        return dissolveVariantOf(type, &params->variant);
    case TransitionShaderFamily::Blur:
        params->blurStrength = 0.01f;
        return true;
    case TransitionShaderFamily::Pixelate:
        params->blockMax = 50.0f;
        return true;
    case TransitionShaderFamily::Circle:
        return circleVariantOf(type, &params->variant);
    case TransitionShaderFamily::Zoom:
        if (!zoomVariantOf(type, &params->variant))
            return false;
        computeZoomPlateParams(
            params->variant, progress, &params->zoom, plateA ? plateA->width : 0, plateA ? plateA->height : 0);
        return true;
    case TransitionShaderFamily::Rotate:
        if (!rotateVariantOf(type, &params->variant))
            return false;
        computeRotatePlateParams(params->variant, progress, &params->rotate);
        return true;
    case TransitionShaderFamily::Shake:
        if (!shakeVariantOf(type, &params->variant))
            return false;
        computeShakePlateParams(params->variant, progress, &params->shake);
        return true;
    case TransitionShaderFamily::Overlay:
        return overlayVariantOf(type, &params->variant);
    case TransitionShaderFamily::Matte:
        return buildMatteParams(params);
    default:
        return false;
    }
}

bool LayerStackTransition::buildMatteParams(DualClipPlateParams* params) const
{
    if (params == nullptr || matteSource == nullptr || matteSource->frameCount < 1)
        return false;
    const int matteW = matteFrame ? matteFrame->width : 1280;
    const int matteH = matteFrame ? matteFrame->height : 720;
    const int plateW = plateA ? plateA->width : 0;
    const int plateH = plateA ? plateA->height : 0;
    params->matteScale[0] = 1.0f;
    params->matteScale[1] = 1.0f;
    if (matteW > 0 && matteH > 0 && plateW > 0 && plateH > 0) {
        const double matteAspect = static_cast<double>(matteW) / matteH;
        const double plateAspect = static_cast<double>(plateW) / plateH;
        if (matteAspect >= plateAspect)
            params->matteScale[0] = static_cast<float>(plateAspect / matteAspect);
        else
            params->matteScale[1] = static_cast<float>(matteAspect / plateAspect);
    }
    params->matteFrame = matteFrame;
    params->rightInFront = matteSource->rightInFront;
    params->matteFallback = (params->rightInFront && progress < 0.5f) ? 0.0f : 1.0f;
    return true;
}

} // namespace kx
