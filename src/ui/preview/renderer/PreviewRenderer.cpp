// GLAD before any Qt header that pulls in the system GL header.
#include <glad/gl.h>

#include "ui/preview/renderer/PreviewRenderer.h"

#include "core/cache/MediaSourceCache.h"
#include "core/preview/PreviewFrameProvider.h"
#include "render/compositor/BodyFxTiming.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "render/photo/PhotoPreviewCache.h"
#include "render/text/TextRasterizer.h"
#include "render/titles/TitleTemplateCompositor.h"
#include "session/EditorSession.h"
#include "session/ProxyController.h"
#include "ui/preview/item/PreviewFboItem.h"
#include "ui/preview/viewmodel/PreviewViewModel.h"

#include <QMetaObject>
#include <QOpenGLFramebufferObject>
#include <QPointer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace kx {

namespace {

constexpr int kMinFboSide = 64;
constexpr std::int64_t kHoldLimitMs = 100;
constexpr std::int64_t kSyncGapMs = 50;
constexpr int kMaxPlateSlots = 8;
constexpr std::int64_t kFrameNearUs = 100'000;

std::atomic<std::int64_t> g_previousRenderTimeUs { -1 };

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t steadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int evenAtLeast2(int v)
{
    return std::max(2, v - (v % 2));
}

bool atLeastMin(const QSize& s)
{
    return s.width() >= kMinFboSide && s.height() >= kMinFboSide;
}

void fillBlack(VideoFrameYuv420& f, int w, int h)
{
    f = VideoFrameYuv420 {};
    f.width = w;
    f.height = h;
    f.strideY = w;
    f.strideU = w / 2;
    f.strideV = w / 2;
    f.y.assign(static_cast<std::size_t>(w) * h, 16);
    f.u.assign(static_cast<std::size_t>(w / 2) * (h / 2), 128);
    f.v.assign(static_cast<std::size_t>(w / 2) * (h / 2), 128);
}

// Posts the view model's frameAvailable to its own thread.
void postFrameAvailable(PreviewViewModel* vm)
{
    if (!vm)
        return;
    QPointer<PreviewViewModel> guard(vm);
    QMetaObject::invokeMethod(
        vm,
        [guard] {
            if (guard)
                emit guard->frameAvailable();
        },
        Qt::QueuedConnection);
}

} // namespace

std::int32_t drawScaleModeOf(std::int32_t sliceScaleMode)
{
    switch (sliceScaleMode) {
    case 1000:
        return 0;
    case 1002:
        return 2;
    default:
        return 1;
    }
}

PreviewRenderer::PreviewRenderer()
{
    m_layers.videos.reserve(8);
}

PreviewRenderer::~PreviewRenderer()
{
    if (m_backendReady) {
        releaseTextTextures();
        releasePhotoTextures();
        m_compositor.setBackend<QuickCompositorBackend>(nullptr);
        m_plateRenderer.releaseGl();
        m_platePool.releaseGl();
        m_backend.shutdown();
        m_backendReady = false;
    }
    m_plateFacade.reset();
    m_composeFbo.reset();
}

QOpenGLFramebufferObject* PreviewRenderer::createFramebufferObject(const QSize& size)
{
    const QSize previous = m_fboSize;
    m_fboSize = size;
    if (atLeastMin(size))
        m_fboSized = true;
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    auto* fbo = new QOpenGLFramebufferObject(size, format);
    const bool grewFromStub = previous.width() <= 1 && size.width() > 1;
    if (atLeastMin(size) && m_viewModel && (size != previous || grewFromStub)) {
        bodyfx::tmpdbg::add("repaint.renderer.fboResizeKick", 1.0);
        postFrameAvailable(m_viewModel);
        spdlog::debug("[RENDER-FBO] createFramebufferObject notify-frameAvailable prev={}x{} new={}x{} grewFromStub={}",
            previous.width(), previous.height(), size.width(), size.height(), grewFromStub);
    }
    return fbo;
}

void PreviewRenderer::synchronize(QQuickFramebufferObject* item)
{
    spdlog::trace("[PR-TRACE] synchronize: enter calls={}", m_syncCount + 1);
    const std::int64_t nowUs = steadyUs();
    if (m_lastSyncUs > 0 && (nowUs - m_lastSyncUs) / 1000 > kSyncGapMs)
        spdlog::debug("[{}] sync-gap gapMs={} calls={}", "synchronize", (nowUs - m_lastSyncUs) / 1000, m_syncCount + 1);
    m_lastSyncUs = nowUs;

    auto* fboItem = qobject_cast<PreviewFboItem*>(item);
    if (fboItem) {
        m_viewModel = fboItem->vm();
        m_letterboxColor = fboItem->letterboxColor();
        if (m_viewModel) {
            const PreviewGlFlags flags = previewGlFlags(m_glCapability);
            m_viewModel->setHasGlsl420(flags.hasGlsl420);
            m_viewModel->setGlUnsupported(flags.glUnsupported);
        }
    } else {
        m_viewModel = nullptr;
    }
    if (m_viewModel && m_viewModel->fontGeneration() != m_fontGeneration) {
        // Fonts were added or removed: text rasters and composed titles are drawn again.
        m_fontGeneration = m_viewModel->fontGeneration();
        invalidateTextCaches();
    }
    ++m_syncCount;
    EditorSession* session = m_viewModel ? m_viewModel->session() : nullptr;
    syncSessionState(session);
    if (m_frameProvider && m_snapshotFresh)
        postVideoFrameRequests(session, m_snapshot.timeUs);
    spdlog::trace("[RENDER-SYNC] cached fields hasProject={} canvas={}x{} playheadUs={} layers={}", m_hasProject,
        m_canvasSize.width(), m_canvasSize.height(), m_snapshot.timeUs, m_snapshot.layers.size());
    if (fboItem)
        fboItem->setLastPresentedVideoUs(m_lastPresentedVideoUs);
    spdlog::trace("[RENDER-SYNC] sync exit ok=true");
}

void PreviewRenderer::syncSessionState(EditorSession* session)
{
    IMediaSourceCache* cache = session ? session->mediaSourceCache() : nullptr;
    if (cache != m_mediaSourceCache) {
        m_videoSlots.invalidateAll();
        m_slotEpoch = -1;
    }
    m_mediaSourceCache = cache;
    PreviewFrameProvider* provider = session ? session->previewFrameProvider() : nullptr;
    const bool newProvider = provider != m_frameProvider;
    m_frameProvider = provider;

    const bool scrub = session && session->proxyController() && session->proxyController()->interactiveScrub();
    m_interactiveScrub = scrub;
    m_interactiveScrubForVideo = scrub;
    m_paused = session && !session->isPlaying();
    // No mask editor dims or isolates a slice yet.
    m_maskPreviewDimUuid.clear();
    m_maskFullPreviewUuid.clear();
    if (session) {
        QPointer<EditorSession> guard(session);
        m_requestPreviewRepaint = [guard] {
            bodyfx::tmpdbg::add("repaint.renderer.requestPreviewRepaint(matte/photo decode)", 1.0);
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard] {
                    if (guard)
                        emit guard->previewFrameSourceChanged();
                },
                Qt::QueuedConnection);
        };
    } else {
        m_requestPreviewRepaint = nullptr;
    }

    if (m_frameProvider && newProvider)
        m_frameProvider->setRepaintCallback(m_requestPreviewRepaint);
    if (m_frameProvider) {
        if (m_frameProvider->takeSlotInvalidation()) {
            m_videoSlots.invalidateAll();
            m_slotEpoch = -1;
        } else if (m_frameProvider->takeSlotTimeInvalidation()) {
            m_videoSlots.invalidateAllTimes();
            m_slotEpoch = -1;
        }
    }

    PhotoPreviewCache* photos = session ? session->photoPreviewCache() : nullptr;
    if (photos != m_photoPreviewCache) {
        m_photoPreviewCache = photos;
        resetPhotoSources();
    }
    if (m_photoPreviewCache)
        m_photoPreviewCache->applyPendingColorVariantDrops();

    if (session) {
        m_snapshot = session->composeFrameAtUs(session->effectivePlayheadUs());
        m_snapshotFresh = true;
    } else {
        m_snapshot = CompositionSnapshot {};
        m_snapshotFresh = false;
    }

    m_hasProject = session && session->hasProject();
    const QSize canvas = m_hasProject ? session->projectCanvasSize() : QSize();
    m_canvasSize = canvas.width() > 0 && canvas.height() > 0 ? canvas : QSize(1920, 1080);
    m_alternatePlayback = session && session->hasAlternatePlayback();
    if (session && m_snapshotFresh && session->proxyController())
        session->proxyController()->onCompositionFrame(m_snapshot);
    m_editingTextSliceUuid = m_viewModel ? m_viewModel->editingTextSliceUuid().toStdString() : std::string();

    std::size_t tracks = 0;
    if (session)
        tracks = session->videoTracks().size();
    else
        tracks = CompositionLayer::collectVisualLayers(m_snapshot).size();
    m_plateSlotCount = static_cast<int>(std::min<std::size_t>(kMaxPlateSlots, tracks + 2));
}

void PreviewRenderer::postVideoFrameRequests(EditorSession* session, std::int64_t timeUs)
{
    if (!session || !m_frameProvider)
        return;
    FrameRequestContext ctx;
    const bool foreignPlaying = session->hasAlternatePlayback() && session->isPlaying();
    ctx.playIntent = !m_interactiveScrub && (session->isPlaying() || session->hasPreviewOverride() || foreignPlaying);
    ctx.canvasHeight = m_canvasSize.height();
    bool photoBase = false;
    for (const CompositionLayer& l : m_snapshot.layers)
        photoBase = photoBase || (l.kind == layer_kind::Photo && l.isMainTrackPhoto);
    if (photoBase) {
        const std::vector<VideoTrack*> tracks = session->videoTracks();
        if (!tracks.empty() && tracks.front())
            ctx.nextMainClip = nextMainClipAfter(tracks.front()->items, timeUs);
    }
    m_frameProvider->setPaused(!ctx.playIntent);
    FrameRequestBatch batch = buildVideoFrameRequests(m_snapshot, m_slotByUuid, m_laneByUuid, ctx);
    m_slotEpoch = timeUs;
    if (!ctx.playIntent && m_requestPreviewRepaint)
        watchForPendingFrames(batch);
    if (!batch.requests.empty())
        m_frameProvider->requestFrames(batch.requests);
}

// While paused nothing else asks for frames: a slot that does not yet show its wanted frame
// repaints the preview when the decoder delivers it. Registered before the batch is posted, so a
// frame decoded for this batch cannot arrive unnoticed; one overlay is watched at a time.
void PreviewRenderer::watchForPendingFrames(const FrameRequestBatch& batch)
{
    bool overlayWatched = false;
    for (const VideoFrameRequest& r : batch.requests) {
        if (r.prefetch)
            continue;
        const std::optional<std::int64_t> pts = m_videoSlots.ptsAt(r.slotIdx);
        if (m_videoSlots.holdsPath(r.slotIdx, r.path) && pts && std::llabs(*pts - r.sourceUs) <= kFrameNearUs)
            continue;
        if (r.slotIdx == 0) {
            m_frameProvider->setOnSlot0Frame(m_requestPreviewRepaint);
        } else if (!overlayWatched) {
            m_frameProvider->setOnFrameNear(r.path, r.sourceUs, kFrameNearUs, m_requestPreviewRepaint);
            overlayWatched = true;
        }
    }
}

void PreviewRenderer::clearToBlack()
{
    if (glad_glClearColor && glad_glClear) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void PreviewRenderer::render()
{
    spdlog::trace("[PR-TRACE] render: enter fresh={} layers={} fbo={}x{}", m_snapshotFresh, m_snapshot.layers.size(),
        m_fboSize.width(), m_fboSize.height());
    if (spdlog::should_log(spdlog::level::debug)) {
        bodyfx::tmpdbg::add(m_paused ? "repaint.render.paused" : "repaint.render.playing", 1.0);
        const std::int64_t previous = g_previousRenderTimeUs.exchange(m_snapshot.timeUs);
        bodyfx::tmpdbg::add("repaint.render.sameTimeAsPrevious(fraction)", previous == m_snapshot.timeUs ? 1.0 : 0.0);
    }
    m_telemetry.frameStart = PreviewFrameTelemetry::Clock::now();

    ensureGlInitialized();
    if (!m_backendReady) {
        spdlog::error("PreviewRenderer: render() called but backend not initialized -- clearing to black");
        clearToBlack();
        return;
    }
    m_plateRenderer.applyPendingBodyFxEvictions();

    if (m_fboSized && atLeastMin(m_fboSize))
        m_viewportSize = m_fboSize;
    if (m_viewportSize.width() <= 0 || m_viewportSize.height() <= 0)
        return;

    QSize logical = m_alternatePlayback ? m_viewportSize : (m_hasProject ? m_canvasSize : QSize(1920, 1080));
    if (logical.width() <= 0 || logical.height() <= 0)
        logical = QSize(1920, 1080);
    const int planeW = evenAtLeast2(logical.width());
    const int planeH = evenAtLeast2(logical.height());

    const proxy::PreviewRenderSize scale = proxy::computePreviewRenderSize(planeW, planeH, m_viewportSize.width(),
        m_viewportSize.height(), proxy::PreviewScaleMode::Oversampled, &m_tierState);
    const int composeW = std::max(2, scale.width);
    const int composeH = std::max(2, scale.height);

    if (!m_composeFbo || m_composeFbo->size() != QSize(composeW, composeH)) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        m_composeFbo = std::make_unique<QOpenGLFramebufferObject>(QSize(composeW, composeH), format);
    }
    if (m_blackFrame.width != composeW || m_blackFrame.height != composeH)
        fillBlack(m_blackFrame, composeW, composeH);

    if (m_platePool.logicalWidth() <= 0) {
        const int rc = m_platePool.initPreview(planeW, planeH, composeW, composeH);
        if (rc != 0)
            logPlatePoolInitFailure("initPreview", planeW, planeH, composeW, composeH, rc);
    } else {
        const bool planeChanged = m_platePool.logicalWidth() != planeW || m_platePool.logicalHeight() != planeH;
        const int pw = m_platePool.plateWidth();
        const int ph = m_platePool.plateHeight();
        const bool plateMoved = m_fboSized
            && (pw <= 0 || ph <= 0 || std::abs(pw - composeW) > kMinFboSide || std::abs(ph - composeH) > kMinFboSide);
        if (planeChanged || plateMoved) {
            m_platePool.releaseGl();
            const int rc = m_platePool.initPreview(planeW, planeH, composeW, composeH);
            if (rc != 0)
                logPlatePoolInitFailure("re-initPreview", planeW, planeH, composeW, composeH, rc);
        }
    }
    m_platePool.ensureSlots(m_plateSlotCount);
    m_photoMaxDim = std::max({ 128, composeW, composeH });
    m_backend.setTarget(m_composeFbo->handle(), composeW, composeH);

    // The render cache is not consulted: the session has no render cache manager.

    m_layers.videos.clear();
    m_layers.photos.clear();
    m_layers.texts.clear();
    classifyLayers(m_snapshot, m_snapshotFresh, m_layers);

    std::uint64_t highestSlot = 0;
    for (const auto& [uuid, slot] : m_slotByUuid)
        highestSlot = std::max<std::uint64_t>(highestSlot, static_cast<std::uint64_t>(slot) + 1);
    m_videoSlots.ensure(std::max<std::uint64_t>({ 1, m_layers.videos.size(), highestSlot }));

    const TransitionWindow& w = m_snapshot.transition;
    const bool shaderWindow
        = w.active && w.placement == transition_placement::Between && isTransitionShaderRegistered(w.type);
    const bool fullFrameTransition = shaderWindow && w.outgoing.kind == layer_kind::Photo
        && w.incoming.kind == layer_kind::Photo && w.hasOutgoing() && w.hasIncoming();
    bool transitionSliceInStack = false;
    if (shaderWindow)
        for (const CompositionLayer& l : m_snapshot.layers)
            transitionSliceInStack = transitionSliceInStack
                || (l.kind == layer_kind::Photo && l.isMainTrackPhoto
                    && (l.uuid == w.outgoingUuid || l.uuid == w.incomingUuid));
    const bool firstPhotoIsBase
        = !m_layers.photos.empty() && m_layers.photos.front() && m_layers.photos.front()->isMainTrackPhoto;
    const bool canvasBaseIsPhotoOrTransition = firstPhotoIsBase || fullFrameTransition || transitionSliceInStack;
    const bool firstVideoNotMain = !canvasBaseIsPhotoOrTransition && !m_layers.videos.empty()
        && (!m_layers.videos.front() || m_layers.videos.front()->zOrder != 0);

    LayerStack stack;
    RenderLayerItem baseItem;
    BaseCrop baseCrop { 0.0, 0.0, 1.0, 1.0, 0.0 };
    bool baseIsClear = false;
    appendCanvasBase(stack, canvasBaseIsPhotoOrTransition, firstVideoNotMain, m_snapshot.timeUs, planeW, planeH,
        baseItem, baseCrop, baseIsClear);
    if (m_holdPreviousFrame) {
        const std::int64_t now = steadyMs();
        if (m_holdStartMs == std::numeric_limits<std::int64_t>::min())
            m_holdStartMs = now;
        if (now - m_holdStartMs < kHoldLimitMs)
            return;
    } else {
        m_holdStartMs = std::numeric_limits<std::int64_t>::min();
    }
    appendPipVideos(stack, canvasBaseIsPhotoOrTransition, firstVideoNotMain, m_snapshot.timeUs, planeW, planeH);
    appendPhotos(stack, canvasBaseIsPhotoOrTransition, m_snapshot.timeUs, planeW, planeH);
    appendTexts(stack, planeW, planeH, composeW, m_snapshot.timeUs);
    resolveBackground(stack, canvasBaseIsPhotoOrTransition, baseItem);
    m_telemetry.prepEnd = PreviewFrameTelemetry::Clock::now();

    int slotA = -1;
    int slotB = -1;
    appendTransition(stack, planeW, planeH, composeW, composeH, slotA, slotB);
    composeAndBlit(stack, composeW, composeH, m_viewportSize.width(), m_viewportSize.height(), slotA, slotB, scale);
}

float PreviewRenderer::opacityFactorFor(const std::string& uuid) const
{
    return !uuid.empty() && uuid == m_maskPreviewDimUuid ? 0.2f : 1.0f;
}

} // namespace kx
