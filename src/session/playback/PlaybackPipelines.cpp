// The streaming pipeline of the main-track slice under the playhead: whether the running pipeline
// continues, seeks, is adopted from the preroll or rebuilt on another file, and its re-mount on a
// proxy that became ready.

#include "session/PlaybackController.h"

#include "av/HwDevicePool.h"
#include "core/audio/AudioMixer.h"
#include "core/preview/PreviewFrameProvider.h"
#include "session/EditorSession.h"
#include "session/playback/PlaybackSliceMath.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdlib>

namespace kx {

namespace {

std::string shown(const QString& path)
{
    return stripBaseDirPrefix(path.toStdString());
}

// Shuts a pipeline down with its bounded wait; one that did not stop in time gave its state to
// the wedged worker and is freed as an empty shell.
void shutdownPipeline(std::unique_ptr<PlaybackPipeline>& pipeline)
{
    if (!pipeline)
        return;
    pipeline->shutdown();
    pipeline.reset();
}

} // namespace

bool PlaybackController::mixerFormatUsable() const
{
    return m_mixer->outputSampleRate() >= 1 && m_mixer->outputChannels() >= 1;
}

void PlaybackController::setActivePipelineSlice(const VideoSlice& slice)
{
    m_state.activePipelineSliceUuid = slice.uuid;
    m_state.activeSourceBeginUs = slice.beginUs;
    m_state.activeSourceEndUs = slice.sourceEndUs();
}

void PlaybackController::attachToMixer(
    PlaybackPipeline& pipeline, const QString& path, bool crossSlice, std::int64_t inRampUs)
{
    if (crossSlice) {
        m_mixer->clearSwapRampOut();
        m_mixer->armSwapRamp(m_mixer->outputSampleRate(), inRampUs);
    }
    m_mixer->setActivePipelineSource(path.toStdString(), &pipeline);
}

void PlaybackController::releaseActivePipeline()
{
    if (m_state.activePipeline) {
        m_mixer->clearActivePipelineSource();
        shutdownPipeline(m_state.activePipeline);
    }
    m_state.activePipelineSource.clear();
    m_state.activePipelineOpenedPath.clear();
    m_state.activePipelineSliceUuid.clear();
    m_state.activeSourceBeginUs = -1;
    m_state.activeSourceEndUs = -1;
    m_state.pipelineActive = false;
    m_state.coldStartPending = false;
    m_state.coldStartGateArmed = false;
}

void PlaybackController::serviceActivePlaybackSlice(std::int64_t mixerUs)
{
    const VideoSlice* found = m_session->sliceAtUs(mixerUs);
    const VideoSlice* active = playback::resolveBakedReverseSlice(found, m_activeScratch);
    bool main = false;
    if (active) {
        main = onMainTrack(*found);
        SPDLOG_TRACE("[{}] activeSlice src='{}' uuid={} type={} onMainTrack={} mixerUs={}", "onPlaybackTick",
            stripBaseDirPrefix(active->mediaInfo.imagePath), active->uuid, active->mediaInfo.type, main, mixerUs);
    }
    const bool unbakedReverse = active && active->isReverse;
    const bool photo = active && playback::isPhoto(*active);
    const bool offMainVideo = active && playback::isVideo(*active) && !main;
    const bool audition = m_state.trimAuditioning;
    const bool anyHolds = unbakedReverse || photo || offMainVideo || audition;

    if (active && !anyHolds) {
        if (playback::isVideo(*active) && !active->mediaInfo.imagePath.empty()) {
            const VideoSlice slice = *active; // the scratch copy may be reused below
            driveActiveVideoPipeline(slice, mixerUs);
        }
        return;
    }
    if (m_state.activePipeline && m_state.pipelineActive) {
        if (anyHolds)
            m_mixer->clearActivePipelineSource();
        m_state.activePipeline->pause();
        m_state.pipelineActive = false;
        m_state.coldStartPending = false;
    }
    if (!(photo && main))
        return;
    const VideoSlice photoSlice = *active;
    if (m_state.activePipeline)
        releaseActivePipeline();
    if (m_state.trimAuditioning)
        return;
    completePendingNextPipeline(false);
    const std::int64_t cutUs = photoSlice.timelineEndUs();
    const PageState* pg = page();
    if (!pg)
        return;
    if (cutUs - mixerUs > 0 && cutUs - mixerUs <= playback::prerollLeadUs(*pg, mixerUs)) {
        bool seekAtCut = false;
        if (const VideoSlice* next = selectPrerollNextSlice(mixerUs, cutUs, seekAtCut)) {
            const VideoSlice nextCopy = *next;
            startNextPipelinePreroll(photoSlice, nextCopy, cutUs, cutUs - mixerUs, seekAtCut);
        }
    }
}

void PlaybackController::driveActiveVideoPipeline(const VideoSlice& slice, std::int64_t mixerUs)
{
    const QString path = QString::fromStdString(slice.mediaInfo.imagePath);
    const std::int64_t localUs = static_cast<std::int64_t>(playback::sourceSecondsAt(slice, mixerUs) * 1e6);
    PlaybackPipeline* pipeline = m_state.activePipeline.get();
    const bool running = pipeline && m_state.pipelineActive;
    const bool boundary
        = running && m_state.activePipelineSource == path && m_state.activePipelineSliceUuid != slice.uuid;
    const std::int64_t naturalUs = running ? pipeline->displayedPtsUs() : -1;

    bool needsSeek = false;
    if (boundary) {
        const std::int64_t forwardGap = slice.beginUs - m_state.activeSourceEndUs;
        if (forwardGap >= 0) {
            needsSeek = forwardGap > playback::kContinuityToleranceUs;
            if (!needsSeek && naturalUs >= 0 && naturalUs - slice.beginUs > playback::kContinuityToleranceUs) {
                needsSeek = true;
                spdlog::info("[SPLIT-DUP] forcedSeek decoderAhead naturalUs={} nextBeginUs={} aheadUs={} tolUs={} "
                             "prevUuid={} nextUuid={}",
                    naturalUs, slice.beginUs, naturalUs - slice.beginUs, playback::kContinuityToleranceUs,
                    m_state.activePipelineSliceUuid, slice.uuid);
            }
        } else {
            needsSeek = true;
        }
        spdlog::info("[SPLIT-DUP] boundary prevUuid={} nextUuid={} prevSrcEndUs={} nextBeginUs={} prevBeginUs={} "
                     "rewindUs={} forwardGapUs={} needsSeek={} mixerUs={} localUs={} naturalPtsUs={} srcGapAbsUs={} "
                     "prerollPresent={} prerollUuid={} path='{}'",
            m_state.activePipelineSliceUuid, slice.uuid, m_state.activeSourceEndUs, slice.beginUs,
            m_state.activeSourceBeginUs, -forwardGap, forwardGap, needsSeek, mixerUs, localUs, naturalUs,
            std::llabs(forwardGap), m_state.prerolledPipeline ? "yes" : "no", m_state.prerollSliceUuid, shown(path));
        if (!needsSeek) {
            setActivePipelineSlice(slice);
            ++m_state.counters.sameSourceContinuations;
        }
    }
    const bool reopen = !pipeline || m_state.activePipelineSource != path || needsSeek || !running;
    if (reopen) {
        if (tryAdoptPrerolledPipeline(slice, localUs)) {
            if (m_state.activePipeline->hasVideo())
                armVideoColdStartGate("clip-boundary preroll-adopt", mixerUs, false, true);
        } else {
            ensurePipelineOpenAt(slice, localUs);
            if (m_state.activePipeline && m_state.pipelineActive && m_state.activePipeline->hasVideo())
                armVideoColdStartGate("clip-boundary rebuild", mixerUs, false, true);
        }
    }

    pipeline = m_state.activePipeline.get();
    if (!pipeline || !m_state.pipelineActive || m_state.activePipelineSource != path)
        return;
    PreviewFrameProvider* provider = frameProvider();
    const std::int64_t tickUs
        = std::max<std::int64_t>(0, static_cast<std::int64_t>(playback::sourceSecondsAt(slice, mixerUs) * 1e6));
    const PlaybackPipeline::TickResult tick = pipeline->renderTick(tickUs, m_state.coldStartGateArmed);
    if (tick.action == 1 && tick.frame && provider) {
        provider->pushPipelineFrame(0, path.toStdString(), tick.frame->ptsUs, tick.frame, false);
        ++m_state.counters.framesPushed;
    }
    if (provider) {
        std::vector<std::int64_t> upcoming;
        pipeline->queuedVideoPtsUs(upcoming, 8);
        provider->publishUpcomingFrameTimes(0, path.toStdString(), std::move(upcoming));
    }
    if (m_state.coldStartPending) {
        const std::int64_t coldMs = pipeline->coldStartMs();
        if (coldMs >= 0) {
            m_state.coldStartPending = false;
            if (coldMs < kColdStartWarnMs) {
                SPDLOG_DEBUG("EditorSession::onPlaybackTick: cold-start {} ms (below 150 ms threshold)", coldMs);
            } else {
                spdlog::info("EditorSession::onPlaybackTick: cold-start warmup {} ms (>=150 ms threshold) -- emitting "
                             "coldPlaybackWarmupDetected",
                    coldMs);
                emit m_session->coldPlaybackWarmupDetected(coldMs);
            }
        }
    }
    if (!m_state.coldStartGateArmed)
        prerollNextPipelineIfNeeded(slice, mixerUs);
}

void PlaybackController::ensurePipelineOpenAt(const VideoSlice& slice, std::int64_t localUs)
{
    const QString path = QString::fromStdString(slice.mediaInfo.imagePath);
    if (path.isEmpty()) {
        SPDLOG_DEBUG("EditorSession::ensurePipelineOpenAt: slice has empty imagePath; skipping pipeline mount");
        return;
    }
    if (playback::isPhoto(slice)) {
        SPDLOG_DEBUG(
            "EditorSession::ensurePipelineOpenAt: slice '{}' is a photo; streaming pipeline not engaged", slice.uuid);
        return;
    }
    const std::string key = path.toStdString();
    if (auto it = m_state.failedOpenAt.find(key);
        it != m_state.failedOpenAt.end() && steadyUs() - it->second < kFailedOpenCooldownUs) {
        SPDLOG_DEBUG(
            "EditorSession::ensurePipelineOpenAt: '{}' still in failed-open cooldown; skipping retry", shown(path));
        ++m_state.counters.cooldownSkips;
        return;
    }
    const std::int64_t mixer0 = m_mixer->clockUs();

    if (m_state.activePipeline && m_state.activePipelineSource == path) {
        PlaybackPipeline& pipeline = *m_state.activePipeline;
        const bool crossSlice
            = !m_state.activePipelineSliceUuid.empty() && m_state.activePipelineSliceUuid != slice.uuid;
        const std::int64_t target = std::max<std::int64_t>(0, localUs);
        const std::int64_t naturalUs = pipeline.displayedPtsUs();
        bool skipSeek = false;
        if (!crossSlice) {
            skipSeek = naturalUs >= 0 && std::llabs(naturalUs - target) <= playback::kContinuityToleranceUs;
            if (skipSeek)
                spdlog::info("EditorSession::ensurePipelineOpenAt: skipping seek -- pipeline already at natural "
                             "decode PTS naturalUs={} localUs={} deltaUs={}",
                    naturalUs, localUs, naturalUs - target);
        } else {
            skipSeek = m_state.activeSourceEndUs >= 0 && slice.beginUs >= m_state.activeSourceEndUs
                && slice.beginUs <= m_state.activeSourceEndUs + playback::kContinuityToleranceUs;
            if (skipSeek)
                spdlog::info("EditorSession::ensurePipelineOpenAt: skipping seek across slice boundary -- source "
                             "position is continuous (prevSrcEndUs={} nextBeginUs={})",
                    m_state.activeSourceEndUs, slice.beginUs);
        }
        spdlog::info(
            "[ensurePipelineOpenAt] same-src skipSeek={} localUs={} naturalUs={}", skipSeek, localUs, naturalUs);
        if (!skipSeek)
            pipeline.seek(target);
        if (mixerFormatUsable() && pipeline.hasAudio())
            attachToMixer(pipeline, path, crossSlice, 0);
        pipeline.play();
        m_state.pipelineActive = true;
        setActivePipelineSlice(slice);
        m_state.coldStartPending = true;
        if (crossSlice && !skipSeek) {
            spdlog::info("cut_telemetry: type=swap_same_source_seek src='{}' localUs={} sliceUuid={} (same-source "
                         "preroll missed)",
                shown(path), localUs, slice.uuid);
            ++m_state.counters.sameSourceSeeks;
        }
        return;
    }

    if (m_state.trimAuditioning)
        return;
    bool rebuild = false;
    if (m_state.activePipeline) {
        spdlog::info("EditorSession::ensurePipelineOpenAt: pipeline source changed '{}' -> '{}', rebuilding",
            shown(m_state.activePipelineSource), shown(path));
        releaseActivePipeline();
        rebuild = true;
    }
    auto pipeline = std::make_unique<PlaybackPipeline>();
    const bool formatSet = mixerFormatUsable();
    if (!formatSet)
        spdlog::warn("EditorSession::ensurePipelineOpenAt: AudioMixer device closed; pipeline audio source will use "
                     "defaults and AudioMixer audio fast-path stays disabled");
    else
        pipeline->setTargetAudioFormat(m_mixer->outputSampleRate(), m_mixer->outputChannels());
    const QString openPath = resolveProxy(path);
    if (!pipeline->open(openPath.toStdString())) {
        spdlog::warn("EditorSession::ensurePipelineOpenAt: PlaybackPipeline::open failed for '{}'; falling back to "
                     "legacy preview path",
            shown(openPath));
        m_state.failedOpenAt[key] = steadyUs();
        ++m_state.counters.failedOpens;
        shutdownPipeline(pipeline);
        return;
    }
    m_state.failedOpenAt.erase(key);
    m_state.activePipeline = std::move(pipeline);
    m_state.activePipelineSource = path;
    m_state.activePipelineOpenedPath = openPath;
    if (rebuild) {
        spdlog::info("EditorSession::ensurePipelineOpenAt: rebuild complete; HwDevicePool acquireCount d3d11va={} "
                     "cuda={} qsv={} (values >1 confirm device-context reuse across the cut)",
            av::acquireCount(AV_HWDEVICE_TYPE_D3D11VA), av::acquireCount(AV_HWDEVICE_TYPE_CUDA),
            av::acquireCount(AV_HWDEVICE_TYPE_QSV));
        spdlog::info("cut_telemetry: type=swap_rebuild src='{}' localUs={} (preroll missed)", shown(path), localUs);
        ++m_state.counters.rebuilds;
    } else {
        spdlog::info("cut_telemetry: type=mount src='{}' localUs={}", shown(path), localUs);
        ++m_state.counters.mounts;
    }
    PlaybackPipeline& opened = *m_state.activePipeline;
    if (formatSet && opened.hasAudio())
        attachToMixer(opened, path, rebuild, playback::halfTransitionUs(slice));

    std::int64_t target = std::max<std::int64_t>(0, localUs);
    const std::int64_t mixer1 = m_mixer->clockUs();
    if (mixer1 > mixer0) {
        const double x = playback::sourceSecondsAt(slice, mixer1) - playback::sourceSecondsAt(slice, mixer0);
        if (x > 0.0 && x < 2.0) {
            const std::int64_t moved = target + static_cast<std::int64_t>(x * 1e6);
            spdlog::info(
                "EditorSession::ensurePipelineOpenAt: open blocked {} ms of audio; seek target moved {} -> {} us",
                (mixer1 - mixer0) / 1000, target, moved);
            target = moved;
        }
    }
    opened.seek(target);
    opened.play();
    m_state.pipelineActive = true;
    setActivePipelineSlice(slice);
    m_state.coldStartPending = true;
}

bool PlaybackController::tryAdoptPrerolledPipeline(const VideoSlice& slice, std::int64_t localUs)
{
    if (m_state.pendingPreroll && m_state.pendingPreroll->targetUuid == slice.uuid)
        completePendingNextPipeline(true);
    if (!m_state.prerolledPipeline)
        return false;
    const QString path = QString::fromStdString(slice.mediaInfo.imagePath);
    if (m_state.prerollSource != path || m_state.prerollSliceUuid != slice.uuid) {
        spdlog::info("EditorSession::tryAdoptPrerolledPipeline: preroll rejected (active='{}' uuid={} vs preroll='{}' "
                     "uuid={}); falling back to ensurePipelineOpenAt synchronous path",
            shown(path), slice.uuid, shown(m_state.prerollSource), m_state.prerollSliceUuid);
        return false;
    }
    spdlog::info("EditorSession::tryAdoptPrerolledPipeline: adopting prerolled pipeline for '{}' (slice {})",
        shown(path), slice.uuid);
    spdlog::info(
        "cut_telemetry: type=swap_prerolled src='{}' localUs={} sliceUuid={}", shown(path), localUs, slice.uuid);
    releaseActivePipeline();
    m_state.activePipeline = std::move(m_state.prerolledPipeline);
    m_state.activePipelineSource = m_state.prerollSource;
    m_state.activePipelineOpenedPath = m_state.prerollOpenedPath;
    PlaybackPipeline& pipeline = *m_state.activePipeline;
    if (m_mixer->outputSampleRate() > 0 && m_mixer->outputChannels() > 0 && pipeline.hasAudio())
        attachToMixer(pipeline, path, true, playback::halfTransitionUs(slice));

    const std::int64_t seed = m_state.prerollSeedLocalUs;
    m_state.prerollSource.clear();
    m_state.prerollOpenedPath.clear();
    m_state.prerollSliceUuid.clear();
    m_state.prerollSeedLocalUs = -1;
    const std::int64_t delta = std::llabs(seed - localUs);
    if (delta <= playback::kPrerollSeedToleranceUs) {
        spdlog::info("EditorSession::tryAdoptPrerolledPipeline: skip re-seek (cutDeltaUs={} <= tol={})", delta,
            playback::kPrerollSeedToleranceUs);
    } else {
        pipeline.seek(std::max<std::int64_t>(0, localUs));
        spdlog::info(
            "EditorSession::tryAdoptPrerolledPipeline: re-seeked to localUs={} (delta from preroll seed: {} us)",
            localUs, delta);
    }
    pipeline.play();
    m_state.pipelineActive = true;
    setActivePipelineSlice(slice);
    m_state.coldStartPending = true;
    ++m_state.counters.prerollAdoptions;
    SPDLOG_TRACE("[{}] junction-swap localUs={} sliceUuid={} videoFrameQueueDepth={}", "tryAdoptPrerolledPipeline",
        localUs, slice.uuid, pipeline.videoFrameQueueDepth());
    return true;
}

bool PlaybackController::switchActivePipelineToReadyProxy(const std::string& mediaPath, const std::string& proxyPath)
{
    if (mediaPath.empty() || proxyPath.empty())
        return false;
    const QString media = QString::fromStdString(mediaPath);
    bool stalePrerollCleared = false;
    if ((m_state.prerolledPipeline && m_state.prerollSource == media)
        || (m_state.pendingPreroll && m_state.pendingPreroll->source == media)) {
        teardownPreroll();
        stalePrerollCleared = true;
    }
    if (m_state.activePipeline && m_state.activePipelineSource == media && m_session->isPlaying()
        && !m_state.trimAuditioning) {
        const std::int64_t mixerUs = m_mixer->clockUs();
        const VideoSlice* slice = m_session->videoSliceAtUs(mixerUs);
        if (!slice || !onMainTrack(*slice) || slice->isReverse || !playback::isVideo(*slice)
            || slice->mediaInfo.imagePath != mediaPath) {
            spdlog::info(
                "[PROXY-PLAYBACK-SWITCH] skip original='{}' proxy='{}' mixerUs={} reason=active-slice-mismatch "
                "stalePrerollCleared={}",
                mediaPath, proxyPath, mixerUs, stalePrerollCleared);
            return false;
        }
        const VideoSlice copy = *slice;
        const std::int64_t localUs = static_cast<std::int64_t>(playback::sourceSecondsAt(copy, mixerUs) * 1e6);
        const QString resolved = resolveProxy(media);
        if (resolved == media) {
            spdlog::info("[PROXY-PLAYBACK-SWITCH] skip original='{}' proxy='{}' mixerUs={} localUs={} "
                         "reason=resolver-not-ready",
                mediaPath, proxyPath, mixerUs, localUs);
            return false;
        }
        if (resolved == m_state.activePipelineOpenedPath) {
            spdlog::info("[PROXY-PLAYBACK-SWITCH] skip original='{}' proxy='{}' resolved='{}' mixerUs={} localUs={} "
                         "reason=already-opened-proxy stalePrerollCleared={}",
                mediaPath, proxyPath, resolved.toStdString(), mixerUs, localUs, stalePrerollCleared);
            return false;
        }
        m_mixer->setPaused(true);
        releaseActivePipeline();
        ensurePipelineOpenAt(copy, localUs);
        const bool switched = m_state.activePipeline && m_state.pipelineActive && m_state.activePipelineSource == media;
        if (switched) {
            ++m_state.counters.proxySwitches;
            if (m_state.activePipeline->hasVideo())
                armVideoColdStartGate("proxy-ready remount", mixerUs, true, false);
            else
                m_mixer->setPaused(false);
        } else {
            m_mixer->setPaused(false);
        }
        spdlog::info("[PROXY-PLAYBACK-SWITCH] original='{}' proxy='{}' resolved='{}' mixerUs={} localUs={} switched={} "
                     "stalePrerollCleared={}",
            mediaPath, proxyPath, resolved.toStdString(), mixerUs, localUs, switched, stalePrerollCleared);
        return switched;
    }
    if (stalePrerollCleared)
        spdlog::info("[PROXY-PLAYBACK-SWITCH] cleared stale preroll original='{}' proxy='{}'", mediaPath, proxyPath);
    return false;
}

} // namespace kx
