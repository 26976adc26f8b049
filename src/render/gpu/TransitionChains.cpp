// Multi-pass renderings of the blur, Zoom2 and Light transitions through the two-slot blur
// scratch set. Each pass draws one quad over its whole target; the last one draws into the
// caller's framebuffer inside the fit viewport.
#include "render/gpu/GlHelpers.h"
#include "render/gpu/TransitionCommon.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr std::int32_t kMaxScratchEdge = 8192;

GLuint currentDrawFramebuffer()
{
    GLint fb = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    return static_cast<GLuint>(fb);
}

void bindScratchSlot(const ScratchTarget& scratch, int slot)
{
    glBindFramebuffer(GL_FRAMEBUFFER, scratch.framebuffers[static_cast<std::size_t>(slot)]);
    glViewport(0, 0, scratch.width, scratch.height);
}

void bindTexture(int unit, std::uint32_t texture)
{
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

void bindPlanes(const std::array<std::uint32_t, 3>& planes, int firstUnit)
{
    for (int k = 0; k < 3; ++k)
        bindTexture(firstUnit + k, planes[static_cast<std::size_t>(k)]);
}

void setClipOrientation(const Shader& s, const OverlayTransform& t)
{
    s.setInt("u_aFlipX", t.flipX ? 1 : 0);
    s.setInt("u_aFlipY", t.flipY ? 1 : 0);
    s.setFloat("u_aRotRad", t.rotationDeg * kDegToRad);
}

void drawBoundQuad()
{
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

void backToTarget(GLuint target, const DualClipDraw& draw)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    bindFitViewport(draw);
}

} // namespace

bool ensureScratchBounded(ScratchTarget& scratch, std::int32_t width, std::int32_t height, int slotCount)
{
    if (width > kMaxScratchEdge || height > kMaxScratchEdge)
        return false;
    std::int32_t w = width;
    std::int32_t h = height;
    const int n = std::max(scratch.n, slotCount);
    if (!ensureScratchTarget(
            scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height, w, h, n))
        return false;
    scratch.n = n;
    return true;
}

bool drawBlurTwoPass(GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta,
    const OverlayTransform& tb, float progress, float strength, int canvasWidth, int canvasHeight)
{
    const Shader& transform = impl.program(ProgramId::TransitionRotateZoomTransform);
    const Shader& gaussian = impl.program(ProgramId::BlurGaussian);
    if (!transform.isLoaded() || !gaussian.isLoaded()) {
        SPDLOG_DEBUG("drawBlurDualClip: separable path inactive (rotatezoomTransform={} gaussianShader={}) -- 5x5 box "
                     "fallback",
            transform.isLoaded(), gaussian.isLoaded());
        return false;
    }
    const GLuint target = currentDrawFramebuffer();
    ScratchTarget& scratch = impl.scratch(ScratchSet::Blur);
    if (!ensureScratchBounded(scratch, draw.viewport.width, draw.viewport.height, 2)) {
        backToTarget(target, draw);
        return false;
    }
    const float p = finiteProgress(progress);
    const float sigma
        = std::max(0.0f, std::sin(p * 3.1415927f) * strength * static_cast<float>(std::min(canvasWidth, canvasHeight)));
    const bool dominantB = p >= 0.5f;
    const TransitionPlaneSet& set = impl.transitionPlanes[static_cast<std::size_t>(TransitionPlanes::Blur)];
    const float sw = static_cast<float>(scratch.width);
    const float sh = static_cast<float>(scratch.height);

    glBindVertexArray(impl.quadVao);
    bindScratchSlot(scratch, 0);
    transform.use();
    bindPlanes(dominantB ? set.planesB : set.planesA, 0);
    transform.setFloat("u_scale", 1.0f);
    transform.setFloat("u_rotRadFx", 0.0f);
    setClipOrientation(transform, dominantB ? tb : ta);
    drawBoundQuad();

    bindScratchSlot(scratch, 1);
    gaussian.use();
    bindTexture(0, scratch.textures[0]);
    gaussian.setInt("tex_rgba", 0);
    gaussian.setFloat("u_sigmaPx", sigma);
    gaussian.setVec2("u_dir", 1.0f, 0.0f);
    gaussian.setVec2("u_srcSize", sw, sh);
    gaussian.setVec2("u_texScale", 1.0f, 1.0f);
    gaussian.setFloat("u_opacity", 1.0f);
    drawBoundQuad();

    backToTarget(target, draw);
    bindTexture(0, scratch.textures[1]);
    gaussian.setVec2("u_dir", 0.0f, 1.0f);
    gaussian.setVec2("u_srcSize", sw, sh);
    gaussian.setVec2("u_texScale", 1.0f, 1.0f);
    gaussian.setFloat("u_opacity", 1.0f);
    drawBoundQuad();
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

bool drawRotateZoomChain(GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta,
    const OverlayTransform& tb, float progress, const ZoomPlateBlock& values)
{
    const Shader& transform = impl.program(ProgramId::TransitionRotateZoomTransform);
    const Shader& soulRed = impl.program(ProgramId::TransitionRotateZoomSoulRed);
    const Shader& zoomBlur = impl.program(ProgramId::TransitionRotateZoomZoomBlur);
    const Shader& swirl = impl.program(ProgramId::TransitionRotateZoomSwirl);
    if (!transform.isLoaded() || !soulRed.isLoaded() || !zoomBlur.isLoaded() || !swirl.isLoaded())
        return false;
    const int w = draw.viewport.width;
    const int h = draw.viewport.height;
    const GLuint target = currentDrawFramebuffer();
    ScratchTarget& scratch = impl.scratch(ScratchSet::Blur);
    if (!ensureScratchBounded(scratch, w, h, 2)) {
        SPDLOG_WARN(
            "drawZoomDualClip: rotatezoom scratch alloc failed ({}x{}); falling back to single-pass zoom path", w, h);
        backToTarget(target, draw);
        return false;
    }
    const bool secondHalf = progress >= 0.5f;
    const float scale = secondHalf ? values.bScale : values.aScale;
    const float blurStep = secondHalf ? values.bBlurStep : values.aBlurStep;
    const float rotation = secondHalf ? values.bRotRadFx : values.aRotRadFx;
    const float* shift = secondHalf ? values.bSoulShift : values.aSoulShift;
    const TransitionPlaneSet& set = impl.transitionPlanes[static_cast<std::size_t>(TransitionPlanes::Zoom)];
    const double diagonal = w >= 1 && h >= 1 ? std::sqrt(double(w) * double(w) + double(h) * double(h)) : 0.0;

    glBindVertexArray(impl.quadVao);
    bindScratchSlot(scratch, 0);
    transform.use();
    bindPlanes(secondHalf ? set.planesB : set.planesA, 0);
    transform.setFloat("u_scale", scale);
    transform.setFloat("u_rotRadFx", rotation);
    setClipOrientation(transform, secondHalf ? tb : ta);
    drawBoundQuad();

    bindScratchSlot(scratch, 1);
    soulRed.use();
    bindTexture(0, scratch.textures[0]);
    soulRed.setVec2("u_direction", shift[0], shift[1]);
    drawBoundQuad();

    bindScratchSlot(scratch, 0);
    zoomBlur.use();
    bindTexture(0, scratch.textures[1]);
    zoomBlur.setFloat("u_blurStep", blurStep);
    drawBoundQuad();

    backToTarget(target, draw);
    swirl.use();
    bindTexture(0, scratch.textures[0]);
    swirl.setVec2("u_center", 0.5f, 0.5f);
    swirl.setFloat("u_radius", static_cast<float>(diagonal * 1.1 * 0.5));
    swirl.setFloat("u_slabbyRadian", 0.9f * rotation);
    swirl.setVec2("u_realSize", static_cast<float>(w), static_cast<float>(h));
    drawBoundQuad();
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

bool drawFloodlightChain(
    GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw, const OverlayTransform& ta, float progress)
{
    const Shader& highlight = impl.program(ProgramId::TransitionFloodlightHighlight);
    const Shader& blur = impl.program(ProgramId::TransitionFloodlightBlur);
    const Shader& select = impl.program(ProgramId::TransitionFloodlightSelect);
    if (!highlight.isLoaded() || !blur.isLoaded() || !select.isLoaded())
        return false;
    const GLuint target = currentDrawFramebuffer();
    ScratchTarget& scratch = impl.scratch(ScratchSet::Blur);
    if (!ensureScratchBounded(scratch, draw.viewport.width, draw.viewport.height, 2)) {
        SPDLOG_WARN("drawOverlayDualClip: floodlight scratch alloc failed ({}x{}); falling back to single-pass overlay "
                    "path",
            draw.viewport.width, draw.viewport.height);
        backToTarget(target, draw);
        return false;
    }
    const float p = finiteProgress(progress);
    const float cp = 2.0f * std::min(p, 1.0f - p);
    const float threshold = std::clamp(std::cos(cp * 1.5707964f), 0.2f, 1.0f);
    const float selectEase = std::sin(cp * 1.5707964f);
    const float stepX = 1.875f * cp / static_cast<float>(scratch.width);
    const float stepY = 1.875f * cp / static_cast<float>(scratch.height);
    const TransitionPlaneSet& set = impl.transitionPlanes[static_cast<std::size_t>(TransitionPlanes::Overlay)];

    glBindVertexArray(impl.quadVao);
    bindScratchSlot(scratch, 0);
    highlight.use();
    bindPlanes(set.planesA, 0);
    highlight.setFloat("u_threshold", threshold);
    setClipOrientation(highlight, ta);
    drawBoundQuad();

    blur.use();
    blur.setVec2("u_blurStep", stepX, stepY);
    bindScratchSlot(scratch, 1);
    bindTexture(0, scratch.textures[0]);
    drawBoundQuad();
    bindScratchSlot(scratch, 0);
    bindTexture(0, scratch.textures[1]);
    drawBoundQuad();

    bindScratchSlot(scratch, 1);
    select.use();
    bindTexture(0, scratch.textures[0]);
    bindPlanes(set.planesA, 1);
    select.setFloat("u_selectEase", selectEase);
    setClipOrientation(select, ta);
    drawBoundQuad();

    backToTarget(target, draw);
    blur.use();
    bindTexture(0, scratch.textures[1]);
    drawBoundQuad();
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

} // namespace kx
