// The last stage of a live preview frame: clip plates baked for the layers that need them, the
// geometry scaled from canvas to compose pixels, the frame composed into the offscreen target by
// the preview backend and blitted, letterboxed, into the item's framebuffer.
// GLAD before any Qt header that pulls in the system GL header.
#include <glad/gl.h>

#include "ui/preview/renderer/PreviewRenderer.h"

#include "render/geometry/LayerGeometry.h"
#include "render/geometry/ViewMapping.h"

#include <QOpenGLFramebufferObject>

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>

namespace kx {

namespace {

bool frameUsable(const VideoFrameYuv420* f)
{
    return f && f->width > 0 && f->height > 0 && !f->y.empty();
}

bool effectActive(const RenderLayerItem& v)
{
    return v.effectPass != nullptr;
}

void scaleVideoItem(RenderLayerItem& v, const proxy::PreviewRenderSize& s)
{
    if (v.w > 0 && v.h > 0) {
        const proxy::PreviewRect r = s.scaleRect({ v.x, v.y, v.w, v.h });
        v.x = r.x;
        v.y = r.y;
        v.w = r.width;
        v.h = r.height;
    }
    if (v.quadRect[2] > 0.0 && v.quadRect[3] > 0.0) {
        const proxy::PreviewRectF r = s.scaleRectF({ v.quadRect[0], v.quadRect[1], v.quadRect[2], v.quadRect[3] });
        v.quadRect = { r.x, r.y, r.width, r.height };
    }
    if (v.placement.unrotWidth > 0)
        v.placement.unrotWidth = s.scaleLength(v.placement.unrotWidth);
    if (v.placement.unrotHeight > 0)
        v.placement.unrotHeight = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(v.placement.unrotHeight) * s.height / s.sourceHeight)));
    v.borderWidth = s.scaleLength(v.borderWidth);
}

void scalePhotoItem(PhotoLayerItem& p, const proxy::PreviewRenderSize& s)
{
    const proxy::PreviewRect r = s.scaleRect({ p.x, p.y, p.w, p.h });
    p.x = r.x;
    p.y = r.y;
    p.w = r.width;
    p.h = r.height;
    if (p.placement.unrotWidth > 0)
        p.placement.unrotWidth = s.scaleLength(p.placement.unrotWidth);
    if (p.placement.unrotHeight > 0)
        p.placement.unrotHeight = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(p.placement.unrotHeight) * s.height / s.sourceHeight)));
    p.borderWidth = s.scaleLength(p.borderWidth);
}

// Maps every item of the stack from canvas to compose pixels when the compose target is smaller.
void scaleToCompose(LayerStack& stack, const proxy::PreviewRenderSize& s)
{
    if (s.width <= 0 || s.height <= 0 || !s.isSmaller())
        return;
    for (RenderLayerItem& v : stack.videos)
        scaleVideoItem(v, s);
    for (PhotoLayerItem& p : stack.photos)
        scalePhotoItem(p, s);
    for (TextLayerItem& t : stack.texts) {
        const proxy::PreviewRect r = s.scaleRect({ t.x, t.y, t.w, t.h });
        t.x = r.x;
        t.y = r.y;
        t.w = r.width;
        t.h = r.height;
    }
}

} // namespace

LetterboxFit letterboxFit(int composeW, int composeH, int viewportW, int viewportH)
{
    LetterboxFit fit;
    if (composeW <= 0 || composeH <= 0 || viewportW <= 0 || viewportH <= 0)
        return fit;
    const double composeAspect = static_cast<double>(composeW) / composeH;
    const double viewAspect = static_cast<double>(viewportW) / viewportH;
    if (aspectsNearlyEqual(composeAspect, viewAspect)) {
        fit = { 0, 0, viewportW, viewportH, true };
        return fit;
    }
    const LayerRectF f = fitCanvasInView(viewportW, viewportH, composeW, composeH);
    fit.w = static_cast<std::int32_t>(std::lround(f.w));
    fit.h = static_cast<std::int32_t>(std::lround(f.h));
    fit.x = (viewportW - fit.w) / 2;
    fit.y = (viewportH - fit.h) / 2;
    fit.exact = fit.x <= 1 && fit.y <= 1 && viewportW - fit.w - fit.x <= 1 && viewportH - fit.h - fit.y <= 1;
    return fit;
}

void PreviewRenderer::bakePlates(LayerStack& stack, std::vector<int>& heldSlots)
{
    if (!m_plateFacade || m_platePool.logicalWidth() <= 0 || m_platePool.logicalHeight() <= 0 || stack.videos.empty())
        return;
    const int planeW = m_platePool.logicalWidth();
    const int planeH = m_platePool.logicalHeight();
    const int plateW = m_platePool.plateWidth();
    const int plateH = m_platePool.plateHeight();

    // Paints one video item into a fresh plate; the slot index, or -1 when none was obtained.
    const auto paint = [&](RenderLayerItem& v, const char* site, int* rcOut) -> int {
        PlateSlot* plate = nullptr;
        const int slot = m_platePool.acquire(&plate);
        if (m_platePool.takeAllocFailure())
            logPlatePoolInitFailure(site, planeW, planeH, plateW, plateH, -1);
        if (slot < 0 || !plate) {
            *rcOut = -1;
            return -1;
        }
        std::array<double, 4> subpixel {};
        ClipPlateInputs in = plateInputsFor(v, subpixel);
        const ClipFilterSettings filter = filterSettingsOf(v);
        in.filter = &filter;
        const ClipChromaKeySettings chroma { v.chromaKeyEnabled, v.chromaKey };
        in.chromaKey = &chroma;
        *rcOut = m_plateRenderer.renderYuvToPlate(*m_plateFacade, *plate, *v.frame, in);
        if (*rcOut == 0)
            v.plate = plate;
        return slot;
    };

    RenderLayerItem& base = stack.videos.front();
    if (frameUsable(base.frame) && (effectActive(base) || (base.w > 0 && base.h > 0))) {
        int rc = 0;
        const int slot = paint(base, "lazy-acquire-base", &rc);
        if (slot >= 0)
            heldSlots.push_back(slot);
        if (slot >= 0 && rc != 0)
            spdlog::debug("PreviewRenderer: base plate paint failed (rc={}); keeping direct draw", rc);
        m_backend.setTarget(m_composeFbo->handle(), m_composeFbo->width(), m_composeFbo->height());
    }
    bool baked = false;
    for (std::size_t i = 1; i < stack.videos.size(); ++i) {
        RenderLayerItem& v = stack.videos[i];
        if (!frameUsable(v.frame) || v.w <= 0 || v.h <= 0)
            continue;
        if (v.chromaKeyEnabled && effectActive(v))
            continue;
        int rc = 0;
        const int slot = paint(v, "lazy-acquire-pip", &rc);
        if (slot < 0)
            break;
        if (rc != 0) {
            m_platePool.release(slot);
            continue;
        }
        heldSlots.push_back(slot);
        baked = true;
    }
    if (baked)
        m_backend.setTarget(m_composeFbo->handle(), m_composeFbo->width(), m_composeFbo->height());
}

void PreviewRenderer::blitToItem(int composeW, int composeH, int viewportW, int viewportH)
{
    QOpenGLFramebufferObject* target = framebufferObject();
    if (!target || target->handle() == 0 || !m_composeFbo)
        return;
    const LetterboxFit fit = letterboxFit(composeW, composeH, viewportW, viewportH);
    glBindFramebuffer(GL_FRAMEBUFFER, target->handle());
    glViewport(0, 0, viewportW, viewportH);
    glDisable(GL_SCISSOR_TEST);
    if (!fit.exact) {
        glClearColor(static_cast<float>(m_letterboxColor.redF()), static_cast<float>(m_letterboxColor.greenF()),
            static_cast<float>(m_letterboxColor.blueF()), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_composeFbo->handle());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->handle());
    if (fit.exact)
        glBlitFramebuffer(0, 0, composeW, composeH, 0, 0, viewportW, viewportH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    else
        glBlitFramebuffer(0, 0, composeW, composeH, fit.x, viewportH - fit.y - fit.h, fit.x + fit.w, viewportH - fit.y,
            GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void PreviewRenderer::composeAndBlit(LayerStack& stack, int composeW, int composeH, int viewportW, int viewportH,
    int slotA, int slotB, const proxy::PreviewRenderSize& scale)
{
    m_telemetry.platePrepEnd = PreviewFrameTelemetry::Clock::now();
    const auto bakeStart = m_telemetry.platePrepEnd;
    std::vector<int> heldSlots;
    bakePlates(stack, heldSlots);
    bakePhotoEffectPlates(stack, heldSlots);
    scaleToCompose(stack, scale);
    m_telemetry.plateBakeEnd = PreviewFrameTelemetry::Clock::now();
    spdlog::debug("[RENDER-TIME] plateBake={}us",
        std::chrono::duration_cast<std::chrono::microseconds>(m_telemetry.plateBakeEnd - bakeStart).count());
    spdlog::trace("[RENDER-STEP] compose videos={} photos={} texts={} compose={}x{}", stack.videos.size(),
        stack.photos.size(), stack.texts.size(), composeW, composeH);

    const int rc = m_compositor.compose(stack);
    if (rc != 0)
        spdlog::warn("PreviewRenderer::render: compositor.compose failed rc={}", rc);
    if (slotA >= 0)
        m_platePool.release(slotA);
    if (slotB >= 0)
        m_platePool.release(slotB);
    for (const int slot : heldSlots)
        m_platePool.release(slot);
    spdlog::trace("[RENDER-STEP] compose done");

    blitToItem(composeW, composeH, viewportW, viewportH);

    if (!m_firstFrameLogged && !stack.videos.empty() && stack.videos.front().frame != &m_blackFrame) {
        spdlog::info("PreviewRenderer::render: FIRST composed frame logical={}x{} compose={}x{} widget={}x{} "
                     "videos={} photos={} texts={}",
            scale.sourceWidth, scale.sourceHeight, composeW, composeH, viewportW, viewportH, stack.videos.size(),
            stack.photos.size(), stack.texts.size());
        m_firstFrameLogged = true;
    }
    m_telemetry.recordFrame();
    spdlog::trace("[RENDER-STEP] frame end");
    spdlog::debug("[RENDER-TIME] total={}us",
        std::chrono::duration_cast<std::chrono::microseconds>(
            PreviewFrameTelemetry::Clock::now() - m_telemetry.frameStart)
            .count());
    spdlog::trace("[RENDER-STEP] render exit");
}

} // namespace kx
