// Two-clip transitions drawn from decoded frames: wipe, slide and push, dissolve, blur,
// pixelate, circle, zoom, rotate, shake and the one-clip overlay covers.
#include "render/compositor/DualClipPlateParams.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/TransitionCommon.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

using P = ProgramId;
using T = TransitionPlanes;

constexpr DualClipKind kWipe { "drawWipeDualClip", "wipe", P::TransitionWipe, T::Wipe };
constexpr DualClipKind kSlide { "drawSlideDualClip", "slide", P::TransitionSlide, T::Slide };
constexpr DualClipKind kDissolve { "drawDissolveDualClip", "dissolve", P::TransitionDissolve, T::Dissolve };
constexpr DualClipKind kBlur { "drawBlurDualClip", "blur", P::TransitionBlur, T::Blur };
constexpr DualClipKind kPixelate { "drawPixelateDualClip", "pixelate", P::TransitionPixelate, T::Pixelate };
constexpr DualClipKind kCircle { "drawCircleDualClip", "circle", P::TransitionCircle, T::Circle };
constexpr DualClipKind kZoom { "drawZoomDualClip", "zoom", P::TransitionZoom, T::Zoom };
constexpr DualClipKind kRotate { "drawRotateDualClip", "rotate", P::TransitionRotate, T::Rotate };
constexpr DualClipKind kShake { "drawShakeDualClip", "shake", P::TransitionShake, T::Shake };
constexpr DualClipKind kOverlay { "drawOverlayDualClip", "overlay", P::TransitionOverlay, T::Overlay };

// Orientation uniforms, the quad and the clean-up shared by every single-pass kind.
int finishSinglePass(GpuRasterPrimitiveImpl& impl, const Shader& shader, const OverlayTransform& ta,
    const OverlayTransform* tb, const DualClipDraw& draw)
{
    setDualClipOrientation(shader, ta, tb);
    impl.drawQuad();
    endDualClip(impl, draw);
    return 0;
}

} // namespace

void GpuRasterPrimitive::drawUnitQuad()
{
    m_impl->drawQuad();
}

int GpuRasterPrimitive::drawWipeDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, float directionX,
    float directionY, float progress, float softness, int curtainMode)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kWipe, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const Shader& s = impl->program(kWipe.program);
    s.use();
    s.setFloat("u_progress", clampProgressKeepNan(progress));
    s.setVec2("u_direction", directionX, directionY);
    s.setFloat("u_softness", std::isnan(softness) ? softness : std::clamp(softness, 0.0f, 0.5f));
    s.setInt("u_curtainMode", curtainMode >= 0 && curtainMode <= 2 ? curtainMode : 0);
    return finishSinglePass(*impl, s, ta, &tb, draw);
}

int GpuRasterPrimitive::drawSlideDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, float directionX,
    float directionY, float progress, bool pushMode)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kSlide, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const Shader& s = impl->program(kSlide.program);
    s.use();
    s.setFloat("u_progress", clampProgressKeepNan(progress));
    s.setVec2("u_direction", directionX, directionY);
    s.setInt("u_pushMode", pushMode ? 1 : 0);
    return finishSinglePass(*impl, s, ta, &tb, draw);
}

int GpuRasterPrimitive::drawDissolveDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant,
    float progress)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kDissolve, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const Shader& s = impl->program(kDissolve.program);
    s.use();
    s.setFloat("u_progress", clampProgressKeepNan(progress));
    s.setInt("u_variant", variant == 1 ? 1 : 0);
    return finishSinglePass(*impl, s, ta, &tb, draw);
}

int GpuRasterPrimitive::drawBlurDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, float progress,
    float strength)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kBlur, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const float s = std::isfinite(strength) ? std::clamp(strength, 0.0f, 0.25f) : 0.05f;
    if (drawBlurTwoPass(*impl, draw, ta, tb, progress, s, canvasWidth, canvasHeight)) {
        endDualClip(*impl, draw);
        return 0;
    }
    const Shader& shader = impl->program(kBlur.program);
    shader.use();
    shader.setFloat("u_progress", clampProgressKeepNan(progress));
    shader.setFloat("u_blurStrength", s);
    return finishSinglePass(*impl, shader, ta, &tb, draw);
}

int GpuRasterPrimitive::drawPixelateDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, float progress,
    float blockMax)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kPixelate, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const Shader& s = impl->program(kPixelate.program);
    s.use();
    s.setFloat("u_progress", clampProgressKeepNan(progress));
    s.setFloat("u_blockMax", std::isfinite(blockMax) ? std::clamp(blockMax, 1.0f, 1000.0f) : 50.0f);
    return finishSinglePass(*impl, s, ta, &tb, draw);
}

int GpuRasterPrimitive::drawCircleDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant,
    float progress)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kCircle, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const Shader& s = impl->program(kCircle.program);
    s.use();
    s.setFloat("u_progress", clampProgressKeepNan(progress));
    s.setInt("u_variant", variant == 1 ? 1 : 0);
    return finishSinglePass(*impl, s, ta, &tb, draw);
}

int GpuRasterPrimitive::drawZoomDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant,
    float progress)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    // The program test comes after the chain had its chance.
    if (const int rc = beginDualClip(impl, kZoom, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw, false); rc != 0)
        return rc;
    const float p = finiteProgress(progress);
    const int v = variant >= 0 && variant <= 3 ? variant : 0;
    ZoomPlateBlock z;
    computeZoomPlateParams(v, p, &z, draw.viewport.width, draw.viewport.height);
    if (v >= 2 && drawRotateZoomChain(*impl, draw, ta, tb, p, z)) {
        endDualClip(*impl, draw);
        return 0;
    }
    const Shader& s = impl->program(kZoom.program);
    if (!s.isLoaded()) {
        endDualClip(*impl, draw);
        return -7;
    }
    s.use();
    s.setFloat("u_progress", p);
    s.setFloat("u_aScale", z.aScale);
    s.setFloat("u_aBlurStep", z.aBlurStep);
    s.setFloat("u_aRotRadFx", z.aRotRadFx);
    s.setFloat("u_aSlabbyRad", z.aSlabbyRad);
    s.setVec2("u_aSoulShift", z.aSoulShift[0], z.aSoulShift[1]);
    s.setFloat("u_bScale", z.bScale);
    s.setFloat("u_bBlurStep", z.bBlurStep);
    s.setFloat("u_bRotRadFx", z.bRotRadFx);
    s.setFloat("u_bSlabbyRad", z.bSlabbyRad);
    s.setVec2("u_bSoulShift", z.bSoulShift[0], z.bSoulShift[1]);
    s.setFloat("u_slabbyRadiusUV", 0.778f);
    return finishSinglePass(*impl, s, ta, &tb, draw);
}

int GpuRasterPrimitive::drawRotateDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant,
    float progress)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kRotate, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const float p = finiteProgress(progress);
    RotatePlateBlock r;
    computeRotatePlateParams(variant >= 0 && variant <= 3 ? variant : 0, p, &r);
    const Shader& s = impl->program(kRotate.program);
    s.use();
    s.setFloat("u_progress", p);
    s.setFloat("u_aScale", r.aScale);
    s.setFloat("u_aAngleRad", r.aAngleRad);
    s.setFloat("u_aBlurAngleRad", r.aBlurAngleRad);
    s.setFloat("u_bScale", r.bScale);
    s.setFloat("u_bAngleRad", r.bAngleRad);
    s.setFloat("u_bBlurAngleRad", r.bBlurAngleRad);
    s.setVec2("u_rotPivot", r.rotPivot[0], r.rotPivot[1]);
    s.setVec2("u_blurCenter", r.blurCenter[0], r.blurCenter[1]);
    return finishSinglePass(*impl, s, ta, &tb, draw);
}

int GpuRasterPrimitive::drawShakeDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int fitMode,
    const OverlayTransform& ta, const OverlayTransform& tb, int canvasWidth, int canvasHeight, int variant,
    float progress)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kShake, a, &b, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const float p = finiteProgress(progress);
    ShakePlateBlock k;
    computeShakePlateParams(variant >= 0 && variant <= 7 ? variant : 0, p, &k);
    const Shader& s = impl->program(kShake.program);
    s.use();
    s.setFloat("u_progress", p);
    s.setVec2("u_translateUV", k.translateUV[0], k.translateUV[1]);
    s.setVec2("u_motionBlurOffsetUV", k.motionBlurOffsetUV[0], k.motionBlurOffsetUV[1]);
    return finishSinglePass(*impl, s, ta, &tb, draw);
}

int GpuRasterPrimitive::drawOverlayDualClip(const VideoFrameYuv420& a, int fitMode, const OverlayTransform& ta,
    int canvasWidth, int canvasHeight, int variant, float progress)
{
    DualClipDraw draw;
    Impl* impl = m_impl.get();
    if (const int rc = beginDualClip(impl, kOverlay, a, nullptr, fitMode, ta, canvasWidth, canvasHeight, draw); rc != 0)
        return rc;
    const float p = finiteProgress(progress);
    if (variant == 2 && drawFloodlightChain(*impl, draw, ta, p)) {
        endDualClip(*impl, draw);
        return 0;
    }
    const Shader& s = impl->program(kOverlay.program);
    s.use();
    s.setFloat("u_progress", p);
    s.setInt("u_variant", static_cast<unsigned>(variant) <= 3u ? variant : 0);
    return finishSinglePass(*impl, s, ta, nullptr, draw);
}

} // namespace kx
