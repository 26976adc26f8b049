// Filter stage: LUT pass and colour adjustment pass over a clip drawn into a scratch (or over an
// RGBA texture in place). The staged filter is reset to neutral whenever the stage returns.
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/StageState.h"
#include "utils/log/WarnOnce.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace kx {

namespace {

constexpr const char* kAdjustUniforms[12] = { "u_exposure", "u_contrast", "u_brightness", "u_saturation", "u_vibrance",
    "u_tempture", "u_vignette", "u_sharpness", "u_hue", "u_highlight", "u_shadow", "u_noiseReduction" };

// Last time (monotonic milliseconds) the LUT lookup of the overlay stage was logged. The preview
// and the export threads both run the stage, so the record is atomic.
std::atomic<std::int64_t> g_lastLutLogMs { std::numeric_limits<std::int64_t>::min() / 2 };

std::int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool hasActiveAdjustments(const FilterParams& f)
{
    const auto active = [](float v) { return v != 0.f; }; // NaN != 0 counts as active
    return std::any_of(f.adjustments.begin(), f.adjustments.end(), active)
        || std::any_of(f.hsl.begin(), f.hsl.end(), active);
}

void resetFilter(FilterParams& f)
{
    f = FilterParams {};
}

void setHsl(const Shader& program, const float* hsl24)
{
    const GLint location = glGetUniformLocation(program.program(), "u_hsl");
    if (location >= 0)
        glUniform1fv(location, 24, hsl24);
}

// The final pass: graded adjustments, an identity adjustment pass, or an identity LUT pass.
void drawFinalPass(
    GpuRasterPrimitiveImpl& impl, bool adjustActive, std::uint32_t source, float opacity, float scaleX, float scaleY)
{
    const Shader& adjust = impl.program(ProgramId::FilterAdjust);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    if (adjust.isLoaded()) {
        adjust.use();
        const FilterParams neutral;
        const FilterParams& f = adjustActive ? impl.filter : neutral;
        for (int i = 0; i < 12; ++i)
            adjust.setFloat(kAdjustUniforms[i], f.adjustments[static_cast<std::size_t>(i)]);
        setHsl(adjust, f.hsl.data());
        adjust.setFloat("u_opacity", opacity);
        adjust.setVec2("u_texScale", scaleX, scaleY);
    } else {
        const Shader& lut = impl.program(ProgramId::FilterLut);
        lut.use();
        lut.setFloat("u_lutIntensity", 0.f);
        lut.setFloat("u_opacity", opacity);
        lut.setVec2("u_texScale", scaleX, scaleY);
    }
    impl.drawQuad();
}

// One LUT pass from `source` into the bound framebuffer.
void drawLutPass(GpuRasterPrimitiveImpl& impl, std::uint32_t source, std::uint32_t lutTexture, float intensity,
    float scaleX, float scaleY)
{
    const Shader& lut = impl.program(ProgramId::FilterLut);
    lut.use();
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, lutTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    lut.setFloat("u_lutIntensity", intensity);
    lut.setFloat("u_opacity", 1.f);
    lut.setVec2("u_texScale", scaleX, scaleY);
    impl.drawQuad();
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// The LUT step of the filter, from scratch slot 0 into slot 1 (w x h): gives the texture the final
// pass reads, slot 0 itself where the LUT texture could not be loaded (warned once per path).
std::uint32_t lutStep(GpuRasterPrimitiveImpl& impl, ScratchTarget& scratch, std::uint32_t lutTex, int w, int h,
    float scaleX, float scaleY, const std::string& lutPath, const char* caller)
{
    if (lutTex != 0) {
        gpu::beginScratchPass(scratch.framebuffers[1], w, h);
        drawLutPass(impl, scratch.textures[0], lutTex, impl.filter.lutIntensity, scaleX, scaleY);
        return scratch.textures[1];
    }
    if (shouldWarnOnce("filter-lut:" + lutPath))
        SPDLOG_WARN("GpuRasterPrimitive::{}: LUT texture load failed for filterId={} path='{}', skipping LUT pass",
            caller, impl.filter.filterId, lutPath);
    return scratch.textures[0];
}

} // namespace

int GpuRasterPrimitive::applyFilteredOverlay(
    int x, int y, int W, int H, int canvasW, int canvasH, const std::string& lutPath, const StageInnerDraw& innerDraw)
{
    Impl& impl = *m_impl;
    FilterParams& f = impl.filter;
    const bool lutActive = f.filterId >= 0 && !lutPath.empty() && impl.program(ProgramId::FilterLut).isLoaded();
    const bool adjustActive = hasActiveAdjustments(f) && impl.program(ProgramId::FilterAdjust).isLoaded();
    if (!lutActive && !adjustActive) {
        resetFilter(f);
        return -7;
    }
    GLint savedFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFbo);
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + W, canvasW);
    const int bottom = std::min(y + H, canvasH);
    if (right <= left || bottom <= top) {
        resetFilter(f);
        return 0;
    }
    const int sw = right - left;
    const int sh = bottom - top;
    ScratchTarget& scratch = impl.scratch(ScratchSet::Filter);
    std::int32_t reqW = sw;
    std::int32_t reqH = sh;
    if (sw > 8192 || sh > 8192
        || !ensureScratchTarget(
            scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height, reqW, reqH, 2)) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyFilteredOverlay: scratch FBO alloc failed for {}x{}", sw, sh);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
        resetFilter(f);
        return -2;
    }
    gpu::StageGlState saved = gpu::StageGlState::capture();
    saved.drawFramebuffer = savedFbo;
    const float m = impl.pending.opacity;
    impl.pending.opacity = 1.f;
    gpu::beginScratchPass(scratch.framebuffers[0], sw, sh);
    if (const int rc = innerDraw(x - left, y - top, W, H, sw, sh); rc != 0) {
        impl.pending.opacity = m;
        resetFilter(f);
        saved.restore();
        return rc;
    }
    const float scaleX = static_cast<float>(sw) / static_cast<float>(scratch.width);
    const float scaleY = static_cast<float>(sh) / static_cast<float>(scratch.height);
    std::uint32_t source = scratch.textures[0];
    if (lutActive) {
        const std::uint32_t lutTex = impl.filterLut.textureFor(f.filterId, lutPath);
        const std::int64_t now = monotonicMs();
        std::int64_t last = g_lastLutLogMs.load(std::memory_order_relaxed);
        if (now - last > 1000 && g_lastLutLogMs.compare_exchange_strong(last, now, std::memory_order_relaxed))
            SPDLOG_INFO("[FILTER-TRACE] applyFilteredOverlay LUT load: filterId={} path='{}' -> lutTex={} ({})",
                f.filterId, lutPath, lutTex, lutTex != 0 ? "ok" : "FAILED");
        source = lutStep(impl, scratch, lutTex, sw, sh, scaleX, scaleY, lutPath, "applyFilteredOverlay");
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
    glViewport(left, canvasH - sh - top, sw, sh);
    gpu::enablePremultipliedOver();
    drawFinalPass(impl, adjustActive, source, m, scaleX, scaleY);

    resetFilter(f);
    impl.pending.opacity = 1.f;
    saved.restore();
    return 0;
}

int GpuRasterPrimitive::applyFilterToRgbaTexture(std::uint32_t texture, int w, int h, const std::string& lutPath)
{
    if (!isInitialized() || texture == 0 || w <= 0 || h <= 0) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyFilterToRgbaTexture: bad inputs");
        return -1;
    }
    Impl& impl = *m_impl;
    FilterParams& f = impl.filter;
    const bool lutActive = f.filterId >= 0 && !lutPath.empty() && impl.program(ProgramId::FilterLut).isLoaded();
    const bool adjustActive = hasActiveAdjustments(f) && impl.program(ProgramId::FilterAdjust).isLoaded();
    if (!lutActive && !adjustActive) {
        resetFilter(f);
        return -7;
    }
    GLint savedFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFbo);
    GLint readFbo = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    ScratchTarget& scratch = impl.scratch(ScratchSet::Filter);
    std::int32_t reqW = w;
    std::int32_t reqH = h;
    if (w > 8192 || h > 8192
        || !ensureScratchTarget(
            scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height, reqW, reqH, 2)) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyFilterToRgbaTexture: scratch FBO alloc failed for {}x{}", w, h);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
        resetFilter(f);
        return -2;
    }
    gpu::StageGlState saved = gpu::StageGlState::capture();
    saved.drawFramebuffer = savedFbo;
    const float scaleX = static_cast<float>(w) / static_cast<float>(scratch.width);
    const float scaleY = static_cast<float>(h) / static_cast<float>(scratch.height);

    // The passes never read the texture they render into: the picture is first copied into
    // slot 0 (the framebuffer bound at the call holds it), so every pass reads a scratch with
    // the scratch's own scale.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch.framebuffers[0]);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    std::uint32_t source = scratch.textures[0];
    if (lutActive) {
        const std::uint32_t lutTex = impl.filterLut.textureFor(f.filterId, lutPath);
        source = lutStep(impl, scratch, lutTex, w, h, scaleX, scaleY, lutPath, "applyFilterToRgbaTexture");
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    drawFinalPass(impl, adjustActive, source, 1.f, scaleX, scaleY);

    saved.restore();
    resetFilter(f);
    return 0;
}

bool GpuRasterPrimitive::applyLutPass(std::uint32_t sourceTexture, std::uint32_t targetFramebuffer,
    std::int64_t filterId, const std::string& lutPath, float intensity, int w, int h, float texScaleX, float texScaleY)
{
    Impl& impl = *m_impl;
    if (!impl.program(ProgramId::FilterLut).isLoaded())
        return false;
    const std::uint32_t lutTex = impl.filterLut.textureFor(filterId, lutPath);
    if (lutTex == 0)
        return false;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    drawLutPass(impl, sourceTexture, lutTex, intensity, texScaleX, texScaleY);
    return true;
}

bool GpuRasterPrimitive::applyAdjustPass(const std::map<std::string, float>& kernelParams, std::uint32_t sourceTexture,
    std::uint32_t targetFramebuffer, int w, int h, float texScaleX, float texScaleY)
{
    const Shader& adjust = m_impl->program(ProgramId::FilterAdjust);
    if (!adjust.isLoaded())
        return false;
    const auto param = [&](const char* name) {
        const auto it = kernelParams.find(name);
        return it == kernelParams.end() ? 0.f : it->second;
    };
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    adjust.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    adjust.setVec2("u_texScale", texScaleX, texScaleY);
    adjust.setFloat("u_opacity", 1.f);
    constexpr const char* kNames[11] = { "Exposure", "Contrast", "Brightness", "Saturation", "Vibrance", "Tempture",
        "Vignette", "Sharpen", "Hue", "Highlight", "Shadow" };
    for (int i = 0; i < 11; ++i)
        adjust.setFloat(kAdjustUniforms[i], param(kNames[i]));
    adjust.setFloat("u_noiseReduction", 0.f);
    const float zeros[24] {};
    setHsl(adjust, zeros);
    m_impl->drawQuad();
    return true;
}

} // namespace kx
