#include "session/PlaybackController.h"

#include "core/audio/AudioMixer.h"
#include "core/playback/MediaAssetPreviewPlayer.h"
#include "core/preview/PreviewFrameProvider.h"
#include "project/composition/CompositionLayer.h"
#include "project/project/Project.h"
#include "proxy/ProxyManager.h"
#include "proxy/ProxyPolicy.h"
#include "session/EditorSession.h"
#include "session/ProxyController.h"
#include "session/playback/PlaybackSliceMath.h"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>

namespace kx {

PlaybackController::PlaybackController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_mixer(&AudioMixer::instance())
{
    // Closing the project ends playback and releases every pipeline (bounded waits).
    if (m_session && m_session->project())
        connect(m_session->project(), &Project::closed, this, [this] {
            stopForeignPreview();
            stop();
        });
}

PlaybackController::~PlaybackController()
{
    stopForeignPreview();
    teardownPreroll();
    releaseActivePipeline();
}

void PlaybackController::setAudioMixer(AudioMixer* mixer)
{
    m_mixer = mixer ? mixer : &AudioMixer::instance();
}

void PlaybackController::setSteadyClock(std::function<std::int64_t()> nowUs)
{
    m_steadyClock = std::move(nowUs);
}

std::int64_t PlaybackController::steadyUs() const
{
    if (m_steadyClock)
        return m_steadyClock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PageState* PlaybackController::page() const
{
    if (!m_session || !m_session->hasProject())
        return nullptr;
    return &m_session->project()->currentState();
}

PreviewFrameProvider* PlaybackController::frameProvider() const
{
    return m_session ? m_session->previewFrameProvider() : nullptr;
}

QString PlaybackController::resolveProxy(const QString& path) const
{
    proxy::ProxyManager* manager = m_session ? m_session->proxyManager() : nullptr;
    if (!manager)
        return path;
    return QString::fromStdString(manager->resolve(path.toStdString()));
}

void PlaybackController::storePlayhead(std::int64_t us)
{
    m_session->storePlayheadUs(us);
}

// ---- The tick ----

void PlaybackController::onPlaybackTick()
{
    const std::int64_t nowUs = steadyUs();
    const std::int64_t gapUs = m_state.lastTickUs < 0 ? 0 : nowUs - m_state.lastTickUs;
    m_state.lastTickUs = nowUs;

    std::int64_t mixerUs = m_mixer->clockUs();
    if (m_state.trimAuditioning && m_state.trimAuditionEndUs > 0 && mixerUs >= m_state.trimAuditionEndUs)
        mixerUs = m_state.trimAuditionEndUs - 1;

    bool gateReleased = false;
    if (updateVideoColdStartGate(gateReleased))
        return;

    const bool playing = m_session->isPlaying();
    if (playing) {
        serviceActivePlaybackSlice(mixerUs);
        if (nowUs - m_state.lastAudioPrewarmUs >= 250000) {
            m_state.lastAudioPrewarmUs = nowUs;
            const std::int64_t aheadUs = mixerUs + 750000;
            const CompositionFrame frame = m_session->composeFrameAtUs(aheadUs);
            std::vector<const CompositionLayer*> audible;
            for (const CompositionLayer& layer : frame.layers) {
                if (layer.kind == layer_kind::Video || layer.kind == layer_kind::Audio)
                    audible.push_back(&layer);
            }
            if (!audible.empty())
                m_mixer->prefetchSourcesAsync(audible, aheadUs);
        }
        advancePlayheadAndCheckProjectEnd(mixerUs);
    }

    if (gateReleased) {
        m_mixer->holdVideoAudioClock(false);
        if (m_state.deferredAudioUnpause) {
            m_state.deferredAudioUnpause = false;
            m_mixer->setPaused(false);
        }
        spdlog::info("EditorSession::onPlaybackTick: video cold-start gate released (post-renderTick)");
    }

    const std::int64_t ms = m_session->playheadUs() / 1000;
    if (ms != m_state.lastEmittedPlayheadMs) {
        m_state.lastEmittedPlayheadMs = ms;
        emit m_session->playheadMsChanged();
    }

    if (!m_session->isPlaying())
        return;
    const std::int64_t durUs = steadyUs() - nowUs;
    if (gapUs > 24000 || durUs > 8000)
        SPDLOG_TRACE("[{}] jank-tick gapUs={} durUs={}", "onPlaybackTick", gapUs, durUs);
}

void PlaybackController::advancePlayheadAndCheckProjectEnd(std::int64_t mixerUs)
{
    storePlayhead(mixerUs);
    ++m_state.tickCount;
    if (m_state.tickCount % 30 == 0)
        SPDLOG_TRACE("[{}] mixerUs={} playheadMs={}", "onPlaybackTick", mixerUs, mixerUs / 1000);

    const std::int64_t playheadMs = mixerUs / 1000;
    if (m_state.segmentEndMs >= 0 && playheadMs >= m_state.segmentEndMs) {
        SPDLOG_TRACE(
            "[MASKPLAYSTOP] segment-stop fired: playheadMs={} segmentEndMs={}", playheadMs, m_state.segmentEndMs);
        const std::int64_t restUs = m_state.segmentEndMs * 1000 - 1000;
        storePlayhead(restUs);
        m_mixer->resetClock(restUs);
        m_state.segmentEndMs = -1;
        m_state.segmentPlaying = false;
        pause();
        return;
    }
    const std::int64_t d = m_session->durationMs();
    if (d > 0 && playheadMs >= d) {
        SPDLOG_TRACE("[MASKPLAYSTOP] project-end-stop fired: playheadMs={} projMs={} segmentEndMs(before)={} "
                     "segmentPlaying(before)={}",
            playheadMs, d, m_state.segmentEndMs, m_state.segmentPlaying);
        const std::int64_t restUs = d * 1000 - 1000;
        storePlayhead(restUs);
        m_mixer->resetClock(restUs);
        pause();
    }
}

// ---- Transport ----

void PlaybackController::ensureAudioDevice()
{
    AudioMixer& mixer = *m_mixer;
    if (mixer.hasOutputDevice()) {
        if (mixer.isOutputDeviceActive())
            return;
        spdlog::info("EditorSession::play: audio device removed, reopening");
        mixer.closeOutputDevice();
        if (mixer.openOutputDevice(AudioMixer::kDefaultSampleRate, AudioMixer::kDefaultChannels) == 0)
            spdlog::info("EditorSession::play: audio device reopened after hot-unplug");
        else
            spdlog::warn("EditorSession::play: no audio output device after hot-unplug");
        return;
    }
    if (mixer.openOutputDevice(AudioMixer::kDefaultSampleRate, AudioMixer::kDefaultChannels) == 0)
        spdlog::info("EditorSession::play: audio device opened on play (was closed)");
    else
        spdlog::warn("EditorSession::play: no audio output device available");
}

void PlaybackController::play()
{
    spdlog::info("[play] enter globalUs={} pipelineActive={} pipelineSrc='{}'", m_session->playheadUs(),
        m_state.pipelineActive, m_state.activePipelineSource.toStdString());
    if (m_session->isPlaying())
        return;
    if (!m_state.trimAuditioning) {
        const std::int64_t d = m_session->durationMs();
        if (d > 0 && m_session->playheadUs() / 1000 >= d - 1) {
            spdlog::info("[play] playhead at timeline end ({}ms); restarting from 0", d);
            seekImpl(0, true);
        }
    }
    m_session->storePlaying(true);
    m_state.gateEofTicks = 0;
    clearPreviewOverride();

    if (ProxyController* proxy = m_session->proxyController()) {
        proxy->setInteractiveScrub(false);
        if (m_session->proxyManager() && !proxy::hardwareH264EncoderPreferred())
            proxy->prioritizeVisibleLayerProxies("play");
    }

    ensureAudioDevice();
    const std::int64_t playheadUs = m_session->playheadUs();
    m_mixer->resetClock(playheadUs);
    m_mixer->clearClipCaches();

    const CompositionFrame frame = m_session->composeFrameAtUs(playheadUs);
    std::vector<const CompositionLayer*> audible;
    std::vector<std::string> startOverlays;
    for (const CompositionLayer& layer : frame.layers) {
        if (layer.kind == layer_kind::Video || layer.kind == layer_kind::Audio)
            audible.push_back(&layer);
    }
    for (const CompositionLayer* layer : CompositionLayer::collectVisualLayers(frame)) {
        if (layer->kind == layer_kind::Video && !layer->sourcePath.empty() && !layer->uuid.empty() && layer->zOrder > 0)
            startOverlays.push_back(layer->uuid);
    }
    if (!audible.empty())
        m_mixer->prefetchSourcesNow(audible, playheadUs);

    const VideoSlice* raw = m_session->videoSliceAtUs(playheadUs);
    const VideoSlice* slice = playback::resolveBakedReverseSlice(raw, m_activeScratch);
    const bool unbakedReverse = slice && slice->isReverse;
    if (slice && playback::isVideo(*slice) && !slice->mediaInfo.imagePath.empty() && !unbakedReverse
        && onMainTrack(*slice) && !m_state.trimAuditioning) {
        const VideoSlice chosen = *slice;
        ensurePipelineOpenAt(chosen, static_cast<std::int64_t>(playback::sourceSecondsAt(chosen, playheadUs) * 1e6));
        PlaybackPipeline* pipeline = m_state.activePipeline.get();
        const bool running = pipeline && m_state.pipelineActive;
        if (running && pipeline->hasAudio()) {
            const int depth = pipeline->waitForAudioFrames(3, 150);
            SPDLOG_DEBUG("EditorSession::play: audio prebuffer depth={} (target={} timeoutMs={})", depth, 3, 150);
        }
        if (running && pipeline->hasVideo()) {
            armVideoColdStartGate("play", playheadUs, true, false);
            m_state.coldStartOverlayUuids = startOverlays;
        } else {
            m_mixer->setPaused(false);
        }
    } else if (unbakedReverse) {
        SPDLOG_DEBUG("EditorSession::play: active slice '{}' is reverse with no baked asset yet; skipping pipeline "
                     "mount (PFP path only)",
            slice->uuid);
        m_mixer->setPaused(false);
    } else {
        SPDLOG_DEBUG("EditorSession::play: no streamable video at globalUs={}; legacy path only", playheadUs);
        m_mixer->setPaused(false);
    }

    armHeadInRamp();
    emit m_session->playingChanged();
    emit m_session->previewFrameSourceChanged();
}

void PlaybackController::armHeadInRamp()
{
    PageState* pg = page();
    if (!pg || m_state.headInRampArmed)
        return;
    const TransitionModel& head = pg->headTransition;
    const VideoTrack* main = pg->mainTrack();
    if (head.isNone() || head.intervalUs <= 0 || !main || main->items.empty())
        return;
    const std::int64_t anchor = main->items.front().startTimeUs;
    const std::int64_t at = m_session->playheadUs();
    if (at < anchor || at >= anchor + head.intervalUs || m_mixer->outputSampleRate() <= 0)
        return;
    const std::int64_t rampUs = anchor + head.intervalUs - at;
    m_mixer->armSwapRamp(m_mixer->outputSampleRate(), rampUs);
    m_state.headInRampArmed = true;
    spdlog::info("EditorSession::play: armed head IN ramp type={} intervalUs={} rampUs={} (playheadUs={} anchorUs={})",
        static_cast<int>(head.type), head.intervalUs, rampUs, at, anchor);
}

void PlaybackController::seedLastFrameToRingCache(bool log)
{
    PlaybackPipeline* pipeline = m_state.activePipeline.get();
    PreviewFrameProvider* provider = frameProvider();
    if (!pipeline || !provider)
        return;
    const std::shared_ptr<const VideoFrameYuv420> frame = pipeline->latestFrame();
    if (frame && frame->width > 0 && frame->height > 0 && !frame->y.empty()
        && !m_state.activePipelineSource.isEmpty()) {
        const std::int64_t ptsUs = frame->ptsUs;
        const bool ok = provider->pushPipelineFrame(0, m_state.activePipelineSource.toStdString(), ptsUs, frame, true);
        if (log)
            SPDLOG_DEBUG("EditorSession::pause: seedRingCache slot=0 ptsUs={} path='{}' ok={}", ptsUs,
                m_state.activePipelineSource.toStdString(), ok);
    } else if (log) {
        SPDLOG_DEBUG("EditorSession::pause: no last-displayed frame to seed");
    }
}

void PlaybackController::pause()
{
    SPDLOG_TRACE("[{}] enter wants={}", "pause", m_session->isPlaying());
    if (!m_session->isPlaying())
        return;
    m_session->storePlaying(false);
    m_state.coldStartGateArmed = false;
    m_state.deferredAudioUnpause = false;
    m_mixer->holdVideoAudioClock(false);
    m_mixer->setPaused(true);
    if (m_state.activePipeline && m_state.pipelineActive) {
        m_mixer->clearActivePipelineSource();
        m_state.activePipeline->pause();
        seedLastFrameToRingCache(true);
        m_state.pipelineActive = false;
        m_state.coldStartPending = false;
    }
    teardownPreroll();
    m_state.headInRampArmed = false;
    m_state.tailOutRampArmed = false;
    emit m_session->playingChanged();
}

void PlaybackController::stop()
{
    pause();
    teardownPreroll();
    releaseActivePipeline();
}

void PlaybackController::setDisplayPositionMs(qint64 ms)
{
    storePlayhead(m_session->clampPlayheadMs(ms) * 1000);
    emit m_session->playheadMsChanged();
}

void PlaybackController::seekImpl(qint64 ms, bool forceNotify)
{
    SPDLOG_DEBUG("[Session.seek] entry ms={} (was playheadMs={}) trimAudition={}", ms, m_session->playheadMs(),
        m_state.trimAuditioning);
    const qint64 finalMs = m_session->clampPlayheadMs(ms);
    SPDLOG_TRACE("[seek] reqMs={} projMs={} finalMs={}", ms, m_session->durationMs(), finalMs);
    if (m_state.trimAuditioning && m_state.activePipeline && m_state.pipelineActive) {
        m_mixer->clearActivePipelineSource();
        m_state.activePipeline->pause();
        m_state.pipelineActive = false;
        m_state.coldStartPending = false;
    }
    const std::int64_t oldUs = m_session->playheadUs();
    const std::int64_t newUs = finalMs * 1000;
    storePlayhead(newUs);
    m_mixer->resetClock(newUs);
    m_mixer->clearClipCaches();

    if (!m_state.trimAuditioning && m_state.activePipeline) {
        const VideoSlice* slice = playback::resolveBakedReverseSlice(m_session->videoSliceAtUs(newUs), m_activeScratch);
        if (slice && playback::isVideo(*slice)
            && QString::fromStdString(slice->mediaInfo.imagePath) == m_state.activePipelineSource) {
            const double seconds = playback::sourceSecondsAt(*slice, newUs);
            seedLastFrameToRingCache(false);
            m_state.activePipeline->seek(std::max<std::int64_t>(0, static_cast<std::int64_t>(seconds * 1e6)));
            setActivePipelineSlice(*slice);
        }
    }
    teardownPreroll();
    m_state.headInRampArmed = false;
    m_state.tailOutRampArmed = false;
    SPDLOG_TRACE("[seek] ms={}", finalMs);
    notifyRepaintOnNextDecode(finalMs);
    if (forceNotify || oldUs != newUs) {
        m_state.lastEmittedPlayheadMs = finalMs;
        emit m_session->playheadMsChanged();
    }
    emit m_session->seekCompleted(finalMs);
}

void PlaybackController::reseekPreviewAt(qint64 ms)
{
    notifyRepaintOnNextDecode(ms);
    emit m_session->previewFrameSourceChanged();
}

void PlaybackController::refreshSlicePreview(const QString& uuid, qint64 ms)
{
    if (PreviewFrameProvider* provider = frameProvider()) {
        if (const VideoSlice* slice = m_session->findSlice(uuid.toStdString()))
            provider->flushRingCacheForPath(slice->mediaInfo.imagePath);
        provider->markForRefresh();
    }
    reseekPreviewAt(ms);
}

void PlaybackController::nudgePlayheadFrames(int frames)
{
    PageState* pg = page();
    if (!pg || frames == 0)
        return;
    pause();
    const std::int64_t cur = m_session->playheadMs();
    const double fps = playback::frameStepFps(*pg);
    std::int64_t target = std::llround(
        static_cast<double>(std::llround(static_cast<double>(cur) * fps / 1000.0) + frames) * 1000.0 / fps);
    if (target == cur)
        target += frames > 0 ? 1 : -1;
    SPDLOG_TRACE("[{}] frames={} fps={:.3f} from={}ms -> {}ms", "nudgePlayheadFrames", frames, fps, cur, target);
    seekImpl(target, true);
}

namespace {

void selectSliceStartingAt(EditorSession* session, const PageState& pg, std::int64_t targetUs)
{
    const VideoTrack* main = pg.mainTrack();
    if (!main)
        return;
    const std::vector<std::int64_t> points = playback::editPointsUs(pg);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i] == targetUs) {
            session->setSelectedClipId(QString::fromStdString(main->items[i].uuid));
            return;
        }
    }
}

} // namespace

void PlaybackController::jumpToNextEdit()
{
    PageState* pg = page();
    if (!pg)
        return;
    const std::vector<std::int64_t> points = playback::editPointsUs(*pg);
    const std::int64_t cur = m_session->playheadMs() * 1000;
    std::int64_t target = 0;
    bool found = false;
    for (std::int64_t p : points) {
        if (p > cur) {
            target = p;
            found = true;
            break;
        }
    }
    SPDLOG_DEBUG("[{}] curMs={} targetMs={}{} slices={} layout=[{}]", "jumpToNextEdit", cur / 1000, target / 1000,
        (!found && cur > 0) ? " (wrap-to-start)" : "", points.size(), playback::mainTrackLayoutText(*pg));
    selectSliceStartingAt(m_session, *pg, target);
    seekImpl(target / 1000, true);
}

void PlaybackController::jumpToPrevEdit()
{
    PageState* pg = page();
    if (!pg)
        return;
    const std::vector<std::int64_t> points = playback::editPointsUs(*pg);
    const std::int64_t cur = m_session->playheadMs() * 1000;
    std::int64_t target = 0;
    for (std::int64_t p : points) {
        if (p >= cur)
            break;
        target = p;
    }
    SPDLOG_DEBUG("[{}] curMs={} targetMs={} slices={} layout=[{}]", "jumpToPrevEdit", cur / 1000, target / 1000,
        points.size(), playback::mainTrackLayoutText(*pg));
    selectSliceStartingAt(m_session, *pg, target);
    seekImpl(target / 1000, true);
}

void PlaybackController::jumpToProjectEnd()
{
    PageState* pg = page();
    if (!pg)
        return;
    const QString sel = m_session->selectedClipId();
    const std::optional<std::string> selTrack
        = sel.isEmpty() ? std::nullopt : m_session->findTrackOfSlice(sel.toStdString());
    const bool selOnMain = selTrack && pg->isMainTrackUuid(*selTrack);
    qint64 target = m_session->durationMs();
    if (sel.isEmpty() || selOnMain || !selTrack) {
        const VideoTrack* main = pg->mainTrack();
        const VideoSlice* last = nullptr;
        if (main) {
            for (const VideoSlice& s : main->items) {
                if (!last || s.timelineEndUs() > last->timelineEndUs())
                    last = &s;
            }
        }
        if (last) {
            if (selOnMain)
                m_session->selectTrackEdgeSlice(sel, true);
            else
                m_session->setSelectedClipId(QString::fromStdString(last->uuid));
            target = last->timelineEndUs() / 1000;
        }
    } else {
        m_session->selectTrackEdgeSlice(sel, true);
    }
    seekImpl(target, true);
}

void PlaybackController::refreshPreview()
{
    SPDLOG_TRACE("[{}]", "refreshPreview");
    emit m_session->previewFrameSourceChanged();
}

void PlaybackController::nudgePreviewOnNextFrame(const QString& path)
{
    PreviewFrameProvider* provider = frameProvider();
    if (!provider || path.isEmpty())
        return;
    QPointer<EditorSession> guard(m_session);
    provider->setOnFirstFrameForPath(path.toStdString(), [guard] {
        QMetaObject::invokeMethod(
            guard.data(),
            [guard] {
                if (guard)
                    emit guard->playheadMsChanged();
            },
            Qt::QueuedConnection);
    });
}

void PlaybackController::notifyRepaintOnNextDecode(qint64 ms)
{
    m_pendingRepaintMs = ms;
    ++m_repaintRequests;
    PreviewFrameProvider* provider = frameProvider();
    if (!provider)
        return;
    const CompositionFrame frame = m_session->composeFrameAtUs(ms * 1000);
    for (const CompositionLayer* layer : CompositionLayer::collectVisualLayers(frame)) {
        if ((layer->kind != layer_kind::Video && layer->kind != layer_kind::Photo) || layer->sourcePath.empty())
            continue;
        const std::int64_t sourceUs = layer->sourceTimeUs(ms * 1000);
        QPointer<EditorSession> guard(m_session);
        provider->setOnFrameNear(layer->sourcePath, sourceUs, 200000, [guard] {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard] {
                    if (guard)
                        emit guard->previewFrameSourceChanged();
                },
                Qt::QueuedConnection);
        });
        registerCutoutMatteWakeup(*layer, sourceUs);
        return;
    }
}

void PlaybackController::registerCutoutMatteWakeup(const CompositionLayer& layer, std::int64_t sourceUs)
{
    // Matte wake-ups need the session's cutout matte provider; this build has none.
    (void)layer;
    (void)sourceUs;
}

void PlaybackController::registerCutoutMatteWakeupFor(const QString& uuid, qint64 timelineMs)
{
    const CompositionFrame frame = m_session->composeFrameAtUs(timelineMs * 1000);
    for (const CompositionLayer* layer : CompositionLayer::collectVisualLayers(frame)) {
        if (layer->uuid == uuid.toStdString()) {
            registerCutoutMatteWakeup(*layer, layer->sourceTimeUs(timelineMs * 1000));
            return;
        }
    }
}

void PlaybackController::setTrimAuditioning(bool on, std::int64_t endUs)
{
    m_state.trimAuditioning = on;
    m_state.trimAuditionEndUs = on ? endUs : -1;
    teardownPreroll();
}

bool PlaybackController::onMainTrack(const VideoSlice& slice) const
{
    PageState* pg = page();
    if (!pg)
        return false;
    const std::optional<std::string> track = m_session->findTrackOfSlice(slice.uuid);
    return track && pg->isMainTrackUuid(*track);
}

} // namespace kx
