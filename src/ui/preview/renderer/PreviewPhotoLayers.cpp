// Photo layers of a live preview frame: rasters decoded in the background by the session's photo
// preview cache at the compose bound (the render thread never waits for one), animated images
// from the renderer's animated image cache, recoloured pictures shown from their last colouring
// while a new one decodes, each placed on the canvas by its crop, transform and animation.
#include "ui/preview/renderer/PreviewRenderer.h"

#include "render/geometry/LayerGeometry.h"
#include "render/photo/PhotoPreviewCache.h"
#include "render/photo/PhotoYuvLoader.h"
#include "render/geometry/SliceLayerTransform.h"
#include "utils/Paths.h"

#include <QString>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace kx {

namespace {

constexpr std::int32_t kDefaultPhotoEdge = 1568;

int quarterTurnsOf(const CompositionLayer& l)
{
    return ((l.rotation % 4) + 4) % 4;
}

std::string shortUuid(const std::string& uuid)
{
    return uuid.substr(0, 8);
}

bool usable(const RgbaPremulImage* r)
{
    return r && r->isValid();
}

} // namespace

const RgbaPremulImage* PreviewRenderer::ensurePhotoRgba(
    const std::string& path, const std::map<std::string, std::string>& colorMap)
{
    if (path.empty() || !m_photoPreviewCache)
        return nullptr;
    const int edge = m_photoMaxDim > 0 ? m_photoMaxDim : kDefaultPhotoEdge;
    m_photoPreviewCache->ensure(path, edge, colorMap);
    const RgbaPremulImage* ready = m_photoPreviewCache->findReady(path, edge, colorMap);
    if (!ready) {
        spdlog::debug("[RENDER-PHOTO] ensurePhotoRgba: no ready raster path='{}' edge={} recoloured={}",
            stripBaseDirPrefix(path), edge, !colorMap.empty());
        if (m_requestPreviewRepaint && m_photoRepaintRequested.insert(path).second) {
            // One registration per path until its decode ends: the callback runs on a pool
            // thread, so the set is only cleared here when the raster shows up.
            m_photoPreviewCache->request(path, m_requestPreviewRepaint);
        }
        return nullptr;
    }
    m_photoRepaintRequested.erase(path);
    return ready;
}

const RgbaPremulImage* PreviewRenderer::ensureAnimatedPhotoRgba(
    const std::string& uuid, const std::string& path, std::int64_t localTimeUs)
{
    if (path.empty())
        return nullptr;
    const std::wstring wpath = QString::fromStdString(path).toStdWString();
    const int index = m_animatedImageCache.frameIndexAt(wpath, localTimeUs, true);
    auto found = m_animatedRgbaByUuid.find(uuid);
    if (index >= 0 && found != m_animatedRgbaByUuid.end() && found->second.frameIndex == index
        && found->second.path == path && found->second.image.isValid())
        return &found->second.image;
    const QImage frame = m_animatedImageCache.frameAt(wpath, localTimeUs, true);
    if (frame.isNull()) {
        spdlog::warn("[RENDER-PHOTO] ensureAnimatedPhotoRgba: frame decode failed path='{}'", stripBaseDirPrefix(path));
        return nullptr;
    }
    RgbaPremulImage rgba = loadAnimatedPhotoFrameRgba(frame);
    if (!rgba.isValid()) {
        spdlog::warn("[RENDER-PHOTO] ensureAnimatedPhotoRgba: invalid frame path='{}' w={} h={}",
            stripBaseDirPrefix(path), rgba.width, rgba.height);
        return nullptr;
    }
    AnimatedFrame& slot = m_animatedRgbaByUuid[uuid];
    slot.image = std::move(rgba);
    slot.path = path;
    slot.frameIndex = index;
    return &slot.image;
}

void PreviewRenderer::appendPhotos(
    LayerStack& stack, bool canvasBaseIsPhotoOrTransition, std::int64_t timeUs, int canvasW, int canvasH)
{
    beginPhotoTextureFrame();
    beginPhotoYuvFrame();
    m_photoEffectItems.clear();
    stack.photos.reserve(stack.photos.size() + m_layers.photos.size());
    std::unordered_set<std::string> recolouredSeen;
    std::unordered_set<std::string> animatedSeen;
    const LayerRect canvas { 0, 0, canvasW, canvasH };
    int cascade = 0;

    for (std::size_t i = 0; i < m_layers.photos.size(); ++i) {
        const CompositionLayer* l = m_layers.photos[i];
        if (!l) {
            spdlog::warn("[RENDER-PHOTO] null layer pointer in photoLys -- skipping");
            continue;
        }
        if (l->sourcePath.empty()) {
            spdlog::warn("[RENDER-PHOTO] photo layer sliceUuid='{}' has empty sourcePath -- skipping", l->uuid);
            continue;
        }
        spdlog::trace("[RENDER-STEP] photo i={} uuid={} step=enter path='{}'", i, shortUuid(l->uuid),
            stripBaseDirPrefix(l->sourcePath));

        const bool recoloured = !l->svgColorMap.empty();
        if (recoloured)
            recolouredSeen.insert(l->uuid);
        const RgbaPremulImage* raster = nullptr;
        if (l->isAnimated) {
            animatedSeen.insert(l->uuid);
            raster = ensureAnimatedPhotoRgba(l->uuid, l->sourcePath, std::max<std::int64_t>(0, timeUs - l->startUs));
        } else {
            raster = ensurePhotoRgba(l->sourcePath, l->svgColorMap);
        }
        const bool fresh = usable(raster);
        std::uint64_t contentKey = 0;
        if (fresh && !l->isAnimated)
            contentKey = photoContentKey(l->sourcePath, l->svgColorMap, *raster);
        else if (fresh && m_animatedRgbaByUuid[l->uuid].frameIndex >= 0)
            contentKey = animatedFrameContentKey(l->sourcePath, m_animatedRgbaByUuid[l->uuid].frameIndex, *raster);
        if (!fresh && recoloured) {
            const auto kept = m_recolouredRgbaByUuid.find(l->uuid);
            if (kept != m_recolouredRgbaByUuid.end() && kept->second.image.isValid()) {
                raster = &kept->second.image;
                contentKey = kept->second.contentKey;
            }
        }
        if (!raster)
            continue;
        if (!raster->isValid()) {
            spdlog::warn("[RENDER-PHOTO] cached image invalid path='{}' w={} h={} bytes={} -- skipping",
                stripBaseDirPrefix(l->sourcePath), raster->width, raster->height, raster->pixels.size());
            continue;
        }
        if (recoloured && fresh) {
            KeptRaster& kept = m_recolouredRgbaByUuid[l->uuid];
            if (kept.contentKey != contentKey || !kept.image.isValid()) {
                kept.image = *raster;
                kept.contentKey = contentKey;
            }
        }

        // Source size.
        int srcW = raster->width;
        int srcH = raster->height;
        if (l->mosaicEnabled || l->magnifierEnabled) {
            srcW = l->sourceWidth;
            srcH = l->sourceHeight;
        } else {
            if (srcW < 1)
                srcW = l->sourceWidth;
            if (srcH < 1)
                srcH = l->sourceHeight;
        }
        if (srcW < 1 || srcH < 1) {
            spdlog::warn("[RENDER-PHOTO] no usable src dims path='{}' imgWxH={}x{} layerWxH={}x{} -- skipping",
                stripBaseDirPrefix(l->sourcePath), raster->width, raster->height, l->sourceWidth, l->sourceHeight);
            continue;
        }

        // Placement on the canvas.
        const CropRectF& crop = l->mCropRectF;
        const double extentW = std::max(1e-6, static_cast<double>(crop.right - crop.left));
        const double extentH = std::max(1e-6, static_cast<double>(crop.bottom - crop.top));
        int cw = std::max(1, static_cast<int>(std::lround(srcW * extentW)));
        int ch = std::max(1, static_cast<int>(std::lround(srcH * extentH)));
        double aspect = std::max(1e-6, extentW * srcW) / std::max(1e-6, extentH * srcH);
        const int q = quarterTurnsOf(*l);
        if (q % 2 == 1) {
            std::swap(cw, ch);
            aspect = 1.0 / aspect;
        }
        LayerRect box;
        if (l->isMainTrackPhoto || l->transform.pipBaseRectVersion < 2 || cw <= 0 || ch <= 0)
            box = computePhotoCanvasRect(l->isMainTrackPhoto, l->scaleMode, canvasW, canvasH, aspect, &cascade);
        else
            box = computePipCanvasRect(canvas, cw, ch, l->scaleMode);
        const LayerTransform t = toLayerTransform(l->transform);
        LayerRect placed = layerTransformToCanvasQuad(canvas, box, t);
        if (!l->mosaicEnabled && !l->magnifierEnabled)
            placed = photoLayerPixelSize(placed, l->scaleMode, aspect);
        const double r = l->transform.rotationDeg + l->animState.rotationDeg;
        IntRect dst { placed.x, placed.y, placed.w, placed.h };
        if (r != 0.0)
            dst = rotateRectAround(dst, r);
        dst = applyLayerAnimation(dst, l->animState, canvasW, canvasH);
        if (dst.w <= 0 || dst.h <= 0) {
            spdlog::warn("[RENDER-PHOTO] degenerate dst rect path='{}' rect={}x{} -- skipping",
                stripBaseDirPrefix(l->sourcePath), dst.w, dst.h);
            continue;
        }
        if (raster->pixels.empty()) {
            spdlog::warn(
                "[RENDER-PHOTO] rgba8.data() == nullptr path='{}' -- skipping", stripBaseDirPrefix(l->sourcePath));
            continue;
        }

        PhotoLayerItem item;
        item.pixels = raster->pixels.data();
        if (!l->mosaicEnabled && !l->magnifierEnabled)
            item.texture = rasterTextureFor(contentKey, *raster);
        item.imageWidth = raster->width;
        item.imageHeight = raster->height;
        item.x = dst.x;
        item.y = dst.y;
        item.w = dst.w;
        item.h = dst.h;
        const bool odd = q % 2 == 1;
        item.placement.flipX = odd ? l->isFlip : l->isMirror;
        item.placement.flipY = odd ? l->isMirror : l->isFlip;
        item.placement.rotationDeg = static_cast<float>(q * 90 + r);
        item.placement.quarterTurns = q;
        if (r != 0.0 || odd) {
            const int uw = static_cast<int>(std::lround(placed.w * l->animState.scale));
            const int uh = static_cast<int>(std::lround(placed.h * l->animState.scale));
            item.placement.unrotWidth = odd ? uh : uw;
            item.placement.unrotHeight = odd ? uw : uh;
        }
        item.opacity = l->opacity * opacityFactorFor(l->uuid);
        item.blendMode = l->blendMode;
        item.borderWidth = l->borderWidth;
        item.borderColor = l->borderColor;
        item.blurType = l->blurModel.type;
        item.blurAmount = l->blurModel.radius;
        item.blurCenterX = l->blurModel.centerX;
        item.blurCenterY = l->blurModel.centerY;
        item.mask = l->mask;
        item.secondMask = l->secondMask;
        item.mosaicEnabled = l->mosaicEnabled;
        item.mosaicStyle = l->mosaic.type;
        item.mosaicSize = l->mosaic.size;
        item.mosaicMask = l->mosaic.maskSvgContent;
        item.magnifierEnabled = l->magnifierEnabled;
        item.magnifier = l->magnifier;
        item.filterEnabled = l->filterEnabled;
        item.filterId = l->filterId;
        item.filterIntensity = l->filterIntensity;
        item.lutPath = l->lutPath;
        std::copy_n(l->filterAdjust.begin(), item.filterAdjust.size(), item.filterAdjust.begin());
        std::copy_n(l->filterAdjust.begin() + static_cast<std::ptrdiff_t>(item.filterAdjust.size()),
            item.filterHsl.size(), item.filterHsl.begin());
        item.chromaKeyEnabled = l->chromaEnabled;
        item.chromaKey = ChromaKeyParams { l->chroma[0], l->chroma[1], l->chroma[2], l->chroma[3], l->chroma[4] };
        item.srcRect = { static_cast<float>(crop.left), static_cast<float>(crop.top), static_cast<float>(crop.right),
            static_cast<float>(crop.bottom) };
        item.cropAngle = static_cast<float>(crop.angle * std::numbers::pi / 180.0);
        item.canvasBase = canvasBaseIsPhotoOrTransition && i == 0 && l->isMainTrackPhoto;
        item.zIndex = l->zOrder;
        // Mosaic and magnifier layers draw the canvas under them, not their picture.
        if ((!l->fxParametersArray.empty() || l->aiEffectInfo) && !l->mosaicEnabled && !l->magnifierEnabled)
            attachPhotoEffect(stack.photos.size(), item, *l, timeUs);
        stack.photos.push_back(std::move(item));
        spdlog::trace("[RENDER-STEP] photo i={} uuid={} step=pushed dst={}x{} at {},{}", i, shortUuid(l->uuid), dst.w,
            dst.h, dst.x, dst.y);
    }

    std::unordered_set<std::string> paths;
    for (const CompositionLayer* l : m_layers.photos)
        if (l)
            paths.insert(l->sourcePath);
    std::erase_if(m_photoRepaintRequested, [&](const std::string& p) { return !paths.contains(p); });
    std::erase_if(m_recolouredRgbaByUuid, [&](const auto& kv) { return !recolouredSeen.contains(kv.first); });
    std::erase_if(m_animatedRgbaByUuid, [&](const auto& kv) { return !animatedSeen.contains(kv.first); });
}

} // namespace kx
