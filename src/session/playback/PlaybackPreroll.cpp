// Next-slice preroll (the pipeline of the following slice is opened on a worker ahead of the
// cut) and the audio fade ramps armed around junctions and the project's tail.

#include "session/PlaybackController.h"

#include "core/audio/AudioMixer.h"
#include "session/EditorSession.h"
#include "session/playback/PlaybackSliceMath.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <future>

namespace kx {

namespace {

void shutdownPipeline(std::unique_ptr<PlaybackPipeline>& pipeline)
{
    if (!pipeline)
        return;
    pipeline->shutdown();
    pipeline.reset();
}

} // namespace

void PlaybackController::teardownPreroll()
{
    if (m_state.pendingPreroll) {
        PendingPreroll& pending = *m_state.pendingPreroll;
        if (pending.opened.valid()) {
            try {
                pending.opened.wait();
                (void)pending.opened.get();
            } catch (...) {
            }
        }
        shutdownPipeline(pending.pipeline);
        m_state.pendingPreroll.reset();
    }
    shutdownPipeline(m_state.prerolledPipeline);
    m_state.prerollSource.clear();
    m_state.prerollOpenedPath.clear();
    m_state.prerollSliceUuid.clear();
    m_state.prerollSeedLocalUs = -1;
}

void PlaybackController::prerollNextPipelineIfNeeded(const VideoSlice& slice, std::int64_t mixerUs)
{
    if (m_state.trimAuditioning)
        return;
    completePendingNextPipeline(false);
    if (!m_state.activePipeline || !m_state.pipelineActive)
        return;
    const PageState* pg = page();
    if (!pg)
        return;
    const std::int64_t cutUs = slice.timelineEndUs();
    const std::int64_t lead = playback::prerollLeadUs(*pg, mixerUs);
    armTransitionOutRamp(mixerUs);
    armTailOutRamp(mixerUs);
    if (cutUs - mixerUs > 0 && cutUs - mixerUs <= lead) {
        bool seekAtCut = false;
        if (const VideoSlice* next = selectPrerollNextSlice(mixerUs, cutUs, seekAtCut)) {
            const VideoSlice nextCopy = *next;
            startNextPipelinePreroll(slice, nextCopy, cutUs, cutUs - mixerUs, seekAtCut);
        }
    }
}

void PlaybackController::armTransitionOutRamp(std::int64_t mixerUs)
{
    const PageState* pg = page();
    if (!pg)
        return;
    VideoSlice scratch;
    const VideoSlice* next = playback::resolveBakedReverseSlice(playback::nextMainSliceAfterUs(*pg, mixerUs), scratch);
    if (!next)
        return;
    if (next->transition.isNone() || next->transition.intervalUs <= 0) {
        if (!m_state.outRampJunctionUuid.empty() && m_state.outRampJunctionUuid != next->uuid)
            m_state.outRampJunctionUuid.clear();
        return;
    }
    const std::int64_t half = next->transition.intervalUs / 2;
    const std::int64_t junction = next->startTimeUs;
    if (mixerUs < junction - half || mixerUs >= junction || half <= 0 || m_state.outRampJunctionUuid == next->uuid)
        return;
    const bool sameSourceContiguous = QString::fromStdString(next->mediaInfo.imagePath) == m_state.activePipelineSource
        && m_state.activeSourceEndUs >= 0 && next->beginUs >= m_state.activeSourceEndUs
        && next->beginUs <= m_state.activeSourceEndUs + playback::kContinuityToleranceUs;
    if (sameSourceContiguous) {
        m_state.outRampJunctionUuid = next->uuid;
        SPDLOG_DEBUG("EditorSession::prerollNextPipelineIfNeeded: skip OUT ramp for same-source contiguous junction "
                     "uuid='{}' (srcEndUs={} nextBeginUs={})",
            next->uuid, m_state.activeSourceEndUs, next->beginUs);
        return;
    }
    if (m_mixer->outputSampleRate() > 0) {
        m_mixer->armSwapRampOut(m_mixer->outputSampleRate(), half);
        m_state.outRampJunctionUuid = next->uuid;
        spdlog::info("EditorSession::prerollNextPipelineIfNeeded: armed OUT ramp for junction uuid='{}' halfUs={} "
                     "(mixerUs={} junctionUs={})",
            next->uuid, half, mixerUs, junction);
    }
}

void PlaybackController::armTailOutRamp(std::int64_t mixerUs)
{
    const PageState* pg = page();
    if (!pg || m_state.tailOutRampArmed)
        return;
    const TransitionModel& tail = pg->tailTransition;
    const VideoTrack* main = pg->mainTrack();
    if (tail.isNone() || tail.intervalUs <= 0 || !main || main->items.empty())
        return;
    std::int64_t mainEnd = 0;
    for (const VideoSlice& s : main->items)
        mainEnd = std::max(mainEnd, s.timelineEndUs());
    if (mixerUs < mainEnd - tail.intervalUs || mixerUs >= mainEnd || m_mixer->outputSampleRate() <= 0)
        return;
    m_mixer->armSwapRampOut(m_mixer->outputSampleRate(), mainEnd - mixerUs);
    m_state.tailOutRampArmed = true;
    spdlog::info("EditorSession::prerollNextPipelineIfNeeded: armed tail OUT ramp type={} intervalUs={} rampUs={} "
                 "(mixerUs={} tailStartUs={} mainEndUs={})",
        static_cast<int>(tail.type), tail.intervalUs, mainEnd - mixerUs, mixerUs, mainEnd - tail.intervalUs, mainEnd);
}

const VideoSlice* PlaybackController::selectPrerollNextSlice(std::int64_t mixerUs, std::int64_t cutUs, bool& seekAtCut)
{
    seekAtCut = false;
    const VideoSlice* n = playback::resolveBakedReverseSlice(m_session->nextVideoSliceAfterUs(mixerUs), m_scratchSlice);
    if (n && playback::isVideo(*n) && !n->mediaInfo.imagePath.empty()) {
        if (!n->isReverse)
            return n;
        if (m_state.prerolledPipeline || m_state.pendingPreroll)
            teardownPreroll();
        return nullptr;
    }
    const bool staleIfNone = !n && m_state.prerolledPipeline;
    const VideoSlice* s = playback::resolveBakedReverseSlice(m_session->videoSliceAtUs(cutUs), m_scratchSlice);
    if (s && playback::isVideo(*s) && !s->mediaInfo.imagePath.empty() && !s->isReverse
        && QString::fromStdString(s->mediaInfo.imagePath) != m_state.activePipelineSource) {
        seekAtCut = true;
        return s;
    }
    if (staleIfNone) {
        spdlog::info("EditorSession::prerollNextPipelineIfNeeded: next slice gone; tearing down stale preroll");
        teardownPreroll();
    }
    return nullptr;
}

void PlaybackController::startNextPipelinePreroll(
    const VideoSlice& active, const VideoSlice& next, std::int64_t cutUs, std::int64_t timeToCutUs, bool seekAtCut)
{
    const QString nextPath = QString::fromStdString(next.mediaInfo.imagePath);
    bool needsSeek = false;
    std::int64_t gap = 0;
    const std::int64_t activeEnd = active.sourceEndUs();
    if (playback::isVideo(active) && m_state.activePipelineSource == nextPath) {
        gap = next.beginUs - activeEnd;
        if (gap >= 0 && gap <= playback::kContinuityToleranceUs) {
            teardownPreroll();
            return;
        }
        needsSeek = true;
    }
    if (m_state.prerolledPipeline && m_state.prerollSliceUuid == next.uuid)
        return;
    if (m_state.pendingPreroll) {
        if (m_state.pendingPreroll->targetUuid == next.uuid)
            return;
        teardownPreroll();
    }
    if (m_state.prerolledPipeline) {
        spdlog::info("EditorSession::prerollNextPipelineIfNeeded: next-slice target changed '{}' -> '{}'; replacing "
                     "stale preroll",
            m_state.prerollSource.toStdString(), nextPath.toStdString());
        teardownPreroll();
    }
    if (m_mixer->outputSampleRate() <= 0 || m_mixer->outputChannels() <= 0)
        return;
    auto pipeline = std::make_unique<PlaybackPipeline>();
    pipeline->setTargetAudioFormat(m_mixer->outputSampleRate(), m_mixer->outputChannels());
    if (needsSeek)
        spdlog::info("[DUP-SYNC] prerollAlloc path='{}' activeUuid={} nextUuid={} prevSrcEndUs={} nextBeginUs={} "
                     "rewindUs={} forwardGapUs={} needsSeek={} srcDeltaAbsUs={} timeToCutMs={}",
            nextPath.toStdString(), active.uuid, next.uuid, activeEnd, next.beginUs, -gap, gap, needsSeek,
            gap < 0 ? -gap : gap, timeToCutUs / 1000);
    const QString openPath = resolveProxy(nextPath);
    std::int64_t seed
        = seekAtCut ? static_cast<std::int64_t>(playback::sourceSecondsAt(next, cutUs) * 1e6) : next.beginUs;
    seed = std::max<std::int64_t>(0, seed);

    auto pending = std::make_unique<PendingPreroll>();
    PlaybackPipeline* raw = pipeline.get();
    const std::string openUtf8 = openPath.toStdString();
    // The worker touches only this pipeline; nobody else does until the open's future is taken.
    pending->opened = std::async(std::launch::async, [raw, openUtf8] { return raw->open(openUtf8); });
    pending->pipeline = std::move(pipeline);
    pending->source = nextPath;
    pending->openedPath = openPath;
    pending->targetUuid = next.uuid;
    pending->seedLocalUs = seed;
    pending->active = true;
    m_state.pendingPreroll = std::move(pending);
    ++m_state.counters.prerollsStarted;
    spdlog::info("EditorSession::prerollNextPipelineIfNeeded: started preroll for next slice '{}' (source='{}', "
                 "prerollLocalUs={}, timeToCutMs={})",
        next.uuid, nextPath.toStdString(), seed, timeToCutUs / 1000);
}

void PlaybackController::completePendingNextPipeline(bool block)
{
    if (!m_state.pendingPreroll)
        return;
    PendingPreroll& pending = *m_state.pendingPreroll;
    if (!block && pending.opened.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    bool ok = false;
    try {
        ok = pending.opened.get();
    } catch (const std::exception& e) {
        spdlog::error("EditorSession::completePendingNextPipeline: open threw: {}", e.what());
        ok = false;
    } catch (...) {
        spdlog::error("EditorSession::completePendingNextPipeline: open threw: {}", "unknown");
        ok = false;
    }
    if (ok) {
        pending.pipeline->seek(pending.seedLocalUs);
        pending.pipeline->play();
        if (m_state.prerolledPipeline) {
            m_state.prerolledPipeline->shutdown();
            m_state.prerolledPipeline.reset();
        }
        m_state.prerolledPipeline = std::move(pending.pipeline);
        m_state.prerollSource = pending.source;
        m_state.prerollOpenedPath = pending.openedPath;
        m_state.prerollSliceUuid = pending.targetUuid;
        m_state.prerollSeedLocalUs = pending.seedLocalUs;
    } else {
        spdlog::warn("EditorSession::completePendingNextPipeline: PlaybackPipeline::open failed for '{}'; preroll "
                     "skipped (ensurePipelineOpenAt will retry synchronously at the cut)",
            pending.openedPath.toStdString());
        shutdownPipeline(pending.pipeline);
    }
    m_state.pendingPreroll.reset();
}

} // namespace kx
