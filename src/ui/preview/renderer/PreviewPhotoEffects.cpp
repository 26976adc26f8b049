// The effect block of photos with video effects: once the photo's YUV version is ready (converted
// in the background), the photo is painted through its effects into a plate of its own and the
// compositor places that plate; until then the photo is drawn from its raster without its effects.
// A photo's transparency reaches the effect stage as the alpha plane of its draw.
#include "ui/preview/renderer/PreviewRenderer.h"

#include "utils/Paths.h"

#include <QOpenGLFramebufferObject>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

bool yuvUsable(const VideoFrameYuv420& f)
{
    return f.width > 0 && f.height > 0 && !f.y.empty();
}

} // namespace

void PreviewRenderer::attachPhotoEffect(
    std::size_t photoIndex, const PhotoLayerItem& photo, const CompositionLayer& l, std::int64_t timeUs)
{
    const int edge = m_photoMaxDim > 0 ? m_photoMaxDim : 0;
    const PhotoYuvEntry* yuv = ensurePhotoYuvEntry(l.sourcePath, edge, false, l.svgColorMap);
    if (!yuv || !yuvUsable(yuv->frame))
        return;
    RenderLayerItem item;
    item.frame = &yuv->frame;
    fillLayerLook(item, l);
    item.scaleMode = 2; // the photo's rectangle already has the picture's aspect
    item.x = photo.x;
    item.y = photo.y;
    item.w = photo.w;
    item.h = photo.h;
    item.placement = photo.placement;
    item.opacity = photo.opacity;
    item.srcRect = photo.srcRect;
    item.cropAngle = photo.cropAngle;
    std::optional<PlateDrawParams> params = makeRenderLayerItem(l.fxParametersArray, l.aiEffectInfo, item, timeUs,
        l.startUs, l.endUs - l.startUs, l.uuid, l.sourceFps, l.sourcePath, l.sourceWidth, l.sourceHeight);
    if (!params || !attachPhotoAlpha(*params, *yuv, l))
        return;
    item.effectPass = std::make_shared<PlateDrawParams>(std::move(*params));
    m_photoEffectItems.emplace_back(photoIndex, std::move(item));
}

bool PreviewRenderer::attachPhotoAlpha(PlateDrawParams& params, const PhotoYuvEntry& yuv, const CompositionLayer& l)
{
    if (yuv.alphaMatte.pixels.empty())
        return true;
    // Only the basic fx draw reads an alpha plane; layered fx and body effects would fill the
    // transparent parts, so such a photo keeps drawing from its raster.
    if (!params.fxLayers.empty() || params.bodyFx) {
        if (m_photoEffectAlphaLogged.insert(l.uuid).second)
            spdlog::info("[RENDER-PHOTO] photo with transparency drawn without its layered effect path='{}'",
                stripBaseDirPrefix(l.sourcePath));
        return false;
    }
    params.fxMatte = &yuv.alphaMatte;
    return true;
}

ClipPlateInputs PreviewRenderer::plateInputsFor(const RenderLayerItem& v, std::array<double, 4>& subpixel) const
{
    const int planeW = m_platePool.logicalWidth();
    const int planeH = m_platePool.logicalHeight();
    ClipPlateInputs in;
    in.scaleMode = v.scaleMode;
    in.placement = v.placement;
    int uw = v.placement.unrotWidth;
    int uh = v.placement.unrotHeight;
    m_platePool.toPlateSize(&uw, &uh);
    in.placement.unrotWidth = v.placement.unrotWidth > 0 ? uw : 0;
    in.placement.unrotHeight = v.placement.unrotHeight > 0 ? uh : 0;
    in.crop = v.srcRect;
    in.cropAngle = v.cropAngle;
    const PlatePool::RectI r = v.w > 0 && v.h > 0 ? m_platePool.toPlateRect(v.x, v.y, v.w, v.h)
                                                  : m_platePool.toPlateRect(0, 0, planeW, planeH);
    in.dstRect = { r.x, r.y, r.w, r.h };
    in.opacity = v.opacity;
    in.blurType = v.blurType;
    in.blurAmount = v.blurAmount;
    in.blurCenterX = v.blurCenterX;
    in.blurCenterY = v.blurCenterY;
    in.borderWidth = m_platePool.toPlateLength(v.borderWidth);
    in.borderColor = v.borderColor;
    if (v.effectPass) {
        PlateDrawParams& p = *v.effectPass;
        const PlatePool::RectI pr = m_platePool.toPlateRect(p.dstX, p.dstY, p.dstW, p.dstH);
        p.dstX = pr.x;
        p.dstY = pr.y;
        p.dstW = pr.w;
        p.dstH = pr.h;
        m_platePool.toPlateSize(&p.workW, &p.workH);
        in.plateDrawParams = &p;
    }
    in.mask = isMaskKindActive(v.mask.type) ? &v.mask : nullptr;
    if (v.quadRect[2] > 0.0 && v.quadRect[3] > 0.0) {
        const PlatePool::RectD d = m_platePool.toPlateRectF(v.quadRect[0], v.quadRect[1], v.quadRect[2], v.quadRect[3]);
        subpixel = { d.x, d.y, d.w, d.h };
        in.subpixelRect = &subpixel;
    }
    return in;
}

void PreviewRenderer::bakePhotoEffectPlates(LayerStack& stack, std::vector<int>& heldSlots)
{
    if (m_photoEffectItems.empty() || !m_plateFacade || m_platePool.logicalWidth() <= 0
        || m_platePool.logicalHeight() <= 0)
        return;
    bool baked = false;
    for (auto& [index, v] : m_photoEffectItems) {
        if (index >= stack.photos.size())
            continue;
        PlateSlot* plate = nullptr;
        const int slot = m_platePool.acquire(&plate);
        if (m_platePool.takeAllocFailure())
            logPlatePoolInitFailure("lazy-acquire-photo-fx", m_platePool.logicalWidth(), m_platePool.logicalHeight(),
                m_platePool.plateWidth(), m_platePool.plateHeight(), -1);
        if (slot < 0 || !plate)
            break; // the rest draw without their effects this frame
        std::array<double, 4> subpixel {};
        ClipPlateInputs in = plateInputsFor(v, subpixel);
        const ClipFilterSettings filter = filterSettingsOf(v);
        in.filter = &filter;
        const ClipChromaKeySettings chroma { v.chromaKeyEnabled, v.chromaKey };
        in.chromaKey = &chroma;
        const int rc = m_plateRenderer.renderYuvToPlate(*m_plateFacade, *plate, *v.frame, in);
        if (rc != 0) {
            spdlog::debug("PreviewRenderer: photo effect plate paint failed rc={}", rc);
            m_platePool.release(slot);
            continue;
        }
        stack.photos[index].plate = plate;
        heldSlots.push_back(slot);
        baked = true;
    }
    if (baked && m_composeFbo)
        m_backend.setTarget(m_composeFbo->handle(), m_composeFbo->width(), m_composeFbo->height());
}

} // namespace kx
