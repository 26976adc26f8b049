// Export frame assembly: active segments to a LayerStack at one output time.

#include "export/ExportFrameAssembly.h"

#include "core/media/IMediaSourceCache.h"
#include "export/ExportFrameHelpers.h"
#include "export/ExportInternal.h"
#include "project/catalog/MatteCatalog.h"
#include "project/keyframes/KeyframeEvaluation.h"
#include "render/compositor/MatteFrameCache.h"
#include "render/compositor/OffscreenRenderer.h"
#include "render/compositor/TransitionProgress.h"
#include "render/geometry/LayerGeometry.h"
#include "render/photo/PhotoYuvLoader.h"
#include "render/text/TextLayerLayout.h"
#include "render/text/TextRasterizer.h"
#include "render/geometry/SliceLayerTransform.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace kx {

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

LayerTransform exportLayerTransform(const SliceTransform& s)
{
    return toLayerTransform(s);
}

namespace {


// Segment scale modes (1000 contain, 1001 cover, 1002 placed like contain) to the compositor's
// fits (0 contain, 1 cover).
std::int32_t compositorScaleMode(std::int32_t sliceMode)
{
    return sliceMode == kSliceScaleCover ? 1 : 0;
}

std::array<float, 4> cropSrcRect(const CropRectF& c)
{
    return { static_cast<float>(c.left), static_cast<float>(c.top), static_cast<float>(c.right),
        static_cast<float>(c.bottom) };
}

void fillLook(RenderLayerItem& item, const ExportSegment& seg)
{
    item.opacity = std::clamp(seg.opacity, 0.0f, 1.0f);
    item.blendMode = seg.blendMode;
    item.borderWidth = seg.borderWidth;
    item.borderColor = seg.borderColor;
    item.blurType = seg.blurModel.type;
    item.blurAmount = seg.blurModel.radius;
    item.blurCenterX = seg.blurModel.centerX;
    item.blurCenterY = seg.blurModel.centerY;
    item.mask = seg.mask;
    const detail::FilterUniforms f = detail::filterUniformsOf(seg);
    item.filterEnabled = f.enabled;
    item.filterId = f.filterId;
    item.filterIntensity = f.intensity;
    item.lutPath = std::string(f.lutPath);
    std::copy(f.values.begin(), f.values.begin() + 12, item.filterAdjust.begin());
    std::copy(f.values.begin() + 12, f.values.end(), item.filterHsl.begin());
    item.chromaKeyEnabled = seg.chroma.enabled;
    item.chromaKey = { seg.chroma.red, seg.chroma.green, seg.chroma.blue, seg.chroma.intensity, seg.chroma.spill };
    item.srcRect = cropSrcRect(seg.cropRect);
    item.cropAngle = static_cast<float>(seg.cropRect.angle);
    item.zIndex = seg.zOrder;
    item.placement.flipX = seg.mirror;
    item.placement.flipY = seg.flip;
}

bool isMainBase(const ExportSegment& seg)
{
    return seg.kind == segment_kind::Video && (seg.isMainTrack || seg.fitsCanvas);
}

} // namespace

namespace {

LayerRect automaticOverlayRect(
    const ExportSegment& seg, int contentW, int contentH, int pipIndex, int canvasW, int canvasH)
{
    const LayerRect canvas { 0, 0, canvasW, canvasH };
    int cw = contentW;
    int ch = contentH;
    const CropRectF& crop = seg.cropRect;
    if (cw > 0 && ch > 0) {
        cw = std::max(1, static_cast<int>(std::lround(std::max(crop.right - crop.left, 1e-6) * cw)));
        ch = std::max(1, static_cast<int>(std::lround(std::max(crop.bottom - crop.top, 1e-6) * ch)));
    }
    if (((seg.rotation90Step % 4) + 4) % 2 == 1)
        std::swap(cw, ch);
    LayerRect automatic;
    if (seg.transform.pipBaseRectVersion < 2 || cw == 0 || ch == 0) {
        automatic = computePipCanvasRectForSize(canvas, pipIndex);
        if (cw > 0 && ch > 0)
            automatic = scaleRectToPlate(automatic, cw, ch);
    } else {
        automatic = computePipCanvasRect(canvas, cw, ch, seg.scaleMode);
    }
    return automatic;
}

} // namespace

bool segmentIsAnimated(const ExportSegment& s)
{
    if (s.kind == segment_kind::Audio)
        return false;
    return !s.keyframeContext.keyframeArray.empty() || s.mZoomType != 1000
        || !(s.animatorParameters == AnimatorParameters {});
}

ExportSegment evaluateSegmentAt(const ExportSegment& segment, std::int64_t t)
{
    ExportSegment out = segment;
    CompositionLayer layer;
    layer.kind = segment.kind;
    layer.uuid = segment.uuid;
    layer.isMainTrack = segment.isMainTrack;
    layer.transform = segment.transform;
    layer.mCropRectF = segment.cropRect;
    layer.opacity = segment.opacity;
    layer.sourceWidth = segment.sourceWidth;
    layer.sourceHeight = segment.sourceHeight;
    layer.mZoomType = segment.mZoomType;
    layer.zoomIntensity = segment.zoomIntensity;
    layer.animatorParameters = segment.animatorParameters;
    layer.keyframeContext = segment.keyframeContext;
    if (!segment.keyframeContext.keyframeArray.empty()) {
        const std::int64_t origin = segment.keyframeOriginUs.value_or(segment.timelineStartUs);
        const std::int64_t span = segment.keyframeSpanUs.value_or(segment.timelineEndUs - segment.timelineStartUs);
        applyKeyframeContextAt(segment.keyframeContext, t - origin, span, layer);
    }
    layer.startUs = segment.timelineStartUs;
    layer.endUs = segment.timelineEndUs;
    if (segment.kind == segment_kind::Text)
        layer.evaluateTextAnimationAt(t);
    else
        layer.evaluateAnimatorsAt(t);
    if (segment.isMainTrack && segment.mZoomType != 1000)
        layer.evaluateAnimationAt(t);
    out.transform = layer.transform;
    out.cropRect = layer.mCropRectF;
    out.opacity = layer.opacity;
    return out;
}

IntRect exportOverlayRect(const ExportSegment& seg, int contentW, int contentH, int pipIndex, int canvasW, int canvasH)
{
    const LayerRect automatic = automaticOverlayRect(seg, contentW, contentH, pipIndex, canvasW, canvasH);
    const LayerRect r
        = layerTransformToCanvasQuad({ 0, 0, canvasW, canvasH }, automatic, toLayerTransform(seg.transform));
    return { r.x, r.y, r.w, r.h };
}

LayerRectF exportOverlayRectF(
    const ExportSegment& seg, int contentW, int contentH, int pipIndex, int canvasW, int canvasH)
{
    const LayerRect automatic = automaticOverlayRect(seg, contentW, contentH, pipIndex, canvasW, canvasH);
    return applyLayerTransformF({ 0, 0, canvasW, canvasH }, automatic, toLayerTransform(seg.transform));
}

ExportFrameAssembler::ExportFrameAssembler(const ExportConfig& config, IMediaSourceCache& cache,
    TextRasterizer* rasterizer, tpl::TitleTemplateCompositor* titles)
    : m_config(config)
    , m_cache(cache)
    , m_rasterizer(rasterizer)
    , m_titles(titles)
{
    m_slots.ensure(config.segments.size());
    m_delivered.assign(config.segments.size(), false);
    m_matteStarts.assign(config.segments.size(), std::numeric_limits<std::int64_t>::min());
    m_matteSlots.resize(config.segments.size());
    m_black.width = 16;
    m_black.height = 16;
    m_black.strideY = 16;
    m_black.strideU = 8;
    m_black.strideV = 8;
    m_black.colorRange = 1;
    m_black.y.assign(256, 16);
    m_black.u.assign(64, 128);
    m_black.v.assign(64, 128);
}

const ExportSegment& ExportFrameAssembler::segmentAt(int i) const
{
    const auto it = m_evaluated.find(i);
    return it != m_evaluated.end() ? it->second : m_config.segments[static_cast<std::size_t>(i)];
}

const VideoFrameYuv420* ExportFrameAssembler::frameFor(int segmentIndex, std::int64_t t)
{
    const ExportSegment& seg = m_config.segments[static_cast<std::size_t>(segmentIndex)];
    const std::int64_t halfFrame = 500000 / std::max(1, m_config.fps);
    const auto slot = static_cast<std::uint64_t>(segmentIndex);
    const std::int64_t want = detail::decodeTimeAt(seg, t, matteStartFor(segmentIndex));
    bool ok = m_slots.fill(slot, &m_cache, seg.sourcePath, want, halfFrame);
    // A time at the very end of a source (a clip's last instant, or the outgoing clip of a
    // transition held past its end) may lie after the last frame: step back a few frames.
    const std::int64_t frameUs = seg.sourceFps > 1.0 ? static_cast<std::int64_t>(1e6 / seg.sourceFps) : 40000;
    for (int k = 1; !ok && k <= 3 && want - k * frameUs >= seg.sourceStartUs; ++k)
        ok = m_slots.fill(slot, &m_cache, seg.sourcePath, want - k * frameUs, halfFrame);
    if (!ok) {
        m_slots.invalidate(slot);
        if (m_delivered[static_cast<std::size_t>(segmentIndex)] && m_failedPath.empty())
            m_failedPath = seg.sourcePath;
        if (ExportLogLimiter::allow())
            spdlog::warn("ExportFrameAssembler: no frame of '{}' at {}us", seg.sourcePath, want);
        return nullptr;
    }
    m_delivered[static_cast<std::size_t>(segmentIndex)] = true;
    const VideoFrameYuv420& f = m_slots.frameAt(slot);
    return f.width > 0 && f.height > 0 && !f.y.empty() ? &f : nullptr;
}

void ExportFrameAssembler::placeOverlay(
    const ExportSegment& seg, const VideoFrameYuv420& frame, int pipIndex, RenderLayerItem& item) const
{
    const int W = m_config.width;
    const int H = m_config.height;
    const IntRect quad = exportOverlayRect(seg, frame.width, frame.height, pipIndex, W, H);
    const double angle = seg.transform.rotationDeg;
    IntRect dst = quad;
    if (angle != 0.0)
        dst = rotateRectAround(dst, angle);
    item.x = dst.x;
    item.y = dst.y;
    item.w = dst.w;
    item.h = dst.h;
    item.scaleMode = 2; // the rectangle already has the content's aspect
    if (angle == 0.0) {
        const LayerRectF precise = exportOverlayRectF(seg, frame.width, frame.height, pipIndex, W, H);
        item.quadRect = { precise.x, precise.y, precise.w, precise.h };
    }
    if (angle != 0.0 || !cropIsFull(seg.cropRect)) {
        item.placement.rotationDeg = static_cast<float>(angle);
        item.placement.unrotWidth = quad.w;
        item.placement.unrotHeight = quad.h;
    }
}

const RgbaPremulImage* ExportFrameAssembler::photoFor(const ExportSegment& seg)
{
    auto it = m_photos.find(seg.sourcePath);
    if (it == m_photos.end()) {
        RgbaPremulImage image;
        const int edge = std::max(m_config.width, m_config.height);
        if (!loadPhotoToRgbaPremul(seg.sourcePath, &image, edge, seg.svgColorMap) || !image.isValid()) {
            spdlog::warn("ExportFrameAssembler: photo '{}' could not be loaded; left out", seg.sourcePath);
            image = RgbaPremulImage {};
        }
        it = m_photos.emplace(seg.sourcePath, std::move(image)).first;
    }
    return it->second.isValid() ? &it->second : nullptr;
}

bool ExportFrameAssembler::addPhoto(const ExportSegment& seg, bool base, int pipIndex, LayerStack& stack)
{
    // Mosaic and magnifier elements draw from what lies under them; their picture only has to
    // exist, and their size is the element's own.
    const bool element = seg.isMosaicMedia || seg.isMagnifierMedia;
    const RgbaPremulImage* image = element && seg.sourcePath.empty() ? nullptr : photoFor(seg);
    if (!image && element) {
        if (!m_elementStandIn.isValid()) {
            m_elementStandIn.width = 2;
            m_elementStandIn.height = 2;
            m_elementStandIn.pixels.assign(16, 0);
        }
        image = &m_elementStandIn;
    }
    if (!image)
        return false;
    PhotoLayerItem item;
    item.mosaicEnabled = seg.isMosaicMedia;
    item.mosaicStyle = seg.mosaic.type;
    item.mosaicSize = seg.mosaic.size;
    item.mosaicMask = seg.mosaic.maskSvgContent;
    item.magnifierEnabled = seg.isMagnifierMedia;
    item.magnifier = seg.magnifier;
    const int contentW = element && seg.sourceWidth > 0 ? seg.sourceWidth : image->width;
    const int contentH = element && seg.sourceHeight > 0 ? seg.sourceHeight : image->height;
    item.pixels = image->pixels.data();
    item.imageWidth = image->width;
    item.imageHeight = image->height;
    item.opacity = std::clamp(seg.opacity, 0.0f, 1.0f);
    item.blendMode = seg.blendMode;
    item.borderWidth = seg.borderWidth;
    item.borderColor = seg.borderColor;
    item.mask = seg.mask;
    item.secondMask = seg.secondMask;
    item.srcRect = cropSrcRect(seg.cropRect);
    item.cropAngle = static_cast<float>(seg.cropRect.angle);
    item.zIndex = seg.zOrder;
    item.placement.flipX = seg.mirror;
    item.placement.flipY = seg.flip;
    const int W = m_config.width;
    const int H = m_config.height;
    if (base) {
        const MainVideoLayout layout = computeMainVideoLayout(W, H, image->width, image->height,
            toLayerTransform(seg.transform), seg.cropRect, seg.scaleMode == kSliceScaleCover);
        item.x = layout.rect.x;
        item.y = layout.rect.y;
        item.w = layout.rect.w;
        item.h = layout.rect.h;
        item.canvasBase = true;
        if (layout.rotatedOrCropped) {
            item.placement.rotationDeg = static_cast<float>(seg.transform.rotationDeg);
            item.placement.unrotWidth = layout.contentWidth;
            item.placement.unrotHeight = layout.contentHeight;
        }
        stack.photos.insert(stack.photos.begin(), item);
        return true;
    }
    const IntRect quad = exportOverlayRect(seg, contentW, contentH, pipIndex, W, H);
    IntRect dst = quad;
    if (seg.transform.rotationDeg != 0.0) {
        dst = rotateRectAround(dst, seg.transform.rotationDeg);
        item.placement.rotationDeg = static_cast<float>(seg.transform.rotationDeg);
        item.placement.unrotWidth = quad.w;
        item.placement.unrotHeight = quad.h;
    }
    item.x = dst.x;
    item.y = dst.y;
    item.w = dst.w;
    item.h = dst.h;
    if (item.w < 1 || item.h < 1)
        return false;
    stack.photos.push_back(item);
    return true;
}

bool ExportFrameAssembler::addText(const ExportSegment& seg, LayerStack& stack)
{
    if (!m_rasterizer || seg.content.empty()) {
        spdlog::warn("ExportPipeline: text seg[{}] rasterise empty (skipping)", seg.uuid);
        return false;
    }
    TextRasterSpec spec;
    spec.fontFamily = seg.fontFamily;
    spec.fontStyle = seg.fontStyle;
    spec.fontPx = seg.fontPointSize;
    spec.bold = seg.bold;
    spec.italic = seg.italic;
    spec.underline = seg.underline;
    spec.fillColor = seg.fillColor;
    spec.strokeColor = seg.strokeColor;
    spec.strokeWidth = seg.strokeWidth;
    spec.strokeEnabled = seg.borderEnabled;
    spec.shadowEnabled = seg.shadowEnabled;
    spec.shadowColor = seg.shadowColor;
    spec.shadowBlur = seg.shadowBlur;
    spec.shadowOffsetX = seg.shadowOffsetX;
    spec.shadowOffsetY = seg.shadowOffsetY;
    spec.backgroundEnabled = seg.backgroundEnabled;
    spec.backgroundColor = seg.backgroundColor;
    spec.backgroundRadius = seg.backgroundRadius;
    spec.alignment = seg.alignment;
    spec.listStyle = seg.listStyle;
    spec.textCase = seg.textCase;
    spec.anchorBox = seg.anchorBox;
    spec.letterSpacing = seg.letterSpacing;
    spec.lineHeight = seg.lineHeight;
    spec.titleType = seg.titleType;
    spec.wrapWidth = textWrapWidth(seg.widthBehavior, seg.widthNorm, m_config.width, 1.0);
    spec.scaleToCanvas(m_config.width);
    const RasterizedText* r = m_rasterizer->rasterize(seg.content, spec);
    if (!r || r->width <= 0 || r->height <= 0 || r->pixels.empty())
        return false;
    const double unit = m_config.width / 375.0;
    const double cx = seg.posXNorm * m_config.width + seg.textOffsetXBase375 * unit;
    const double cy = seg.posYNorm * m_config.height + seg.textOffsetYBase375 * unit;
    TextLayerItem item;
    item.pixels = r->pixels.data();
    item.imageWidth = r->width;
    item.imageHeight = r->height;
    item.w = r->width;
    item.h = r->height;
    item.x = static_cast<std::int32_t>(std::lround(cx - r->width * 0.5));
    item.y = static_cast<std::int32_t>(std::lround(cy - r->height * 0.5));
    item.opacity = std::clamp(seg.opacity, 0.0f, 1.0f);
    item.mask = seg.mask;
    item.secondMask = seg.secondMask;
    item.blendMode = seg.blendMode;
    // Turned about its centre by the text's rotation; the decorations follow it.
    const double angle = seg.transform.rotationDeg;
    if (angle != 0.0 && std::isfinite(angle)) {
        const IntRect turned = rotateRectAround({ item.x, item.y, item.w, item.h }, angle);
        item.placement.rotationDeg = static_cast<float>(angle);
        item.placement.unrotWidth = item.w;
        item.placement.unrotHeight = item.h;
        item.x = turned.x;
        item.y = turned.y;
        item.w = turned.w;
        item.h = turned.h;
    }
    // A raster past the texture limit keeps only its part on the canvas; copied either way,
    // since the rasteriser's entry may be dropped by the next text of this frame.
    std::vector<std::uint8_t> visible;
    const int cropped = cropOversizeText(item, m_config.width, m_config.height, visible);
    if (cropped == 2)
        return true; // nothing of it lies on the canvas
    item.pixels = keepPixels(cropped == 1 ? std::move(visible) : r->pixels);
    if (addTextDecoration(seg, *r, item, stack))
        return true;
    stack.texts.push_back(item);
    return true;
}

void ExportFrameAssembler::applyTransition(std::int64_t t, int baseIndex, LayerStack& stack)
{
    for (const TransitionSpan& span : m_config.transitions) {
        if (!span.contains(t) || span.type == 1000)
            continue;
        const double raw = windowProgress(t, span.startUs, span.endUs);
        if (span.placement != transition_placement::Between) {
            applyEdgeTransition(span, raw, t, baseIndex, stack);
            return;
        }
        const double p = isFrameTimedTransition(span.type)
            ? easeMatteProgress(raw, static_cast<double>(span.endUs - span.startUs), 1e6 / std::max(1, m_config.fps))
            : easeTransitionProgress(raw);
        if (baseIndex < 0 || stack.videos.empty())
            return;
        const detail::TransitionPartner partner = detail::transitionPartnerAt(span, t);
        if (!partner.active)
            return;
        int partnerIndex = -1;
        for (std::size_t i = 0; i < m_config.segments.size(); ++i)
            if (m_config.segments[i].uuid == partner.partnerId)
                partnerIndex = static_cast<int>(i);
        if (partnerIndex < 0 || partnerIndex == baseIndex) {
            if (ExportLogLimiter::allow())
                spdlog::warn("[{}] xfade dcf-invalid BLACK outUs={} videos={} photos={} xfadeA='{}' xfadeB='{}'", "run",
                    t, stack.videos.size(), stack.photos.size(),
                    span.outgoingUuid.empty() ? std::string("?") : span.outgoingUuid.substr(0, 8),
                    span.incomingUuid.empty() ? std::string("?") : span.incomingUuid.substr(0, 8));
            return;
        }
        const VideoFrameYuv420* other = frameFor(partnerIndex, t);
        if (!other)
            return;
        // The partner may lie outside its own range here: it is still drawn as it stands at t.
        const ExportSegment& partnerSeg = m_config.segments[static_cast<std::size_t>(partnerIndex)];
        if (segmentIsAnimated(partnerSeg) && !m_evaluated.contains(partnerIndex))
            m_evaluated.emplace(partnerIndex, evaluateSegmentAt(partnerSeg, t));
        const VideoFrameYuv420* own = stack.videos[0].frame;
        LayerStackTransition& tr = stack.transition;
        const WashColor wash = transitionOverlayColor(span.type, p, 0);
        if (washAlpha(wash) != 0) {
            // Colour washes cut at the midpoint under the wash.
            stack.overlayColor = { washRed(wash), washGreen(wash), washBlue(wash), washAlpha(wash) };
            return;
        }
        tr.active = true;
        tr.type = span.type;
        tr.progress = static_cast<float>(p);
        tr.frameA = partner.partnerIsOutgoing ? other : own;
        tr.frameB = partner.partnerIsOutgoing ? own : other;
        tr.scaleMode = stack.videos[0].scaleMode;
        if (isFrameTimedTransition(span.type))
            attachTransitionMatte(tr,
                m_config.matteCatalog ? *m_config.matteCatalog : *transition_matte::Catalog::instance(),
                MatteFrameCache::instance(), span.matteName, true, {});
        const int indexA = partner.partnerIsOutgoing ? partnerIndex : baseIndex;
        const int indexB = partner.partnerIsOutgoing ? baseIndex : partnerIndex;
        const ExportSegment& a = segmentAt(indexA);
        const ExportSegment& b = segmentAt(indexB);
        // Two different pictures, or a side with its own look, are never mixed from raw frames.
        const bool needsPlates = a.kind != b.kind || a.sourcePath != b.sourcePath
            || tr.frameA->width != tr.frameB->width || tr.frameA->height != tr.frameB->height || segmentNeedsPlate(a)
            || segmentNeedsPlate(b) || isFrameTimedTransition(span.type);
        tr.allowYuvFallback = !needsPlates;
        const bool baked = platesReady() && paintSidePlates(tr, indexA, indexB, t);
        if (needsPlates && !baked)
            spdlog::warn("ExportPipeline: dual-clip plate bake failed but geometry needs plates; hard-cutting to "
                         "canvas-base instead of legacy YUV");
        return;
    }
}

bool ExportFrameAssembler::addAlphaOverlay(
    const ExportSegment& seg, const VideoFrameYuv420& frame, const RenderLayerItem& item, LayerStack& stack)
{
    // A cutout or an effect pass needs the clip plate, which keys the picture itself.
    if (!frameHasAlpha(frame) || seg.cutoutEnabled || item.effectPass)
        return false;
    RgbaPremulImage packed = packedFrameToRgbaOverlay(frame);
    if (!packed.isValid())
        return false;
    PhotoLayerItem p;
    p.imageWidth = packed.width;
    p.imageHeight = packed.height;
    p.pixels = keepPixels(std::move(packed.pixels));
    p.x = item.x;
    p.y = item.y;
    p.w = item.w;
    p.h = item.h;
    p.placement = item.placement;
    p.opacity = item.opacity;
    p.blendMode = item.blendMode;
    p.borderWidth = item.borderWidth;
    p.borderColor = item.borderColor;
    p.blurType = item.blurType;
    p.blurAmount = item.blurAmount;
    p.blurCenterX = item.blurCenterX;
    p.blurCenterY = item.blurCenterY;
    p.mask = item.mask;
    p.secondMask = seg.secondMask;
    p.maskInvert = item.maskInvert;
    p.filterEnabled = item.filterEnabled;
    p.filterId = item.filterId;
    p.filterIntensity = item.filterIntensity;
    p.lutPath = item.lutPath;
    p.filterAdjust = item.filterAdjust;
    p.filterHsl = item.filterHsl;
    p.chromaKeyEnabled = item.chromaKeyEnabled;
    p.chromaKey = item.chromaKey;
    p.srcRect = item.srcRect;
    p.cropAngle = item.cropAngle;
    p.zIndex = item.zIndex;
    stack.photos.push_back(p);
    return true;
}

RenderLayerItem ExportFrameAssembler::baseItemFor(const ExportSegment& seg, const VideoFrameYuv420& f) const
{
    RenderLayerItem item;
    item.frame = &f;
    fillLook(item, seg);
    item.scaleMode = compositorScaleMode(seg.scaleMode);
    const LayerTransform lt = toLayerTransform(seg.transform);
    // A plain clip covers the canvas as it is; anything that has to be drawn inside its own
    // rectangle (geometry, border, chroma key, cutout, an effect pass) is laid out first.
    const bool plain = lt.isIdentity() && cropIsFull(seg.cropRect) && seg.borderWidth < 1 && !seg.chroma.enabled
        && !seg.cutoutEnabled && seg.fxParametersArray.empty() && !seg.aiEffectInfo;
    if (plain)
        return item;
    const MainVideoLayout layout = computeMainVideoLayout(
        m_config.width, m_config.height, f.width, f.height, lt, seg.cropRect, seg.scaleMode == kSliceScaleCover);
    item.x = layout.rect.x;
    item.y = layout.rect.y;
    item.w = std::max(1, layout.rect.w);
    item.h = std::max(1, layout.rect.h);
    item.scaleMode = 2;
    if (layout.rotatedOrCropped) {
        item.placement.rotationDeg = static_cast<float>(seg.transform.rotationDeg);
        item.placement.unrotWidth = layout.contentWidth;
        item.placement.unrotHeight = layout.contentHeight;
    }
    return item;
}

int ExportFrameAssembler::assemble(std::int64_t t, LayerStack& stack)
{
    stack = LayerStack {};
    if (m_renderer)
        m_renderer->releaseFramePlates(); // a previous frame that was never composed
    m_videoSegments.clear();
    m_photoSegments.clear();
    m_textPixels.clear();
    m_decorations.clear();
    m_lastDecodeNs = 0;
    const std::vector<int> active = detail::activeSegmentsAt(m_config, t);
    int missing = 0;
    m_evaluated.clear();
    for (const int i : active) {
        const ExportSegment& seg = m_config.segments[static_cast<std::size_t>(i)];
        if (segmentIsAnimated(seg))
            m_evaluated.emplace(i, evaluateSegmentAt(seg, t));
    }

    // Slots of segments no longer on screen give their frames back.
    for (std::size_t i = 0; i < m_config.segments.size(); ++i) {
        if (m_slots.isFilled(i) && !m_config.segments[i].containsTime(t)) {
            bool partner = false;
            for (const TransitionSpan& span : m_config.transitions)
                partner = partner
                    || (span.contains(t)
                        && (span.outgoingUuid == m_config.segments[i].uuid
                            || span.incomingUuid == m_config.segments[i].uuid));
            if (!partner) {
                m_slots.invalidate(i);
                m_slots.frameAt(i) = VideoFrameYuv420 {};
            }
        }
    }

    // The base: the first main-track video in drawing order.
    int baseIndex = -1;
    int photoBaseIndex = -1;
    for (const int i : active)
        if (isMainBase(m_config.segments[static_cast<std::size_t>(i)])) {
            baseIndex = i;
            break;
        }
    const std::int64_t d0 = nowNs();
    if (baseIndex >= 0) {
        const ExportSegment& seg = segmentAt(baseIndex);
        if (const VideoFrameYuv420* f = frameFor(baseIndex, t)) {
            RenderLayerItem item = baseItemFor(seg, *f);
            const std::int64_t frame = t * std::max(1, m_config.fps) / 1000000;
            if (frame < 2 && (seg.filterEnabled || seg.filterId != 0))
                spdlog::info("[FILTER-TRACE] ExportPipeline base(frame {}): filterEnabled={} filterId={} "
                             "intensity={:.3f} lutPath='{}' (empty={})",
                    frame, seg.filterEnabled, seg.filterId, seg.filterIntensity, seg.lutPath, seg.lutPath.empty());
            item.effectPass = buildEffectItem(seg, item, t);
            stack.videos.push_back(item);
            m_videoSegments.push_back(baseIndex);
        } else {
            ++missing;
            baseIndex = -1;
        }
    }
    // A main-track photo forms the canvas when no main-track video does.
    bool photoBase = false;
    if (baseIndex < 0) {
        for (const int i : active) {
            const ExportSegment& seg = segmentAt(i);
            if (seg.kind == segment_kind::Photo && (seg.isMainTrack || seg.fitsCanvas)) {
                photoBase = addPhoto(seg, true, 0, stack);
                if (photoBase) {
                    photoBaseIndex = i;
                    m_photoSegments.insert(m_photoSegments.begin(), i);
                }
                break;
            }
        }
    }
    if (stack.videos.empty() && !photoBase) {
        // videos[0] is always the base: black stands in for a missing main-track picture.
        RenderLayerItem black;
        black.frame = &m_black;
        black.scaleMode = 2;
        stack.videos.push_back(black);
        m_videoSegments.push_back(-1);
    }

    int pipIndex = 0;
    for (const int i : active) {
        if (i == baseIndex || i == photoBaseIndex)
            continue;
        const ExportSegment& seg = segmentAt(i);
        if (seg.kind == segment_kind::Text) {
            if (!seg.titleTemplateMd5.empty())
                addTitleTemplate(seg, t, stack);
            else
                addText(seg, stack);
            continue;
        }
        if (seg.kind == segment_kind::Photo) {
            if (!seg.isMainTrack && !seg.fitsCanvas && addPhoto(seg, false, pipIndex, stack)) {
                ++pipIndex;
                m_photoSegments.push_back(i);
            }
            continue;
        }
        if (seg.kind != segment_kind::Video)
            continue;
        const VideoFrameYuv420* f = frameFor(i, t);
        if (!f) {
            ++missing;
            continue;
        }
        RenderLayerItem item;
        item.frame = f;
        fillLook(item, seg);
        placeOverlay(seg, *f, pipIndex++, item);
        if (item.w < 1 || item.h < 1)
            continue;
        item.effectPass = buildEffectItem(seg, item, t);
        if (addAlphaOverlay(seg, *f, item, stack)) {
            m_photoSegments.push_back(i);
            continue;
        }
        stack.videos.push_back(item);
        m_videoSegments.push_back(i);
    }
    // Canvas decorations lie under every text.
    stack.texts.insert(stack.texts.begin(), m_decorations.begin(), m_decorations.end());
    m_lastDecodeNs = nowNs() - d0;
    resolveBackground(baseIndex, photoBaseIndex, stack);
    applyTransition(t, baseIndex, stack);
    bakePlates(t, stack);
    return m_failedPath.empty() ? missing : -1;
}

} // namespace kx
