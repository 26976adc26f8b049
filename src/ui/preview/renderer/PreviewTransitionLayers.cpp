// The transition of a live preview frame: the colour wash of fades, the two sides under the
// playhead (videos from the provider's transition slots, photos from their rasters converted to
// YUV), the eased progress and the matte of a matte transition. A late side falls back to the
// frame held for the same path in the same window; a cross transition with one side missing is
// not drawn rather than mixing a picture with itself.
#include "ui/preview/renderer/PreviewRenderer.h"

#include "core/preview/PreviewFrameProvider.h"
#include "render/compositor/MatteFrameCache.h"
#include "render/compositor/TransitionProgress.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "render/geometry/LayerGeometry.h"
#include "render/geometry/SliceLayerTransform.h"
#include "utils/Paths.h"

#include <QOpenGLFramebufferObject>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace kx {

namespace {

constexpr std::int32_t kOverlayFamily = 10;
constexpr std::int32_t kMatteTypeA = 300;
constexpr std::int32_t kMatteTypeB = 301;
constexpr std::int32_t kVerticalWipe = 9;
constexpr std::int32_t kHorizontalWipe = 10;
constexpr double kMatteFrameUs = 41'667.0; // one 24 fps output frame
constexpr std::int64_t kSideToleranceUs = 80'000;
constexpr std::int64_t kWarnPeriodMs = 2000;

std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Process-wide limiter: true for at most one caller per period.
bool rateLimitPasses(std::atomic<std::int64_t>& last)
{
    const std::int64_t now = steadyNowMs();
    std::int64_t seen = last.load(std::memory_order_relaxed);
    if (now - seen < kWarnPeriodMs)
        return false;
    return last.compare_exchange_strong(seen, now, std::memory_order_relaxed);
}

std::atomic<std::int64_t> g_missingSideWarnMs { -kWarnPeriodMs };
std::atomic<std::int64_t> g_coldSlotWarnMs { -kWarnPeriodMs };

bool frameValid(const VideoFrameYuv420* f)
{
    return f && f->width > 0 && f->height > 0 && !f->y.empty();
}

OverlayPlacement orientationOf(const CompositionLayer& l)
{
    const int q = ((l.rotation % 4) + 4) % 4;
    const bool odd = q % 2 == 1;
    OverlayPlacement p = neutralPlacement();
    p.flipX = odd ? l.isFlip : l.isMirror;
    p.flipY = odd ? l.isMirror : l.isFlip;
    p.rotationDeg = static_cast<float>(q * 90);
    p.quarterTurns = q;
    return p;
}

// True when the layer shows a chroma key or any geometry a plain fitted draw of its frame would
// lose (transform off its defaults, a crop, a border or a blur).
bool sideNeedsPlate(const CompositionLayer& l)
{
    if (l.chromaEnabled)
        return true;
    return layerNeedsPlate(toLayerTransform(l.transform), l.mCropRectF, l.borderWidth, l.blurModel.type);
}

} // namespace

bool PreviewRenderer::takeTransitionSideFrame(const CompositionLayer& layer, std::uint64_t slot, std::int64_t srcUs,
    HeldSideFrame& held, std::int64_t windowStartUs)
{
    if (!m_frameProvider)
        return false;
    VideoFrameYuv420 frame;
    std::string path;
    std::int64_t pts = 0;
    if (m_frameProvider->peekRingFrameFor(slot, srcUs, &frame, &path, &pts, layer.sourcePath) && frameValid(&frame)
        && (layer.sourcePath.empty() || path == layer.sourcePath) && std::llabs(pts - srcUs) <= kSideToleranceUs) {
        held.frame = std::move(frame);
        held.path = layer.sourcePath;
        held.windowStartUs = windowStartUs;
        return true;
    }
    // The transition slot is cold: borrow the frame the layer's own decode slot holds for the
    // playhead, when the same clip is on screen as a layer of this frame.
    if (layer.kind != layer_kind::Video || layer.sourcePath.empty())
        return false;
    for (const CompositionLayer& own : m_snapshot.layers) {
        if (own.kind != layer_kind::Video || own.uuid != layer.uuid || own.sourcePath != layer.sourcePath)
            continue;
        const auto assigned = m_slotByUuid.find(own.uuid);
        if (assigned == m_slotByUuid.end() || assigned->second < 0)
            return false;
        const std::uint64_t ownSlot = static_cast<std::uint64_t>(assigned->second);
        const std::int64_t ownUs = own.sourceTimeUs(m_snapshot.timeUs);
        if (!m_frameProvider->peekRingFrameFor(ownSlot, ownUs, &frame, &path, &pts, own.sourcePath)
            || !frameValid(&frame) || path != own.sourcePath)
            return false;
        if (rateLimitPasses(g_coldSlotWarnMs))
            spdlog::warn("PreviewRenderer: transition slot {} cold; using layer slot {} for cross side", slot, ownSlot);
        held.frame = std::move(frame);
        held.path = layer.sourcePath;
        held.windowStartUs = windowStartUs;
        return true;
    }
    return false;
}

void PreviewRenderer::appendTransition(
    LayerStack& stack, int canvasW, int canvasH, int /*composeW*/, int /*composeH*/, int& slotA, int& slotB)
{
    slotA = -1;
    slotB = -1;
    const TransitionWindow& w = m_snapshot.transition;
    if (!m_snapshotFresh || !w.active)
        return;

    const std::int32_t type = w.type;
    const std::int32_t family = shaderFamilyOf(type);
    const std::int32_t placement = w.placement;
    const WashColor fade = transitionOverlayColor(type, w.progress, placement);
    if (family != kOverlayFamily || placement != transition_placement::Between) {
        stack.overlayColor = { washRed(fade), washGreen(fade), washBlue(fade), washAlpha(fade) };
    }

    const bool baseReal
        = !stack.videos.empty() && frameValid(stack.videos[0].frame) && stack.videos[0].frame != &m_blackFrame;
    const bool photoSide = w.outgoing.kind == layer_kind::Photo || w.incoming.kind == layer_kind::Photo;
    if (!isTransitionShaderRegistered(type)
        || !(baseReal || photoSide || (m_frameProvider && placement == transition_placement::Between)))
        return;

    const std::int64_t midUs = (w.startUs + w.endUs) / 2;
    const bool secondHalf = m_snapshot.timeUs >= midUs;
    const VideoFrameYuv420* a = nullptr;
    const VideoFrameYuv420* b = nullptr;
    OverlayPlacement orientA = neutralPlacement();
    OverlayPlacement orientB = neutralPlacement();
    std::int32_t fill = baseReal ? stack.videos[0].scaleMode : 0;
    const auto fillOf = [](const CompositionLayer& l) { return l.scaleMode != 1000 ? 1 : 0; };
    // Photo sides as YUV at the compose bound; the overlay family asks without waiting.
    const auto photoFrame = [this](const CompositionLayer& l, bool synchronous) -> const VideoFrameYuv420* {
        return l.kind == layer_kind::Photo && !l.sourcePath.empty()
            ? ensurePhotoYuv(l.sourcePath, m_photoMaxDim, synchronous, l.svgColorMap)
            : nullptr;
    };
    bool outgoingEnded = false;

    if (family == kOverlayFamily) {
        if (placement != transition_placement::Between)
            return; // only the wash is drawn
        if (baseReal) {
            a = b = stack.videos[0].frame;
            orientA = orientB = stack.videos[0].placement;
        } else {
            const CompositionLayer& shown = secondHalf ? w.incoming : w.outgoing;
            a = b = photoFrame(shown, false);
            orientA = orientB = orientationOf(shown);
            fill = fillOf(shown);
        }
    } else if (placement == transition_placement::Head) {
        a = &m_blackFrame;
        if (baseReal) {
            b = stack.videos[0].frame;
            orientB = stack.videos[0].placement;
        } else {
            b = photoFrame(w.incoming, true);
            orientB = orientationOf(w.incoming);
        }
        if (w.hasIncoming())
            fill = fillOf(w.incoming);
    } else if (placement == transition_placement::Tail) {
        if (baseReal) {
            a = stack.videos[0].frame;
            orientA = stack.videos[0].placement;
        } else {
            a = photoFrame(w.outgoing, true);
            orientA = orientationOf(w.outgoing);
        }
        b = &m_blackFrame;
        if (w.hasOutgoing())
            fill = fillOf(w.outgoing);
    } else {
        if (!m_frameProvider && !photoSide)
            return;
        if (w.hasOutgoing())
            orientA = orientationOf(w.outgoing);
        else if (baseReal)
            orientA = stack.videos[0].placement;
        if (w.hasIncoming())
            orientB = orientationOf(w.incoming);
        else if (baseReal)
            orientB = stack.videos[0].placement;
        const CompositionLayer& shown = secondHalf ? w.incoming : w.outgoing;
        if (!shown.sourcePath.empty())
            fill = fillOf(shown);

        const auto side = [&](const CompositionLayer& l, std::uint64_t slot, std::int64_t srcUs,
                              HeldSideFrame& held) -> const VideoFrameYuv420* {
            if (l.kind == layer_kind::Photo)
                return photoFrame(l, true);
            if (l.sourcePath.empty())
                return nullptr;
            if (takeTransitionSideFrame(l, slot, srcUs, held, w.startUs))
                return &held.frame;
            // Late decode: the frame held for this path in this window.
            if (frameValid(&held.frame) && held.path == l.sourcePath && held.windowStartUs == w.startUs)
                return &held.frame;
            return nullptr;
        };
        if (w.hasOutgoing()) {
            const CompositionLayer& out = w.outgoing;
            const std::int64_t t = out.clampToEndUs(m_snapshot.timeUs);
            std::int64_t src = out.sourceTimeUs(t);
            outgoingEnded = t != m_snapshot.timeUs;
            if (out.sourceInUs < out.sourceOutUs) {
                outgoingEnded = outgoingEnded || src > out.sourceOutUs - 1;
                src = std::clamp(src, out.sourceInUs, out.sourceOutUs - 1);
            }
            // The outgoing layer as it was while its clip played: frozen once the clip has ended.
            if (out.kind == layer_kind::Video
                && (!outgoingEnded || m_transitionOutLayer.layer.sourcePath != out.sourcePath
                    || m_transitionOutLayer.windowStartUs != w.startUs)) {
                m_transitionOutLayer.layer = out;
                m_transitionOutLayer.windowStartUs = w.startUs;
            }
            a = side(out, kTransitionOutgoingSlot, src, m_transitionOutFrame);
        }
        if (w.hasIncoming())
            b = side(w.incoming, kTransitionIncomingSlot, w.incoming.incomingSourceTimeUs(m_snapshot.timeUs, -1),
                m_transitionInFrame);
    }

    // Validity and aliasing.
    const bool cross = placement == transition_placement::Between && w.hasOutgoing() && w.hasIncoming()
        && w.outgoing.sourcePath != w.incoming.sourcePath;
    const bool aValid = frameValid(a);
    const bool bValid = frameValid(b);
    if (cross && family != kOverlayFamily) {
        if (aValid != bValid) {
            if (rateLimitPasses(g_missingSideWarnMs))
                spdlog::warn("PreviewRenderer: cross transition missing one side (aValid={} bValid={}); will not "
                             "alias to mix(X,X,t)",
                    aValid, bValid);
            return;
        }
        if (!aValid)
            return;
    } else {
        if (aValid && !bValid && m_transitionOutFrame.path == w.outgoing.sourcePath)
            b = a;
        else if (bValid && !aValid && m_transitionInFrame.path == w.incoming.sourcePath)
            a = b;
        if (!frameValid(a) || !frameValid(b))
            return;
    }
    if (cross && family != kOverlayFamily && a == b)
        spdlog::warn("PreviewRenderer: cross transition A/B share the same YUV buffer; animated blend will not show");

    // Progress and fields.
    double p = w.progress;
    if (placement == transition_placement::Between) {
        p = type == kMatteTypeA || type == kMatteTypeB
            ? easeMatteProgress(p, static_cast<double>(w.endUs - w.startUs), kMatteFrameUs)
            : easeTransitionProgress(p);
    } else if (type == kVerticalWipe || type == kHorizontalWipe) {
        p = placement == transition_placement::Head ? 0.5 + p / 2.0 : p / 2.0;
    }
    LayerStackTransition& tr = stack.transition;
    tr.active = true;
    tr.type = type;
    tr.progress = static_cast<float>(p);
    tr.scaleMode = fill;
    tr.frameA = a;
    tr.frameB = b;
    tr.placementA = orientA;
    tr.placementB = orientB;
    if (type == kMatteTypeA || type == kMatteTypeB)
        attachTransitionMatte(tr, w.matteName, false, m_requestPreviewRepaint);

    // Each side is baked into its own plate with its own placement, crop, background and effects.
    const CompositionLayer* layerA = w.hasOutgoing() && a != &m_blackFrame ? &w.outgoing : nullptr;
    const CompositionLayer* layerB = w.hasIncoming() && b != &m_blackFrame ? &w.incoming : nullptr;
    if (family == kOverlayFamily) {
        const CompositionLayer& shown = secondHalf ? w.incoming : w.outgoing;
        layerA = layerB = shown.sourcePath.empty() ? nullptr : &shown;
    } else if (layerA && outgoingEnded && layerA->kind == layer_kind::Video
        && m_transitionOutLayer.windowStartUs == w.startUs
        && m_transitionOutLayer.layer.sourcePath == layerA->sourcePath) {
        layerA = &m_transitionOutLayer.layer;
    }
    bakeTransitionPlates(tr, a, layerA, orientA, b, layerB, orientB, canvasW, canvasH, slotA, slotB);
    // The two raw frames may only be mixed when nothing per side would be lost: two different
    // sources (or sizes), or a side with its own geometry, need the plates; without them the
    // compositor cuts to one side rather than mixing them wrongly.
    const bool twoSources = placement == transition_placement::Between && w.hasOutgoing() && w.hasIncoming()
        && (w.outgoing.kind != w.incoming.kind || w.outgoing.sourcePath != w.incoming.sourcePath || a->width != b->width
            || a->height != b->height);
    const bool needsPlates = twoSources || (w.hasOutgoing() && sideNeedsPlate(w.outgoing))
        || (w.hasIncoming() && sideNeedsPlate(w.incoming));
    tr.allowYuvFallback = !needsPlates;
    if (needsPlates && (!tr.plateA || !tr.plateB))
        spdlog::warn("PreviewRenderer: dual-clip plate bake failed but geometry needs plates; hard-cutting to "
                     "canvas-base instead of legacy YUV");
    if (m_composeFbo)
        m_backend.setTarget(m_composeFbo->handle(), m_composeFbo->width(), m_composeFbo->height());

    // The compositor mixes a base transition over a video base: a transition between photos
    // (no video base this frame) gets a full-canvas filler base to mix over.
    if (stack.videos.empty()) {
        RenderLayerItem filler;
        filler.frame = &m_blackFrame;
        stack.videos.insert(stack.videos.begin(), std::move(filler));
    }
}

} // namespace kx
