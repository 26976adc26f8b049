// The mask stage: draws a layer into a scratch through an inner draw and composites it through
// the layer's mask (analytic shapes, shape distance textures, custom paths, the motion wipe).
#include "project/model/Mask.h"
#include "render/geometry/MaskGeometry.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/GlHelpers.h"
#include "render/gpu/MaskShapes.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

constexpr int kMaxScratchEdge = 8192;

bool isShapeTextureType(std::int32_t type)
{
    return (type >= 5 && type <= 24) || type == toInt(MaskType::CustomSVG);
}

void setMat3(GLuint program, const char* name, const Mat3f& m)
{
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0)
        glUniformMatrix3fv(location, 1, GL_TRUE, m.data());
}

bool samePolygon(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace

int GpuRasterPrimitive::runMaskStage(int dstX, int dstY, int dstW, int dstH, int targetW, int targetH,
    const MaskModel& mask, float extraRotationDeg, int aspectW, int aspectH, const std::function<int()>& inner,
    const MaskModel* animMask, bool fullPreview)
{
    (void)targetW;
    Impl& impl = *m_impl;
    const Shader& shader = impl.program(ProgramId::Mask);
    if (!shader.isLoaded())
        return -7;
    const int effW = aspectW >= 1 ? aspectW : dstW;
    const int effH = aspectH >= 1 ? aspectH : dstH;
    if (mask.ignoreLayerRotation)
        extraRotationDeg = 0.0f;
    MaskParams p;
    if (!computeMaskParams(mask, effW, effH, dstW, dstH, p))
        return -7;
    SPDLOG_TRACE("[MASKTRACE] applyMaskOverlay dst=({},{},{}x{}) aspectW={} aspectH={} effAspectW={} effAspectH={} "
                 "extraRotDeg={:.2f} mask(type={} centerX={:.4f} centerY={:.4f} radius={:.4f} rotation={:.4f}) -> "
                 "srcW={:.3f} srcH={:.3f} centerX={:.3f} centerY={:.3f} radius={:.3f}",
        dstX, dstY, dstW, dstH, aspectW, aspectH, effW, effH, extraRotationDeg, mask.type, mask.centerX, mask.centerY,
        mask.radius, mask.rotation, p.srcW, p.srcH, p.centerX, p.centerY, p.radius);

    GLint savedFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFbo);
    ScratchTarget& scratch = impl.scratch(ScratchSet::Mask);
    std::int32_t reqW = dstW;
    std::int32_t reqH = dstH;
    if (dstW > kMaxScratchEdge || dstH > kMaxScratchEdge || dstW < 1 || dstH < 1
        || !ensureScratchTarget(scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height,
            reqW, reqH, scratch.n)) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
        SPDLOG_ERROR("GpuRasterPrimitive::applyMaskOverlay: scratch FBO alloc failed for {}x{}", dstW, dstH);
        return -2;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean blendWasEnabled = glIsEnabled(GL_BLEND);
    const float opacity = impl.pending.opacity;
    impl.pending.opacity = 1.0f;
    const auto restoreState = [&] {
        glDisable(GL_BLEND);
        if (blendWasEnabled)
            glEnable(GL_BLEND);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    };
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch.framebuffers[0]);
    glViewport(0, 0, dstW, dstH);
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const int rc = inner ? inner() : -1;
    if (rc != 0) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyMaskOverlay: renderToScratch failed rc={} maskType={}", rc, mask.type);
        impl.pending.opacity = opacity;
        restoreState();
        return rc;
    }

    const bool shapeType = isShapeTextureType(mask.type);
    std::uint32_t shapeTex = 0;
    if (shapeType) {
        shapeTex = mask.type == toInt(MaskType::CustomSVG)
            ? gpu::loadMaskShapeSdfFromSvgContent(impl, mask.customSVGContent)
            : gpu::resolveMaskShapeTexture(impl, mask.type);
    }

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
    glViewport(dstX, targetH - dstY - dstH, dstW, dstH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    shader.use();
    const GLuint program = shader.program();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scratch.textures[0]);

    if (shapeType) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shapeTex != 0 ? shapeTex : gpu::shapeSdfFallbackTexture(impl));
        const Mat3f m = computeMaskShapeMatrix(mask, p.srcW, p.srcH, extraRotationDeg, dstW, dstH, effW, effH);
        SPDLOG_TRACE("[MASKTRACE-SHAPE] dstW={} dstH={} effAspectW={} effAspectH={} srcW={:.3f} srcH={:.3f} "
                     "extraRotDeg={:.2f} maskRotationRad={:.4f} maskRadius={:.4f} -> m=[{:.4f} {:.4f} {:.4f} / "
                     "{:.4f} {:.4f} {:.4f} / {:.4f} {:.4f} {:.4f}]",
            dstW, dstH, effW, effH, p.srcW, p.srcH, extraRotationDeg, mask.rotation, mask.radius, m[0], m[1], m[2],
            m[3], m[4], m[5], m[6], m[7], m[8]);
        setMat3(program, "maskShapeMatrix", m);
        shader.setFloat("maskShapeFeatherHalfPx", maskShapeFeatherHalfPx(mask, p.srcW, p.srcH, effW));
        shader.setFloat("maskShapeUvPerPx", shapeUvPerPixel(m, dstW, dstH));
    }

    shader.setVec2("u_texScale", static_cast<float>(dstW) / static_cast<float>(scratch.width),
        static_cast<float>(dstH) / static_cast<float>(scratch.height));
    setMat3(program, "u_maskUvFix", maskUvFixMatrix(extraRotationDeg, dstW, dstH, effW, effH));
    setMat3(program, "u_animMaskUvFix", maskUvFixMatrix(0.0f, dstW, dstH, effW, effH));
    shader.setFloat("sourceWidth", p.srcW);
    shader.setFloat("sourceHeight", p.srcH);
    shader.setInt("maskType", mask.type);
    shader.setFloat("maskCenterX", p.centerX);
    shader.setFloat("maskCenterY", p.centerY);
    shader.setFloat("maskAngle", p.angleDeg);
    shader.setFloat("maskRadius", p.radius);
    shader.setFloat("maskGradualRadius", p.gradual);
    shader.setInt("maskForward", mask.isForward ? 1 : 0);
    shader.setFloat("texture_alpha", opacity);
    shader.setFloat("maskRectHalfW", p.rectHalfW);
    shader.setFloat("maskRectHalfH", p.rectHalfH);
    shader.setFloat("maskCornerRadius", p.cornerRadius);

    MaskParams anim;
    const bool animOn = animMask && computeMaskParams(*animMask, effW, effH, dstW, dstH, anim);
    shader.setInt("animMaskEnabled", animOn ? 1 : 0);
    if (animOn) {
        shader.setFloat("animMaskCenterX", anim.centerX);
        shader.setFloat("animMaskCenterY", anim.centerY);
        shader.setFloat("animMaskAngle", anim.angleDeg);
        shader.setFloat("animMaskGradualRadius", anim.gradual);
        shader.setInt("animMaskForward", animMask->isForward ? 1 : 0);
    }

    if (mask.type == toInt(MaskType::CustomShape)) {
        const MaskPathPolygon polygon = buildMaskPathPolygon(mask, p.srcW, p.srcH, p.centerX, p.centerY, p.angleDeg);
        const int n = polygon.vertexCount();
        shader.setInt("maskPathPointCount", n);
        shader.setFloat("maskPathPixelsPerUnit",
            ((p.srcH > 0.0f ? static_cast<float>(effH) / p.srcH : 1.0f)
                + (p.srcW > 0.0f ? static_cast<float>(effW) / p.srcW : 1.0f))
                * 0.5f);
        if (n > 0) {
            if (!samePolygon(polygon.xy, impl.maskPathCachePolygon)) {
                impl.maskPathCacheBounds = computeMaskPathBounds(polygon.xy);
                impl.maskPathCachePolygon = polygon.xy;
            }
            const auto& b = impl.maskPathCacheBounds;
            shader.setVec4("maskPathBounds", b[0], b[1], b[2], b[3]);
            shader.setVec3("maskPathInscribed", b[4], b[5], b[6]);
            const GLint location = glGetUniformLocation(program, "maskPathPoints");
            if (location >= 0)
                glUniform2fv(location, n, polygon.xy.data());
        }
    } else {
        shader.setInt("maskPathPointCount", 0);
    }

    shader.setInt("u_maskFullPreview", fullPreview ? 1 : 0);
    impl.drawQuad();

    if (shapeType) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    restoreState();
    impl.pending.opacity = 1.0f;
    return 0;
}

int GpuRasterPrimitive::applyMaskToRgbaTexture(std::uint32_t tex, int texW, int texH, int dstX, int dstY, int dstW,
    int dstH, const MaskModel& mask, float extraRotationDeg, int aspectW, int aspectH, bool fullPreview)
{
    if (!isInitialized() || tex == 0 || texW <= 0 || texH <= 0 || dstW <= 0 || dstH <= 0) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyMaskToRgbaTexture: bad inputs tex={} {}x{} dst=({},{},{}x{})", tex, texW,
            texH, dstX, dstY, dstW, dstH);
        return -1;
    }
    GLint readFbo = 0;
    GLint drawFbo = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    const int x0 = std::clamp(dstX, 0, texW);
    const int y0 = std::clamp(texH - dstY - dstH, 0, texH);
    Impl& impl = *m_impl;
    const auto copyRegion = [&]() -> int {
        GLint scratchFbo = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &scratchFbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
        glBlitFramebuffer(x0, y0, x0 + dstW, y0 + dstH, 0, 0, dstW, dstH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, dstW, dstH);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(scratchFbo));
        return 0;
    };
    (void)impl;
    const int rc = applyMaskOverlay(dstX, dstY, dstW, dstH, texW, texH, mask, extraRotationDeg, aspectW, aspectH,
        copyRegion, nullptr, fullPreview);
    if (rc == -7) {
        SPDLOG_WARN("GpuRasterPrimitive::applyMaskToRgbaTexture: mask shader not loaded or unsupported type={}, "
                    "leaving texture unmasked",
            mask.type);
    } else if (rc != 0) {
        SPDLOG_ERROR("GpuRasterPrimitive::applyMaskToRgbaTexture: failed rc={} type={}", rc, mask.type);
    }
    return rc;
}

} // namespace kx
