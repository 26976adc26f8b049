#pragma once
// The shared frame of the two-clip transition draws from decoded frames: checks, plane textures
// and uploads, the fit viewport of clip A, the orientation uniforms and the clean-up.

#include "render/compositor/DualClipPlateParams.h"
#include "render/gpu/DrawTypes.h"
#include "render/gpu/FrameFit.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include <array>

namespace kx {

struct DualClipKind {
    const char* operation; // "drawCircleDualClip"
    const char* word; // "circle"
    ProgramId program;
    TransitionPlanes planes;
};

// A transition draw between its checks and its clean-up: the caller's viewport and the fit
// viewport of clip A (already set).
struct DualClipDraw {
    std::array<std::int32_t, 4> savedViewport {};
    FitRect viewport;
};

// Checks (not initialized -1, missing program -7 unless checkProgram is false, invalid frame -2,
// bad canvas -3, NV12/P010 -7), plane textures and uploads of A (and of B when given), then
// saves the viewport and sets the fit viewport of clip A. 0 when the caller draws next.
int beginDualClip(GpuRasterPrimitiveImpl* impl, const DualClipKind& kind, const VideoFrameYuv420& a,
    const VideoFrameYuv420* b, int fitMode, const OverlayTransform& ta, int canvasWidth, int canvasHeight,
    DualClipDraw& draw, bool checkProgram = true);

// u_aFlipX, u_aFlipY, u_aRotRad and, when tb is given, the B set.
void setDualClipOrientation(const Shader& shader, const OverlayTransform& ta, const OverlayTransform* tb);

// Pending per-draw state back to its defaults and the caller's viewport back.
void endDualClip(GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw);

void bindFitViewport(const DualClipDraw& draw);

// Progress for the programs: clamped to 0..1, a not-a-number value passed unchanged.
float clampProgressKeepNan(float progress);
// Progress for the CPU curves: 0 when not finite, else clamped to 0..1.
float finiteProgress(float progress);

// Makes `scratch` hold `slotCount` targets of at least width x height; false above 8192 on a side
// (where ensureScratchTarget would scale the request down instead) or when a target fails.
bool ensureScratchBounded(ScratchTarget& scratch, std::int32_t width, std::int32_t height, int slotCount);

// Chains of programs, each false (nothing drawn, fit viewport bound) when it does not run so the
// caller takes its single pass (TransitionChains.cpp).
bool drawBlurTwoPass(GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta,
    const OverlayTransform& tb, float progress, float strength, int canvasWidth, int canvasHeight);
bool drawRotateZoomChain(GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta,
    const OverlayTransform& tb, float progress, const ZoomPlateBlock& values);
bool drawFloodlightChain(
    GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta, float progress);

} // namespace kx
