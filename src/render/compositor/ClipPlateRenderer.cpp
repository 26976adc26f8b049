#include "render/compositor/ClipPlateRenderer.h"

#include "render/compositor/BodyFxPlateStage.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/LayerStack.h"
#include "render/gpu/PlateSlot.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>

namespace kx {
namespace {

bool validMask(const MaskModel* mask)
{
    return mask != nullptr && isMaskKindActive(mask->type);
}

void stageEffects(ClipPlatePrimitives& prims, const ClipPlateInputs& in)
{
    if (in.filter != nullptr && in.filter->enabled) {
        prims.setFilterParams(in.filter->params);
    }
    if (in.chromaKey != nullptr && in.chromaKey->enabled) {
        prims.setChromaKey(in.chromaKey->params);
    }
    if (in.cutout != nullptr && in.cutout->enabled) {
        const ClipCutoutSettings& c = *in.cutout;
        prims.stageCutoutMatte(c.matte, c.matteValue1, c.matteValue2);
        prims.setCutoutStroke(c.strokeType, c.strokeSize, c.strokeDistance, c.strokeColor[0], c.strokeColor[1],
            c.strokeColor[2], c.strokeColor[3]);
    } else {
        prims.stageCutoutMatte(nullptr, 0.0f, 0.0f);
        prims.setCutoutStroke(0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    }
}

bool on(const ClipFilterSettings* f)
{
    return f != nullptr && f->enabled;
}
bool on(const ClipChromaKeySettings* k)
{
    return k != nullptr && k->enabled;
}
bool on(const ClipCutoutSettings* c)
{
    return c != nullptr && c->enabled;
}

void drawMockupImage(ClipPlatePrimitives& prims, const PlateSlot& slot, const ClipPlateInputs& in, const char* path)
{
    if (path == nullptr || *path == '\0') {
        return;
    }
    const std::uint32_t tex = prims.resolveOverlayImageTexture(path);
    if (tex == 0) {
        return;
    }
    prims.setOpacity(in.opacity);
    prims.setSrcRect(0.0f, 0.0f, 1.0f, 1.0f);
    prims.setCropAngle(0.0f);
    prims.drawRgbaPremulTexture(
        tex, in.dstRect[0], in.dstRect[1], in.dstRect[2], in.dstRect[3], slot.width, slot.height, in.placement);
}

int drawBorder(ClipPlatePrimitives& prims, const PlateSlot& slot, const ClipPlateInputs& in)
{
    return drawClipBorder(
        [&](const std::uint8_t* rgba, const ClipBorderBar& bar) {
            return prims.drawBorderBar(rgba, bar, slot.width, slot.height);
        },
        in.dstRect[0], in.dstRect[1], in.dstRect[2], in.dstRect[3], static_cast<double>(in.borderWidth), in.borderColor,
        in.placement, in.opacity);
}

// The fields of a chained draw common to every source: destination, plate size, placement, blur and
// the filter's LUT.
void setPlacementAndStages(ChainedDraw& d, const PlateSlot& slot, const ClipPlateInputs& in, bool filtered)
{
    d.x = in.dstRect[0];
    d.y = in.dstRect[1];
    d.w = in.dstRect[2];
    d.h = in.dstRect[3];
    d.plateWidth = slot.width;
    d.plateHeight = slot.height;
    d.placement = in.placement;
    d.blurType = in.blurType;
    d.blurAmount = in.blurAmount;
    d.blurCenterX = in.blurCenterX;
    d.blurCenterY = in.blurCenterY;
    d.lutPath = filtered ? in.filter->lutPath : std::string();
}

void clearPlate()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

ClipPlateRenderer::ClipPlateRenderer()
    : m_evictCursor(BodyFxEvictionQueue::instance().count())
    , m_prewarmCursor(BodyFxPrewarmQueue::instance().openBaseline())
{
}

ClipPlateRenderer::~ClipPlateRenderer()
{
    if (m_prewarmEnabled) {
        setPrewarmEnabled(false);
    }
}

BodyFxPlateStage& ClipPlateRenderer::bodyFxStage()
{
    if (!m_stage) {
        m_stage = std::make_unique<BodyFxPlateStage>(m_prewarmEnabled ? BodyFxRole::Preview : BodyFxRole::Export);
    }
    return *m_stage;
}

void ClipPlateRenderer::releaseGl()
{
    if (m_stage) {
        m_stage->releaseGl();
    }
}

void ClipPlateRenderer::setPrewarmEnabled(bool enabled)
{
    if (enabled == m_prewarmEnabled) {
        return;
    }
    m_prewarmEnabled = enabled;
    BodyFxPrewarmQueue::instance().addListener(enabled ? 1 : -1);
}

void ClipPlateRenderer::applyPendingBodyFxEvictions()
{
    std::uint64_t lost = 0;
    const std::vector<std::uint64_t> keys = BodyFxEvictionQueue::instance().takeSince(m_evictCursor, &lost);
    if (lost > 0) {
        spdlog::debug(
            "ClipPlateRenderer: {} Body Effect eviction request(s) were lost; those instances age out of the LRU",
            lost);
    }
    if (m_stage) {
        for (const std::uint64_t key : keys) {
            m_stage->evict(key);
        }
    }
}

void ClipPlateRenderer::applyPendingBodyFxPrewarms()
{
    if (!m_prewarmEnabled) {
        return;
    }
    const std::vector<BodyFxPrewarmRequest> requests = BodyFxPrewarmQueue::instance().takeSince(m_prewarmCursor);
    for (const BodyFxPrewarmRequest& r : requests) {
        bodyFxStage().prewarm(r);
    }
}

void ClipPlateRenderer::clearOutside(const PlateSlot& slot, int x, int y, int w, int h)
{
    const int W = slot.width;
    const int H = slot.height;
    const int left = std::clamp(x, 0, W);
    const int top = std::clamp(y, 0, H);
    const int right = std::clamp(x + w, 0, W);
    const int bottom = std::clamp(y + h, 0, H);
    GLint box[4] = { 0, 0, 0, 0 };
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const GLboolean wasOn = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    const auto band = [](int bx, int by, int bw, int bh) {
        if (bw > 0 && bh > 0) {
            glScissor(bx, by, bw, bh);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    };
    band(0, H - top, W, top);
    band(0, 0, W, H - bottom);
    band(0, H - bottom, left, bottom - top);
    band(right, H - bottom, W - right, bottom - top);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!wasOn) {
        glDisable(GL_SCISSOR_TEST);
    }
}

template <class Steps> int ClipPlateRenderer::withPlate(PlateSlot& slot, Steps&& steps)
{
    if (!slot.allocated || slot.fbo == 0) {
        return -1;
    }
    GLint savedFbo = 0;
    GLint viewport[4] = { 0, 0, 0, 0 };
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, slot.fbo);
    glViewport(0, 0, slot.width, slot.height);
    glDisable(GL_SCISSOR_TEST);
    clearPlate();
    const int code = steps();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFbo));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
    }
    return code;
}

int ClipPlateRenderer::renderYuvToPlate(
    ClipPlatePrimitives& prims, PlateSlot& slot, const VideoFrameYuv420& frame, const ClipPlateInputs& in)
{
    applyPendingBodyFxEvictions();
    return withPlate(slot, [&] { return yuvSteps(prims, slot, frame, in); });
}

int ClipPlateRenderer::renderRgbaToPlate(ClipPlatePrimitives& prims, PlateSlot& slot, const std::uint8_t* rgba,
    int width, int height, const ClipPlateInputs& in)
{
    return withPlate(slot, [&] { return rgbaSteps(prims, slot, rgba, width, height, in); });
}

int ClipPlateRenderer::renderTextureToPlate(ClipPlatePrimitives& prims, PlateSlot& slot, std::uint32_t texture,
    const std::uint8_t* rgba, int width, int height, const ClipPlateInputs& in)
{
    const bool blur = in.blurType != 0 && in.blurAmount > 0.0;
    if (texture == 0 || blur || on(in.filter) || on(in.chromaKey) || validMask(in.mask) || validMask(in.outerMask)) {
        return renderRgbaToPlate(prims, slot, rgba, width, height, in);
    }
    return withPlate(slot, [&] {
        stageEffects(prims, ClipPlateInputs { .cutout = in.cutout });
        prims.setOpacity(in.opacity);
        prims.setSrcRect(in.crop[0], in.crop[1], in.crop[2], in.crop[3]);
        prims.setCropAngle(in.cropAngle);
        const int rc = prims.drawRgbaPremulTexture(
            texture, in.dstRect[0], in.dstRect[1], in.dstRect[2], in.dstRect[3], slot.width, slot.height, in.placement);
        if (rc != 0) {
            return rc;
        }
        return drawBorder(prims, slot, in);
    });
}

int ClipPlateRenderer::yuvSteps(
    ClipPlatePrimitives& prims, PlateSlot& slot, const VideoFrameYuv420& frame, const ClipPlateInputs& in)
{
    stageEffects(prims, in);
    const PlateDrawParams* params = in.plateDrawParams;
    if (params != nullptr && params->bodyFx) {
        const int rc = prims.drawBodyFx(
            bodyFxStage(), slot, *params, in.opacity, in.blurType, in.blurAmount, in.blurCenterX, in.blurCenterY);
        if (rc == 0) {
            return afterEffect(prims, slot, *params, in);
        }
        // The stage said why; the clip is drawn without its body effect.
        glBindFramebuffer(GL_FRAMEBUFFER, slot.fbo);
        glViewport(0, 0, slot.width, slot.height);
        clearPlate();
    } else if (params != nullptr && (params->kind != kScriptFxKind || !params->fxLayers.empty())) {
        prims.setOpacity(in.opacity);
        prims.stageFxMatte(params->fxMatte);
        const int rc = prims.drawFx(*params, !params->fxLayers.empty(), slot.width, slot.height, in.blurType,
            in.blurAmount, in.blurCenterX, in.blurCenterY);
        if (rc != 0) {
            return rc;
        }
        if (on(in.chromaKey)) {
            prims.applyChromaKeyToRgbaTexture(slot.width, slot.height);
        }
        return afterEffect(prims, slot, *params, in);
    }

    if (in.canvasBackground != nullptr) {
        const int rc = prims.paintCanvasBackground(*in.canvasBackground, slot.width, slot.height);
        if (rc != 0) {
            return rc;
        }
        if (on(in.filter)) {
            prims.setFilterParams(in.filter->params);
        }
    }
    drawMockupImage(prims, slot, in, in.underlayPath);
    prims.setOpacity(in.opacity);
    prims.setSrcRect(in.crop[0], in.crop[1], in.crop[2], in.crop[3]);
    prims.setCropAngle(in.cropAngle);
    const bool masked = validMask(in.mask);
    const bool keyed = on(in.chromaKey);
    const bool filtered = on(in.filter);
    const bool cutout = on(in.cutout);
    const bool noMockups = (in.overlayPath == nullptr || *in.overlayPath == '\0')
        && (in.underlayPath == nullptr || *in.underlayPath == '\0');
    if (in.subpixelRect != nullptr && !masked && !keyed && !filtered && !cutout && in.blurType < 1
        && in.borderWidth <= 0 && noMockups) {
        const auto& r = *in.subpixelRect;
        prims.setQuadRect(r[0], r[1], r[2], r[3]);
    }

    ChainedDraw d;
    if (masked && cutout) {
        d.variant = ChainedVariant::CutoutChromaKeyFilteredBlurred;
    } else if (masked && keyed) {
        d.variant = ChainedVariant::MaskedChromaKeyFilteredBlurred;
    } else if (masked) {
        d.variant = ChainedVariant::MaskedFilteredBlurred;
    } else if (cutout) {
        d.variant = ChainedVariant::CutoutChromaKeyFilteredBlurred;
    } else if (keyed && filtered) {
        d.variant = ChainedVariant::ChromaKeyFilteredBlurred;
    } else if (keyed) {
        d.variant = ChainedVariant::ChromaKeyBlurred;
    } else if (filtered) {
        d.variant = ChainedVariant::FilteredBlurred;
    }
    d.frame = &frame;
    d.scaleMode = in.scaleMode;
    setPlacementAndStages(d, slot, in, filtered);
    if (d.variant == ChainedVariant::MaskedFilteredBlurred
        || d.variant == ChainedVariant::MaskedChromaKeyFilteredBlurred) {
        d.mask = in.mask;
        d.maskInvert = in.maskInvert;
    }
    int rc = prims.drawChained(d);
    if (rc != 0) {
        return rc;
    }
    if (masked && cutout) {
        const int q = in.placement.quarterTurns;
        const bool odd = q % 2 != 0;
        rc = prims.applyMaskToRgbaTexture(slot, d.x, d.y, d.w, d.h, *in.mask, in.placement.rotationDeg - 90.0f * q,
            odd ? in.placement.unrotHeight : in.placement.unrotWidth,
            odd ? in.placement.unrotWidth : in.placement.unrotHeight, in.maskInvert);
        if (rc != 0) {
            return rc;
        }
    }
    return tail(prims, slot, in);
}

int ClipPlateRenderer::rgbaSteps(ClipPlatePrimitives& prims, PlateSlot& slot, const std::uint8_t* rgba, int width,
    int height, const ClipPlateInputs& in)
{
    stageEffects(prims, in);
    drawMockupImage(prims, slot, in, in.underlayPath);
    prims.setOpacity(in.opacity);
    prims.setSrcRect(in.crop[0], in.crop[1], in.crop[2], in.crop[3]);
    prims.setCropAngle(in.cropAngle);
    const bool masked = validMask(in.mask);
    const bool keyed = on(in.chromaKey);
    const bool filtered = on(in.filter);
    ChainedDraw d;
    if (masked && keyed) {
        d.variant = ChainedVariant::MaskedChromaKeyFilteredBlurred;
    } else if (masked) {
        d.variant = ChainedVariant::MaskedFilteredBlurred;
    } else if (keyed && filtered) {
        d.variant = ChainedVariant::ChromaKeyFilteredBlurred;
    } else if (keyed) {
        d.variant = ChainedVariant::ChromaKeyBlurred;
    } else if (filtered) {
        d.variant = ChainedVariant::FilteredBlurred;
    }
    d.rgba = rgba;
    d.rgbaWidth = width;
    d.rgbaHeight = height;
    setPlacementAndStages(d, slot, in, filtered);
    if (masked) {
        d.mask = in.mask;
        d.maskInvert = in.maskInvert;
    }
    const int rc = prims.drawChained(d);
    if (rc != 0) {
        return rc;
    }
    return tail(prims, slot, in);
}

int ClipPlateRenderer::applyOuterMask(ClipPlatePrimitives& prims, PlateSlot& slot, const ClipPlateInputs& in)
{
    if (!validMask(in.outerMask)) {
        return 0;
    }
    const int q = in.placement.quarterTurns;
    const bool odd = q % 2 != 0;
    return prims.applyMaskToRgbaTexture(slot, in.dstRect[0], in.dstRect[1], in.dstRect[2], in.dstRect[3], *in.outerMask,
        in.placement.rotationDeg - 90.0f * q, odd ? in.placement.unrotHeight : in.placement.unrotWidth,
        odd ? in.placement.unrotWidth : in.placement.unrotHeight, false);
}

int ClipPlateRenderer::tail(ClipPlatePrimitives& prims, PlateSlot& slot, const ClipPlateInputs& in)
{
    drawMockupImage(prims, slot, in, in.overlayPath);
    const int rc = drawBorder(prims, slot, in);
    if (rc != 0) {
        return rc;
    }
    return applyOuterMask(prims, slot, in);
}

int ClipPlateRenderer::afterEffect(
    ClipPlatePrimitives& prims, PlateSlot& slot, const PlateDrawParams& params, const ClipPlateInputs& in)
{
    if (on(in.filter)) {
        prims.applyFilterToRgbaTexture(slot, in.filter->lutPath);
    }
    int cx = 0;
    int cy = 0;
    int cw = slot.width;
    int ch = slot.height;
    if (params.dstW > 0 && params.dstH > 0) {
        cx = params.dstX;
        cy = params.dstY;
        cw = params.dstW;
        ch = params.dstH;
    }
    const bool masked = validMask(in.mask);
    if (masked || on(in.cutout)) {
        clearOutside(slot, cx, cy, cw, ch);
    }
    if (on(in.cutout)) {
        OverlayPlacement p;
        p.flipX = params.flipX;
        p.flipY = params.flipY;
        p.rotationDeg = params.rotationDeg;
        p.unrotWidth = params.workW;
        p.unrotHeight = params.workH;
        prims.applyCutoutToRgbaTexture(slot, cx, cy, cw, ch, params.scaleMode,
            { params.cropX0, params.cropY0, params.cropX1, params.cropY1 }, params.cropAngleRad, p);
    }
    if (masked) {
        const int q = in.placement.quarterTurns;
        const bool odd = q % 2 != 0;
        prims.applyMaskToRgbaTexture(slot, cx, cy, cw, ch, *in.mask, params.rotationDeg - 90.0f * q,
            odd ? params.workH : params.workW, odd ? params.workW : params.workH, in.maskInvert);
    }
    const int rc = drawBorder(prims, slot, in);
    if (rc != 0) {
        return rc;
    }
    return applyOuterMask(prims, slot, in);
}

} // namespace kx
