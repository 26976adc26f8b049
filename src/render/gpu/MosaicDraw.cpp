// Mosaic cells over a capture of the canvas, inside an optional shape mask.
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/LensPassState.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

int GpuRasterPrimitive::drawMosaicPixelate(std::uint32_t captureTex, int captureW, int captureH, int dstX, int dstY,
    int dstW, int dstH, int targetH, int style, double cellPx, float opacity, std::uint32_t maskTex)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("drawMosaicPixelate: not initialized");
        return -1;
    }
    if (captureTex == 0 || dstW < 1 || dstH < 1)
        return -2;
    Impl& impl = *m_impl;
    const Shader& shader = impl.program(ProgramId::MosaicPixelate);
    if (!shader.isLoaded())
        return -7;
    gpu::PremulOverPass pass(dstX, dstY, dstW, dstH, targetH);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, captureTex);
    shader.use();
    gpu::setCaptureAndMaskUniforms(shader, captureW, captureH, dstW, dstH, maskTex);
    shader.setVec2("u_dstSizePx", static_cast<float>(dstW), static_cast<float>(dstH));
    shader.setFloat("u_cellPx", static_cast<float>(std::max(cellPx, 1.0)));
    shader.setInt("u_style", style);
    shader.setFloat("u_opacity", std::clamp(opacity, 0.0f, 1.0f));
    impl.drawQuad();
    return 0;
}

} // namespace kx
