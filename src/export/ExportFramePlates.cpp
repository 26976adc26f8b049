// Clip plates of an export frame: a layer whose look the compositor's direct draws cannot give
// (an effect pass, a cutout matte, a blend mode on a text) or a transition side is painted into a
// plate of the offscreen renderer's pool with all of its per-clip processing, and the compositor
// then lays the plate on the canvas. Head and tail transitions of the base clip run against the
// canvas base frame here too.

#include "core/cutout/CutoutMatteCache.h"
#include "core/media/IMediaSourceCache.h"
#include "export/ExportFrameAssembly.h"
#include "export/ExportFrameHelpers.h"
#include "export/ExportInternal.h"
#include "render/compositor/OffscreenRenderer.h"
#include "render/compositor/TransitionProgress.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "render/geometry/LayerGeometry.h"
#include "render/photo/PhotoYuvLoader.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

namespace kx {

namespace {

constexpr std::int32_t kVerticalWipe = 9;
constexpr std::int32_t kHorizontalWipe = 10;

bool frameUsable(const VideoFrameYuv420* f)
{
    return f != nullptr && f->width > 0 && f->height > 0 && !f->y.empty();
}

} // namespace

void MatteSlot::reset(const std::string& forUuid, const std::string& forPath)
{
    if (uuid == forUuid && path == forPath)
        return;
    frame = VideoFrameYuv420 {};
    uuid = forUuid;
    path = forPath;
}

bool segmentNeedsPlate(const ExportSegment& seg)
{
    return seg.chroma.enabled
        || layerNeedsPlate(exportLayerTransform(seg.transform), seg.cropRect, seg.borderWidth, seg.blurModel.type);
}

bool ExportFrameAssembler::platesReady() const
{
    return m_renderer != nullptr && m_renderer->platePoolReady();
}

std::int64_t ExportFrameAssembler::matteStartFor(int segmentIndex)
{
    if (segmentIndex < 0 || static_cast<std::size_t>(segmentIndex) >= m_matteStarts.size())
        return -1;
    std::int64_t& entry = m_matteStarts[static_cast<std::size_t>(segmentIndex)];
    if (entry == std::numeric_limits<std::int64_t>::min()) {
        const ExportSegment& seg = m_config.segments[static_cast<std::size_t>(segmentIndex)];
        std::int64_t start = 0;
        std::int64_t end = 0;
        entry = seg.cutoutEnabled && !seg.cutoutMattePath.empty()
                && CutoutMatteCache::parseMatteWindow(seg.cutoutMattePath, &start, &end)
            ? start
            : -1;
    }
    return entry;
}

std::shared_ptr<PlateDrawParams> ExportFrameAssembler::buildEffectItem(
    const ExportSegment& seg, const RenderLayerItem& item, std::int64_t t) const
{
    if (seg.fxParametersArray.empty() && !seg.aiEffectInfo)
        return nullptr;
    const std::int64_t duration = seg.timelineEndUs - seg.timelineStartUs;
    std::optional<PlateDrawParams> params = makeRenderLayerItem(seg.fxParametersArray, seg.aiEffectInfo, item, t,
        seg.timelineStartUs, duration, seg.uuid, seg.sourceFps, seg.sourcePath, seg.sourceWidth, seg.sourceHeight);
    if (!params || !effectChainActive(*params))
        return nullptr;
    return std::make_shared<PlateDrawParams>(std::move(*params));
}

ClipCutoutSettings ExportFrameAssembler::prepareCutout(
    const ExportSegment& seg, const VideoFrameYuv420* frame, MatteSlot& slot)
{
    slot.reset(seg.uuid, seg.cutoutMattePath);
    ClipCutoutSettings c;
    c.enabled = seg.cutoutEnabled;
    if (seg.cutoutEnabled && frame && !seg.cutoutMattePath.empty()) {
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (CutoutMatteCache::parseMatteWindow(seg.cutoutMattePath, &start, &end)) {
            const std::int64_t at = reversedGridTimeUs(seg, frame->ptsUs) - start;
            if (at >= 0 && m_cache.readVideoFrameAt(seg.cutoutMattePath, at, slot.frame) != 0) {
                if (ExportLogLimiter::allow())
                    spdlog::warn("ExportFrameAssembler: no cutout matte of '{}' at {}us", seg.cutoutMattePath, at);
                slot.frame = VideoFrameYuv420 {};
            }
        }
    }
    c.matte = frameUsable(&slot.frame) ? &slot.frame : nullptr;
    c.matteValue1 = seg.edge.feather;
    c.matteValue2 = seg.edge.expand;
    c.strokeType = seg.stroke.type;
    c.strokeSize = seg.stroke.size;
    c.strokeDistance = seg.stroke.distance;
    c.strokeColor = { seg.stroke.red, seg.stroke.green, seg.stroke.blue, seg.stroke.alpha };
    return c;
}

PlateSlot* ExportFrameAssembler::paintItemPlate(const RenderLayerItem& v, int segmentIndex)
{
    if (!platesReady() || !frameUsable(v.frame))
        return nullptr;
    const bool real = segmentIndex >= 0 && static_cast<std::size_t>(segmentIndex) < m_config.segments.size();
    ClipPlateInputs in;
    in.scaleMode = v.scaleMode;
    in.placement = v.placement;
    in.crop = v.srcRect;
    in.cropAngle = v.cropAngle;
    if (v.w > 0 && v.h > 0)
        in.dstRect = { v.x, v.y, v.w, v.h };
    else
        in.dstRect = { 0, 0, m_config.width, m_config.height };
    in.opacity = v.opacity;
    in.blurType = v.blurType;
    in.blurAmount = v.blurAmount;
    in.blurCenterX = v.blurCenterX;
    in.blurCenterY = v.blurCenterY;
    in.borderWidth = v.borderWidth;
    in.borderColor = v.borderColor;
    in.plateDrawParams = v.effectPass.get();
    ClipFilterSettings filter;
    filter.enabled = v.filterEnabled;
    filter.params.filterId = v.filterId;
    filter.params.lutIntensity = v.filterIntensity;
    filter.params.adjustments = v.filterAdjust;
    filter.params.hsl = v.filterHsl;
    filter.lutPath = v.lutPath;
    in.filter = &filter;
    ClipChromaKeySettings chroma;
    chroma.enabled = v.chromaKeyEnabled;
    chroma.params = v.chromaKey;
    in.chromaKey = &chroma;
    in.mask = isMaskKindActive(v.mask.type) ? &v.mask : nullptr;
    in.maskInvert = v.maskInvert;
    ClipCutoutSettings cutout;
    if (real) {
        const ExportSegment& seg = segmentAt(segmentIndex);
        if (isMaskKindActive(seg.secondMask.type))
            in.outerMask = &seg.secondMask;
        if (seg.cutoutEnabled) {
            cutout = prepareCutout(seg, v.frame, m_matteSlots[static_cast<std::size_t>(segmentIndex)]);
            in.cutout = &cutout;
        }
    }
    std::array<double, 4> subpixel {};
    if (v.quadRect[2] > 0.0 && v.quadRect[3] > 0.0) {
        subpixel = v.quadRect;
        in.subpixelRect = &subpixel;
    }
    return m_renderer->paintClipPlate(*v.frame, in);
}

bool ExportFrameAssembler::paintSidePlates(LayerStackTransition& tr, int indexA, int indexB, std::int64_t t)
{
    const auto side = [&](int index, const VideoFrameYuv420* frame) -> PlateSlot* {
        if (!frameUsable(frame))
            return nullptr;
        if (index < 0) { // the canvas base frame
            RenderLayerItem plain;
            plain.frame = frame;
            plain.scaleMode = 2;
            return paintItemPlate(plain, -1);
        }
        const ExportSegment& seg = segmentAt(index);
        RenderLayerItem item = baseItemFor(seg, *frame);
        item.effectPass = buildEffectItem(seg, item, t);
        return paintItemPlate(item, index);
    };
    PlateSlot* a = side(indexA, tr.frameA);
    PlateSlot* b = a ? side(indexB, tr.frameB) : nullptr;
    if (!a || !b)
        return false;
    tr.plateA = a;
    tr.plateB = b;
    return true;
}

void ExportFrameAssembler::applyEdgeTransition(
    const TransitionSpan& span, double raw, std::int64_t t, int baseIndex, LayerStack& stack)
{
    const bool head = span.placement == transition_placement::Head;
    const double eased = easeTransitionProgress(raw);
    const std::int32_t half = span.outgoingUuid.empty() ? 1 : 2; // head: incoming only
    const WashColor c = transitionOverlayColor(span.type, eased, half);
    if (washAlpha(c) != 0)
        stack.overlayColor = { washRed(c), washGreen(c), washBlue(c), washAlpha(c) };
    if (!isTransitionShaderRegistered(span.type) || shaderFamilyOf(span.type) == TransitionShaderFamily::Overlay)
        return;
    // The clip: the incoming one of a head, the outgoing one of a tail.
    const std::string& clipId = head ? span.incomingUuid : span.outgoingUuid;
    int index = -1;
    for (std::size_t i = 0; i < m_config.segments.size(); ++i)
        if (!clipId.empty() && m_config.segments[i].uuid == clipId)
            index = static_cast<int>(i);
    const VideoFrameYuv420* clip = nullptr;
    if (index >= 0 && m_config.segments[static_cast<std::size_t>(index)].kind == segment_kind::Photo)
        clip = photoYuvFor(m_config.segments[static_cast<std::size_t>(index)]);
    else if (baseIndex >= 0 && !stack.videos.empty())
        clip = stack.videos[0].frame;
    if (!frameUsable(clip))
        return;
    if (index < 0 || m_config.segments[static_cast<std::size_t>(index)].kind != segment_kind::Photo)
        index = baseIndex;
    double p = raw;
    if (span.type == kVerticalWipe || span.type == kHorizontalWipe)
        p = head ? 0.5 + raw / 2.0 : raw / 2.0;
    LayerStackTransition& tr = stack.transition;
    tr.active = true;
    tr.type = span.type;
    tr.progress = static_cast<float>(p);
    tr.frameA = head ? &m_black : clip;
    tr.frameB = head ? clip : &m_black;
    tr.scaleMode = stack.videos.empty() ? 0 : stack.videos[0].scaleMode;
    const bool needsPlates = index >= 0 && segmentNeedsPlate(segmentAt(index));
    tr.allowYuvFallback = !needsPlates;
    const bool baked = platesReady() && paintSidePlates(tr, head ? -1 : index, head ? index : -1, t);
    if (needsPlates && !baked)
        spdlog::warn("ExportPipeline: head/tail plate bake failed but geometry needs plates; hard-cutting to "
                     "canvas-base instead of legacy YUV");
    if (stack.videos.empty()) {
        RenderLayerItem filler;
        filler.frame = &m_black;
        filler.scaleMode = 2;
        stack.videos.insert(stack.videos.begin(), filler);
        m_videoSegments.insert(m_videoSegments.begin(), -1);
    }
}

const VideoFrameYuv420* ExportFrameAssembler::photoYuvFor(const ExportSegment& seg)
{
    auto it = m_photoYuv.find(seg.sourcePath);
    if (it == m_photoYuv.end()) {
        VideoFrameYuv420 yuv;
        const RgbaPremulImage* rgba = photoFor(seg);
        VideoFrameYuv420 alpha;
        if (!rgba || !convertRgbaPremulToYuv420(*rgba, &yuv)) {
            yuv = VideoFrameYuv420 {};
        } else if (rgba->extractAlpha(alpha) && alpha.width == yuv.width && alpha.height == yuv.height) {
            // The effect pass keeps the photo's transparency through its alpha plane.
            yuv.alpha = std::move(alpha.y);
            yuv.strideA = alpha.width;
        }

        it = m_photoYuv.emplace(seg.sourcePath, std::move(yuv)).first;
    }
    return frameUsable(&it->second) ? &it->second : nullptr;
}

void ExportFrameAssembler::bakePlates(std::int64_t t, LayerStack& stack)
{
    const bool ready = platesReady();
    const bool transitionDrawn = stack.transition.active;
    const bool photoBase = !stack.photos.empty() && stack.photos[0].canvasBase;
    // The base, through its plate when it has an effect pass or its own rectangle.
    if (!transitionDrawn && !photoBase && !stack.videos.empty() && !m_videoSegments.empty()
        && m_videoSegments[0] >= 0) {
        RenderLayerItem& base = stack.videos[0];
        const bool eligible = ready && frameUsable(base.frame) && (base.effectPass || (base.w > 0 && base.h > 0));
        const std::int64_t frame = t * std::max(1, m_config.fps) / 1000000;
        if (frame < 2 && base.filterEnabled)
            spdlog::info("[FILTER-TRACE] ExportPipeline base render path (frame {}): filterEnabled={} dstW={} dstH={} "
                         "baseFxActive={} platePoolReady={} -> plateEligible={} (false => Compositor direct "
                         "renderFrameFiltered path)",
                frame, base.filterEnabled, base.w, base.h, base.effectPass != nullptr, ready, eligible);
        if (eligible)
            base.plate = paintItemPlate(base, m_videoSegments[0]);
    }
    if (transitionDrawn || !ready)
        return;
    const std::size_t firstVideo = photoBase ? 0 : 1;
    for (std::size_t i = firstVideo; i < stack.videos.size() && i < m_videoSegments.size(); ++i) {
        RenderLayerItem& v = stack.videos[i];
        if (!frameUsable(v.frame) || v.w <= 0 || v.h <= 0 || m_videoSegments[i] < 0)
            continue;
        if (v.chromaKeyEnabled && v.effectPass)
            continue; // the compositor keys it directly
        v.plate = paintItemPlate(v, m_videoSegments[i]);
    }
    // Photos with an effect pass run it on their YUV picture; the others keep the compositor's
    // direct draw, which gives every other part of their look.
    for (std::size_t i = 0; i < stack.photos.size() && i < m_photoSegments.size(); ++i) {
        PhotoLayerItem& p = stack.photos[i];
        const ExportSegment& seg = segmentAt(m_photoSegments[i]);
        if (seg.kind != segment_kind::Photo || p.mosaicEnabled || p.magnifierEnabled || p.w <= 0 || p.h <= 0
            || (seg.fxParametersArray.empty() && !seg.aiEffectInfo))
            continue;
        const VideoFrameYuv420* yuv = photoYuvFor(seg);
        if (!yuv)
            continue;
        RenderLayerItem item;
        item.frame = yuv;
        item.scaleMode = 2;
        item.x = p.x;
        item.y = p.y;
        item.w = p.w;
        item.h = p.h;
        item.placement = p.placement;
        item.opacity = p.opacity;
        item.borderWidth = p.borderWidth;
        item.borderColor = p.borderColor;
        item.blurType = p.blurType;
        item.blurAmount = p.blurAmount;
        item.blurCenterX = p.blurCenterX;
        item.blurCenterY = p.blurCenterY;
        item.mask = p.mask;
        item.maskInvert = p.maskInvert;
        item.filterEnabled = p.filterEnabled;
        item.filterId = p.filterId;
        item.filterIntensity = p.filterIntensity;
        item.lutPath = p.lutPath;
        item.filterAdjust = p.filterAdjust;
        item.filterHsl = p.filterHsl;
        item.chromaKeyEnabled = p.chromaKeyEnabled;
        item.chromaKey = p.chromaKey;
        item.srcRect = p.srcRect;
        item.cropAngle = p.cropAngle;
        item.effectPass = buildEffectItem(seg, item, t);
        if (!item.effectPass || (p.chromaKeyEnabled && !p.canvasBase))
            continue;
        p.plate = paintItemPlate(item, m_photoSegments[i]);
    }
    // Texts with a blend mode are laid on the canvas as plates (the direct text draw only
    // blends normally).
    for (TextLayerItem& text : stack.texts) {
        if (text.blendMode == 0 || !text.pixels || text.imageWidth <= 0 || text.imageHeight <= 0 || text.w <= 0
            || text.h <= 0)
            continue;
        ClipPlateInputs in;
        in.placement = text.placement;
        in.dstRect = { text.x, text.y, text.w, text.h };
        in.opacity = text.opacity;
        in.mask = isMaskKindActive(text.mask.type) ? &text.mask : nullptr;
        in.outerMask = isMaskKindActive(text.secondMask.type) ? &text.secondMask : nullptr;
        in.maskInvert = text.maskInvert;
        text.plate = m_renderer->paintClipPlateRgba(text.pixels, text.imageWidth, text.imageHeight, in);
    }
}

} // namespace kx
