// Basic fx effects: one decoded frame moved, zoomed and rotated by the effect's curves, with the
// motion blur that follows the motion, the flash cover colour and the slice's blur style. Frames
// without any pass are drawn in one call; the others go through the fx basic scratch pair.
#include "core/media/VideoFrameYuv420.h"
#include "render/geometry/FxMatrices.h"
#include "render/gpu/GlHelpers.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "utils/fx/FxBasic.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool isFreeMotion(int kind)
{
    return kind >= 210 && kind <= 237;
}

bool isMoveScene(int kind)
{
    return kind >= 200 && kind <= 205;
}

bool isFlash(int kind)
{
    return kind == 236 || kind == 237;
}

// Picture program uniforms shared by the direct path and the scratch path.
void setMoveSceneUniforms(GpuRasterPrimitiveImpl& impl, const Shader& shader, const Mat4f& matrix,
    const OverlayTransform& orientation, int fitW, int fitH, const GpuRasterPrimitive::FxBasicCrop& crop, bool hasAlpha,
    float opacity)
{
    shader.use();
    static constexpr float kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    glUniformMatrix4fv(glGetUniformLocation(shader.program(), "transformMatrix"), 1, GL_FALSE, matrix.data());
    glUniformMatrix4fv(glGetUniformLocation(shader.program(), "orthographicMatrix"), 1, GL_FALSE, kIdentity);
    shader.setFloat("hwRatio", 1.f);
    shader.setFloat("u_opacity", opacity);
    impl.applyOrientationUniforms(shader, orientation, fitW, fitH);
    shader.setVec4("u_srcRect", crop.left, crop.top, crop.right, crop.bottom);
    shader.setFloat("u_cropAngleRad", crop.angleRad);
    shader.setInt("u_hasAlpha", hasAlpha ? 1 : 0);
}

void bindPlanes(const GpuRasterPrimitiveImpl& impl, bool nv12, bool hasAlpha)
{
    const YuvPlaneSet& set = impl.currentPlanes;
    if (hasAlpha) {
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, impl.fxAlphaTexture);
    }
    if (nv12) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, set.uv);
    } else {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, set.v);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, set.u);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, set.y);
}

void unbindPlanes(bool nv12, bool hasAlpha)
{
    if (hasAlpha) {
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (!nv12) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// One full-scratch pass of a blur.vs program from `source` into `target`; blending off.
void beginPass(const Shader& shader, std::uint32_t target, std::uint32_t source, int w, int h, bool clear)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    if (clear) {
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    shader.use();
    shader.setInt("tex_rgba", 0);
    shader.setVec2("u_texScale", 1.f, 1.f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
}

// Whether the luma plane holds every row at its stride (a shorter plane is not read at all).
bool alphaPlaneComplete(const VideoFrameYuv420& alpha)
{
    const std::size_t stride = static_cast<std::size_t>(std::max(alpha.strideY, alpha.width));
    return alpha.y.size()
        >= stride * static_cast<std::size_t>(alpha.height - 1) + static_cast<std::size_t>(alpha.width);
}

} // namespace

int GpuRasterPrimitive::drawFxBasic(const VideoFrameYuv420& frame, int kind, float progress, int fitMode, int canvasW,
    int canvasH, std::int64_t effectLengthUs, std::int64_t naturalLengthUs, float intensity, int dstX, int dstY,
    int dstW, int dstH, float rotationDeg, int unrotWidth, int unrotHeight, bool flipX, bool flipY,
    const FxBasicCrop& crop, int blurType, double blurRadius, double blurCenterX, double blurCenterY, int* outX,
    int* outY, int* outW, int* outH)
{
    // The pending alpha frame applies to this call only, whatever its outcome.
    const VideoFrameYuv420* alphaFrame = m_impl ? m_impl->pendingAlphaFrame : nullptr;
    if (m_impl)
        m_impl->pendingAlphaFrame = nullptr;
    const bool nv12 = frame.layout == VideoFrameYuv420::Layout::NV12;
    const bool hasAlpha = alphaFrame && alphaFrame->width >= 1 && alphaFrame->height >= 1 && !alphaFrame->y.empty()
        && !nv12 && alphaPlaneComplete(*alphaFrame);

    const bool hasUnrot = unrotWidth >= 1 && unrotHeight >= 1;
    const bool rotated = dstW >= 1 && std::fabs(rotationDeg) > 0.01f && hasUnrot;
    const bool fullCanvas = isFreeMotion(kind) && hasUnrot;
    const bool foldLater = rotated && !isFreeMotion(kind);

    if (!isInitialized()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxBasic: not initialized");
        return -1;
    }
    Impl& impl = *m_impl;

    int x = 0;
    int y = 0;
    int w = canvasW;
    int h = canvasH;
    if (dstW >= 1) {
        x = dstX;
        y = dstY;
        w = dstW;
        h = dstH;
    }
    if (foldLater) {
        w = unrotWidth;
        h = unrotHeight;
        x = dstX + (dstW - unrotWidth) / 2;
        y = dstY + (dstH - unrotHeight) / 2;
    }
    if (fullCanvas) {
        x = 0;
        y = 0;
        w = canvasW;
        h = canvasH;
    }
    if (dstW < 1) {
        glClearColor(0.f, 0.f, 0.f, hasAlpha ? 0.f : 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    if (frame.width < 1 || frame.height < 1 || frame.y.empty()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxBasic: src invalid");
        return -2;
    }
    if (canvasW < 1 || canvasH < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxBasic: bad canvas {}x{}", canvasW, canvasH);
        return -3;
    }
    if (frame.layout == VideoFrameYuv420::Layout::P010) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxBasic: P010 input not supported (fx-basic moveScene family has no "
                     "P010 shader yet)");
        return -4;
    }
    const Shader& scene = impl.program(nv12 ? ProgramId::FxBasicMoveSceneNv12 : ProgramId::FxBasicMoveScene);
    if (!scene.isLoaded()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxBasic: shader not loaded (nv12={})", nv12);
        return -4;
    }
    if (w < 1 || h < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxBasic: bad canvas {}x{}", w, h);
        return -3;
    }

    impl.uploadYuvFrame(frame);
    if (hasAlpha) {
        if (impl.fxAlphaTexture == 0 || impl.fxAlphaWidth != alphaFrame->width
            || impl.fxAlphaHeight != alphaFrame->height) {
            glActiveTexture(GL_TEXTURE3);
            allocR8Texture(impl.fxAlphaTexture, alphaFrame->width, alphaFrame->height);
            impl.fxAlphaWidth = alphaFrame->width;
            impl.fxAlphaHeight = alphaFrame->height;
        }
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, impl.fxAlphaTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, alphaFrame->strideY);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, alphaFrame->width, alphaFrame->height, GL_RED, GL_UNSIGNED_BYTE,
            alphaFrame->y.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glActiveTexture(GL_TEXTURE0);
    }

    GLint savedViewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    const auto restoreViewport
        = [&] { glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]); };

    // Fit the (cropped) picture into the draw rectangle.
    int fitW = w;
    int fitH = h;
    int offX = 0;
    int offY = 0;
    if (!fullCanvas) {
        const double cropW = std::clamp(static_cast<double>(crop.right) - crop.left, 0.0, 1.0);
        const double cropH = std::clamp(static_cast<double>(crop.bottom) - crop.top, 0.0, 1.0);
        const double srcAspect = (cropW > 0 ? cropW * frame.width : frame.width)
            / (cropH > 0 ? cropH * frame.height : static_cast<double>(frame.height));
        const double dstAspect = static_cast<double>(w) / h;
        if (fitMode != 2 && srcAspect > 0 && std::fabs(srcAspect / dstAspect - 1.0) > 0.02) {
            bool wide = srcAspect > dstAspect;
            if (fitMode != 0)
                wide = !wide;
            if (wide) {
                fitW = w;
                fitH = static_cast<int>(w / srcAspect + 0.5);
            } else {
                fitW = static_cast<int>(h * srcAspect + 0.5);
                fitH = h;
            }
            offX = (w - fitW) / 2;
            offY = (h - fitH) / 2;
        }
    }
    const int vpX = x + offX;
    const int vpY = canvasH - y - h + offY;
    glViewport(vpX, vpY, fitW, fitH);
    if (outX)
        *outX = foldLater ? dstX : x + offX;
    if (outY)
        *outY = foldLater ? dstY : y + offY;
    if (outW)
        *outW = foldLater ? dstW : fitW;
    if (outH)
        *outH = foldLater ? dstH : fitH;

    OverlayTransform orientation;
    orientation.flipX = flipX;
    orientation.flipY = flipY;
    orientation.rotationDeg = rotationDeg;
    if (fullCanvas) {
        orientation.unrotWidth = unrotWidth;
        orientation.unrotHeight = unrotHeight;
        orientation.rotPivot01
            = { static_cast<float>((dstX + dstW * 0.5) / canvasW), static_cast<float>((dstY + dstH * 0.5) / canvasH) };
    }
    orientation.anchorPoint01 = { 0.5f, 0.5f };
    orientation.compositorPair = { 0.5f, 0.5f };

    // Sample the effect.
    const float effLen = static_cast<float>(effectLengthUs / 1e6);
    const float natLen = static_cast<float>(naturalLengthUs / 1e6);
    float p = progress;
    if (effLen > 0.f && natLen > 0.f) {
        if (isMoveScene(kind))
            p = fxBasicNaturalProgress(progress, effLen, natLen);
        else if (isFlash(kind))
            p = fxBasicLoopProgress(progress, effLen, natLen);
    }
    FxBasicData data = sampleFxBasic(kind, p);
    if (isMoveScene(kind))
        data.scale = fxBasicScaleWithIntensity(data.scale, intensity);
    FxTransformParams tp;
    tp.centerX = data.centerX;
    tp.centerY = data.centerY;
    tp.scale = data.scale;
    tp.rotationTurns = data.rotation;
    tp.pivotX = data.pivotX;
    tp.pivotY = data.pivotY;
    const Mat4f matrix = isFreeMotion(kind) ? fxTransformMatrix(tp, fitW, fitH) : fxZoomMatrix(tp);

    // Motion values, per second of timeline.
    const double rate = effectLengthUs > 0 ? 1e6 / static_cast<double>(effectLengthUs) : 1.0;
    const double vx = data.dCenterX * rate;
    const double vy = data.dCenterY * rate;
    const double speed = std::sqrt(vx * vx + vy * vy);
    const double zoom = std::clamp(-(data.dScale * rate) * data.blurFactor * 0.2, -0.06, 0.06);
    const double motionPx = (std::min(fitW, fitH) / 1080.0) * (data.blurFactor * speed * 36.0);
    const double rollAngle = data.dRotation * 2.0 * kPi * data.blurFactor * 0.025;

    const bool zoomCandidate = std::fabs(zoom) >= 0.001;
    const bool zoomBlur = kind == 219 ? (data.dScale <= 0.f && zoomCandidate)
                                      : ((kind >= 210 && kind <= 218) || (kind >= 220 && kind <= 237)) && zoomCandidate;
    const bool motionBlur = isFreeMotion(kind) && !zoomBlur && motionPx >= 0.1;
    const bool rollBlur = isFreeMotion(kind) && !zoomBlur && !motionBlur && std::fabs(rollAngle) >= 0.001;
    const bool cover = isFlash(kind);
    const bool sliceBlur = blurType > 0 && blurRadius > 0;

    if (!zoomBlur && !motionBlur && !rollBlur && !cover && !sliceBlur && !rotated) {
        setMoveSceneUniforms(impl, scene, matrix, orientation, fitW, fitH, crop, hasAlpha, impl.pending.opacity);
        bindPlanes(impl, nv12, hasAlpha);
        impl.drawQuad();
        impl.pending.opacity = 1.f;
        unbindPlanes(nv12, hasAlpha);
        restoreViewport();
        return 0;
    }

    // Scratch path.
    GLint savedFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
    const GLboolean savedBlend = glIsEnabled(GL_BLEND);
    GLint blendFactors[4] = {};
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendFactors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendFactors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendFactors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendFactors[3]);
    const auto restoreBlend = [&] {
        glBlendFuncSeparate(static_cast<GLenum>(blendFactors[0]), static_cast<GLenum>(blendFactors[1]),
            static_cast<GLenum>(blendFactors[2]), static_cast<GLenum>(blendFactors[3]));
        if (savedBlend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    };

    ScratchTarget& scratch = impl.scratch(ScratchSet::FxBasic);
    scratch.n = 2;
    if (scratch.width != fitW || scratch.height != fitH) {
        scratch.width = 0;
        scratch.height = 0;
    }
    std::int32_t reqW = fitW;
    std::int32_t reqH = fitH;
    if (fitW > 8192 || fitH > 8192
        || !ensureScratchTarget(
            scratch.framebuffers.data(), scratch.textures.data(), scratch.width, scratch.height, reqW, reqH, 2)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawFxBasic: blur scratch alloc failed (need {}x{})", fitW, fitH);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
        restoreViewport();
        return -5;
    }

    // The inner passes run with blending off: each replaces its target.
    glBindFramebuffer(GL_FRAMEBUFFER, scratch.framebuffers[0]);
    glViewport(0, 0, fitW, fitH);
    glDisable(GL_BLEND);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    setMoveSceneUniforms(impl, scene, matrix, orientation, fitW, fitH, crop, hasAlpha, 1.f);
    bindPlanes(impl, nv12, hasAlpha);
    impl.drawQuad();
    unbindPlanes(nv12, hasAlpha);
    int cur = 0;
    const auto flip = [&] { cur = 1 - cur; };

    if (zoomBlur && impl.program(ProgramId::BlurZoom).isLoaded()) {
        const Shader& s = impl.program(ProgramId::BlurZoom);
        beginPass(s, scratch.framebuffers[1], scratch.textures[0], fitW, fitH, false);
        s.setFloat("u_intensity", static_cast<float>(std::fabs(zoom)));
        s.setVec2("u_center", 0.5f, 0.5f);
        s.setFloat("u_opacity", 1.f);
        impl.drawQuad();
        cur = 1;
    }
    if (motionBlur && impl.program(ProgramId::BlurMotion).isLoaded()) {
        const Shader& s = impl.program(ProgramId::BlurMotion);
        beginPass(s, scratch.framebuffers[1 - cur], scratch.textures[cur], fitW, fitH, false);
        s.setVec2("u_dir", speed > 0 ? static_cast<float>(vx / speed) : 0.f,
            speed > 0 ? static_cast<float>(-vy / speed) : 0.f);
        s.setFloat("u_blurSize", static_cast<float>(motionPx));
        s.setVec2("u_srcSize", static_cast<float>(fitW), static_cast<float>(fitH));
        s.setFloat("u_opacity", 1.f);
        impl.drawQuad();
        flip();
    }
    if (rollBlur && impl.program(ProgramId::FxBasicRollBlur).isLoaded()) {
        const Shader& s = impl.program(ProgramId::FxBasicRollBlur);
        beginPass(s, scratch.framebuffers[1 - cur], scratch.textures[cur], fitW, fitH, false);
        s.setFloat("u_angle", static_cast<float>(rollAngle));
        s.setFloat("u_opacity", 1.f);
        impl.drawQuad();
        flip();
    }
    if (sliceBlur) {
        const double r = blurRadius;
        if (blurType == 1 && impl.program(ProgramId::BlurGaussian).isLoaded()) {
            const float sigma = static_cast<float>(std::max(fitW, fitH) * r / 4600.0);
            gaussianBlurPass(
                scratch.textures[cur], scratch.framebuffers[1 - cur], sigma, 1.f, 0.f, fitW, fitH, 1.f, 1.f);
            flip();
            gaussianBlurPass(
                scratch.textures[cur], scratch.framebuffers[1 - cur], sigma, 0.f, 1.f, fitW, fitH, 1.f, 1.f);
            flip();
        } else if ((blurType == 2 || blurType == 3) && impl.program(ProgramId::BlurMotion).isLoaded()) {
            const Shader& s = impl.program(ProgramId::BlurMotion);
            beginPass(s, scratch.framebuffers[1 - cur], scratch.textures[cur], fitW, fitH, true);
            s.setFloat("u_blurSize", static_cast<float>(r * 0.3));
            s.setVec2("u_dir", blurType == 2 ? 1.f : 0.f, blurType == 3 ? 1.f : 0.f);
            s.setVec2("u_srcSize", static_cast<float>(fitW), static_cast<float>(fitH));
            s.setFloat("u_opacity", 1.f);
            impl.drawQuad();
            flip();
        } else if (blurType == 4 && impl.program(ProgramId::BlurZoom).isLoaded()) {
            const Shader& s = impl.program(ProgramId::BlurZoom);
            beginPass(s, scratch.framebuffers[1 - cur], scratch.textures[cur], fitW, fitH, true);
            s.setFloat("u_intensity", static_cast<float>(r / 1000.0));
            s.setVec2("u_center", static_cast<float>(blurCenterX), static_cast<float>(1.0 - blurCenterY));
            s.setFloat("u_opacity", 1.f);
            impl.drawQuad();
            flip();
        }
    }
    if (cover && impl.program(ProgramId::FxBasicCoverColor).isLoaded()) {
        const Shader& s = impl.program(ProgramId::FxBasicCoverColor);
        beginPass(s, scratch.framebuffers[1 - cur], scratch.textures[cur], fitW, fitH, false);
        const auto c = fxBasicCoverColor(kind, p);
        s.setVec4("u_cover", c[0], c[1], c[2], c[3]);
        impl.drawQuad();
        flip();
    }

    // Premultiplied composite of the result over the caller's framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
    int cvX = vpX;
    int cvY = vpY;
    int cvW = fitW;
    int cvH = fitH;
    if (foldLater) {
        const double a = rotationDeg * kPi / 180.0;
        const int bw = static_cast<int>(std::lround(fitW * std::fabs(std::cos(a)) + fitH * std::fabs(std::sin(a))));
        const int bh = static_cast<int>(std::lround(fitW * std::fabs(std::sin(a)) + fitH * std::fabs(std::cos(a))));
        cvX = x + offX + fitW / 2 - bw / 2;
        cvY = canvasH - y - h + offY + fitH / 2 - bh / 2;
        cvW = bw;
        cvH = bh;
    }
    glViewport(cvX, cvY, cvW, cvH);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const Shader& image = impl.program(ProgramId::Image);
    if (image.isLoaded()) {
        OverlayTransform composite;
        composite.flipY = true; // the scratch is stored bottom-up
        if (foldLater) {
            composite.rotationDeg = rotationDeg;
            composite.unrotWidth = fitW;
            composite.unrotHeight = fitH;
        }
        composite.compositorPair = { 0.5f, 0.5f };
        image.use();
        image.setInt("tex_rgba", 0);
        impl.applyOrientationUniforms(image, composite, cvW, cvH);
        image.setFloat("u_opacity", impl.pending.opacity);
        image.setVec4("u_srcRect", 0.f, 0.f, 1.f, 1.f);
        image.setFloat("u_cropAngleRad", 0.f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scratch.textures[cur]);
        impl.drawQuad();
    }
    restoreBlend();
    impl.pending.opacity = 1.f;
    if (hasAlpha) {
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    restoreViewport();
    return 0;
}

} // namespace kx
