// Magnifier lens passes: the enlarged capture through the shape, the distance-field border and
// the cover image.
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/LensPassState.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

// Constants shared with the distance-field bake (SvgShapeTextures.cpp).
constexpr float kSdfNormalizeRangePx = 160.0f;
constexpr float kShapeUnitsToSdfTexels = 0.85333335f; // 1024 / 1200
constexpr float kSdfShapeScale = 0.8333333f;          // 1000 / 1200
constexpr float kSdfShapeOffset = 0.0833333f;

} // namespace

int GpuRasterPrimitive::drawMagnifier(std::uint32_t captureTex, int captureW, int captureH, int dstX, int dstY,
    int dstW, int dstH, int targetH, double zoom, float opacity, std::uint32_t maskTex, bool useZoomBorder,
    float borderR, float borderG, float borderB, float borderA, double borderScaleRatio,
    const OverlayTransform& orientation)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("drawMagnifier: not initialized");
        return -1;
    }
    if (captureTex == 0 || dstW < 1 || dstH < 1)
        return -2;
    Impl& impl = *m_impl;
    const Shader& shader = impl.program(ProgramId::Magnifier);
    if (!shader.isLoaded())
        return -7;
    gpu::PremulOverPass pass(dstX, dstY, dstW, dstH, targetH);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, captureTex);
    shader.use();
    impl.applyOrientationUniforms(shader, orientation, dstW, dstH);
    gpu::setCaptureAndMaskUniforms(shader, captureW, captureH, dstW, dstH, maskTex);
    shader.setFloat("u_zoomScale", static_cast<float>(std::max(zoom, 1.0)));
    shader.setFloat("u_opacity", std::clamp(opacity, 0.0f, 1.0f));
    shader.setInt("u_useZoomBorder", useZoomBorder && maskTex != 0 ? 1 : 0);
    shader.setVec4("u_borderColor", borderR, borderG, borderB, borderA);
    shader.setFloat("u_borderScaleRatio", static_cast<float>(std::max(borderScaleRatio, 0.0001)));
    impl.drawQuad();
    return 0;
}

int GpuRasterPrimitive::drawMagnifierSdfBorder(std::uint32_t sdfTex, int targetH, int dstX, int dstY, int dstW,
    int dstH, float strokeHalfWidth, float borderR, float borderG, float borderB, float borderA, float opacity,
    const OverlayTransform& orientation)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("drawMagnifierSdfBorder: not initialized");
        return -1;
    }
    if (sdfTex == 0 || dstW < 1 || dstH < 1)
        return -2;
    Impl& impl = *m_impl;
    const Shader& shader = impl.program(ProgramId::MagnifierSdfBorder);
    if (!shader.isLoaded())
        return -7;
    gpu::PremulOverPass pass(dstX, dstY, dstW, dstH, targetH);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sdfTex);
    shader.use();
    impl.applyOrientationUniforms(shader, orientation, dstW, dstH);
    const float strokePx = strokeHalfWidth * kShapeUnitsToSdfTexels;
    const float clampedOpacity = std::clamp(opacity, 0.0f, 1.0f);
    shader.setFloat("u_sdfNormalizeRangePx", kSdfNormalizeRangePx);
    shader.setFloat("u_strokeHalfWidthPx", strokePx);
    shader.setFloat("u_sdfShapeScale", kSdfShapeScale);
    shader.setFloat("u_sdfShapeOffset", kSdfShapeOffset);
    shader.setVec4("u_borderColor", borderR, borderG, borderB, borderA);
    shader.setFloat("u_opacity", clampedOpacity);
    SPDLOG_TRACE("[MAGSDF] drawMagnifierSdfBorder sdfTex={} strokeHalfWidthPx={} strokeHalfWidthPxRaster={} dstW={} "
                 "dstH={} rotRad={} opacity={} borderColor=({},{},{},{})",
        sdfTex, strokeHalfWidth, strokePx, dstW, dstH, orientation.rotationDeg * 3.1415927f / 180.0f, clampedOpacity,
        borderR, borderG, borderB, borderA);
    impl.drawQuad();
    return 0;
}

int GpuRasterPrimitive::drawMagnifierCover(std::uint32_t coverTex, int targetH, int dstX, int dstY, int dstW,
    int dstH, float opacity, const OverlayTransform& orientation)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("drawMagnifierCover: not initialized");
        return -1;
    }
    if (coverTex == 0 || dstW < 1 || dstH < 1)
        return -2;
    Impl& impl = *m_impl;
    const Shader& shader = impl.program(ProgramId::MagnifierCover);
    if (!shader.isLoaded())
        return -7;
    gpu::PremulOverPass pass(dstX, dstY, dstW, dstH, targetH);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, coverTex);
    shader.use();
    impl.applyOrientationUniforms(shader, orientation, dstW, dstH);
    shader.setFloat("u_opacity", std::clamp(opacity, 0.0f, 1.0f));
    impl.drawQuad();
    return 0;
}

} // namespace kx
