#pragma once

// The frame composition routine, written once over the backend operation set
// (CompositorBackend.h) and instantiated per backend type.
//
// Draw order: canvas and base (with its transition), colour wash, picture-in-picture overlays by
// zIndex, texts. The first failing draw ends the frame and its code is returned; what was drawn
// so far stays in the target. A transition that cannot be drawn one way degrades step by step
// (plate shader, cross-dissolve, dominant plate, frames, hard cut) and ends at worst in the plain
// base draw.

#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/ClipBorder.h"
#include "render/compositor/CompositorBackend.h"
#include "render/compositor/DualClipPlateParams.h"
#include "render/compositor/LayerStack.h"
#include "render/compositor/TransitionShaderRegistry.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kx {
namespace compose_detail {

inline bool frameValid(const VideoFrameYuv420* f)
{
    return f != nullptr && f->width > 0 && f->height > 0 && !f->y.empty();
}
inline bool plateUsable(const PlateSlot* p)
{
    return p != nullptr && p->allocated;
}
inline bool isMasked(const MaskModel& m)
{
    return isMaskKindActive(m.type);
}
inline bool isCanvasBasePhoto(const PhotoLayerItem& p)
{
    return p.pixels != nullptr && p.imageWidth > 0 && p.imageHeight > 0 && p.w > 0 && p.h > 0 && p.canvasBase;
}

// One "[FILTER-TRACE]" line per second and backend kind, process-wide.
bool filterTraceDue(bool previewKind);

// Who a direct draw is for, for the error lines: index < 0 is the base ("videos[0]" or
// "canvas-base photo"), otherwise "(video) layer N" / "(photo) layer N".
struct LayerLabel {
    const char* kind; // "video" or "photo"
    long long index;
};

inline void logDrawFailure(const char* op, const LayerLabel& who, int rc)
{
    if (who.index < 0) {
        const char* base = who.kind[0] == 'v' ? "(videos[0])" : "(canvas-base photo)";
        spdlog::error("Compositor: {} {} failed rc={}", op, base, rc);
    } else {
        spdlog::error("Compositor: {} ({}) layer {} failed rc={}", op, who.kind, who.index, rc);
    }
}

template <class Item, class Backend> void applyLayerState(Backend& be, const Item& item)
{
    be.setOpacity(item.opacity);
    be.setSrcRect(item.srcRect[0], item.srcRect[1], item.srcRect[2], item.srcRect[3]);
    be.setCropAngle(item.cropAngle);
}

template <class Backend>
int drawBorder(Backend& be, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t setting,
    std::uint32_t argb, const OverlayPlacement& placement, float opacity, const char* borderWho, const LayerLabel& who)
{
    const int rc = drawClipBorder(
        [&be](const std::uint8_t* rgba, const ClipBorderBar& bar) {
            return be.renderImageOverlay(rgba, 1, 1, bar.x, bar.y, bar.w, bar.h, bar.placement);
        },
        x, y, w, h, static_cast<double>(setting), argb, placement, opacity);
    if (rc != 0) {
        if (who.index < 0)
            spdlog::error("Compositor: border strip ({}) failed rc={}", borderWho, rc);
        else
            spdlog::error("Compositor: border strip ({}) layer {} failed rc={}", who.kind, who.index, rc);
    }
    return rc;
}

// Direct draw of a video layer into its rectangle, then its border.
template <class Backend> int drawVideoInRect(Backend& be, const RenderLayerItem& v, const LayerLabel& who)
{
    const VideoFrameYuv420& f = *v.frame;
    const bool masked = isMasked(v.mask);
    if (!masked && v.quadRect[2] > 0.0 && v.quadRect[3] > 0.0 && !v.chromaKeyEnabled && !v.filterEnabled
        && v.blurType <= 0 && v.borderWidth <= 0)
        be.setQuadRect(v.quadRect[0], v.quadRect[1], v.quadRect[2], v.quadRect[3]);
    int rc = 0;
    const char* op = nullptr;
    if (masked && v.chromaKeyEnabled) {
        op = "renderFrameOverlayMaskedChromaKey";
        rc = be.renderFrameOverlayMaskedChromaKey(f, v.scaleMode, v.x, v.y, v.w, v.h, v.placement, v.mask, v.chromaKey);
    } else if (masked && v.filterEnabled) {
        op = "renderFrameOverlayMaskedFiltered";
        rc = be.renderFrameOverlayMaskedFiltered(f, v.scaleMode, v.x, v.y, v.w, v.h, v.placement, v.mask, v.filterId,
            v.filterIntensity, v.filterAdjust, v.filterHsl, v.lutPath, v.maskInvert);
    } else if (masked) {
        op = "renderFrameOverlayMasked";
        rc = be.renderFrameOverlayMasked(f, v.scaleMode, v.x, v.y, v.w, v.h, v.placement, v.mask, v.maskInvert);
    } else if (v.chromaKeyEnabled) {
        op = "renderFrameOverlayChromaKey";
        rc = be.renderFrameOverlayChromaKey(f, v.scaleMode, v.x, v.y, v.w, v.h, v.placement, v.chromaKey);
    } else if (v.filterEnabled) {
        op = "renderFrameOverlayFilteredBlurred";
        rc = be.renderFrameOverlayFilteredBlurred(f, v.scaleMode, v.x, v.y, v.w, v.h, v.placement, v.filterId,
            v.filterIntensity, v.filterAdjust, v.filterHsl, v.blurType, v.blurAmount, v.blurCenterX, v.blurCenterY,
            v.lutPath);
    } else {
        op = "renderFrameOverlay";
        rc = be.renderFrameOverlayBlurred(
            f, v.scaleMode, v.x, v.y, v.w, v.h, v.placement, v.blurType, v.blurAmount, v.blurCenterX, v.blurCenterY);
    }
    if (rc != 0) {
        logDrawFailure(op, who, rc);
        return rc;
    }
    return drawBorder(be, v.x, v.y, v.w, v.h, v.borderWidth, v.borderColor, v.placement, v.opacity, "videos[0]", who);
}

// Direct draw of the full-canvas base video (it paints the canvas background itself).
template <class Backend> int drawVideoFullCanvas(Backend& be, const RenderLayerItem& v)
{
    const VideoFrameYuv420& f = *v.frame;
    const bool masked = isMasked(v.mask);
    int rc = 0;
    const char* op = nullptr;
    if (masked && v.filterEnabled) {
        op = "renderFrameMaskedFiltered";
        rc = be.renderFrameMaskedFiltered(f, v.scaleMode, v.placement, v.mask, v.filterId, v.filterIntensity,
            v.filterAdjust, v.filterHsl, v.lutPath, v.maskInvert);
    } else if (masked) {
        op = "renderFrameMasked";
        rc = be.renderFrameMasked(f, v.scaleMode, v.placement, v.mask, v.maskInvert);
    } else if (v.filterEnabled) {
        op = "renderFrameFilteredBlurred";
        rc = be.renderFrameFilteredBlurred(f, v.scaleMode, v.placement, v.filterId, v.filterIntensity, v.filterAdjust,
            v.filterHsl, v.blurType, v.blurAmount, v.blurCenterX, v.blurCenterY, v.lutPath);
    } else {
        op = "renderFrame";
        rc = be.renderFrameBlurred(f, v.scaleMode, v.placement, v.blurType, v.blurAmount, v.blurCenterX, v.blurCenterY);
    }
    if (rc != 0)
        logDrawFailure(op, LayerLabel { "video", -1 }, rc);
    return rc;
}

// Direct draw of a photo into its rectangle, then its border.
template <class Backend> int drawPhotoDirect(Backend& be, const PhotoLayerItem& p, const LayerLabel& who)
{
    applyLayerState(be, p);
    const bool masked = isMasked(p.mask);
    int rc = 0;
    const char* op = nullptr;
    if (masked && p.chromaKeyEnabled) {
        op = "renderImageOverlayMaskedChromaKey";
        rc = be.renderImageOverlayMaskedChromaKey(
            p.pixels, p.imageWidth, p.imageHeight, p.x, p.y, p.w, p.h, p.placement, p.mask, p.chromaKey);
    } else if (masked && p.filterEnabled) {
        op = "renderImageOverlayMaskedFiltered";
        rc = be.renderImageOverlayMaskedFiltered(p.pixels, p.imageWidth, p.imageHeight, p.x, p.y, p.w, p.h, p.placement,
            p.mask, p.filterId, p.filterIntensity, p.filterAdjust, p.filterHsl, p.lutPath, p.maskInvert);
    } else if (masked) {
        op = "renderImageOverlayMasked";
        rc = be.renderImageOverlayMasked(
            p.pixels, p.imageWidth, p.imageHeight, p.x, p.y, p.w, p.h, p.placement, p.mask, p.secondMask, p.maskInvert);
    } else if (p.chromaKeyEnabled) {
        op = "renderImageOverlayChromaKey";
        rc = be.renderImageOverlayChromaKey(
            p.pixels, p.imageWidth, p.imageHeight, p.x, p.y, p.w, p.h, p.placement, p.chromaKey);
    } else if (p.filterEnabled) {
        op = "renderImageOverlayFilteredBlurred";
        rc = be.renderImageOverlayFilteredBlurred(p.pixels, p.imageWidth, p.imageHeight, p.x, p.y, p.w, p.h,
            p.placement, p.filterId, p.filterIntensity, p.filterAdjust, p.filterHsl, p.blurType, p.blurAmount,
            p.blurCenterX, p.blurCenterY, p.lutPath);
    } else {
        op = "renderImageOverlay";
        bool drawn = false;
        if constexpr (CompositorBackendWithTextureOverlay<Backend>) {
            // The preview hands over the photo already uploaded: no upload or mipmap per frame.
            if (p.texture != 0 && (p.blurType <= 0 || p.blurAmount <= 0.0)) {
                op = "renderImageOverlayFromTexture";
                rc = be.renderImageOverlayFromTexture(p.texture, p.x, p.y, p.w, p.h, p.placement);
                drawn = true;
            }
        }
        if (!drawn)
            rc = be.renderImageOverlayBlurred(p.pixels, p.imageWidth, p.imageHeight, p.x, p.y, p.w, p.h, p.placement,
                p.blurType, p.blurAmount, p.blurCenterX, p.blurCenterY);
    }
    if (rc != 0) {
        logDrawFailure(op, who, rc);
        return rc;
    }
    return drawBorder(
        be, p.x, p.y, p.w, p.h, p.borderWidth, p.borderColor, p.placement, p.opacity, "canvas-base photo", who);
}

inline DualClipPlateParams crossDissolveParams(float progress)
{
    DualClipPlateParams d;
    d.family = TransitionShaderFamily::Dissolve;
    d.progress = progress;
    d.variant = 0;
    return d;
}

inline void warnHardCut()
{
    spdlog::warn("Compositor: dual-clip shader unavailable, falling back to hard cut");
}

// Transition of the base video drawn from the two decoded frames (families 1..10).
// Returns the backend's code, or kDrawUnavailable after the warnings when it cannot be routed.
template <class Backend>
int drawTransitionFromFrames(Backend& be, const LayerStackTransition& tr, std::int32_t family,
    const VideoFrameYuv420& a, const VideoFrameYuv420& b)
{
    const int sm = tr.scaleMode;
    const float t = tr.progress;
    std::int32_t variant = -1;
    switch (family) {
    case TransitionShaderFamily::Wipe: {
        float dx = 0.f, dy = 0.f;
        wipeDirectionOf(tr.type, &dx, &dy);
        return be.renderDualClip(a, b, sm, tr.placementA, tr.placementB, dx, dy, t, 0.02f, wipeCurtainModeOf(tr.type));
    }
    case TransitionShaderFamily::Slide: {
        float dx = 0.f, dy = 0.f;
        bool push = false;
        if (!slideDirectionOf(tr.type, &dx, &dy) || (dx == 0.f && dy == 0.f)) {
            pushDirectionOf(tr.type, &dx, &dy);
            push = true;
        }
        if (dx == 0.f && dy == 0.f) {
            spdlog::warn("Compositor: dual-clip Slide-id entry for type={} not recognised by slide nor push direction "
                         "helpers, falling back to hard cut",
                tr.type);
            return kDrawUnavailable;
        }
        return be.renderDualClipSlide(a, b, sm, tr.placementA, tr.placementB, dx, dy, t, push);
    }
    case TransitionShaderFamily::Dissolve:
        if (!dissolveVariantOf(tr.type, &variant)) {
            spdlog::warn(
                "Compositor: dual-clip Dissolve type={} not in dissolve variant table, falling back to hard cut",
                tr.type);
            return kDrawUnavailable;
        }
        return be.renderDualClipDissolve(a, b, sm, tr.placementA, tr.placementB, variant, t);
    case TransitionShaderFamily::Blur:
        return be.renderDualClipBlur(a, b, sm, tr.placementA, tr.placementB, t);
    case TransitionShaderFamily::Pixelate:
        return be.renderDualClipPixelate(a, b, sm, tr.placementA, tr.placementB, t);
    case TransitionShaderFamily::Circle:
        if (!circleVariantOf(tr.type, &variant)) {
            spdlog::warn(
                "Compositor: dual-clip Circle type={} not in circle variant table, falling back to hard cut", tr.type);
            return kDrawUnavailable;
        }
        return be.renderDualClipCircle(a, b, sm, tr.placementA, tr.placementB, variant, t);
    case TransitionShaderFamily::Zoom:
        if (!zoomVariantOf(tr.type, &variant)) {
            spdlog::warn(
                "Compositor: dual-clip Zoom type={} not in zoom variant table, falling back to hard cut", tr.type);
            return kDrawUnavailable;
        }
        return be.renderDualClipZoom(a, b, sm, tr.placementA, tr.placementB, variant, t);
    case TransitionShaderFamily::Rotate:
        if (!rotateVariantOf(tr.type, &variant)) {
            spdlog::warn(
                "Compositor: dual-clip Rotate type={} not in rotate variant table, falling back to hard cut", tr.type);
            return kDrawUnavailable;
        }
        return be.renderDualClipRotate(a, b, sm, tr.placementA, tr.placementB, variant, t);
    case TransitionShaderFamily::Shake:
        if (!shakeVariantOf(tr.type, &variant)) {
            spdlog::warn(
                "Compositor: dual-clip Shake type={} not in shake variant table, falling back to hard cut", tr.type);
            return kDrawUnavailable;
        }
        return be.renderDualClipShake(a, b, sm, tr.placementA, tr.placementB, variant, t);
    case TransitionShaderFamily::Overlay:
        if (!overlayVariantOf(tr.type, &variant)) {
            spdlog::warn("Compositor: dual-clip Overlay type={} not in overlay variant table, falling back to hard cut",
                tr.type);
            return kDrawUnavailable;
        }
        return be.renderDualClipOverlay(a, sm, tr.placementA, variant, t);
    default:
        spdlog::warn("Compositor: dual-clip shader id={} not routed in gate body, falling back to hard cut", family);
        return kDrawUnavailable;
    }
}

// Base video with its transition. Returns 0 with *drew telling whether the transition was drawn,
// or a failure code that ends the frame.
template <class Backend> int drawBaseTransition(Backend& be, const LayerStack& stack, bool* drew)
{
    const LayerStackTransition& tr = stack.transition;
    const RenderLayerItem& base = stack.videos[0];
    *drew = false;
    int rc = be.renderClear();
    if (rc != 0) {
        spdlog::error("Compositor::compose: renderClear (dual-clip) failed rc={}", rc);
        return rc;
    }
    applyLayerState(be, base);
    const std::int32_t family = shaderFamilyOf(tr.type);
    const bool bothPlates = plateUsable(tr.plateA) && plateUsable(tr.plateB);
    const bool bDominant = tr.progress >= 0.5f;
    bool drawn = false;
    const auto fail = [&](int code) {
        spdlog::error("Compositor: dual-clip draw failed rc={} id={}", code, family);
        return code;
    };

    // From the two plates.
    if (bothPlates) {
        DualClipPlateParams params;
        if (!tr.buildPlateParams(family, &params))
            params = crossDissolveParams(tr.progress);
        rc = be.renderDualClipFromPlates(*tr.plateA, *tr.plateB, params);
        bool tryDominant = false;
        if (rc == 0) {
            drawn = true;
        } else if (rc == kDrawUnavailable) {
            const int rc2 = be.renderDualClipFromPlates(*tr.plateA, *tr.plateB, crossDissolveParams(tr.progress));
            if (rc2 == 0)
                drawn = true;
            else if (rc2 == kDrawUnavailable || params.family == TransitionShaderFamily::Dissolve)
                tryDominant = true;
            else
                return fail(rc2);
        } else {
            return fail(rc);
        }
        if (tryDominant) {
            PlateSlot* dominant = bDominant ? tr.plateB : tr.plateA;
            if (plateUsable(dominant) && be.renderPlateToCanvas(*dominant, 0) == 0)
                drawn = true;
            else
                spdlog::warn("Compositor: dual-clip plate shaders unavailable (family id={}); skipping legacy YUV "
                             "squash path",
                    family);
        }
    }

    // Hard cut to one plate.
    if (!drawn && !tr.allowYuvFallback && (plateUsable(tr.plateA) || plateUsable(tr.plateB))) {
        PlateSlot* dominant = bDominant ? tr.plateB : tr.plateA;
        PlateSlot* other = bDominant ? tr.plateA : tr.plateB;
        PlateSlot* plate = plateUsable(dominant) ? dominant : other;
        rc = be.renderPlateToCanvas(*plate, 0);
        if (rc == 0) {
            drawn = true;
            spdlog::trace("Compositor: dual-clip hard-cut to single plate type={} progress={}", tr.type, tr.progress);
        } else if (rc != kDrawUnavailable) {
            return fail(rc);
        }
    }

    // Hard cut to the dominant decoded frame.
    if (!drawn && (bothPlates || !tr.allowYuvFallback)) {
        const VideoFrameYuv420* frame = bDominant ? tr.frameB : tr.frameA;
        const OverlayPlacement& placement = bDominant ? tr.placementB : tr.placementA;
        const auto warnRequiresPlates = [] {
            spdlog::warn("Compositor: dual-clip requires plates; skipping legacy YUV fallback to preserve per-clip "
                         "geometry");
            warnHardCut();
        };
        if (frame == base.frame) {
            warnRequiresPlates();
        } else {
            std::optional<VideoFrameYuv420> planar;
            const VideoFrameYuv420* use = frame;
            bool ok = frameValid(frame);
            if (ok && frame->layout == VideoFrameYuv420::Layout::NV12) {
                planar.emplace();
                ok = VideoFrameYuv420::toPlanarI420(*frame, &*planar);
                use = &*planar;
            }
            if (!ok) {
                warnRequiresPlates();
            } else {
                be.setOpacity(1.0f);
                be.setSrcRect(0.0f, 0.0f, 1.0f, 1.0f);
                be.setCropAngle(0.0f);
                rc = be.renderFrameBlurred(*use, tr.scaleMode, placement, 0, 0.0, 0.5, 0.5);
                if (rc == 0) {
                    drawn = true;
                    spdlog::trace(
                        "Compositor: dual-clip hard-cut to dominant YUV type={} progress={}", tr.type, tr.progress);
                } else {
                    warnRequiresPlates();
                }
            }
        }
    }

    // The transition from the decoded frames.
    if (!drawn && !bothPlates && tr.allowYuvFallback) {
        std::optional<VideoFrameYuv420> copyA;
        std::optional<VideoFrameYuv420> copyB;
        const VideoFrameYuv420* a = tr.frameA;
        const VideoFrameYuv420* b = tr.frameB;
        if (a->layout == VideoFrameYuv420::Layout::NV12) {
            copyA.emplace();
            if (VideoFrameYuv420::toPlanarI420(*a, &*copyA)) {
                a = &*copyA;
            } else {
                spdlog::warn("Compositor: failed to normalise NV12 transition A frame; falling back to hard cut");
                a = nullptr;
            }
        }
        if (tr.frameB == tr.frameA) {
            b = a;
        } else if (b->layout == VideoFrameYuv420::Layout::NV12) {
            copyB.emplace();
            if (VideoFrameYuv420::toPlanarI420(*b, &*copyB)) {
                b = &*copyB;
            } else {
                spdlog::warn("Compositor: failed to normalise NV12 transition B frame; falling back to hard cut");
                b = nullptr;
            }
        }
        if (a == nullptr || b == nullptr) {
            warnHardCut();
        } else {
            rc = drawTransitionFromFrames(be, tr, family, *a, *b);
            if (rc == 0)
                drawn = true;
            else if (rc == kDrawUnavailable)
                warnHardCut();
            else
                return fail(rc);
        }
    }

    if (drawn) {
        spdlog::trace("Compositor: dual-clip draw ok type={} id={} progress={}", tr.type, family, tr.progress);
        *drew = true;
    }
    return 0;
}

// The base video without (or after) its transition.
template <class Backend>
int drawBaseVideo(Backend& be, const RenderLayerItem& base, bool dualClipDrew, bool previewKind)
{
    if (base.filterEnabled && filterTraceDue(previewKind)) {
        const char* plateState = base.plate == nullptr ? "null" : (base.plate->allocated ? "valid" : "invalid");
        const char* subpath = (!dualClipDrew && plateUsable(base.plate))
            ? "PLATE"
            : (base.w > 0 && base.h > 0 ? "OVERLAY_FILTERED" : "FULLSCREEN_FILTERED");
        spdlog::info("[FILTER-TRACE] Compositor base draw: filterEnabled={} filterId={} lutPath='{}' clipPlate={} "
                     "dstW={} dstH={} dualClipDrew={} -> subpath={}",
            base.filterEnabled, base.filterId, base.lutPath, plateState, base.w, base.h, dualClipDrew, subpath);
    }
    if (dualClipDrew)
        return 0;
    if (plateUsable(base.plate)) {
        int rc = be.renderClear();
        if (rc != 0) {
            spdlog::error("Compositor: renderClear (base plate) failed rc={}", rc);
            return rc;
        }
        rc = be.renderPlateToCanvas(*base.plate, 0);
        if (rc == 0)
            return 0;
        if (rc != kDrawUnavailable) {
            spdlog::error("Compositor: renderPlateToCanvas (videos[0]) failed rc={}", rc);
            return rc;
        }
    }
    if (base.w > 0 && base.h > 0) {
        const int rc = be.renderClear();
        if (rc != 0) {
            spdlog::error("Compositor: renderClear failed rc={}", rc);
            return rc;
        }
        applyLayerState(be, base);
        return drawVideoInRect(be, base, LayerLabel { "video", -1 });
    }
    applyLayerState(be, base);
    return drawVideoFullCanvas(be, base);
}

} // namespace compose_detail

// Composes one frame of `stack` into the backend's target. Returns 0 when the frame is complete,
// otherwise the code of the first failure (-1 for an invalid base frame).
template <class Backend> int composeWithBackend(Backend& be, const LayerStack& stack)
{
    using namespace compose_detail;
    constexpr bool kPreviewKind = CompositorBackendWithTextureOverlay<Backend>;

    be.setCanvasBackground(stack.canvasBackground);
    const bool photoBase = !stack.photos.empty() && isCanvasBasePhoto(stack.photos[0]);
    const bool noBaseVideo = stack.videos.empty() || photoBase;
    const LayerStackTransition& tr = stack.transition;

    if (noBaseVideo) {
        bool transitionDrew = false;
        if (tr.active && plateUsable(tr.plateA) && plateUsable(tr.plateB) && isTransitionShaderRegistered(tr.type)) {
            int rc = be.renderClear();
            if (rc != 0) {
                spdlog::error("Compositor::compose: renderClear (photo dual-clip) failed rc={}", rc);
                return rc;
            }
            be.setOpacity(1.0f);
            be.setSrcRect(0.0f, 0.0f, 1.0f, 1.0f);
            be.setCropAngle(0.0f);
            DualClipPlateParams params;
            if (tr.buildPlateParams(shaderFamilyOf(tr.type), &params)) {
                rc = be.renderDualClipFromPlates(*tr.plateA, *tr.plateB, params);
                if (rc == 0)
                    transitionDrew = true;
                else
                    spdlog::warn(
                        "Compositor: photo dual-clip plate draw failed rc={}; falling through to normal photo draw",
                        rc);
            }
        }
        if (!transitionDrew) {
            int rc = be.renderClear();
            if (rc != 0) {
                spdlog::error("Compositor::compose: renderClear (no canvas video) failed rc={}", rc);
                return rc;
            }
            if (photoBase) {
                const PhotoLayerItem& p = stack.photos[0];
                if (plateUsable(p.plate)) {
                    rc = be.renderPlateToCanvas(*p.plate, 0);
                    if (rc != 0) {
                        spdlog::error("Compositor: renderPlateToCanvas (canvas-base photo) failed rc={}", rc);
                        return rc;
                    }
                } else {
                    rc = drawPhotoDirect(be, p, LayerLabel { "photo", -1 });
                    if (rc != 0)
                        return rc;
                }
            }
        }
    } else {
        const RenderLayerItem& base = stack.videos[0];
        if (!frameValid(base.frame)) {
            spdlog::error(
                "Compositor::compose: videos[0].yuv is null or invalid (caller must provide a black-filler frame)");
            return -1;
        }
        bool dualClipDrew = false;
        if (tr.active && frameValid(tr.frameA) && frameValid(tr.frameB) && isTransitionShaderRegistered(tr.type)) {
            const int rc = drawBaseTransition(be, stack, &dualClipDrew);
            if (rc != 0)
                return rc;
        }
        const int rc = drawBaseVideo(be, base, dualClipDrew, kPreviewKind);
        if (rc != 0)
            return rc;
    }

    // Overlay order: videos first, then photos, each in index order, sorted stably by zIndex.
    const std::size_t firstVideo = photoBase ? 0 : 1;
    const std::size_t firstPhoto = photoBase ? 1 : 0;
    const std::size_t videoCount = stack.videos.size() > firstVideo ? stack.videos.size() - firstVideo : 0;
    const std::size_t photoCount = stack.photos.size() > firstPhoto ? stack.photos.size() - firstPhoto : 0;
    std::vector<PipDrawEntry> order;
    order.reserve(videoCount + photoCount);
    for (std::size_t i = firstVideo; i < stack.videos.size(); ++i)
        order.push_back(PipDrawEntry { 0, i, stack.videos[i].zIndex });
    for (std::size_t i = firstPhoto; i < stack.photos.size(); ++i)
        order.push_back(PipDrawEntry { 1, i, stack.photos[i].zIndex });
    std::stable_sort(
        order.begin(), order.end(), [](const PipDrawEntry& l, const PipDrawEntry& r) { return l.zIndex < r.zIndex; });

    // Colour wash over the base, under every overlay.
    if (stack.overlayColor[3] != 0 && be.canvasWidth() > 0 && be.canvasHeight() > 0) {
        const int rc = be.renderImageOverlay(
            stack.overlayColor.data(), 1, 1, 0, 0, be.canvasWidth(), be.canvasHeight(), neutralPlacement());
        if (rc != 0) {
            spdlog::error("Compositor: transition overlay failed rc={}", rc);
            return rc;
        }
    }

    for (std::size_t n = 0; n < order.size(); ++n) {
        const PipDrawEntry& e = order[n];
        spdlog::trace("[{}] pip overlay draw n={} kind={} zIndex={}", "composeWithBackend", n,
            e.kind == 0 ? "video" : "photo", e.zIndex);
        const auto index = static_cast<long long>(e.index);
        if (e.kind == 0) {
            const RenderLayerItem& v = stack.videos[e.index];
            if (!frameValid(v.frame) || v.w <= 0 || v.h <= 0)
                continue;
            if (plateUsable(v.plate)) {
                const int rc = be.renderPlateToCanvas(*v.plate, v.blendMode);
                if (rc == 0)
                    continue;
                if (rc != kDrawUnavailable) {
                    spdlog::error("Compositor: renderPlateToCanvas (PiP) layer {} failed rc={}", index, rc);
                    return rc;
                }
            }
            applyLayerState(be, v);
            const int rc = drawVideoInRect(be, v, LayerLabel { "video", index });
            if (rc != 0)
                return rc;
            continue;
        }
        const PhotoLayerItem& p = stack.photos[e.index];
        if (p.pixels == nullptr || p.imageWidth <= 0 || p.imageHeight <= 0 || p.w <= 0 || p.h <= 0)
            continue;
        if (p.mosaicEnabled) {
            const int rc = be.compositeMosaic(p.x, p.y, p.w, p.h, p.mosaicStyle, p.mosaicSize, p.opacity, p.mosaicMask);
            if (rc != 0) {
                spdlog::error("Compositor: compositeMosaic (photo) layer {} failed rc={}", index, rc);
                return rc;
            }
            continue;
        }
        if (p.magnifierEnabled) {
            spdlog::trace("[{}] compositeMagnifier dst=({},{},{}x{}) opacity={:.3f}", "composeWithBackend", p.x, p.y,
                p.w, p.h, p.opacity);
            const int rc = be.compositeMagnifier(p.x, p.y, p.w, p.h, p.magnifier, p.opacity, p.placement);
            if (rc != 0) {
                spdlog::error("Compositor: compositeMagnifier (photo) layer {} failed rc={}", index, rc);
                return rc;
            }
            continue;
        }
        if (plateUsable(p.plate)) {
            const int rc = be.renderPlateToCanvas(*p.plate, p.blendMode);
            if (rc == 0)
                continue;
            if (rc != kDrawUnavailable) {
                spdlog::error("Compositor: renderPlateToCanvas (photo) layer {} failed rc={}", index, rc);
                return rc;
            }
        }
        const int rc = drawPhotoDirect(be, p, LayerLabel { "photo", index });
        if (rc != 0)
            return rc;
    }

    for (std::size_t i = 0; i < stack.texts.size(); ++i) {
        const TextLayerItem& t = stack.texts[i];
        if (t.pixels == nullptr || t.imageWidth <= 0 || t.imageHeight <= 0 || t.w <= 0 || t.h <= 0)
            continue;
        if (plateUsable(t.plate)) {
            const int rc = be.renderPlateToCanvas(*t.plate, t.blendMode);
            if (rc == 0)
                continue;
            if (rc != kDrawUnavailable) {
                spdlog::error("Compositor: renderPlateToCanvas (text) layer {} failed rc={}", i, rc);
                return rc;
            }
        }
        be.setOpacity(t.opacity);
        if (isMasked(t.mask)) {
            const int rc = be.renderImageOverlayMasked(t.pixels, t.imageWidth, t.imageHeight, t.x, t.y, t.w, t.h,
                t.placement, t.mask, t.secondMask, t.maskInvert);
            if (rc != 0) {
                spdlog::error("Compositor: renderImageOverlayMasked (text) layer {} failed rc={}", i, rc);
                return rc;
            }
            continue;
        }
        int rc = 0;
        if constexpr (kPreviewKind) {
            if (t.texture != 0)
                rc = be.renderImageOverlayFromTexture(t.texture, t.x, t.y, t.w, t.h, t.placement);
            else
                rc = be.renderImageOverlay(t.pixels, t.imageWidth, t.imageHeight, t.x, t.y, t.w, t.h, t.placement);
        } else {
            rc = be.renderImageOverlay(t.pixels, t.imageWidth, t.imageHeight, t.x, t.y, t.w, t.h, t.placement);
        }
        if (rc != 0) {
            spdlog::error("Compositor: renderImageOverlay (text) layer {} failed rc={}", i, rc);
            return rc;
        }
    }
    return 0;
}

} // namespace kx
