// Two-clip transitions from two baked plates: one quad of the shader family's plate program,
// blended premultiplied source-over onto the bound framebuffer.
#include "render/compositor/DualClipPlateParams.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kx {

namespace {

using P = ProgramId;

// Family id 1..11 to its plate program.
constexpr std::array<P, 11> kFamilyPrograms { P::TransitionWipePlate, P::TransitionSlidePlate,
    P::TransitionDissolvePlate, P::TransitionBlurPlate, P::TransitionPixelatePlate, P::TransitionCirclePlate,
    P::TransitionZoomPlate, P::TransitionRotatePlate, P::TransitionShakePlate, P::TransitionOverlayPlate,
    P::TransitionMattePlate };

constexpr int kOverlayFamily = 10;
constexpr int kMatteFamily = 11;

bool usable(const PlateRef& plate)
{
    return plate.allocated && plate.texture != 0;
}

float clamp01(float v)
{
    return std::isnan(v) ? v : std::clamp(v, 0.0f, 1.0f);
}

struct SavedBlendState {
    GLint viewport[4] = {};
    GLboolean blend = GL_FALSE;
    GLint srcRgb = GL_ONE, dstRgb = GL_ZERO, srcAlpha = GL_ONE, dstAlpha = GL_ZERO;

    SavedBlendState()
    {
        glGetIntegerv(GL_VIEWPORT, viewport);
        blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    }
    void restore() const
    {
        glBlendFuncSeparate(static_cast<GLenum>(srcRgb), static_cast<GLenum>(dstRgb), static_cast<GLenum>(srcAlpha),
            static_cast<GLenum>(dstAlpha));
        if (!blend)
            glDisable(GL_BLEND);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
};

// Binds the matte texture on the active unit, uploading the frame when its key changed.
// True when the frame is a usable mask.
bool bindMatte(GpuRasterPrimitiveImpl& impl, const MatteFrame* frame)
{
    if (impl.plateMatteTexture == 0) {
        glGenTextures(1, &impl.plateMatteTexture);
        glBindTexture(GL_TEXTURE_2D, impl.plateMatteTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, impl.plateMatteTexture);
    }
    if (frame == nullptr || frame->width < 1 || frame->height < 1
        || frame->pixels.size() < static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height))
        return false;
    if (frame->id != impl.plateMatteKey) {
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (frame->width == impl.plateMatteWidth && frame->height == impl.plateMatteHeight) {
            glTexSubImage2D(
                GL_TEXTURE_2D, 0, 0, 0, frame->width, frame->height, GL_RED, GL_UNSIGNED_BYTE, frame->pixels.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, frame->width, frame->height, 0, GL_RED, GL_UNSIGNED_BYTE,
                frame->pixels.data());
            impl.plateMatteWidth = frame->width;
            impl.plateMatteHeight = frame->height;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        impl.plateMatteKey = frame->id;
    }
    return true;
}

void setFamilyUniforms(const Shader& s, int family, const PlateTransitionParams& p)
{
    switch (family) {
    case 1:
        s.setVec2("u_direction", p.direction[0], p.direction[1]);
        s.setFloat("u_softness", p.softness);
        s.setInt("u_curtainMode", p.curtainMode);
        break;
    case 2:
        s.setVec2("u_direction", p.direction[0], p.direction[1]);
        s.setInt("u_pushMode", p.pushMode ? 1 : 0);
        break;
    case 3:
        s.setInt("u_variant", p.variant == 1 ? 1 : 0);
        break;
    case 4:
        s.setFloat("u_blurStrength", p.blurStrength);
        break;
    case 5:
        s.setFloat("u_blockMax", p.blockMax);
        break;
    case 6:
        s.setInt("u_variant", p.variant == 0 || p.variant == 1 ? p.variant : 0);
        break;
    case 7: {
        const ZoomPlateBlock& z = p.zoom;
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
        s.setFloat("u_slabbyRadiusUV", z.slabbyRadiusUV);
        break;
    }
    case 8: {
        const RotatePlateBlock& r = p.rotate;
        s.setFloat("u_aScale", r.aScale);
        s.setFloat("u_aAngleRad", r.aAngleRad);
        s.setFloat("u_aBlurAngleRad", r.aBlurAngleRad);
        s.setFloat("u_bScale", r.bScale);
        s.setFloat("u_bAngleRad", r.bAngleRad);
        s.setFloat("u_bBlurAngleRad", r.bBlurAngleRad);
        s.setVec2("u_rotPivot", r.rotPivot[0], r.rotPivot[1]);
        s.setVec2("u_blurCenter", r.blurCenter[0], r.blurCenter[1]);
        break;
    }
    case 9:
        s.setVec2("u_translateUV", p.shake.translateUV[0], p.shake.translateUV[1]);
        s.setVec2("u_motionBlurOffsetUV", p.shake.motionBlurOffsetUV[0], p.shake.motionBlurOffsetUV[1]);
        break;
    case kOverlayFamily:
        s.setInt("u_variant", p.variant >= 0 && p.variant <= 3 ? p.variant : 0);
        break;
    case kMatteFamily:
        s.setVec2("u_matteScale", p.matteScale[0], p.matteScale[1]);
        s.setInt("u_rightInFront", p.rightInFront ? 1 : 0);
        s.setFloat("u_matteFallback", p.matteFallback);
        break;
    default:
        break;
    }
}

} // namespace

int GpuRasterPrimitive::drawDualClipFromPlates(const PlateRef& plateA, const PlateRef& plateB, int canvasWidth,
    int canvasHeight, const PlateTransitionParams& params)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("drawDualClipFromPlates: not initialized");
        return -1;
    }
    if (!usable(plateA)) {
        SPDLOG_ERROR("drawDualClipFromPlates: plateA invalid");
        return -2;
    }
    if (canvasWidth < 1 || canvasHeight < 1) {
        SPDLOG_ERROR("drawDualClipFromPlates: bad canvas {}x{}", canvasWidth, canvasHeight);
        return -3;
    }
    const int family = params.family;
    if (family < 1 || family > static_cast<int>(kFamilyPrograms.size()))
        return -7;
    Impl& impl = *m_impl;
    const Shader& shader = impl.program(kFamilyPrograms[static_cast<std::size_t>(family - 1)]);
    if (!shader.isLoaded())
        return -7;
    if (family != kOverlayFamily && !usable(plateB)) {
        SPDLOG_DEBUG("drawDualClipFromPlates(id={}): plateB missing; caller falls back to legacy YUV path", family);
        return -7;
    }

    const SavedBlendState saved;
    glViewport(0, 0, canvasWidth, canvasHeight);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, plateA.texture);
    if (family != kOverlayFamily) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, plateB.texture);
    }
    bool useFallback = true;
    if (family == kMatteFamily) {
        glActiveTexture(GL_TEXTURE2);
        useFallback = !bindMatte(impl, params.matteFrame.get());
    }
    glActiveTexture(GL_TEXTURE0);

    shader.use();
    shader.setFloat("u_progress", clamp01(params.progress));
    setFamilyUniforms(shader, family, params);
    if (family == kMatteFamily)
        shader.setInt("u_useFallback", useFallback ? 1 : 0);
    impl.drawQuad();
    glActiveTexture(GL_TEXTURE0);

    impl.resetPendingDrawState();
    saved.restore();
    return 0;
}

} // namespace kx
