#include "render/compositor/BodyFxPlateStage.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/BodyFxStageMath.h"
#include "render/compositor/BodyFxTiming.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/MatteFrame.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/PlateSlot.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kx {
namespace {

std::atomic<bool> g_aspectWarned { false };

// GL state the stage disturbs, restored on every path.
struct GlStateSnapshot {
    GLint drawFbo = 0;
    GLint readFbo = 0;
    GLint viewport[4] = { 0, 0, 0, 0 };
    GLint activeTexture = GL_TEXTURE0;
    GLint texture2d = 0;
    GLint packBuffer = 0;
    GLint packAlignment = 4;
    GLint packRowLength = 0;
    GLfloat clearColor[4] = { 0, 0, 0, 0 };
    GLboolean blend = GL_FALSE;
    GLboolean scissor = GL_FALSE;

    void take()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        if (activeTexture == 0) {
            activeTexture = GL_TEXTURE0;
        }
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2d);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        if (packAlignment == 0) {
            packAlignment = 4;
        }
        glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        blend = glIsEnabled(GL_BLEND);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
    }
    void restore() const
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture2d));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    }
};

void drainGlErrors()
{
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) { }
}

void flipRows(std::vector<std::uint8_t>& pixels, int w, int h)
{
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> tmp(row);
    for (int i = 0; i < h / 2; ++i) {
        std::uint8_t* a = pixels.data() + row * static_cast<std::size_t>(i);
        std::uint8_t* b = pixels.data() + row * static_cast<std::size_t>(h - 1 - i);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

// The layer's matte when it is usable with this frame; null otherwise.
const MatteFrame* usableMatte(const PlateDrawParams& params)
{
    const MatteFrame* m = params.fxMatte;
    if (m == nullptr || m->width <= 0 || m->height <= 0 || m->pixels.empty() || params.frame == nullptr
        || params.frame->layout == VideoFrameYuv420::Layout::NV12) {
        return nullptr;
    }
    if (m->pixels.size() < static_cast<std::size_t>(m->width) * static_cast<std::size_t>(m->height)) {
        return nullptr;
    }
    return m;
}

const char* failureMessage(int code, bool blurPath)
{
    switch (code) {
    case -1:
        return "invalid layer or plate";
    case -2:
        return "the Body Effects runtime is not installed";
    case -3:
        return "scratch framebuffer is incomplete";
    case -4:
        return "drawing the source frame failed";
    case -5:
        return "reading back the source frame failed";
    case -6:
        return "the engine produced no frame";
    case -7:
        return blurPath ? "drawing the blurred effect into the plate failed"
                        : "drawing the effect into the plate failed";
    case -8:
        return "reading back the effect output failed";
    default:
        return "unknown failure";
    }
}

} // namespace

BodyFxPlateStage::BodyFxPlateStage(BodyFxRole role)
    : m_role(role)
{
}

BodyFxPlateStage::~BodyFxPlateStage()
{
    if (m_scratchFbo != 0 || m_scratchTexture != 0 || m_readbackFbo != 0) {
        spdlog::warn("BodyFxPlateStage: destroyed without releaseGl(); scratch GL objects leak");
    }
}

IBodyFxRenderer* BodyFxPlateStage::runtime()
{
    if (!m_runtime) {
        m_runtime = makeBodyFxRenderer(m_role);
    }
    return m_runtime.get();
}

int BodyFxPlateStage::fail(int code, bool blurPath)
{
    const std::uint32_t bit = 1u << static_cast<std::uint32_t>(-code);
    if ((m_loggedFailures & bit) != 0) {
        return code;
    }
    m_loggedFailures |= bit;
    const char* message = failureMessage(code, blurPath);
    if (code == -2 || code == -6) {
        spdlog::warn("BodyFxPlateStage: {}; the clip is drawn without the effect", message);
    } else {
        spdlog::error("BodyFxPlateStage: {} (code {}); the clip is drawn without the effect", message, code);
    }
    return code;
}

int BodyFxPlateStage::drawIntoPlate(GpuRasterPrimitive& prims, PlateSlot& slot, const PlateDrawParams& params,
    float opacity, int blurType, double blurAmount, double blurCenterX, double blurCenterY)
{
    const VideoFrameYuv420* frame = params.frame;
    if (!params.bodyFx || frame == nullptr || frame->width <= 0 || frame->height <= 0 || frame->y.empty()
        || !slot.allocated) {
        return fail(-1);
    }
    if (runtime() == nullptr) {
        return fail(-2);
    }
    bodyfx::tmpdbg::ScopeTimer total("stage.drawIntoPlate.total");
    const int q = ((params.bodyFx->quarterTurns % 4) + 4) % 4;
    const BodyFxSize size = bodyfx_stage::processingSize(
        params.bodyFx->width, params.bodyFx->height, frame->width, frame->height, q, &g_aspectWarned);
    const MatteFrame* matte = usableMatte(params);
    bodyfx::tmpdbg::add("stage.sourcePixels(k)", static_cast<double>(size.width) * size.height / 1000.0);
    bodyfx::tmpdbg::add("stage.matteActive(fraction)", matte != nullptr ? 1.0 : 0.0);

    GlStateSnapshot snapshot;
    snapshot.take();
    int code = 0;
    {
        bodyfx::tmpdbg::ScopeTimer t("stage.sourceDrawAndReadback");
        code = drawSource(prims, params, q, size);
    }
    if (code == 0) {
        bodyfx::BodyFxRenderOutput out;
        {
            bodyfx::tmpdbg::ScopeTimer t("stage.engineRender(glThread)");
            out = m_runtime->render(makeInput(params, size));
        }
        snapshot.restore();
        if (out.ok && out.texture != 0) {
            const int ow = out.width > 0 ? out.width : size.width;
            const int oh = out.height > 0 ? out.height : size.height;
            const bool blur = blurType > 0 && blurAmount > 0.0;
            bodyfx::tmpdbg::add("stage.blurActive(fraction)", blur ? 1.0 : 0.0);
            bool readOk = true;
            if (blur) {
                bodyfx::tmpdbg::ScopeTimer t("stage.outputReadback");
                readOk = readOutputPixels(out.texture, ow, oh);
            }
            if (!readOk) {
                code = fail(-8);
            } else {
                glBindFramebuffer(GL_FRAMEBUFFER, slot.fbo);
                glViewport(0, 0, slot.width, slot.height);
                bodyfx::tmpdbg::ScopeTimer t("stage.drawOutputIntoPlate");
                const bodyfx_stage::Rect r = bodyfx_stage::outputRect(slot.width, slot.height, params, q);
                const std::array<float, 4> crop
                    = bodyfx_stage::turnCrop({ params.cropX0, params.cropY0, params.cropX1, params.cropY1 }, q);
                OverlayTransform placement = bodyfx_stage::outputPlacement(params, q);
                prims.setNextOpacity(opacity);
                if (blur) {
                    prims.setNextSrcRect(crop[0], crop[1], crop[2], crop[3]);
                    prims.setNextCropAngle(params.cropAngleRad);
                    const std::uint8_t* px = m_outputPixels.data();
                    const int rc = prims.applyBlurredOverlay(r.x, r.y, r.w, r.h, slot.width, slot.height, blurType,
                        blurAmount, blurCenterX, blurCenterY, [&](int x, int y, int w, int h, int cw, int ch) {
                            return prims.drawRgbaPremulOverlay(px, ow, oh, x, y, w, h, cw, ch, placement);
                        });
                    prims.setNextOpacity(1.0f);
                    prims.setNextSrcRect(0.0f, 0.0f, 1.0f, 1.0f);
                    prims.setNextCropAngle(0.0f);
                    code = rc != 0 ? fail(-7, true) : 0;
                } else {
                    // The runtime's texture runs bottom row first: flip the crop and the placement.
                    prims.setNextSrcRect(crop[0], 1.0f - crop[3], crop[2], 1.0f - crop[1]);
                    prims.setNextCropAngle(-params.cropAngleRad);
                    placement.flipY = !placement.flipY;
                    const int rc = prims.drawRgbaPremulFromTex(out.texture, r.x, r.y, r.w, r.h, slot.height, placement);
                    code = rc != 0 ? fail(-7, false) : 0;
                }
            }
        } else {
            code = fail(-6);
        }
    }
    snapshot.restore();
    return code;
}

int BodyFxPlateStage::drawSource(GpuRasterPrimitive& prims, const PlateDrawParams& params, int q, BodyFxSize size)
{
    const int w = size.width;
    const int h = size.height;
    if (m_scratchFbo == 0 || m_scratchWidth != w || m_scratchHeight != h) {
        if (m_scratchTexture == 0) {
            glGenTextures(1, &m_scratchTexture);
        }
        glBindTexture(GL_TEXTURE_2D, m_scratchTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (m_scratchFbo == 0) {
            glGenFramebuffers(1, &m_scratchFbo);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, m_scratchFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_scratchTexture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            m_scratchWidth = m_scratchHeight = 0;
            return fail(-3);
        }
        m_scratchWidth = w;
        m_scratchHeight = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_scratchFbo);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    prims.setNextOpacity(1.0f);
    prims.setNextSrcRect(0.0f, 0.0f, 1.0f, 1.0f);
    prims.setNextCropAngle(0.0f);
    OverlayTransform placement;
    if (q != 0) {
        placement.rotationDeg = static_cast<float>(q) * 90.0f;
        placement.quarterTurns = q;
        placement.unrotWidth = q % 2 != 0 ? h : w;
        placement.unrotHeight = q % 2 != 0 ? w : h;
    }
    if (prims.drawYuvOverlay(*params.frame, 2, 0, 0, w, h, w, h, placement) != 0) {
        return fail(-4);
    }
    const MatteFrame* matte = usableMatte(params);
    m_haveSourcePixels = matte != nullptr;
    if (matte != nullptr && !readSourcePixels(w, h, &params, q)) {
        return fail(-5);
    }
    return 0;
}

bool BodyFxPlateStage::readSourcePixels(int w, int h, const PlateDrawParams* matteParams, int q)
{
    m_sourcePixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    drainGlErrors();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    {
        bodyfx::tmpdbg::ScopeTimer t("stage.glReadPixels(srcFrame)");
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_sourcePixels.data());
        if (glGetError() != GL_NO_ERROR) {
            return false;
        }
    }
    const MatteFrame* matte = matteParams != nullptr ? usableMatte(*matteParams) : nullptr;
    if (matte != nullptr) {
        bodyfx::tmpdbg::ScopeTimer t("stage.matteMultiplyAndUpload");
        bodyfx_stage::multiplyByMatte(
            m_sourcePixels.data(), w, h, matte->pixels.data(), matte->width, matte->height, matte->width, q);
        GLint unpackAlignment = 4;
        GLint unpackRowLength = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
        drainGlErrors();
        glBindTexture(GL_TEXTURE_2D, m_scratchTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_sourcePixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
        if (glGetError() != GL_NO_ERROR) {
            return false;
        }
    }
    {
        bodyfx::tmpdbg::ScopeTimer t("stage.flipRowsInPlace");
        flipRows(m_sourcePixels, w, h);
    }
    m_sourceView = { m_sourcePixels.data(), w, h, w * 4, static_cast<std::uint64_t>(m_sourcePixels.size()) };
    return true;
}

bool BodyFxPlateStage::readOutputPixels(std::uint32_t texture, int w, int h)
{
    GlStateSnapshot snapshot;
    snapshot.take();
    if (m_readbackFbo == 0) {
        glGenFramebuffers(1, &m_readbackFbo);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_readbackFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool ok = false;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        m_outputPixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        drainGlErrors();
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_outputPixels.data());
        ok = glGetError() == GL_NO_ERROR;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    snapshot.restore();
    if (ok) {
        flipRows(m_outputPixels, w, h);
    }
    return ok;
}

bodyfx::BodyFxRenderInput BodyFxPlateStage::makeInput(const PlateDrawParams& params, BodyFxSize size)
{
    const BodyFxLayerParams& body = *params.bodyFx;
    bodyfx::BodyFxRenderInput in;
    in.clipKey = body.cacheKey;
    in.packId = body.effectId;
    for (const auto& [key, value] : body.params) {
        in.controls.emplace(key, static_cast<float>(value));
    }
    in.sourceTexture = m_scratchTexture;
    in.width = size.width;
    in.height = size.height;
    in.rotation = 0;
    in.frameIndex = body.frameIndex;
    in.timeSeconds = body.timeSec;
    in.durationSeconds = body.durationSec;
    if (m_haveSourcePixels) {
        in.cpuFrame = &m_sourceView;
    } else {
        in.cpuFrameSource = [this, w = size.width, h = size.height]() -> const bodyfx::MattingFrameView* {
            glBindFramebuffer(GL_FRAMEBUFFER, m_scratchFbo);
            return readSourcePixels(w, h, nullptr, 0) ? &m_sourceView : nullptr;
        };
    }
    return in;
}

void BodyFxPlateStage::evict(std::uint64_t instanceKey)
{
    if (m_runtime) {
        m_runtime->evict(instanceKey);
    }
}

void BodyFxPlateStage::prewarm(const BodyFxPrewarmRequest& request)
{
    if (IBodyFxRenderer* r = runtime()) {
        r->prewarm(request);
        return;
    }
    BodyFxPrewarmRegistry::instance().complete(request.ticket, false);
}

void BodyFxPlateStage::releaseGl()
{
    if (m_runtime) {
        m_runtime->releaseGl();
    }
    if (m_scratchFbo != 0) {
        glDeleteFramebuffers(1, &m_scratchFbo);
    }
    if (m_scratchTexture != 0) {
        glDeleteTextures(1, &m_scratchTexture);
    }
    if (m_readbackFbo != 0) {
        glDeleteFramebuffers(1, &m_readbackFbo);
    }
    m_scratchFbo = m_scratchTexture = m_readbackFbo = 0;
    m_scratchWidth = m_scratchHeight = 0;
}

} // namespace kx
