// The video cold-start gate: holds the audio clock until the first picture of a freshly started
// pipeline is on screen, watches cuts, and ends playback when no picture ever arrives.

#include "session/PlaybackController.h"

#include "core/audio/AudioMixer.h"
#include "core/preview/PreviewFrameProvider.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

namespace kx {

void PlaybackController::armVideoColdStartGate(
    const char* reason, std::int64_t mixerUs, bool deferAudioUnpause, bool keepAudioRunning)
{
    m_state.coldStartGateArmed = true;
    m_state.coldStartGateDeadlineMs = steadyMs() + kGateCeilingMs;
    m_state.gateEofTicks = 0;
    m_state.coldStartOverlayUuids.clear();
    m_state.deferredAudioUnpause = deferAudioUnpause;
    if (keepAudioRunning) {
        spdlog::info("EditorSession::armVideoColdStartGate: armed ({}); audio clock keeps running (picture catches up) "
                     "mixerUs={}",
            reason, mixerUs);
        return;
    }
    m_mixer->resetClock(mixerUs);
    m_mixer->holdVideoAudioClock(true);
    spdlog::info("EditorSession::armVideoColdStartGate: armed ({}); master clock frozen at mixerUs={} (hang-ceiling "
                 "+{}ms) until first frame DISPLAYED (audio never leads video)",
        reason, mixerUs, kGateCeilingMs);
}

bool PlaybackController::updateVideoColdStartGate(bool& released)
{
    if (!m_state.coldStartGateArmed)
        return false;
    const std::int64_t now = steadyMs();
    const std::int64_t armedAt = m_state.coldStartGateDeadlineMs - kGateCeilingMs;
    const std::int64_t heldMs = now - armedAt;
    PlaybackPipeline* pipeline = m_state.activePipeline.get();

    if (pipeline && m_state.pipelineActive) {
        if (pipeline->videoFrameQueueDepth() > 0 || pipeline->videoPacketQueueDepth() > 0) {
            m_state.gateEofTicks = 0;
        } else if (++m_state.gateEofTicks >= kGateEofTicks) {
            spdlog::info("EditorSession::onPlaybackTick: video cold-start gate EOF release (no video frames or packets "
                         "for {}ms; seek near EOF); unpausing audio",
                kGateEofTicks * 16);
            m_state.gateEofTicks = 0;
            m_state.coldStartGateArmed = false;
            released = true;
            ++m_state.counters.gateReleases;
        }
    }

    const bool shown = pipeline && pipeline->coldStartMs() >= 0;
    const bool settled = pipeline && !pipeline->isSeekPending();
    bool ready = false;
    const char* reason = "target frame displayed";
    if (shown && settled) {
        PreviewFrameProvider* provider = frameProvider();
        if (heldMs < kGateOverlayWaitMs && provider) {
            ready = true;
            for (const std::string& uuid : m_state.coldStartOverlayUuids) {
                if (!provider->hasFramesForLaneKey(uuid)) {
                    ready = false;
                    break;
                }
            }
        } else {
            ready = true;
        }
    } else if (shown && heldMs >= kGateHoldCapMs) {
        ready = true;
        reason = "seek-gate hold-cap elapsed";
    }

    if (!shown && pipeline && heldMs >= kGateSoftwareFallbackMs && pipeline->requestSoftwareDecodeFallback()) {
        ++m_state.counters.softwareFallbacks;
        spdlog::warn("EditorSession::onPlaybackTick: no video frame {}ms after play/seek; requesting software decode "
                     "fallback",
            kGateSoftwareFallbackMs);
    }

    if (ready && m_state.coldStartGateArmed) {
        m_state.coldStartGateArmed = false;
        released = true;
        ++m_state.counters.gateReleases;
        spdlog::info("EditorSession::onPlaybackTick: video cold-start gate ready ({}); held for {}ms; start overlay "
                     "lanes={}; SDL unpause deferred to end of tick",
            reason, heldMs, m_state.coldStartOverlayUuids.size());
        return false;
    }
    if (!ready && m_state.coldStartGateArmed && now >= m_state.coldStartGateDeadlineMs) {
        spdlog::warn("EditorSession::onPlaybackTick: video cold-start gate hang ceiling ({}ms) elapsed with NO "
                     "displayed frame; aborting playback (refusing to start audio ahead of a stalled picture). Source "
                     "may be corrupt or the decoder is stalled.",
            kGateCeilingMs);
        m_state.coldStartGateArmed = false;
        m_state.deferredAudioUnpause = false;
        ++m_state.counters.gateAborts;
        pause();
        releaseActivePipeline();
        return true;
    }
    return false;
}

} // namespace kx
