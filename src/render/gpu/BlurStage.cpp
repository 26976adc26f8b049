// Blur stage: the clip is drawn into a scratch covering its visible part plus the blur's reach
// (never beyond its own rectangle), blurred there (separable Gaussian, directional motion or
// radial zoom) and composited premultiplied over the caller's framebuffer.
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/StageState.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

struct BlurPassParams {
    const Shader* program = nullptr;
    const Shader* firstPassProgram = nullptr;
    float sigmaPx = 0.f;
    float blurSize = 0.f;
    float intensity = 0.f;
    float dirX = 0.f;
    float dirY = 0.f;
    float centerX = 0.5f;
    float centerY = 0.5f;
};

void drawBlurPass(const Shader& program, const GpuRasterPrimitiveImpl& impl, std::uint32_t sourceTexture, int blurType,
    const BlurPassParams& p, float dirX, float dirY, int w, int h, int allocW, int allocH, float opacity)
{
    if (program.program() == 0)
        return;
    program.use();
    program.setInt("tex_rgba", 0);
    const float scaleX = static_cast<float>(w) / static_cast<float>(allocW);
    const float scaleY = static_cast<float>(h) / static_cast<float>(allocH);
    program.setVec2("u_texScale", scaleX, scaleY);
    if (blurType == 1) {
        program.setFloat("u_sigmaPx", p.sigmaPx);
        program.setVec2("u_dir", dirX, dirY);
        program.setVec2("u_srcSize", static_cast<float>(allocW), static_cast<float>(allocH));
    } else if (blurType == 2 || blurType == 3) {
        program.setFloat("u_blurSize", p.blurSize);
        program.setVec2("u_dir", dirX, dirY);
        program.setVec2("u_srcSize", static_cast<float>(allocW), static_cast<float>(allocH));
    } else if (blurType == 4) {
        program.setFloat("u_intensity", p.intensity);
        program.setVec2("u_center", scaleX * p.centerX, scaleY * (1.f - p.centerY));
    }
    program.setFloat("u_opacity", opacity);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    impl.drawQuad();
}

} // namespace

int GpuRasterPrimitive::applyBlurredOverlay(int x, int y, int W, int H, int canvasW, int canvasH, int blurType,
    double radius, double cx, double cy, const StageInnerDraw& innerDraw)
{
    Impl& impl = *m_impl;
    if (!(radius > 0.0))
        return -7;
    BlurPassParams params;
    int padX = 0;
    int padY = 0;
    switch (blurType) {
    case 1: {
        params.program = &impl.program(ProgramId::BlurGaussian);
        params.firstPassProgram = params.program;
        params.sigmaPx = static_cast<float>(static_cast<double>(std::max(W, H)) * radius / 4600.0);
        padX = padY = static_cast<int>(std::min(std::ceil(3.0 * static_cast<double>(params.sigmaPx)), 64.0));
        params.dirY = 1.f;
        break;
    }
    case 2:
    case 3: {
        params.program = &impl.program(ProgramId::BlurMotion);
        params.blurSize = static_cast<float>(radius * 0.3);
        const int pad = static_cast<int>(std::ceil(2.f * params.blurSize));
        (blurType == 2 ? padX : padY) = pad;
        (blurType == 2 ? params.dirX : params.dirY) = 1.f;
        break;
    }
    case 4:
        params.program = &impl.program(ProgramId::BlurZoom);
        params.intensity = static_cast<float>(radius / 1000.0);
        break;
    default:
        return -7;
    }
    if (!params.program->isLoaded())
        return -7;
    params.centerX = static_cast<float>(cx);
    params.centerY = static_cast<float>(cy);

    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + W, canvasW);
    const int bottom = std::min(y + H, canvasH);
    if (right <= left || bottom <= top)
        return 0;

    int regionLeft = x;
    int regionTop = y;
    int regionW = W;
    int regionH = H;
    if (blurType != 4) {
        regionLeft = std::max(x, left - padX);
        regionTop = std::max(y, top - padY);
        regionW = std::min(x + W, right + padX) - regionLeft;
        regionH = std::min(y + H, bottom + padY) - regionTop;
    }
    std::int32_t scratchW = regionW;
    std::int32_t scratchH = regionH;
    const bool reduced = std::max(scratchW, scratchH) > 8192;
    if (reduced)
        clampToMaxTextureEdge(scratchW, scratchH);

    const gpu::StageGlState saved = gpu::StageGlState::capture();
    SPDLOG_TRACE("[{}] enter blurType={} dst={}x{} scratch={}x{} savedFbo={}", "applyBlurredOverlay", blurType, W, H,
        scratchW, scratchH, saved.drawFramebuffer);

    ScratchTarget& scratch = impl.scratch(ScratchSet::Blur);
    std::int32_t reqW = scratchW;
    std::int32_t reqH = scratchH;
    if (!ensureScratchTarget(
            scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height, reqW, reqH, 2)) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyBlurredOverlay: scratch FBO alloc failed for {}x{}", scratchW, scratchH);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(saved.drawFramebuffer));
        return -2;
    }

    gpu::beginScratchPass(scratch.framebuffers[0], scratchW, scratchH);
    const float savedOpacity = impl.pending.opacity;
    impl.pending.opacity = 1.f;
    int rc;
    if (reduced) {
        // The reduced scratch receives the clip scaled by the same factor, so the whole region
        // fits and the composite stretches it back.
        const double fx = static_cast<double>(scratchW) / regionW;
        const double fy = static_cast<double>(scratchH) / regionH;
        rc = innerDraw(static_cast<int>(std::lround((x - regionLeft) * fx)),
            static_cast<int>(std::lround((y - regionTop) * fy)), std::max(1, static_cast<int>(std::lround(W * fx))),
            std::max(1, static_cast<int>(std::lround(H * fy))), scratchW, scratchH);
    } else {
        rc = innerDraw(x - regionLeft, y - regionTop, W, H, scratchW, scratchH);
    }
    if (rc != 0) {
        impl.pending.opacity = savedOpacity;
        saved.restore();
        return rc;
    }

    if (blurType == 1) {
        gpu::beginScratchPass(scratch.framebuffers[1], scratchW, scratchH);
        drawBlurPass(*params.firstPassProgram, impl, scratch.textures[0], 1, params, 1.f, 0.f, scratchW, scratchH,
            scratch.width, scratch.height, 1.f);
    }
    SPDLOG_TRACE("[{}] step3 savedFbo={} fbo={}x{} scaleX={:.3f} scaleY={:.3f}", "applyBlurredOverlay",
        saved.drawFramebuffer, scratch.width, scratch.height, static_cast<double>(scratchW) / scratch.width,
        static_cast<double>(scratchH) / scratch.height);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(saved.drawFramebuffer));
    glViewport(regionLeft, canvasH - regionTop - regionH, regionW, regionH);
    gpu::enablePremultipliedOver();
    drawBlurPass(*params.program, impl, scratch.textures[blurType == 1 ? 1 : 0], blurType, params, params.dirX,
        params.dirY, scratchW, scratchH, scratch.width, scratch.height, savedOpacity);

    saved.restore();
    impl.pending.opacity = 1.f;
    return 0;
}

void GpuRasterPrimitive::gaussianBlurPass(std::uint32_t sourceTexture, std::uint32_t targetFramebuffer, float sigmaPx,
    float dirX, float dirY, int w, int h, float texScaleX, float texScaleY)
{
    const Shader& program = m_impl->program(ProgramId::BlurGaussian);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    if (!program.isLoaded())
        return;
    program.use();
    program.setInt("tex_rgba", 0);
    program.setVec2("u_texScale", texScaleX, texScaleY);
    program.setFloat("u_sigmaPx", sigmaPx);
    program.setVec2("u_dir", dirX, dirY);
    program.setVec2("u_srcSize", static_cast<float>(w) / texScaleX, static_cast<float>(h) / texScaleY);
    program.setFloat("u_opacity", 1.f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    m_impl->drawQuad();
}

} // namespace kx
