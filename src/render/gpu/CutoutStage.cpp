// Cutout stage: the clip and its matte are drawn into scratches of the destination size; the
// matte is feathered (box blur with a floor) and expanded (separable max/min), a stroke is drawn
// under the subject and the clip is composited times the final matte.
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/StageState.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

void bindTexture(int unit, std::uint32_t texture)
{
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

void setIntUniform(const Shader& program, const char* name, int value)
{
    program.setInt(name, value);
}

} // namespace

void GpuRasterPrimitiveImpl::dropStagedCutout()
{
    cutoutMatte = nullptr;
    cutoutFeather = 0.f;
    cutoutExpand = 0.f;
    cutoutStroke = CutoutStrokeParams {};
}

int GpuRasterPrimitive::applyCutoutMatte(int x, int y, int W, int H, int /*canvasW*/, int canvasH, int fitMode,
    const OverlayTransform& transform, const StageInnerDraw& clipStep)
{
    Impl& impl = *m_impl;
    if (!impl.cutoutMatte)
        return -7;
    const Shader& composite = impl.program(ProgramId::Cutout);
    const Shader& matteBlur = impl.program(ProgramId::CutoutMatteBlur);
    if (!composite.isLoaded() || !matteBlur.isLoaded()) {
        impl.dropStagedCutout();
        return -7;
    }
    GLint savedFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFbo);
    ScratchTarget& clip = impl.scratch(ScratchSet::CutoutClip);
    ScratchTarget& matte = impl.scratch(ScratchSet::CutoutMatte);
    const auto ensure = [&](ScratchTarget& t, int n) {
        std::int32_t w = W;
        std::int32_t h = H;
        return ensureScratchTarget(t.framebuffers.data(), t.textures.data(), t.width, t.height, w, h, n);
    };
    if (W > 8192 || H > 8192 || !ensure(clip, 2) || !ensure(matte, 3)) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyCutoutMatte: scratch FBO alloc failed for {}x{}", W, H);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
        impl.dropStagedCutout();
        return -2;
    }
    gpu::StageGlState saved = gpu::StageGlState::capture();
    saved.drawFramebuffer = savedFbo;
    const int style = effectiveCutoutStrokeStyle(impl.cutoutStroke.style);
    const CutoutStrokeParams stroke = impl.cutoutStroke;
    const float feather = impl.cutoutFeather;
    const float expand = impl.cutoutExpand;
    const VideoFrameYuv420* matteFrame = impl.cutoutMatte;

    const float opacity = impl.pending.opacity;
    impl.pending.opacity = 1.f;
    const std::array<float, 4> cropRect = impl.pending.srcRect;
    const float cropAngle = impl.pending.cropAngleRad;
    const int yUp = canvasH - y - H;

    // Clip pass (Shadow fills the clip with the stroke colour instead).
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, clip.framebuffers[0]);
    glViewport(0, 0, W, H);
    glDisable(GL_BLEND);
    if (style == 9) {
        const auto& c = stroke.color;
        glClearColor(c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (const int rc = clipStep(0, 0, W, H, W, H); rc != 0) {
            impl.pending.opacity = opacity;
            impl.dropStagedCutout();
            saved.restore();
            return rc;
        }
    }

    // Matte pass, with the clip's placement and crop.
    impl.pending.opacity = 1.f;
    gpu::beginScratchPass(matte.framebuffers[0], W, H);
    impl.pending.srcRect = cropRect;
    impl.pending.cropAngleRad = cropAngle;
    if (const int rc = drawYuvOverlay(*matteFrame, fitMode, 0, 0, W, H, W, H, transform); rc != 0) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyCutoutMatte: matte draw failed rc={}", rc);
        impl.pending.opacity = opacity;
        impl.pending.srcRect = { 0.f, 0.f, 1.f, 1.f };
        impl.dropStagedCutout();
        saved.restore();
        return rc;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, matte.framebuffers[0]);
    glDisable(GL_BLEND);

    const float scaleX = static_cast<float>(W) / static_cast<float>(matte.width);
    const float scaleY = static_cast<float>(H) / static_cast<float>(matte.height);
    const float texelX = 1.f / static_cast<float>(matte.width);
    const float texelY = 1.f / static_cast<float>(matte.height);
    const auto matteBoxPass
        = [&](const Shader& program, std::uint32_t source, std::uint32_t target, float stepX, float stepY) {
              glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
              glViewport(0, 0, W, H);
              program.use();
              bindTexture(0, source);
              program.setVec2("u_texScale", scaleX, scaleY);
              program.setVec2("u_texelStep", stepX, stepY);
              impl.drawQuad();
          };

    // Feather: box blur of the unfeathered copy, floored by it.
    const int featherRadius = cutoutFeatherRadius(feather);
    const Shader& floorProgram = impl.program(ProgramId::CutoutMatteFeatherFloor);
    if (featherRadius > 0 && floorProgram.isLoaded()) {
        GLint readFbo = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, matte.framebuffers[0]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, matte.framebuffers[2]);
        glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
        matteBlur.use();
        setIntUniform(matteBlur, "u_radius", featherRadius);
        matteBoxPass(matteBlur, matte.textures[2], matte.framebuffers[0], texelX, 0.f);
        matteBoxPass(matteBlur, matte.textures[0], matte.framebuffers[1], 0.f, texelY);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, matte.framebuffers[0]);
        floorProgram.use();
        bindTexture(1, matte.textures[1]);
        bindTexture(0, matte.textures[2]);
        floorProgram.setVec2("u_texScale", scaleX, scaleY);
        impl.drawQuad();
    }

    // Expand: separable max (dilate) or min (erode) window.
    const int expandRadius = cutoutExpandRadius(expand);
    const Shader& expandProgram = impl.program(ProgramId::CutoutMatteExpand);
    if (expandRadius > 0 && expandProgram.isLoaded()) {
        expandProgram.use();
        setIntUniform(expandProgram, "u_radius", expandRadius);
        setIntUniform(expandProgram, "u_dilate", expand > 0.f ? 1 : 0);
        matteBoxPass(expandProgram, matte.textures[0], matte.framebuffers[1], texelX, 0.f);
        matteBoxPass(expandProgram, matte.textures[1], matte.framebuffers[0], 0.f, texelY);
    }

    // Stroke under the subject.
    const Shader& strokeProgram = impl.program(ProgramId::CutoutStroke);
    if (style != 0 && style != 9 && strokeProgram.isLoaded()) {
        const float width = static_cast<float>(W);
        const float sizePx = cutoutStrokeSizePx(style, stroke.size, width);
        const float distancePx = cutoutStrokeDistancePx(style, stroke.distance, width, feather, expand);
        bool draw = false;
        bool usesSdf = false;
        float sdfScaleX = 1.f;
        float sdfScaleY = 1.f;
        float offsetX = 0.f;
        float offsetY = 0.f;
        std::uint32_t unit1 = 0;
        if (style == 5) {
            draw = stroke.size != 0.f || stroke.distance != 0.f;
            offsetX = sizePx / static_cast<float>(matte.width);
            offsetY = -distancePx / static_cast<float>(matte.height);
            unit1 = matte.textures[0];
        } else {
            int sdfW = 0;
            int sdfH = 0;
            int slot = 0;
            if (impl.buildCutoutSdf(W, H, cutoutStrokeMaxDistancePx(style, width), sdfW, sdfH, slot)) {
                const ScratchTarget& sdf = impl.scratch(ScratchSet::CutoutSdf);
                draw = true;
                usesSdf = true;
                sdfScaleX = static_cast<float>(sdfW) / static_cast<float>(sdf.width);
                sdfScaleY = static_cast<float>(sdfH) / static_cast<float>(sdf.height);
                unit1 = sdf.textures[static_cast<std::size_t>(slot)];
            }
        }
        if (draw) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
            glViewport(x, yUp, W, H);
            gpu::enablePremultipliedOver();
            strokeProgram.use();
            bindTexture(1, unit1);
            bindTexture(0, matte.textures[0]);
            setIntUniform(strokeProgram, "u_usesSdf", usesSdf ? 1 : 0);
            strokeProgram.setVec2("u_sdfUvScale", sdfScaleX, sdfScaleY);
            strokeProgram.setVec2("u_offsetUv", offsetX, offsetY);
            strokeProgram.setVec2("u_texScale", scaleX, scaleY);
            strokeProgram.setVec4("u_strokeRgba", stroke.color[0], stroke.color[1], stroke.color[2], stroke.color[3]);
            setIntUniform(strokeProgram, "u_style", style);
            strokeProgram.setFloat("u_sizePx", sizePx);
            strokeProgram.setFloat("u_distancePx", distancePx);
            strokeProgram.setFloat("u_opacity", opacity);
            impl.drawQuad();
        }
    }

    // Composite of the subject.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
    glViewport(x, yUp, W, H);
    gpu::enablePremultipliedOver();
    composite.use();
    bindTexture(1, matte.textures[0]);
    bindTexture(0, clip.textures[0]);
    composite.setVec2("u_texScale", static_cast<float>(W) / static_cast<float>(clip.width),
        static_cast<float>(H) / static_cast<float>(clip.height));
    composite.setFloat("u_opacity", opacity);
    impl.drawQuad();

    saved.restore();
    impl.dropStagedCutout();
    impl.pending.opacity = 1.f;
    return 0;
}

int GpuRasterPrimitive::applyCutoutToRgbaTexture(std::uint32_t texture, int textureW, int textureH, int x, int y, int W,
    int H, int fitMode, const CutoutCrop& crop, const OverlayTransform& transform)
{
    if (!isInitialized() || texture == 0 || textureW <= 0 || textureH <= 0 || W <= 0 || H <= 0) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyCutoutToRgbaTexture: bad inputs tex={} {}x{} dst=({},{},{}x{})", texture,
            textureW, textureH, x, y, W, H);
        return -1;
    }
    GLint readFbo = 0;
    GLint drawFbo = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    const int originX = std::clamp(x, 0, textureW);
    const int originY = std::clamp(textureH - y - H, 0, textureH);
    setNextSrcRect(crop.left, crop.top, crop.right, crop.bottom);
    setNextCropAngle(crop.angleRad);
    const auto copyRegion = [&](int, int, int, int, int, int) {
        GLint scratchFbo = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &scratchFbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
        glBlitFramebuffer(originX, originY, originX + W, originY + H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
        glEnable(GL_SCISSOR_TEST);
        glScissor(originX, originY, W, H);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(scratchFbo));
        return 0;
    };
    const int rc = applyCutoutMatte(x, y, W, H, textureW, textureH, fitMode, transform, copyRegion);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    if (rc == -7)
        SPDLOG_WARN("GpuRasterPrimitive::applyCutoutToRgbaTexture: no matte staged or cutout shader unavailable, "
                    "leaving texture un-cut");
    else if (rc != 0)
        SPDLOG_ERROR("GpuRasterPrimitive::applyCutoutToRgbaTexture: failed rc={}", rc);
    return rc;
}

} // namespace kx
