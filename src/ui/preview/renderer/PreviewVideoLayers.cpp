// Overlay video layers of a live preview frame: a decoded frame taken from the provider's ring
// for each layer's slot (never waiting for a decoder), placed on the canvas by its transform.
#include "ui/preview/renderer/PreviewRenderer.h"

#include "core/preview/PreviewFrameProvider.h"
#include "render/geometry/LayerGeometry.h"
#include "ui/preview/renderer/CanvasBaseRules.h"
#include "render/geometry/SliceLayerTransform.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace kx {

namespace {

constexpr std::int64_t kHeldPausedUs = 2'000'000;
constexpr std::int64_t kHeldPlayingUs = 400'000;
constexpr std::int64_t kAheadLimitUs = 1'000'000;

int quarterTurnsOf(const CompositionLayer& l)
{
    return ((l.rotation % 4) + 4) % 4;
}

std::string shortUuid(const std::string& uuid)
{
    return uuid.substr(0, 8);
}


bool animationIsIdentity(const LayerAnimationState& a)
{
    constexpr double e = 1e-6;
    return std::abs(a.scale - 1.0) <= e && std::abs(a.rotationDeg) <= e && std::abs(a.offsetX) <= e
        && std::abs(a.offsetY) <= e && std::abs(a.pivotX) <= e && std::abs(a.pivotY) <= e
        && std::abs(a.offsetYLayer) <= e;
}

bool isIdentityCrop(const CropRectF& c)
{
    constexpr double e = 0.0005;
    return std::abs(c.left) <= e && std::abs(c.top) <= e && std::abs(c.right - 1.0) <= e
        && std::abs(c.bottom - 1.0) <= e && std::abs(c.angle) <= e;
}

std::unordered_set<std::string>& firstRenderLogged()
{
    static std::unordered_set<std::string> seen;
    return seen;
}
std::mutex g_firstRenderMutex;

} // namespace

bool PreviewRenderer::acquireSlotFrame(
    std::uint64_t slot, const CompositionLayer& layer, std::int64_t timeUs, bool /*strictSlot*/)
{
    if (!m_frameProvider)
        return false;
    m_videoSlots.ensure(slot + 1);
    const std::int64_t want = layer.sourceTimeUs(timeUs);
    VideoFrameYuv420 frame;
    std::string path;
    std::int64_t pts = 0;
    if (!m_frameProvider->peekRingFrameFor(slot, want, &frame, &path, &pts, layer.sourcePath))
        return false;
    if (path != layer.sourcePath) {
        if (m_videoSlots.holdsPath(slot, layer.sourcePath))
            m_videoSlots.invalidate(slot);
        return false;
    }
    bool take = false;
    const std::optional<std::int64_t> held = m_videoSlots.ptsAt(slot);
    if (m_interactiveScrubForVideo) {
        const bool holds = m_videoSlots.holdsPath(slot, layer.sourcePath) && held.has_value();
        take = !holds || pts == *held || std::llabs(pts - want) < std::llabs(*held - want);
    } else {
        take = pts <= want + kAheadLimitUs;
    }
    if (!take) {
        m_frameProvider->noteDisplayReject();
        return false;
    }
    // Without a matte provider no frame waits for its matte.
    m_videoSlots.frameAt(slot) = std::move(frame);
    m_videoSlots.markFilled(slot, layer.sourcePath, pts);
    if (m_slotQuarterTurns.size() <= slot)
        m_slotQuarterTurns.resize(slot + 1, 0);
    m_slotQuarterTurns[slot] = quarterTurnsOf(layer);
    m_lastPresentedVideoUs = pts;
    return true;
}

void PreviewRenderer::appendPipVideos(LayerStack& stack, bool canvasBaseIsPhotoOrTransition, bool firstVideoNotMain,
    std::int64_t timeUs, int canvasW, int canvasH)
{
    m_alphaFramesInUse.clear();
    const std::size_t start = canvasBaseIsPhotoOrTransition || firstVideoNotMain ? 0 : 1;
    const LayerRect canvas { 0, 0, canvasW, canvasH };
    for (std::size_t i = start; i < m_layers.videos.size(); ++i) {
        const CompositionLayer* l = m_layers.videos[i];
        if (!l) {
            spdlog::warn("[RENDER-VIDEO] null PiP video layer at slot={} -- skipping", i);
            continue;
        }
        spdlog::trace(
            "[RENDER-STEP] video pip i={} uuid={} step=enter path='{}'", i, shortUuid(l->uuid), l->sourcePath);
        if (l->sourcePath.empty()) {
            spdlog::warn("[RENDER-VIDEO] PiP video layer sliceUuid='{}' has empty sourcePath -- skipping", l->uuid);
            continue;
        }
        const auto found = m_slotByUuid.find(l->uuid);
        const std::uint64_t slot = found != m_slotByUuid.end()
            ? static_cast<std::uint64_t>(found->second)
            : static_cast<std::uint64_t>(canvasBaseIsPhotoOrTransition ? i + 1 : i);

        if (!acquireSlotFrame(slot, *l, timeUs, false)) {
            const std::optional<std::int64_t> held = m_videoSlots.ptsAt(slot);
            const std::int64_t window = m_paused ? kHeldPausedUs : kHeldPlayingUs;
            const bool keep = m_videoSlots.holdsPath(slot, l->sourcePath)
                && (!held || std::llabs(*held - l->sourceTimeUs(timeUs)) <= window);
            if (!keep) {
                if (m_videoSlots.holdsPath(slot, l->sourcePath))
                    m_videoSlots.invalidate(slot);
                spdlog::trace("[RENDER-STEP] video pip i={} uuid={} step=skipNoFrame", i, shortUuid(l->uuid));
                continue;
            }
        }
        const VideoFrameYuv420& frame = m_videoSlots.frameAt(slot);

        // Content size, cropped, turned.
        int cw = frame.width > 0 && frame.height > 0 ? frame.width : std::max(0, l->sourceWidth);
        int ch = frame.width > 0 && frame.height > 0 ? frame.height : std::max(0, l->sourceHeight);
        const CropRectF& crop = l->mCropRectF;
        if (cw > 0 && ch > 0) {
            cw = std::max(1, static_cast<int>(std::lround(std::max(crop.right - crop.left, 1e-6) * cw)));
            ch = std::max(1, static_cast<int>(std::lround(std::max(crop.bottom - crop.top, 1e-6) * ch)));
        }
        const int q = quarterTurnsOf(*l);
        if (q % 2 == 1)
            std::swap(cw, ch);

        LayerRect automatic;
        if (l->transform.pipBaseRectVersion < 2 || cw == 0 || ch == 0) {
            automatic = computePipCanvasRectForSize(canvas, static_cast<int>(i - start));
            if (cw > 0 && ch > 0)
                automatic = scaleRectToPlate(automatic, cw, ch);
        } else {
            automatic = computePipCanvasRect(canvas, cw, ch, l->scaleMode);
        }
        const LayerTransform t = toLayerTransform(l->transform);
        const LayerRect transformed = layerTransformToCanvasQuad(canvas, automatic, t);
        const LayerRectF precise = applyLayerTransformF(canvas, automatic, t);
        const double angle = l->animState.rotationDeg + l->transform.rotationDeg;
        IntRect dst { transformed.x, transformed.y, transformed.w, transformed.h };
        if (angle != 0.0 || std::isnan(angle))
            dst = rotateRectAround(dst, angle);
        dst = applyLayerAnimation(dst, l->animState, canvasW, canvasH);

        {
            std::lock_guard lock(g_firstRenderMutex);
            if (firstRenderLogged().insert(l->uuid).second)
                spdlog::info("[RENDER-VIDEO] pip first-render uuid={} canvas={}x{} auto=({},{},{}x{}) T(scale={:.3f} "
                             "pos=({:.3f},{:.3f}) rot={:.1f}) dst=({},{},{}x{})",
                    l->uuid, canvasW, canvasH, automatic.x, automatic.y, automatic.w, automatic.h, l->transform.scale,
                    l->transform.posXNorm, l->transform.posYNorm, l->transform.rotationDeg, dst.x, dst.y, dst.w, dst.h);
        }
        if (dst.w < 1 || dst.h < 1) {
            spdlog::warn(
                "[RENDER-VIDEO] degenerate dst rect path='{}' rect={}x{} -- skipping", l->sourcePath, dst.w, dst.h);
            continue;
        }
        if (frame.width <= 0 || frame.height <= 0 || frame.y.empty()) {
            spdlog::warn("[RENDER-VIDEO] PiP slot={} YUV invalid (w={} h={}) path='{}' -- skipping", slot, frame.width,
                frame.height, l->sourcePath);
            continue;
        }

        RenderLayerItem item;
        item.frame = &frame;
        fillLayerLook(item, *l);
        item.x = dst.x;
        item.y = dst.y;
        item.w = dst.w;
        item.h = dst.h;
        if (angle == 0.0 && animationIsIdentity(l->animState))
            item.quadRect = { precise.x, precise.y, precise.w, precise.h };
        if (angle != 0.0 || !isIdentityCrop(crop) || q % 2 == 1) {
            const int uw = static_cast<int>(std::lround(transformed.w * l->animState.scale));
            const int uh = static_cast<int>(std::lround(transformed.h * l->animState.scale));
            item.placement.unrotWidth = q % 2 == 1 ? uh : uw;
            item.placement.unrotHeight = q % 2 == 1 ? uw : uh;
        }
        item.srcRect = { static_cast<float>(crop.left), static_cast<float>(crop.top), static_cast<float>(crop.right),
            static_cast<float>(crop.bottom) };
        if (!l->fxParametersArray.empty() || l->aiEffectInfo) {
            std::optional<PlateDrawParams> params
                = makeRenderLayerItem(l->fxParametersArray, l->aiEffectInfo, item, timeUs, l->startUs,
                    l->endUs - l->startUs, l->uuid, l->sourceFps, l->sourcePath, l->sourceWidth, l->sourceHeight);
            if (params)
                item.effectPass = std::make_shared<PlateDrawParams>(std::move(*params));
        }

        const bool hasAlpha = !frame.alpha.empty() && frame.strideA > 0;
        if (hasAlpha && !l->cutoutEnabled && !item.effectPass) {
            AlphaBuffer& buffer = m_alphaFrameBuffers[l->uuid];
            if (frame.toPacked(buffer.rgba)) {
                buffer.width = frame.width;
                buffer.height = frame.height;
                m_alphaFramesInUse.insert(l->uuid);
                PhotoLayerItem photo;
                photo.pixels = buffer.rgba.data();
                photo.imageWidth = buffer.width;
                photo.imageHeight = buffer.height;
                photo.x = item.x;
                photo.y = item.y;
                photo.w = item.w;
                photo.h = item.h;
                photo.placement = item.placement;
                photo.opacity = item.opacity;
                photo.blendMode = item.blendMode;
                photo.borderWidth = item.borderWidth;
                photo.borderColor = item.borderColor;
                photo.blurType = item.blurType;
                photo.blurAmount = item.blurAmount;
                photo.blurCenterX = item.blurCenterX;
                photo.blurCenterY = item.blurCenterY;
                photo.mask = item.mask;
                photo.filterEnabled = item.filterEnabled;
                photo.filterId = item.filterId;
                photo.filterIntensity = item.filterIntensity;
                photo.lutPath = item.lutPath;
                photo.filterAdjust = item.filterAdjust;
                photo.filterHsl = item.filterHsl;
                photo.chromaKeyEnabled = item.chromaKeyEnabled;
                photo.chromaKey = item.chromaKey;
                photo.srcRect = item.srcRect;
                photo.cropAngle = item.cropAngle;
                photo.zIndex = item.zIndex;
                stack.photos.push_back(std::move(photo));
                continue;
            }
        }
        stack.videos.push_back(std::move(item));
        spdlog::trace("[RENDER-STEP] video pip i={} uuid={} step=pushed yuvW={} yuvH={}", i, shortUuid(l->uuid),
            frame.width, frame.height);
    }
    std::erase_if(m_alphaFrameBuffers, [this](const auto& kv) { return !m_alphaFramesInUse.contains(kv.first); });
}

} // namespace kx
