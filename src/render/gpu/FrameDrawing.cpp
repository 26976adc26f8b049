// Frame draws: YUV 4:2:0, NV12 and P010 frames and premultiplied RGBA pictures, the one-shot
// per-draw setters and the upload caches they use.
#include "render/gpu/ColourDecode.h"
#include "render/gpu/FrameFit.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

using Layout = VideoFrameYuv420::Layout;

// Bytes a plane must hold for `rows` rows of `rowBytes` at `stride`.
bool planeHolds(const std::vector<std::uint8_t>& plane, std::int32_t stride, std::int64_t rowBytes, std::int64_t rows)
{
    if (rows <= 0 || rowBytes <= 0)
        return true;
    if (stride < rowBytes)
        return false;
    return static_cast<std::int64_t>(plane.size()) >= static_cast<std::int64_t>(stride) * (rows - 1) + rowBytes;
}

// A frame is drawable when it has a size and a luma plane and every plane its layout reads is
// large enough for the rows the upload reads at its stride (a short plane would be over-read).
// Strides of 16-bit and interleaved planes must be whole samples: the upload passes the row
// length in samples, and a remainder would skew every row.
bool frameDrawable(const VideoFrameYuv420& f)
{
    if (f.width < 1 || f.height < 1 || f.y.empty())
        return false;
    const std::int64_t cw = f.width / 2;
    const std::int64_t ch = f.height / 2;
    switch (f.layout) {
    case Layout::I420:
        return planeHolds(f.y, f.strideY, f.width, f.height) && planeHolds(f.u, f.strideU, cw, ch)
            && planeHolds(f.v, f.strideV, cw, ch);
    case Layout::NV12:
        return f.strideU % 2 == 0 && planeHolds(f.y, f.strideY, f.width, f.height)
            && planeHolds(f.u, f.strideU, cw * 2, ch);
    case Layout::P010:
        return f.strideY % 2 == 0 && f.strideU % 4 == 0
            && planeHolds(f.y, f.strideY, std::int64_t(f.width) * 2, f.height)
            && planeHolds(f.u, f.strideU, cw * 4, ch);
    }
    return false;
}

std::uint32_t createPlaneTexture(GLenum internalFormat, GLenum format, GLenum type, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

YuvPlaneSet createPlaneSet(int width, int height, Layout layout)
{
    YuvPlaneSet set { width, height, layout };
    const int cw = width / 2;
    const int ch = height / 2;
    switch (layout) {
    case Layout::I420:
        set.y = createPlaneTexture(GL_R8, GL_RED, GL_UNSIGNED_BYTE, width, height);
        set.u = createPlaneTexture(GL_R8, GL_RED, GL_UNSIGNED_BYTE, cw, ch);
        set.v = createPlaneTexture(GL_R8, GL_RED, GL_UNSIGNED_BYTE, cw, ch);
        break;
    case Layout::NV12:
        set.y = createPlaneTexture(GL_R8, GL_RED, GL_UNSIGNED_BYTE, width, height);
        set.uv = createPlaneTexture(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, cw, ch);
        break;
    case Layout::P010:
        set.y = createPlaneTexture(GL_R16, GL_RED, GL_UNSIGNED_SHORT, width, height);
        set.uv = createPlaneTexture(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, cw, ch);
        break;
    }
    return set;
}

void deletePlaneSet(YuvPlaneSet& set)
{
    for (std::uint32_t* name : { &set.y, &set.u, &set.v, &set.uv }) {
        if (*name != 0)
            glDeleteTextures(1, name);
        *name = 0;
    }
}

void uploadPlane(GLenum unit, std::uint32_t texture, GLint rowLength, int width, int height, GLenum format, GLenum type,
    const std::uint8_t* data)
{
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, data);
}

std::uint64_t rgbaEstimate(std::int64_t width, std::int64_t height)
{
    return static_cast<std::uint64_t>(width * height * 16 / 3);
}

struct SavedViewport {
    GLint v[4] = {};
    SavedViewport() { glGetIntegerv(GL_VIEWPORT, v); }
    void restore() const { glViewport(v[0], v[1], v[2], v[3]); }
};

} // namespace

Shader* GpuRasterPrimitiveImpl::uploadYuvFrame(const VideoFrameYuv420& frame)
{
    auto it = std::find_if(planeSets.begin(), planeSets.end(), [&](const YuvPlaneSet& s) {
        return s.width == frame.width && s.height == frame.height && s.layout == frame.layout;
    });
    if (it != planeSets.end()) {
        planeSets.splice(planeSets.begin(), planeSets, it);
    } else {
        if (planeSets.size() >= kMaxPlaneSets) {
            deletePlaneSet(planeSets.back());
            planeSets.pop_back();
        }
        planeSets.push_front(createPlaneSet(frame.width, frame.height, frame.layout));
    }
    currentPlanes = planeSets.front();
    const YuvPlaneSet& set = currentPlanes;
    const YuvColourUniforms colour = yuvColourUniforms(frame);

    const int cw = frame.width / 2;
    const int ch = frame.height / 2;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    Shader* shader = nullptr;
    switch (frame.layout) {
    case Layout::P010:
        uploadPlane(GL_TEXTURE0, set.y, frame.strideY / 2, frame.width, frame.height, GL_RED, GL_UNSIGNED_SHORT,
            frame.y.data());
        uploadPlane(GL_TEXTURE1, set.uv, frame.strideU / 4, cw, ch, GL_RG, GL_UNSIGNED_SHORT, frame.u.data());
        shader = &program(ProgramId::Nv12P010);
        break;
    case Layout::NV12:
        uploadPlane(
            GL_TEXTURE0, set.y, frame.strideY, frame.width, frame.height, GL_RED, GL_UNSIGNED_BYTE, frame.y.data());
        uploadPlane(GL_TEXTURE1, set.uv, frame.strideU / 2, cw, ch, GL_RG, GL_UNSIGNED_BYTE, frame.u.data());
        shader = &program(ProgramId::Nv12);
        break;
    case Layout::I420:
        uploadPlane(
            GL_TEXTURE0, set.y, frame.strideY, frame.width, frame.height, GL_RED, GL_UNSIGNED_BYTE, frame.y.data());
        uploadPlane(GL_TEXTURE1, set.u, frame.strideU, cw, ch, GL_RED, GL_UNSIGNED_BYTE, frame.u.data());
        uploadPlane(GL_TEXTURE2, set.v, frame.strideV, cw, ch, GL_RED, GL_UNSIGNED_BYTE, frame.v.data());
        shader = &program(ProgramId::Yuv420p);
        break;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!shader || !shader->isLoaded())
        return nullptr;
    shader->use();
    shader->setInt("u_srcTransfer", colour.srcTransfer);
    shader->setInt("u_srcPrimaries", colour.srcPrimaries);
    shader->setInt("u_srcRange", colour.srcRange);
    shader->setFloat("u_masteringPeakNits", colour.masteringPeakNits);
    return shader;
}

void GpuRasterPrimitiveImpl::applyOrientationUniforms(
    const Shader& shader, const OverlayTransform& transform, int dstWidth, int dstHeight)
{
    shader.setInt("u_flipX", transform.flipX ? 1 : 0);
    shader.setInt("u_flipY", transform.flipY ? 1 : 0);
    shader.setFloat("u_rotRad", transform.rotationDeg * 3.1415927f / 180.0f);
    const bool unrot = transform.unrotWidth >= 1 && transform.unrotHeight >= 1 && dstWidth >= 1 && dstHeight >= 1;
    shader.setVec2(
        "u_dstSize", unrot ? static_cast<float>(dstWidth) : 0.0f, unrot ? static_cast<float>(dstHeight) : 0.0f);
    shader.setVec2("u_unrotSize", unrot ? static_cast<float>(transform.unrotWidth) : 0.0f,
        unrot ? static_cast<float>(transform.unrotHeight) : 0.0f);
    shader.setVec2("u_rotPivot01", transform.rotPivot01[0], transform.rotPivot01[1]);
    shader.setVec2("u_anchorPoint01", transform.anchorPoint01[0], transform.anchorPoint01[1]);
}

void GpuRasterPrimitiveImpl::bindPendingDrawUniforms(const Shader& shader) const
{
    shader.setFloat("u_opacity", pending.opacity);
    shader.setVec4("u_srcRect", pending.srcRect[0], pending.srcRect[1], pending.srcRect[2], pending.srcRect[3]);
    shader.setFloat("u_cropAngleRad", pending.cropAngleRad);
}

void GpuRasterPrimitiveImpl::resetPendingDrawState()
{
    pending.opacity = 1.0f;
    pending.srcRect = { 0.0f, 0.0f, 1.0f, 1.0f };
    pending.cropAngleRad = 0.0f;
}

void GpuRasterPrimitiveImpl::drawQuad() const
{
    glBindVertexArray(quadVao);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void GpuRasterPrimitiveImpl::uploadRgbaTexture(const std::uint8_t* pixels, std::int32_t width, std::int32_t height)
{
    auto it = std::find_if(rgbaUploads.begin(), rgbaUploads.end(),
        [&](const RgbaUploadTexture& e) { return e.width == width && e.height == height; });
    if (it != rgbaUploads.end()) {
        rgbaUploads.splice(rgbaUploads.begin(), rgbaUploads, it);
        glBindTexture(GL_TEXTURE_2D, rgbaUploads.front().texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        std::uint64_t total = rgbaEstimate(width, height);
        for (const RgbaUploadTexture& e : rgbaUploads)
            total += rgbaEstimate(e.width, e.height);
        while (total > kRgbaUploadBudgetBytes && !rgbaUploads.empty()) {
            RgbaUploadTexture& last = rgbaUploads.back();
            glDeleteTextures(1, &last.texture);
            total -= rgbaEstimate(last.width, last.height);
            rgbaUploads.pop_back();
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        rgbaUploads.push_front({ texture, width, height });
    }
    glGenerateMipmap(GL_TEXTURE_2D);
}

int GpuRasterPrimitive::drawYuvFullscreen(
    const VideoFrameYuv420& frame, int fitMode, int canvasWidth, int canvasHeight, const OverlayTransform& transform)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvFullscreen: not initialized");
        return -1;
    }
    if (!frameDrawable(frame)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvFullscreen: src invalid");
        return -2;
    }
    if (canvasWidth < 1 || canvasHeight < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvFullscreen: bad canvas {}x{}", canvasWidth, canvasHeight);
        return -3;
    }
    Impl& impl = *m_impl;
    Shader* shader = impl.uploadYuvFrame(frame);
    if (!shader) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvFullscreen: NV12 frame given but nv12.fs not loaded; producer must "
                     "fall back to sws_scale");
        return -4;
    }
    const SavedViewport saved;
    const FitRect fit = aspectFit(frame.width, frame.height, transform.rotationDeg, fitMode, canvasWidth, canvasHeight);
    glViewport(fit.x, fit.y, fit.width, fit.height);
    glDisable(GL_BLEND);
    shader->use();
    impl.applyOrientationUniforms(*shader, transform, fit.width, fit.height);
    impl.bindPendingDrawUniforms(*shader);
    impl.drawQuad();
    impl.resetPendingDrawState();
    saved.restore();
    return 0;
}

int GpuRasterPrimitive::drawYuvOverlay(const VideoFrameYuv420& frame, int fitMode, int dstX, int dstY, int dstWidth,
    int dstHeight, int canvasWidth, int canvasHeight, const OverlayTransform& transform)
{
    if (!isInitialized()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlay: not initialized");
        return -1;
    }
    Impl& impl = *m_impl;
    const PendingDrawState taken = impl.pending;
    impl.pending.subpixelValid = false;
    if (!frameDrawable(frame)) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlay: src invalid");
        return -2;
    }
    if (dstWidth < 1 || dstHeight < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlay: bad dst {}x{}", dstWidth, dstHeight);
        return -3;
    }
    Shader* shader = impl.uploadYuvFrame(frame);
    if (!shader) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawYuvOverlay: NV12 frame given but nv12.fs not loaded; producer must "
                     "fall back to sws_scale");
        return -4;
    }
    const int glY = canvasHeight - dstY - dstHeight;
    const SavedViewport saved;
    const bool subpixel
        = taken.subpixelValid && canvasWidth >= 1 && canvasHeight >= 1 && shader->lookUpQuadOffsetScale() >= 0;
    double rx = subpixel ? taken.subpixelX : dstX;
    double ry = subpixel ? taken.subpixelY : dstY;
    double rw = subpixel ? taken.subpixelWidth : dstWidth;
    double rh = subpixel ? taken.subpixelHeight : dstHeight;
    int uniformWidth = 0;
    int uniformHeight = 0;
    const bool unrotGiven = transform.unrotWidth >= 1 && transform.unrotHeight >= 1;
    if (subpixel) {
        glViewport(0, 0, canvasWidth, canvasHeight);
        if (!unrotGiven) {
            const FitRectF fit = aspectFitF(frame.width, frame.height, transform.rotationDeg, fitMode, rw, rh);
            rx += fit.x;
            ry += fit.y;
            rw = fit.width;
            rh = fit.height;
        }
        uniformWidth = static_cast<int>(std::lround(rw));
        uniformHeight = static_cast<int>(std::lround(rh));
    } else if (unrotGiven) {
        glViewport(dstX, glY, dstWidth, dstHeight);
        uniformWidth = dstWidth;
        uniformHeight = dstHeight;
    } else {
        const FitRect fit = aspectFit(frame.width, frame.height, transform.rotationDeg, fitMode, dstWidth, dstHeight);
        glViewport(dstX + fit.x, glY + fit.y, fit.width, fit.height);
        uniformWidth = fit.width;
        uniformHeight = fit.height;
    }
    glDisable(GL_BLEND);
    shader->use();
    impl.applyOrientationUniforms(*shader, transform, uniformWidth, uniformHeight);
    impl.bindPendingDrawUniforms(*shader);
    const GLint quadLocation = subpixel ? shader->lookUpQuadOffsetScale() : -1;
    if (subpixel) {
        const double cw = canvasWidth;
        const double chh = canvasHeight;
        glUniform4f(quadLocation, static_cast<float>(2.0 * rx / cw), static_cast<float>(2.0 - 2.0 * (ry + rh) / chh),
            static_cast<float>(2.0 * rw / cw - 2.0), static_cast<float>(2.0 * rh / chh - 2.0));
    }
    impl.drawQuad();
    if (subpixel)
        glUniform4f(quadLocation, 0.0f, 0.0f, 0.0f, 0.0f);
    impl.resetPendingDrawState();
    saved.restore();
    return 0;
}

namespace {

// Steps shared by both RGBA draws once the texture is bound on unit 0.
void drawImageQuad(GpuRasterPrimitiveImpl& impl, int dstX, int dstY, int dstWidth, int dstHeight, int canvasHeight,
    const OverlayTransform& transform)
{
    const SavedViewport saved;
    glViewport(dstX, canvasHeight - dstY - dstHeight, dstWidth, dstHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const Shader& shader = impl.program(ProgramId::Image);
    shader.use();
    impl.applyOrientationUniforms(shader, transform, dstWidth, dstHeight);
    impl.bindPendingDrawUniforms(shader);
    impl.drawQuad();
    impl.resetPendingDrawState();
    glDisable(GL_BLEND);
    saved.restore();
}

} // namespace

int GpuRasterPrimitive::drawRgbaPremulOverlay(const std::uint8_t* pixels, int srcWidth, int srcHeight, int dstX,
    int dstY, int dstWidth, int dstHeight, int canvasWidth, int canvasHeight, const OverlayTransform& transform)
{
    (void)canvasWidth;
    if (!isInitialized()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlay: not initialized");
        return -1;
    }
    if (!pixels || srcWidth < 1 || srcHeight < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlay: bad src {}x{} (null={})", srcWidth, srcHeight,
            pixels == nullptr);
        return -2;
    }
    if (dstWidth < 1 || dstHeight < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlay: bad dst {}x{}", dstWidth, dstHeight);
        return -3;
    }
    Impl& impl = *m_impl;
    if (!impl.program(ProgramId::Image).isLoaded()) {
        SPDLOG_ERROR("GpuRasterPrimitive::drawRgbaPremulOverlay: rgbaShader not compiled");
        return -4;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glActiveTexture(GL_TEXTURE0);
    impl.uploadRgbaTexture(pixels, srcWidth, srcHeight);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    drawImageQuad(impl, dstX, dstY, dstWidth, dstHeight, canvasHeight, transform);
    return 0;
}

int GpuRasterPrimitive::drawRgbaPremulFromTex(std::uint32_t texture, int dstX, int dstY, int dstWidth, int dstHeight,
    int canvasHeight, const OverlayTransform& transform)
{
    if (!isInitialized())
        return -1;
    if (texture == 0)
        return -2;
    if (dstWidth < 1 || dstHeight < 1)
        return -3;
    Impl& impl = *m_impl;
    if (!impl.program(ProgramId::Image).isLoaded())
        return -4;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawImageQuad(impl, dstX, dstY, dstWidth, dstHeight, canvasHeight, transform);
    return 0;
}

void GpuRasterPrimitive::setNextOpacity(float opacity)
{
    if (m_impl)
        m_impl->pending.opacity = std::clamp(opacity, 0.0f, 1.0f);
}

void GpuRasterPrimitive::setNextSrcRect(float left, float top, float right, float bottom)
{
    if (m_impl)
        m_impl->pending.srcRect = { std::clamp(left, 0.0f, 1.0f), std::clamp(top, 0.0f, 1.0f),
            std::clamp(right, 0.0f, 1.0f), std::clamp(bottom, 0.0f, 1.0f) };
}

void GpuRasterPrimitive::setNextCropAngle(float angleRad)
{
    if (m_impl)
        m_impl->pending.cropAngleRad = angleRad;
}

void GpuRasterPrimitive::setNextSubpixelRect(double x, double y, double width, double height)
{
    if (!m_impl)
        return;
    PendingDrawState& p = m_impl->pending;
    p.subpixelValid = width > 0.0 && height > 0.0;
    if (p.subpixelValid) {
        p.subpixelX = x;
        p.subpixelY = y;
        p.subpixelWidth = width;
        p.subpixelHeight = height;
    }
}

} // namespace kx
