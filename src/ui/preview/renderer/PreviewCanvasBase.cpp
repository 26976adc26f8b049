// The canvas base of a live preview frame (the main-track video with its layout, crop, filter
// and chroma key), and the frame background resolved from the slice that owns the canvas.
#include "ui/preview/renderer/PreviewRenderer.h"

#include "core/preview/PreviewFrameProvider.h"
#include "render/geometry/LayerGeometry.h"
#include "ui/preview/renderer/CanvasBaseRules.h"
#include "utils/Paths.h"
#include "render/geometry/SliceLayerTransform.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace kx {

namespace {

int quarterTurnsOf(const CompositionLayer& l)
{
    return ((l.rotation % 4) + 4) % 4;
}

std::string shortUuid(const std::string& uuid)
{
    return uuid.substr(0, 8);
}


bool frameUsable(const VideoFrameYuv420* f)
{
    return f && f->width > 0 && f->height > 0 && !f->y.empty();
}

} // namespace

// Orientation, opacity, border, blur, mask, filter and chroma key of a layer, as every video
// item carries them.
void PreviewRenderer::fillLayerLook(RenderLayerItem& item, const CompositionLayer& l) const
{
    const int q = quarterTurnsOf(l);
    const bool odd = (q % 2) == 1;
    item.scaleMode = drawScaleModeOf(l.scaleMode);
    item.placement.flipX = odd ? l.isFlip : l.isMirror;
    item.placement.flipY = odd ? l.isMirror : l.isFlip;
    item.placement.rotationDeg = static_cast<float>(q * 90 + l.transform.rotationDeg + l.animState.rotationDeg);
    item.placement.quarterTurns = q;
    item.opacity = l.opacity * opacityFactorFor(l.uuid);
    item.blendMode = l.blendMode;
    item.borderWidth = l.borderWidth;
    item.borderColor = l.borderColor;
    item.blurType = l.blurModel.type;
    item.blurAmount = l.blurModel.radius;
    item.blurCenterX = l.blurModel.centerX;
    item.blurCenterY = l.blurModel.centerY;
    item.mask = l.mask;
    item.filterEnabled = l.filterEnabled;
    item.filterId = l.filterId;
    item.filterIntensity = l.filterIntensity;
    item.lutPath = l.lutPath;
    std::copy_n(l.filterAdjust.begin(), item.filterAdjust.size(), item.filterAdjust.begin());
    std::copy_n(l.filterAdjust.begin() + static_cast<std::ptrdiff_t>(item.filterAdjust.size()), item.filterHsl.size(),
        item.filterHsl.begin());
    item.chromaKeyEnabled = l.chromaEnabled;
    item.chromaKey = ChromaKeyParams { l.chroma[0], l.chroma[1], l.chroma[2], l.chroma[3], l.chroma[4] };
    item.cropAngle = static_cast<float>(l.mCropRectF.angle * std::numbers::pi / 180.0);
    item.zIndex = l.zOrder;
}

void PreviewRenderer::appendCanvasBase(LayerStack& stack, bool canvasBaseIsPhotoOrTransition, bool firstVideoNotMain,
    std::int64_t timeUs, int canvasW, int canvasH, RenderLayerItem& baseItem, BaseCrop& baseCrop, bool& baseIsClear)
{
    baseItem.w = 0;
    baseItem.h = 0;
    baseIsClear = false;
    m_holdPreviousFrame = false;
    m_canvasBaseParams.reset();

    if (canvasBaseIsPhotoOrTransition) {
        if (!m_layers.videos.empty()) {
            RenderLayerItem filler;
            filler.frame = &m_blackFrame;
            stack.videos.push_back(std::move(filler));
        }
        return;
    }
    if (firstVideoNotMain || m_layers.videos.empty()) {
        baseItem.frame = &m_blackFrame;
        stack.videos.push_back(baseItem);
        return;
    }
    const CompositionLayer* L = m_layers.videos.front();
    if (!L) {
        spdlog::warn("[RENDER-VIDEO] videoLys.front() is null -- using black filler");
        baseItem.frame = &m_blackFrame;
        stack.videos.push_back(baseItem);
        return;
    }
    spdlog::trace("[RENDER-STEP] video base i=0 uuid={} step=getYuv path='{}'", shortUuid(L->uuid),
        stripBaseDirPrefix(L->sourcePath));

    const int q = quarterTurnsOf(*L);
    if (L->isClear) {
        baseIsClear = true;
    } else if (acquireSlotFrame(0, *L, timeUs, true)) {
        baseItem.frame = &m_videoSlots.frameAt(0);
    } else {
        BaseSlotState slot;
        slot.holdsLayerPath = m_videoSlots.holdsPath(0, L->sourcePath);
        slot.frameTimeUs = m_videoSlots.ptsAt(0);
        slot.hasDecodedFrame
            = m_videoSlots.size() > 0 && frameUsable(&m_videoSlots.frameAt(0)) && !m_videoSlots.pathAt(0).empty();
        slot.slotQuarterTurns = m_slotQuarterTurns.empty() ? 0 : m_slotQuarterTurns.front();
        if (chooseBaseFallbackFrame(slot, L->sourceTimeUs(timeUs), q) == BaseFrameChoice::SlotFrame)
            baseItem.frame = &m_videoSlots.frameAt(0);
        else
            baseItem.frame = &m_blackFrame;
        if (baseItem.frame == &m_blackFrame && m_missingSourceLogged.insert(L->sourcePath).second)
            spdlog::warn("[RENDER-VIDEO] no decoded frame yet for base path='{}' -- drawing black",
                stripBaseDirPrefix(L->sourcePath));
    }
    const VideoFrameYuv420* f = baseItem.frame;
    spdlog::trace("[RENDER-STEP] video base i=0 uuid={} step=gotYuv yuvW={} yuvH={} opacity={:.3f}", shortUuid(L->uuid),
        f ? f->width : -1, f ? f->height : -1, L->opacity);

    fillLayerLook(baseItem, *L);
    baseItem.zIndex = 0;

    const CropRectF& crop = L->mCropRectF;
    baseCrop = { crop.left, crop.top, crop.right, crop.bottom, crop.angle };
    const bool identity = isBaseLayoutIdentity(L->transform, crop, q);
    if (identity && L->borderWidth <= 0 && !L->cutoutEnabled && !L->chromaEnabled) {
        baseItem.srcRect = cropForQuarterTurns(crop, 0);
    } else {
        int srcW = frameUsable(f) && f != &m_blackFrame ? f->width : canvasW;
        int srcH = frameUsable(f) && f != &m_blackFrame ? f->height : canvasH;
        if (q % 2 == 1)
            std::swap(srcW, srcH);
        const MainVideoLayout layout = computeMainVideoLayout(
            canvasW, canvasH, srcW, srcH, toLayerTransform(L->transform), crop, baseItem.scaleMode == 1);
        baseItem.x = layout.rect.x;
        baseItem.y = layout.rect.y;
        baseItem.w = layout.rect.w;
        baseItem.h = layout.rect.h;
        if (layout.exactRect.w > 0.0 && layout.exactRect.h > 0.0)
            baseItem.quadRect = { layout.exactRect.x, layout.exactRect.y, layout.exactRect.w, layout.exactRect.h };
        const bool haveContent = layout.contentWidth > 0 && layout.contentHeight > 0;
        if (q % 2 == 0) {
            if (haveContent) {
                baseItem.placement.unrotWidth = layout.contentWidth;
                baseItem.placement.unrotHeight = layout.contentHeight;
            }
        } else {
            baseItem.placement.unrotWidth = haveContent ? layout.contentHeight : layout.rect.h;
            baseItem.placement.unrotHeight = haveContent ? layout.contentWidth : layout.rect.w;
        }
        baseItem.srcRect = cropForQuarterTurns(crop, q);
    }

    if (baseIsClear) {
        RenderLayerItem filler;
        filler.frame = &m_blackFrame;
        stack.videos.push_back(std::move(filler));
        return;
    }
    if (!L->fxParametersArray.empty() || L->aiEffectInfo) {
        RenderLayerItem copy = baseItem;
        const int fw = frameUsable(f) ? f->width : canvasW;
        const int fh = frameUsable(f) ? f->height : canvasH;
        const MainVideoLayout layout = computeMainVideoLayout(
            canvasW, canvasH, fw, fh, toLayerTransform(L->transform), crop, baseItem.scaleMode == 1);
        copy.x = layout.rect.x;
        copy.y = layout.rect.y;
        copy.w = layout.rect.w;
        copy.h = layout.rect.h;
        std::optional<PlateDrawParams> params = makeRenderLayerItem(L->fxParametersArray, L->aiEffectInfo, copy, timeUs,
            L->startUs, L->endUs - L->startUs, L->uuid, L->sourceFps, L->sourcePath, L->sourceWidth, L->sourceHeight);
        if (params) {
            m_canvasBaseParams = std::make_shared<PlateDrawParams>(std::move(*params));
            baseItem.effectPass = m_canvasBaseParams;
        }
    }
    stack.videos.push_back(baseItem);
}

void PreviewRenderer::resolveBackground(
    LayerStack& stack, bool canvasBaseIsPhotoOrTransition, const RenderLayerItem& baseItem)
{
    const CompositionLayer* source = nullptr;
    if (canvasBaseIsPhotoOrTransition && !m_layers.photos.empty())
        source = m_layers.photos.front();
    else if (!canvasBaseIsPhotoOrTransition && !m_layers.videos.empty())
        source = m_layers.videos.front();
    if (!source)
        return;
    const BackgroundModel& bg = source->backgroundModel;
    spdlog::trace("[RENDER-STEP] background step=resolve type={} blur={} hasImage={} hasGrad={}", bg.type,
        bg.blurRadius, !bg.imagePath.empty(), !bg.gradientId.empty());
    const auto start = std::chrono::steady_clock::now();

    const VideoFrameYuv420* live = baseItem.frame == &m_blackFrame ? nullptr : baseItem.frame;
    const std::uint8_t* photoPixels = nullptr;
    std::int32_t photoW = 0;
    std::int32_t photoH = 0;
    if (canvasBaseIsPhotoOrTransition && !stack.photos.empty() && stack.photos.front().canvasBase) {
        photoPixels = stack.photos.front().pixels;
        photoW = stack.photos.front().imageWidth;
        photoH = stack.photos.front().imageHeight;
    }
    std::int64_t frameKey = -1;
    if (live && m_videoSlots.size() > 0)
        frameKey = m_videoSlots.ptsAt(0).value_or(-1);

    CanvasBackground resolved
        = prepareCanvasBackground(m_backgroundCache, bg.type, static_cast<std::uint32_t>(bg.color), bg.blurRadius,
            bg.imagePath, bg.gradientId, live, photoPixels, photoW, photoH, frameKey, source->sourcePath.c_str());
    const int q = quarterTurnsOf(*source);
    const bool odd = (q % 2) == 1;
    resolved.placement.flipX = odd ? source->isFlip : source->isMirror;
    resolved.placement.flipY = odd ? source->isMirror : source->isFlip;
    resolved.placement.rotationDeg
        = static_cast<float>(q * 90 + source->transform.rotationDeg + source->animState.rotationDeg);
    resolved.placement.quarterTurns = q;
    resolved.filterEnabled = source->filterEnabled;
    resolved.filterId = source->filterId;
    resolved.filterIntensity = source->filterIntensity;
    std::copy_n(source->filterAdjust.begin(), resolved.filterAdjust.size(), resolved.filterAdjust.begin());
    std::copy_n(source->filterAdjust.begin() + static_cast<std::ptrdiff_t>(resolved.filterAdjust.size()),
        resolved.filterHsl.size(), resolved.filterHsl.begin());
    resolved.lutPath = source->lutPath.c_str();
    stack.canvasBackground = resolved;

    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    spdlog::trace("[RENDER-STEP] background step=resolved bgType={} bgW={} bgH={} bgRgba={} bgYuv={}", resolved.kind,
        resolved.width, resolved.height, resolved.pixels != nullptr, resolved.frame != nullptr);
    spdlog::trace("[RENDER-TIME] bg={}us blur={} type={}", us.count(), bg.blurRadius, bg.type);
}

} // namespace kx
