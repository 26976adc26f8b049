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
#include <type_traits>

namespace kx::gpu {

inline constexpr int kStageDoesNotApply = -7;

// Logs once per process that a stage is not part of this build.
void warnStageUnavailable(const char* stage);

// The stages hand their inner draw the clip's place inside the stage's scratch (x, y, width,
// height, canvas width, canvas height). A variant whose inner draw already knows where to draw
// (it draws at (0, 0) of the scratch) passes a callable without parameters; this adapts it.
template <class Inner>
auto stageInner(Inner& inner)
{
    return [&inner](int x, int y, int w, int h, int cw, int ch) -> int {
        if constexpr (std::is_invocable_v<Inner&, int, int, int, int, int, int>)
            return inner(x, y, w, h, cw, ch);
        else
            return inner();
    };
}

template <class P, class Inner>
int runBlurStage(P& p, int x, int y, int w, int h, int canvasW, int canvasH, int blurType, double radius, double cx,
    double cy, Inner&& inner)
{
    if constexpr (requires {
                      {
                          p.applyBlurredOverlay(x, y, w, h, canvasW, canvasH, blurType, radius, cx, cy, stageInner(inner))
                          } -> std::convertible_to<int>;
                  }) {
        return p.applyBlurredOverlay(x, y, w, h, canvasW, canvasH, blurType, radius, cx, cy, stageInner(inner));
    } else {
        warnStageUnavailable("blur");
        return kStageDoesNotApply;
    }
}

template <class P, class Inner>
int runChromaKeyStage(P& p, int x, int y, int w, int h, int canvasW, int canvasH, Inner&& inner)
{
    if constexpr (requires {
                      {
                          p.applyChromaKeyedOverlay(x, y, w, h, canvasW, canvasH, stageInner(inner))
                          } -> std::convertible_to<int>;
                  }) {
        return p.applyChromaKeyedOverlay(x, y, w, h, canvasW, canvasH, stageInner(inner));
    } else {
        warnStageUnavailable("chroma key");
        return kStageDoesNotApply;
    }
}

template <class P, class Inner>
int runFilterStage(
    P& p, int x, int y, int w, int h, int canvasW, int canvasH, const std::string& lutPath, Inner&& inner)
{
    if constexpr (requires {
                      {
                          p.applyFilteredOverlay(x, y, w, h, canvasW, canvasH, lutPath, stageInner(inner))
                          } -> std::convertible_to<int>;
                  }) {
        return p.applyFilteredOverlay(x, y, w, h, canvasW, canvasH, lutPath, stageInner(inner));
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
                          p.applyCutoutMatte(x, y, w, h, canvasW, canvasH, fitMode, transform, stageInner(step))
                          } -> std::convertible_to<int>;
                  }) {
        return p.applyCutoutMatte(x, y, w, h, canvasW, canvasH, fitMode, transform, stageInner(step));
    } else {
        warnStageUnavailable("cutout");
        return kStageDoesNotApply;
    }
}

} // namespace kx::gpu
