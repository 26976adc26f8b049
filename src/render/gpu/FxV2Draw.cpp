// Layered fx v2 effects: each layer runs its kernel chain over the base picture in the fx layers
// scratch set, the layers are composited with their blend modes, and the result replaces the
// clip's footprint on the bound framebuffer.
#include "render/fx/FxEvaluate.h"
#include "render/gpu/FxV2Kernels.h"
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "utils/log/WarnOnce.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Slots of the fx layers scratch set.
constexpr int kBaseSlot = 0;
constexpr int kAccumA = 1;
constexpr int kAccumB = 2;
constexpr int kChainA = 3;
constexpr int kChainB = 4;

struct KernelContext {
    int canvasW = 0;
    int canvasH = 0;
    float texScaleX = 1.f;
    float texScaleY = 1.f;
    float content[4] = { 0.f, 0.f, 1.f, 1.f }; // x, y, w, h normalised, origin bottom left
    float timeSec = 0.f;
    GpuRasterPrimitive* self = nullptr; // the blur, LUT and adjustment passes
    std::uint32_t blurFramebuffer = 0; // slot 5: intermediate of the two-pass Gaussian
    std::uint32_t blurTexture = 0;
};

constexpr int kBlurSlot = 5;

void warnUnknownKindOnce(GpuRasterPrimitiveImpl& impl, int kind)
{
    if (impl.warnedFxKinds.insert(kind).second)
        SPDLOG_WARN("fx_v2: unrecognised effect kind, passthrough (kind={})", kind);
}

void drawPassthrough(GpuRasterPrimitiveImpl& impl, std::uint32_t texture, float texScaleX, float texScaleY)
{
    const Shader& shader = impl.program(ProgramId::FxV2Passthrough);
    glDisable(GL_BLEND);
    shader.use();
    shader.setInt("u_src", 0);
    shader.setVec2("u_texScale", texScaleX, texScaleY);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    impl.drawQuad();
}

void composite(GpuRasterPrimitiveImpl& impl, std::uint32_t backdrop, std::uint32_t plate, int blendMode,
    std::uint32_t target, int width, int height, float texScaleX, float texScaleY)
{
    const Shader& shader = impl.program(ProgramId::FxV2Blend);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    shader.use();
    shader.setInt("u_blendMode", blendMode);
    shader.setVec2("u_texScale", texScaleX, texScaleY);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backdrop);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, plate);
    impl.drawQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

ProgramId programOf(int kind)
{
    switch (kind) {
    case fxkind::Transform:
        return ProgramId::FxV2Transform;
    case fxkind::ColorSeparation:
        return ProgramId::FxV2ColorSeparation;
    case fxkind::ScanLineJitter:
        return ProgramId::FxV2ScanLineJitter;
    case fxkind::Noise:
        return ProgramId::FxV2Noise;
    case fxkind::MonoNoise:
        return ProgramId::FxV2MonoNoise;
    case fxkind::Split:
        return ProgramId::FxV2Split;
    case fxkind::Adjustment:
        return ProgramId::FxV2Adjustment;
    case fxkind::Shake:
        return ProgramId::FxV2Shake;
    default:
        return ProgramId::FxV2ZoomBlur;
    }
}

void setKernelUniforms(const Shader& s, const FxAdjustFrame& k, const KernelContext& c)
{
    const auto& p = k.values;
    switch (k.kind) {
    case fxkind::Transform: {
        float sx = fxV2Param(p, "scaleX", 1.f);
        float sy = fxV2Param(p, "scaleY", 1.f);
        if (p.count("scaleDeltaX") || p.count("scaleDeltaY")) {
            sx = 1.f + fxV2Param(p, "scaleDeltaX", 0.f);
            sy = 1.f + fxV2Param(p, "scaleDeltaY", 0.f);
        }
        // Process-wide and shared by the preview and export threads: a thread-safe once-set.
        if (std::fabs(fxV2Param(p, "rotation", 0.f)) > 1e-4f && shouldWarnOnce("fx_v2:transform-rotation"))
            SPDLOG_WARN("fx_v2 transform: rotation is not implemented, ignoring a non-zero value");
        s.setVec2("u_scale", sx, sy);
        s.setVec2("u_anchor", fxV2Param(p, "anchorX", 0.5f), 1.f - fxV2Param(p, "anchorY", 0.5f));
        s.setVec2("u_translation", fxV2Param(p, "translationX", 0.f), -fxV2Param(p, "translationY", 0.f));
        s.setFloat("u_opacity", fxV2Param(p, "opacity", 1.f));
        break;
    }
    case fxkind::ColorSeparation:
        s.setVec3("u_xOffset", fxV2Param(p, "xRedOffset", 0.f), fxV2Param(p, "xGreenOffset", 0.f),
            fxV2Param(p, "xBlueOffset", 0.f));
        s.setVec3("u_yOffset", -fxV2Param(p, "yRedOffset", 0.f), -fxV2Param(p, "yGreenOffset", 0.f),
            -fxV2Param(p, "yBlueOffset", 0.f));
        break;
    case fxkind::ScanLineJitter:
        s.setInt("u_directionType", fxV2JitterDirection(fxV2Param(p, "angle", 0.f)));
        s.setFloat("u_intensity", fxV2Param(p, "intensity", 0.f));
        s.setFloat("u_threshold", fxV2Param(p, "threshold", 1.f));
        break;
    case fxkind::Noise:
    case fxkind::MonoNoise:
        s.setFloat("u_time", c.timeSec);
        s.setVec2("u_resolution", static_cast<float>(c.canvasW), static_cast<float>(c.canvasH));
        break;
    case fxkind::Split:
        s.setFloat("u_horizontal", fxV2Param(p, "horizontal", 1.f));
        s.setFloat("u_vertical", fxV2Param(p, "vertical", 1.f));
        s.setVec4("u_contentRect", c.content[0], c.content[1], c.content[2], c.content[3]);
        break;
    case fxkind::Adjustment:
        s.setFloat("u_gamma", fxV2Param(p, "gamma", 1.f));
        s.setFloat("u_contrast", fxV2Param(p, "contrast", 1.f));
        s.setFloat("u_saturation", fxV2Param(p, "saturation", 1.f));
        s.setVec3("u_gain", fxV2Param(p, "redGain", 1.f), fxV2Param(p, "greenGain", 1.f),
            fxV2Param(p, "blueGain", 1.f));
        break;
    case fxkind::Shake: {
        const auto [dx, dy] = fxV2ShakeOffset(fxV2Param(p, "fps", 12.f), fxV2Param(p, "intensityScale", 1.f),
            fxV2Param(p, "intensity", 0.f), c.timeSec);
        s.setVec2("u_shakeOffset", dx, dy);
        break;
    }
    case fxkind::ZoomBlur:
        s.setFloat("u_blurSize", fxV2Param(p, "blurSize", 0.f) * 0.005f);
        s.setVec2("u_center", fxV2Param(p, "centerX", 0.5f), 1.f - fxV2Param(p, "centerY", 0.5f));
        break;
    default:
        break;
    }
}

// Image (replaces the picture's colour) and mask (cuts the picture out) over the content rectangle.
bool runOverlayKernel(GpuRasterPrimitiveImpl& impl, const FxAdjustFrame& kernel, const KernelContext& c,
    std::uint32_t source, std::uint32_t target)
{
    const Shader& shader = impl.program(ProgramId::FxV2Overlay);
    if (!shader.isLoaded() || kernel.path.empty())
        return false;
    std::int32_t overlayW = 0;
    std::int32_t overlayH = 0;
    const std::uint32_t overlay = impl.fxImageTextures.textureFor(kernel.path, kernel.layerProgress, overlayW, overlayH);
    if (overlay == 0)
        return false;
    const auto& p = kernel.values;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, c.canvasW, c.canvasH);
    glDisable(GL_BLEND);
    shader.use();
    shader.setInt("u_src", 0);
    shader.setVec2("u_texScale", c.texScaleX, c.texScaleY);
    shader.setInt("u_overlay", 1);
    shader.setInt("u_mode", kernel.kind == fxkind::Mask ? 1 : 0);
    shader.setVec2("u_overlayScale", fxV2Param(p, "scaleX", 1.f), fxV2Param(p, "scaleY", 1.f));
    shader.setVec2("u_overlayAnchor", fxV2Param(p, "anchorX", 0.5f), 1.f - fxV2Param(p, "anchorY", 0.5f));
    shader.setVec2("u_overlayTranslation", fxV2Param(p, "translationX", 0.f), -fxV2Param(p, "translationY", 0.f));
    shader.setInt("u_fitMode", kernel.scaleType == "fitCenter" ? 1 : kernel.scaleType == "centerCrop" ? 2 : 0);
    shader.setVec4("u_contentRect", c.content[0], c.content[1], c.content[2], c.content[3]);
    const float contentWPx = std::max(1.f, std::trunc(static_cast<float>(c.canvasW) * c.content[2]));
    const float contentHPx = std::max(1.f, std::trunc(static_cast<float>(c.canvasH) * c.content[3]));
    shader.setVec2("u_overlayAspect", static_cast<float>(overlayW) / contentWPx, static_cast<float>(overlayH) / contentHPx);
    shader.setVec4("u_resize", kernel.resizeX.start, kernel.resizeX.end, kernel.resizeY.start, kernel.resizeY.end);
    shader.setVec2("u_resizeValid", kernel.resizeX.present ? 1.f : 0.f, kernel.resizeY.present ? 1.f : 0.f);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, overlay);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    impl.drawQuad();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// Gaussian blur, LUT filter and filter adjustment: the passes of the per-clip stages.
bool runPassKernel(GpuRasterPrimitiveImpl& impl, const FxAdjustFrame& kernel, const KernelContext& c,
    std::uint32_t source, std::uint32_t target)
{
    const auto& p = kernel.values;
    switch (kernel.kind) {
    case fxkind::GaussianBlur: {
        if (!impl.program(ProgramId::BlurGaussian).isLoaded())
            return false;
        const float sigma = fxV2Param(p, "blurSize", 0.f) * 0.53f;
        if (!(sigma >= 0.1f))
            return false;
        c.self->gaussianBlurPass(
            source, c.blurFramebuffer, sigma, 1.f, 0.f, c.canvasW, c.canvasH, c.texScaleX, c.texScaleY);
        c.self->gaussianBlurPass(
            c.blurTexture, target, sigma, 0.f, 1.f, c.canvasW, c.canvasH, c.texScaleX, c.texScaleY);
        return true;
    }
    case fxkind::Filter: {
        const long long id = std::llround(fxV2Param(p, "id", 0.f));
        if (id < 1)
            return false;
        if (!impl.filterCatalogLoaded) {
            impl.filterCatalog.load(findFiltersBundleDir());
            impl.filterCatalogLoaded = true;
        }
        const std::string path = impl.filterCatalog.thumbnailPathFor(id);
        if (path.empty()) {
            // Process-wide and shared by the preview and export threads: a thread-safe once-set.
            if (shouldWarnOnce("fx_v2:missing-filter:" + std::to_string(id)))
                SPDLOG_WARN("fx_v2 filter: unknown filterId {}, falling back to passthrough", id);
            return false;
        }
        return c.self->applyLutPass(
            source, target, id, path, fxV2Param(p, "intensity", 1.f), c.canvasW, c.canvasH, c.texScaleX, c.texScaleY);
    }
    case fxkind::FilterAdjust:
        return c.self->applyAdjustPass(p, source, target, c.canvasW, c.canvasH, c.texScaleX, c.texScaleY);
    default:
        return false;
    }
}

// One kernel from `source` into `target`; false when it was skipped (its input goes on unchanged).
bool runKernel(GpuRasterPrimitiveImpl& impl, const FxAdjustFrame& kernel, const KernelContext& c,
    std::uint32_t source, std::uint32_t target)
{
    switch (kernel.kind) {
    case fxkind::Unknown:
        warnUnknownKindOnce(impl, kernel.kind);
        return false;
    case fxkind::Transform:
    case fxkind::ColorSeparation:
    case fxkind::ScanLineJitter:
    case fxkind::Noise:
    case fxkind::MonoNoise:
    case fxkind::Split:
    case fxkind::Adjustment:
    case fxkind::Shake:
    case fxkind::ZoomBlur:
        break;
    case fxkind::Mask:
    case fxkind::Image:
        return runOverlayKernel(impl, kernel, c, source, target);
    case fxkind::GaussianBlur:
    case fxkind::Filter:
    case fxkind::FilterAdjust:
        return runPassKernel(impl, kernel, c, source, target);
    default:
        // Other ids are not kernels at all.
        return false;
    }
    const Shader& shader = impl.program(programOf(kernel.kind));
    if (!shader.isLoaded())
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, c.canvasW, c.canvasH);
    glDisable(GL_BLEND);
    shader.use();
    shader.setInt("u_src", 0);
    shader.setVec2("u_texScale", c.texScaleX, c.texScaleY);
    setKernelUniforms(shader, kernel, c);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    impl.drawQuad();
    return true;
}

void clearSlot(std::uint32_t framebuffer)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

int GpuRasterPrimitive::drawFxV2OverTexture(std::uint32_t baseTex, int baseAllocW, int baseAllocH, const FxFrame& fx,
    int canvasW, int canvasH, int x, int y, int w, int h)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxV2: not initialized");
        return -1;
    }
    if (canvasW < 1 || canvasH < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxV2: bad canvas {}x{}", canvasW, canvasH);
        return -1;
    }
    if (baseTex == 0 || w < 1 || h < 1)
        return -2;
    Impl& impl = *m_impl;
    const float baseScaleX = static_cast<float>(canvasW) / static_cast<float>(std::max(baseAllocW, 1));
    const float baseScaleY = static_cast<float>(canvasH) / static_cast<float>(std::max(baseAllocH, 1));

    GLint savedViewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    GLint savedFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
    const auto copyIntoFootprint = [&](std::uint32_t texture, float sx, float sy) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
        glViewport(0, 0, canvasW, canvasH);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, canvasH - h - y, w, h);
        drawPassthrough(impl, texture, sx, sy);
        glDisable(GL_SCISSOR_TEST);
    };

    if (fx.layers.empty() || !impl.program(ProgramId::FxV2Passthrough).isLoaded()) {
        if (!impl.program(ProgramId::FxV2Passthrough).isLoaded()) {
            glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
            return -4;
        }
        copyIntoFootprint(baseTex, baseScaleX, baseScaleY);
        return 0;
    }

    ScratchTarget& scratch = impl.scratch(ScratchSet::FxLayers);
    scratch.n = 6;
    std::int32_t reqW = canvasW;
    std::int32_t reqH = canvasH;
    if (canvasW > 8192 || canvasH > 8192
        || !ensureScratchTarget(scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height,
            reqW, reqH, scratch.n)) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxV2: scratch alloc failed {}x{}", canvasW, canvasH);
        return -2;
    }
    KernelContext c;
    c.canvasW = canvasW;
    c.canvasH = canvasH;
    c.texScaleX = static_cast<float>(canvasW) / static_cast<float>(std::max(scratch.width, 1));
    c.texScaleY = static_cast<float>(canvasH) / static_cast<float>(std::max(scratch.height, 1));
    c.content[0] = static_cast<float>(x) / canvasW;
    c.content[1] = static_cast<float>(canvasH - h - y) / canvasH;
    c.content[2] = static_cast<float>(w) / canvasW;
    c.content[3] = static_cast<float>(h) / canvasH;
    c.timeSec = fx.localTimeSec;
    c.self = this;
    c.blurFramebuffer = scratch.framebuffers[kBlurSlot];
    c.blurTexture = scratch.textures[kBlurSlot];

    // The base picture into slot 0, unless the frame draw put it there already.
    if (baseTex != scratch.textures[kBaseSlot]) {
        clearSlot(scratch.framebuffers[kBaseSlot]);
        glViewport(0, 0, canvasW, canvasH);
        drawPassthrough(impl, baseTex, baseScaleX, baseScaleY);
    }
    clearSlot(scratch.framebuffers[kChainA]);
    clearSlot(scratch.framebuffers[kChainB]);

    int accumulation = -1;
    int nextTarget = kAccumB;
    for (const FxLayerFrame& layer : fx.layers) {
        int src = kBaseSlot;
        int dst = kChainA;
        for (const FxAdjustFrame& kernel : layer.adjusts) {
            if (runKernel(impl, kernel, c, scratch.textures[src], scratch.framebuffers[dst])) {
                src = dst;
                dst = dst == kChainA ? kChainB : kChainA;
            }
        }
        if (accumulation < 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, scratch.framebuffers[kAccumA]);
            glViewport(0, 0, canvasW, canvasH);
            drawPassthrough(impl, scratch.textures[src], c.texScaleX, c.texScaleY);
            accumulation = kAccumA;
            nextTarget = kAccumB;
        } else if (impl.program(ProgramId::FxV2Blend).isLoaded()) {
            composite(impl, scratch.textures[accumulation], scratch.textures[src], layer.blendMode,
                scratch.framebuffers[nextTarget], canvasW, canvasH, c.texScaleX, c.texScaleY);
            std::swap(accumulation, nextTarget);
        }
    }
    copyIntoFootprint(scratch.textures[accumulation], c.texScaleX, c.texScaleY);
    return 0;
}

} // namespace kx
