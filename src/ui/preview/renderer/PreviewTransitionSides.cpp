// The two sides of a transition baked into plates: each side placed on the canvas by its own fit,
// transform and crop (the crop turned with the picture for quarter turns), with its canvas
// background and effect block; photo sides as still plates from the photo raster, reused while
// their content key holds; an absent side as one blank plate painted once.
#include "ui/preview/renderer/PreviewRenderer.h"

#include "render/geometry/LayerGeometry.h"
#include "ui/preview/renderer/CanvasBaseRules.h"
#include "ui/preview/renderer/RasterTextureUpload.h"
#include "render/geometry/SliceLayerTransform.h"

#include <spdlog/spdlog.h>

#include <bit>
#include <cmath>
#include <numbers>

namespace kx {

namespace {

constexpr std::uint64_t kBlankPlateKey = 1;

int quarterTurnsOf(const CompositionLayer& l)
{
    return ((l.rotation % 4) + 4) % 4;
}

bool frameUsable(const VideoFrameYuv420* f)
{
    return f && f->width > 0 && f->height > 0 && !f->y.empty();
}

bool hasEffects(const CompositionLayer& l)
{
    return !l.fxParametersArray.empty() || l.aiEffectInfo.has_value();
}

std::uint64_t foldDouble(std::uint64_t key, double v)
{
    return foldContentKey(key, std::bit_cast<std::uint64_t>(v));
}

std::uint64_t foldMask(std::uint64_t key, const MaskModel& m)
{
    key = foldContentKey(key, static_cast<std::uint64_t>(static_cast<std::int64_t>(m.type)));
    if (!isMaskKindActive(m.type))
        return key;
    for (const double v : { m.centerX, m.centerY, m.radius, m.cornerRadius, m.areaWidth, m.areaHeight, m.rotation,
             m.spread, m.scaleX, m.scaleY })
        key = foldDouble(key, v);
    key = foldContentKey(key, (m.isForward ? 1u : 0u) | (m.flipHorizontal ? 2u : 0u) | (m.flipVertical ? 4u : 0u));
    for (const char c : m.customSVGContent)
        key = foldContentKey(key, static_cast<unsigned char>(c));
    if (m.maskPath)
        for (const MaskSubpath& sp : m.maskPath->subpaths)
            for (const MaskPathPoint& p : sp.points) {
                key = foldDouble(key, p.x);
                key = foldDouble(key, p.y);
            }
    return key;
}

} // namespace

TransitionSidePlace PreviewRenderer::placeTransitionSide(
    int sourceW, int sourceH, const CompositionLayer& layer, int canvasW, int canvasH) const
{
    TransitionSidePlace out;
    const int q = quarterTurnsOf(layer);
    int w = sourceW;
    int h = sourceH;
    if (q % 2 == 1)
        std::swap(w, h);
    const MainVideoLayout layout = computeMainVideoLayout(canvasW, canvasH, w, h, toLayerTransform(layer.transform),
        layer.mCropRectF, drawScaleModeOf(layer.scaleMode) == 1);
    out.rect = layout.rect;
    const bool reported = layout.contentWidth > 0 && layout.contentHeight > 0;
    if (q % 2 == 0) {
        if (reported) {
            out.unrotWidth = layout.contentWidth;
            out.unrotHeight = layout.contentHeight;
        }
    } else {
        out.unrotWidth = reported ? layout.contentHeight : layout.rect.h;
        out.unrotHeight = reported ? layout.contentWidth : layout.rect.w;
    }
    out.crop = cropForQuarterTurns(layer.mCropRectF, q);
    out.cropAngle = static_cast<float>(layer.mCropRectF.angle * std::numbers::pi / 180.0);
    return out;
}

// The video item of one side: its placement mapped to the canvas, its look, crop and orientation.
RenderLayerItem PreviewRenderer::transitionSideItem(const VideoFrameYuv420& frame, const CompositionLayer& layer,
    const OverlayPlacement& orientation, int canvasW, int canvasH) const
{
    const TransitionSidePlace place = placeTransitionSide(frame.width, frame.height, layer, canvasW, canvasH);
    RenderLayerItem item;
    item.frame = &frame;
    fillLayerLook(item, layer);
    item.placement = orientation;
    item.placement.unrotWidth = place.unrotWidth;
    item.placement.unrotHeight = place.unrotHeight;
    item.x = place.rect.x;
    item.y = place.rect.y;
    item.w = std::max(1, place.rect.w);
    item.h = std::max(1, place.rect.h);
    item.srcRect = place.crop;
    item.cropAngle = place.cropAngle;
    return item;
}

TransitionSidePlan PreviewRenderer::planTransitionSide(const VideoFrameYuv420* frame, const CompositionLayer* layer,
    const OverlayPlacement& orientation, int canvasW, int canvasH)
{
    TransitionSidePlan plan;
    plan.layer = layer;
    plan.frame = frame;
    plan.orientation = orientation;
    if (!layer || layer->sourcePath.empty()) {
        plan.kind = TransitionSidePlan::Blank;
        plan.key = kBlankPlateKey;
        return plan;
    }
    const CompositionLayer& l = *layer;
    if (l.kind == layer_kind::Photo) {
        if (hasEffects(l)) {
            const PhotoYuvEntry* yuv = ensurePhotoYuvEntry(l.sourcePath, m_photoMaxDim, false, l.svgColorMap);
            if (yuv && frameUsable(&yuv->frame)) {
                RenderLayerItem item = transitionSideItem(yuv->frame, l, orientation, canvasW, canvasH);
                std::optional<PlateDrawParams> params
                    = makeRenderLayerItem(l.fxParametersArray, l.aiEffectInfo, item, m_snapshot.timeUs, l.startUs,
                        l.endUs - l.startUs, l.uuid, l.sourceFps, l.sourcePath, l.sourceWidth, l.sourceHeight);
                if (params && attachPhotoAlpha(*params, *yuv, l)) {
                    item.effectPass = std::make_shared<PlateDrawParams>(std::move(*params));
                    plan.kind = TransitionSidePlan::Video;
                    plan.item = std::move(item);
                    return plan;
                }
            }
        }
        const RgbaPremulImage* raster = ensurePhotoRgba(l.sourcePath, l.svgColorMap);
        if (!raster || !raster->isValid())
            return plan; // None: the side cannot be painted
        plan.kind = TransitionSidePlan::Still;
        plan.raster = raster;
        plan.contentKey = photoContentKey(l.sourcePath, l.svgColorMap, *raster);
        RenderLayerItem item;
        const VideoFrameYuv420 sized = [&] {
            VideoFrameYuv420 f;
            f.width = raster->width;
            f.height = raster->height;
            return f;
        }();
        item = transitionSideItem(sized, l, orientation, canvasW, canvasH);
        item.frame = nullptr;
        plan.item = std::move(item);
        plan.key = stillPlateKey(plan);
        return plan;
    }
    if (!frameUsable(frame))
        return plan;
    RenderLayerItem item = transitionSideItem(*frame, l, orientation, canvasW, canvasH);
    if (hasEffects(l)) {
        std::optional<PlateDrawParams> params
            = makeRenderLayerItem(l.fxParametersArray, l.aiEffectInfo, item, m_snapshot.timeUs, l.startUs,
                l.endUs - l.startUs, l.uuid, l.sourceFps, l.sourcePath, l.sourceWidth, l.sourceHeight);
        if (params)
            item.effectPass = std::make_shared<PlateDrawParams>(std::move(*params));
    }
    plan.kind = TransitionSidePlan::Video;
    plan.item = std::move(item);
    plan.background = true;
    return plan;
}

std::uint64_t PreviewRenderer::stillPlateKey(const TransitionSidePlan& plan) const
{
    const RenderLayerItem& v = plan.item;
    const PlatePool::RectI r = m_platePool.toPlateRect(v.x, v.y, v.w, v.h);
    std::uint64_t key = foldContentKey(plan.contentKey, 0x5354494c4cull); // "STILL"
    for (const int n : { r.x, r.y, r.w, r.h, v.placement.unrotWidth, v.placement.unrotHeight,
             m_platePool.toPlateLength(v.borderWidth), v.blurType, v.placement.quarterTurns })
        key = foldContentKey(key, static_cast<std::uint64_t>(static_cast<std::int64_t>(n)));
    for (const float f : v.srcRect)
        key = foldDouble(key, f);
    for (const double d :
        { static_cast<double>(v.cropAngle), static_cast<double>(v.opacity), v.blurAmount, v.blurCenterX, v.blurCenterY,
            static_cast<double>(v.placement.rotationDeg), static_cast<double>(v.filterIntensity) })
        key = foldDouble(key, d);
    key = foldContentKey(key, v.borderColor);
    key = foldContentKey(key,
        (v.placement.flipX ? 1u : 0u) | (v.placement.flipY ? 2u : 0u) | (v.filterEnabled ? 4u : 0u)
            | (v.chromaKeyEnabled ? 8u : 0u));
    if (v.filterEnabled) {
        key = foldContentKey(key, static_cast<std::uint64_t>(v.filterId));
        for (const float f : v.filterAdjust)
            key = foldDouble(key, f);
        for (const float f : v.filterHsl)
            key = foldDouble(key, f);
        for (const char c : v.lutPath)
            key = foldContentKey(key, static_cast<unsigned char>(c));
    }
    if (v.chromaKeyEnabled)
        for (const float f :
            { v.chromaKey.red, v.chromaKey.green, v.chromaKey.blue, v.chromaKey.intensity, v.chromaKey.spill })
            key = foldDouble(key, f);
    key = foldMask(key, v.mask);
    // 0 and the blank key never name a still picture.
    return key > kBlankPlateKey ? key : key + 2;
}

int PreviewRenderer::paintTransitionSide(
    PlateSlot& plate, TransitionSidePlan& plan, CanvasBackgroundCache& backgroundCache)
{
    const int planeW = m_platePool.logicalWidth();
    const int planeH = m_platePool.logicalHeight();
    switch (plan.kind) {
    case TransitionSidePlan::Blank: {
        if (plate.contentKey == kBlankPlateKey)
            return 0;
        ClipPlateInputs in;
        in.scaleMode = 2;
        const PlatePool::RectI r = m_platePool.toPlateRect(0, 0, planeW, planeH);
        in.dstRect = { r.x, r.y, r.w, r.h };
        const int rc = m_plateRenderer.renderYuvToPlate(*m_plateFacade, plate, m_blackFrame, in);
        if (rc == 0)
            plate.contentKey = kBlankPlateKey;
        return rc;
    }
    case TransitionSidePlan::Still: {
        if (plan.key != 0 && plate.contentKey == plan.key)
            return 0;
        plate.contentKey = 0;
        RenderLayerItem& v = plan.item;
        std::array<double, 4> subpixel {};
        ClipPlateInputs in = plateInputsFor(v, subpixel);
        in.subpixelRect = nullptr;
        ClipFilterSettings filter = filterSettingsOf(v);
        in.filter = &filter;
        ClipChromaKeySettings chroma { v.chromaKeyEnabled, v.chromaKey };
        in.chromaKey = &chroma;
        const std::uint32_t texture = rasterTextureFor(plan.contentKey, *plan.raster);
        const int rc = m_plateRenderer.renderTextureToPlate(
            *m_plateFacade, plate, texture, plan.raster->pixels.data(), plan.raster->width, plan.raster->height, in);
        if (rc == 0)
            plate.contentKey = plan.key;
        return rc;
    }
    case TransitionSidePlan::Video: {
        plate.contentKey = 0;
        RenderLayerItem& v = plan.item;
        std::array<double, 4> subpixel {};
        ClipPlateInputs in = plateInputsFor(v, subpixel);
        ClipFilterSettings filter = filterSettingsOf(v);
        in.filter = &filter;
        ClipChromaKeySettings chroma { v.chromaKeyEnabled, v.chromaKey };
        in.chromaKey = &chroma;
        CanvasBackground background;
        if (plan.background && plan.layer) {
            const BackgroundModel& bg = plan.layer->backgroundModel;
            background = prepareCanvasBackground(backgroundCache, bg.type, static_cast<std::uint32_t>(bg.color),
                bg.blurRadius, bg.imagePath, bg.gradientId, v.frame, nullptr, 0, 0, v.frame->ptsUs,
                plan.layer->sourcePath.c_str());
            in.canvasBackground = &background;
        }
        return m_plateRenderer.renderYuvToPlate(*m_plateFacade, plate, *v.frame, in);
    }
    case TransitionSidePlan::None:
        break;
    }
    return -2;
}

ClipFilterSettings PreviewRenderer::filterSettingsOf(const RenderLayerItem& v)
{
    ClipFilterSettings filter;
    filter.enabled = v.filterEnabled;
    filter.params.filterId = v.filterId;
    filter.params.lutIntensity = v.filterIntensity;
    filter.params.adjustments = v.filterAdjust;
    filter.params.hsl = v.filterHsl;
    filter.lutPath = v.lutPath;
    return filter;
}

} // namespace kx

namespace kx {

void PreviewRenderer::bakeTransitionPlates(LayerStackTransition& tr, const VideoFrameYuv420* frameA,
    const CompositionLayer* layerA, const OverlayPlacement& orientA, const VideoFrameYuv420* frameB,
    const CompositionLayer* layerB, const OverlayPlacement& orientB, int canvasW, int canvasH, int& slotA, int& slotB)
{
    const int planeW = m_platePool.logicalWidth();
    const int planeH = m_platePool.logicalHeight();
    if (!m_plateFacade || planeW <= 0 || planeH <= 0)
        return;
    TransitionSidePlan planA = planTransitionSide(frameA, layerA, orientA, canvasW, canvasH);
    TransitionSidePlan planB = planTransitionSide(frameB, layerB, orientB, canvasW, canvasH);
    PlateSlot* plateA = nullptr;
    PlateSlot* plateB = nullptr;
    const auto take = [&](const TransitionSidePlan& plan, PlateSlot** plate, const char* site) {
        const int slot = m_platePool.acquire(plate, plan.key);
        if (m_platePool.takeAllocFailure())
            logPlatePoolInitFailure(site, planeW, planeH, m_platePool.plateWidth(), m_platePool.plateHeight(), -1);
        return slot;
    };
    // The blank side first, so that it finds the plate that still holds the blank picture.
    if (planB.kind == TransitionSidePlan::Blank) {
        slotB = take(planB, &plateB, "lazy-acquire-B");
        slotA = take(planA, &plateA, "lazy-acquire-A");
    } else {
        slotA = take(planA, &plateA, "lazy-acquire-A");
        slotB = take(planB, &plateB, "lazy-acquire-B");
    }
    const auto releaseBoth = [&] {
        if (slotA >= 0)
            m_platePool.release(slotA);
        if (slotB >= 0)
            m_platePool.release(slotB);
        slotA = slotB = -1;
    };
    if (slotA < 0 || slotB < 0 || !plateA || !plateB) {
        spdlog::warn("PreviewRenderer: transition plate pool exhausted (handles A={} B={})", slotA, slotB);
        releaseBoth();
        return;
    }
    const int rcA = paintTransitionSide(*plateA, planA, m_transitionOutBackground);
    const int rcB = paintTransitionSide(*plateB, planB, m_transitionInBackground);
    if (rcA != 0 || rcB != 0) {
        spdlog::warn("PreviewRenderer: transition plate paint failed (rcA={} rcB={})", rcA, rcB);
        releaseBoth();
        return;
    }
    tr.plateA = plateA;
    tr.plateB = plateB;
}

} // namespace kx
