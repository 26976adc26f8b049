#pragma once
// Calls into the per-clip stages that wrap an inner draw (blur, chroma key, filter, cutout).
// Each forwards to the primitive's member template when this build has it and otherwise answers
// -7 ("does not apply") after a one-time warning, so that the overlay variants take their
// fallback draws. Inner draws: blur and filter call theirs with the moved destination and the
// scratch canvas (x, y, w, h, canvasW, canvasH); chroma key and cutout call theirs without
// arguments, the scratch being bound.

#include "render/gpu/DrawTypes.h"

#include <concepts>
#include <string>

namespace kx::gpu {

inline constexpr int kStageDoesNotApply = -7;

// Logs once per process that a stage is not part of this build.
void warnStageUnavailable(const char* stage);

template <class P, class Inner>
int runBlurStage(P& p, int x, int y, int w, int h, int canvasW, int canvasH, int blurType, double radius, double cx,
    double cy, Inner&& inner)
{
    if constexpr (requires {
                      {
                          p.applyBlurredOverlay(x, y, w, h, canvasW, canvasH, blurType, radius, cx, cy, inner)
                          } -> std::convertible_to<int>;
                  }) {
        return p.applyBlurredOverlay(x, y, w, h, canvasW, canvasH, blurType, radius, cx, cy, inner);
    } else {
        warnStageUnavailable("blur");
        return kStageDoesNotApply;
    }
}

template <class P, class Inner>
int runChromaKeyStage(P& p, int x, int y, int w, int h, int canvasW, int canvasH, Inner&& inner)
{
    if constexpr (requires {
                      { p.applyChromaKeyedOverlay(x, y, w, h, canvasW, canvasH, inner) } -> std::convertible_to<int>;
                  }) {
        return p.applyChromaKeyedOverlay(x, y, w, h, canvasW, canvasH, inner);
    } else {
        warnStageUnavailable("chroma key");
        return kStageDoesNotApply;
    }
}

template <class P, class Inner>
int runFilterStage(P& p, int x, int y, int w, int h, int canvasW, int canvasH, const std::string& lutPath,
    Inner&& inner)
{
    if constexpr (requires {
                      {
                          p.applyFilteredOverlay(x, y, w, h, canvasW, canvasH, lutPath, inner)
                          } -> std::convertible_to<int>;
                  }) {
        return p.applyFilteredOverlay(x, y, w, h, canvasW, canvasH, lutPath, inner);
    } else {
        warnStageUnavailable("filter");
        return kStageDoesNotApply;
    }
}

template <class P, class Step>
int runCutoutStage(P& p, int x, int y, int w, int h, int canvasW, int canvasH, int fitMode,
    const OverlayTransform& transform, Step&& step)
{
    if constexpr (requires {
                      {
                          p.applyCutoutMatte(x, y, w, h, canvasW, canvasH, fitMode, transform, step)
                          } -> std::convertible_to<int>;
                  }) {
        return p.applyCutoutMatte(x, y, w, h, canvasW, canvasH, fitMode, transform, step);
    } else {
        warnStageUnavailable("cutout");
        return kStageDoesNotApply;
    }
}

} // namespace kx::gpu
