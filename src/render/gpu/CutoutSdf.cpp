// Signed distance field of the cutout matte by jump flooding on a raster of at most 720 texels
// per side: seed pass (texels on both sides of the edge), log2(step) + 1 flood passes, resolve.
#include "render/gpu/CutoutStroke.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

// Two RG32F framebuffer/texture pairs with one grow-only capacity; requests outside 1..8192 are refused.
bool ensureSdfScratch(ScratchTarget& t, int width, int height)
{
    if (width < 1 || height < 1 || width > 8192 || height > 8192)
        return false;
    if (t.width >= width && t.height >= height && t.framebuffers[0] != 0 && t.framebuffers[1] != 0)
        return true;
    const int newW = std::max(t.width, width);
    const int newH = std::max(t.height, height);
    for (int i = 0; i < 2; ++i) {
        if (t.textures[i] == 0)
            glGenTextures(1, &t.textures[i]);
        glBindTexture(GL_TEXTURE_2D, t.textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, newW, newH, 0, GL_RG, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (t.framebuffers[i] == 0)
            glGenFramebuffers(1, &t.framebuffers[i]);
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.textures[i], 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    }
    t.width = newW;
    t.height = newH;
    return true;
}

} // namespace

bool GpuRasterPrimitiveImpl::buildCutoutSdf(int W, int H, float maxDistancePx, int& sdfWidth, int& sdfHeight, int& slot)
{
    const Shader& seed = program(ProgramId::CutoutSdfSeed);
    const Shader& jfa = program(ProgramId::CutoutSdfJfa);
    const Shader& resolve = program(ProgramId::CutoutSdfResolve);
    if (!seed.isLoaded() || !jfa.isLoaded() || !resolve.isLoaded())
        return false;
    const CutoutSdfPlan plan = planCutoutSdf(W, H, maxDistancePx);
    ScratchTarget& sdf = scratch(ScratchSet::CutoutSdf);
    if (!ensureSdfScratch(sdf, plan.width, plan.height)) {
        SPDLOG_ERROR(
            "GpuRasterPrimitive::buildCutoutSdf: RG32F scratch alloc failed for {}x{}", plan.width, plan.height);
        return false;
    }
    const ScratchTarget& matte = scratch(ScratchSet::CutoutMatte);
    const float matteScaleX = static_cast<float>(W) / static_cast<float>(matte.width);
    const float matteScaleY = static_cast<float>(H) / static_cast<float>(matte.height);
    const auto target = [&](int i) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sdf.framebuffers[static_cast<std::size_t>(i)]);
        glViewport(0, 0, plan.width, plan.height);
        glDisable(GL_BLEND);
    };
    const float sizeX = static_cast<float>(plan.width);
    const float sizeY = static_cast<float>(plan.height);

    target(0);
    seed.use();
    seed.setVec2("u_sdfSize", sizeX, sizeY);
    seed.setVec2("u_matteUvScale", matteScaleX, matteScaleY);
    seed.setVec2("u_texScale", 1.f, 1.f);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, matte.textures[0]);
    glActiveTexture(GL_TEXTURE0);
    drawQuad();

    int current = 0;
    jfa.use();
    jfa.setVec2("u_sdfSize", sizeX, sizeY);
    jfa.setVec2("u_texScale", 1.f, 1.f);
    for (int step = plan.firstStep;; step /= 2) {
        jfa.setInt("u_step", step);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sdf.textures[static_cast<std::size_t>(current)]);
        target(1 - current);
        drawQuad();
        current = 1 - current;
        if (step <= 1)
            break;
    }

    resolve.use();
    resolve.setVec2("u_sdfSize", sizeX, sizeY);
    resolve.setVec2("u_matteUvScale", matteScaleX, matteScaleY);
    resolve.setFloat("u_pxPerTexel", plan.pxPerTexel);
    resolve.setFloat("u_maxDistPx", maxDistancePx);
    resolve.setVec2("u_texScale", 1.f, 1.f);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, matte.textures[0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sdf.textures[static_cast<std::size_t>(current)]);
    target(1 - current);
    drawQuad();

    sdfWidth = plan.width;
    sdfHeight = plan.height;
    slot = 1 - current;
    return true;
}

} // namespace kx
