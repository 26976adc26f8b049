#pragma once

// Everything the one-pass plate transition program of a shader family needs for one frame, and
// the CPU-side motion curves of the zoom, rotate and shake families.

#include "render/compositor/MatteFrame.h"

#include <cstdint>
#include <memory>

namespace kx {

// Zoom family motion; the a-values act on the outgoing picture, the b-values on the incoming one.
struct ZoomPlateBlock {
    float aScale = 1.0f; // u_aScale
    float aBlurStep = 0.0f; // u_aBlurStep
    float aRotRadFx = 0.0f; // u_aRotRadFx
    float aSlabbyRad = 0.0f; // u_aSlabbyRad
    float aSoulShift[2] = { 0.0f, 0.0f }; // u_aSoulShift
    float bScale = 1.0f; // u_bScale
    float bBlurStep = 0.0f; // u_bBlurStep
    float bRotRadFx = 0.0f; // u_bRotRadFx
    float bSlabbyRad = 0.0f; // u_bSlabbyRad
    float bSoulShift[2] = { 0.0f, 0.0f }; // u_bSoulShift
    float slabbyRadiusUV = 0.778f; // u_slabbyRadiusUV
};

struct RotatePlateBlock {
    float aScale = 1.0f; // u_aScale
    float aAngleRad = 0.0f; // u_aAngleRad
    float aBlurAngleRad = 0.0f; // u_aBlurAngleRad
    float bScale = 1.0f; // u_bScale
    float bAngleRad = 0.0f; // u_bAngleRad
    float bBlurAngleRad = 0.0f; // u_bBlurAngleRad
    float rotPivot[2] = { 0.5f, 0.5f }; // u_rotPivot
    float blurCenter[2] = { 0.5f, 0.5f }; // u_blurCenter
};

struct ShakePlateBlock {
    float translateUV[2] = { 0.0f, 0.0f }; // u_translateUV
    float motionBlurOffsetUV[2] = { 0.0f, 0.0f }; // u_motionBlurOffsetUV
};

struct DualClipPlateParams {
    std::int32_t family = 0; // TransitionShaderFamily code; selects the program
    float progress = 0.0f; // u_progress
    float direction[2] = { 0.0f, 0.0f }; // u_direction
    float softness = 0.02f; // u_softness
    std::int32_t curtainMode = 0; // u_curtainMode
    bool pushMode = false; // u_pushMode
    std::int32_t variant = 0; // u_variant
    float blurStrength = 0.01f; // u_blurStrength
    float blockMax = 50.0f; // u_blockMax
    ZoomPlateBlock zoom {};
    RotatePlateBlock rotate {};
    ShakePlateBlock shake {};
    std::shared_ptr<const MatteFrame> matteFrame; // third texture of the matte program
    float matteScale[2] = { 1.0f, 1.0f }; // u_matteScale
    bool rightInFront = false; // u_rightInFront
    float matteFallback = 1.0f; // u_matteFallback

    DualClipPlateParams() = default;
};

// 0 for a non-finite t, else t clamped to 0..1.
double clampProgress01(double t);
// CSS-style cubic Bezier easing through (0, 0), (x1, y1), (x2, y2), (1, 1); exactly 0 for x <= 0
// and exactly 1 for x >= 1.
double cubicBezierEase(double x, double x1, double y1, double x2, double y2);

// Motion curves (variants above the range count as variant 0; a null block is left alone).
void computeZoomPlateParams(int variant, double progress, ZoomPlateBlock* block, int plateWidth, int plateHeight);
void computeRotatePlateParams(int variant, double progress, RotatePlateBlock* block);
void computeShakePlateParams(int variant, double progress, ShakePlateBlock* block);

} // namespace kx
