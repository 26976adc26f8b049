#pragma once

// The playback state of one editing session: the pipelines that feed the preview and the mixer,
// the next-slice preroll, the cold-start gate, the audio ramps, the segment play and the cover
// preview queue. Written and read on the GUI thread only (the playback controller); the parts
// other threads read (playhead, playing flag, override, solo, foreign preview) stay in the
// session, behind its own locks.

#include "core/playback/PlaybackPipeline.h"

#include <QString>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// A preroll whose open still runs on a worker.
struct PendingPreroll {
    std::unique_ptr<PlaybackPipeline> pipeline;
    std::future<bool> opened;
    QString source;
    QString openedPath;
    std::string targetUuid;
    std::int64_t seedLocalUs = 0;
    bool active = false;
};

struct PlaybackState {
    std::int64_t lastEmittedPlayheadMs = -1;
    std::int64_t lastTickUs = -1;
    std::int64_t lastAudioPrewarmUs = 0;
    std::int32_t tickCount = 0;

    std::int64_t segmentEndMs = -1;
    bool segmentPlaying = false;
    bool trimAuditioning = false;
    std::int64_t trimAuditionEndUs = -1;

    // Active pipeline of the slice under the playhead.
    std::unique_ptr<PlaybackPipeline> activePipeline;
    QString activePipelineSource;
    QString activePipelineOpenedPath;
    std::string activePipelineSliceUuid;
    std::int64_t activeSourceBeginUs = -1;
    std::int64_t activeSourceEndUs = -1;
    bool pipelineActive = false;
    bool coldStartPending = false;

    // Cold-start gate.
    bool coldStartGateArmed = false;
    std::int64_t coldStartGateDeadlineMs = 0;
    std::int32_t gateEofTicks = 0;
    bool deferredAudioUnpause = false;
    std::vector<std::string> coldStartOverlayUuids;

    // Failed opens (source path -> steady time in µs) for the retry cooldown.
    std::unordered_map<std::string, std::int64_t> failedOpenAt;

    // Next-slice preroll.
    std::unique_ptr<PlaybackPipeline> prerolledPipeline;
    QString prerollSource;
    QString prerollOpenedPath;
    std::string prerollSliceUuid;
    std::int64_t prerollSeedLocalUs = -1;
    std::unique_ptr<PendingPreroll> pendingPreroll;

    // Audio ramps.
    std::string outRampJunctionUuid;
    bool headInRampArmed = false;
    bool tailOutRampArmed = false;

    // Counters for diagnostics, tests and benchmarks.
    struct Counters {
        std::int32_t mounts = 0;
        std::int32_t rebuilds = 0;
        std::int32_t prerollAdoptions = 0;
        std::int32_t prerollsStarted = 0;
        std::int32_t sameSourceSeeks = 0;
        std::int32_t sameSourceContinuations = 0;
        std::int32_t failedOpens = 0;
        std::int32_t cooldownSkips = 0;
        std::int32_t gateReleases = 0;
        std::int32_t gateAborts = 0;
        std::int32_t softwareFallbacks = 0;
        std::int32_t proxySwitches = 0;
        std::int64_t framesPushed = 0;
    } counters;
};

// The cover preview queue.
struct CoverPreviewState {
    bool busy = false;
    std::int64_t pendingMs = -1;
    QString pendingUuid;
    std::int64_t inFlightMs = -1;
    std::uint64_t serial = 0;
};

} // namespace kx
