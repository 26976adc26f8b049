#pragma once

#include "core/media/VideoFrameYuv420.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// Streams one media file for real-time playback on three worker threads (demux, video decode,
// audio decode) joined by bounded queues. The caller owns the clock: on each display tick it calls
// `renderTick` with the current clock time, which presents, holds or drops the oldest decoded
// frame. Times are microseconds of the source's own time line.
//
// All operations are called from one controlling thread at a time. After a shutdown whose workers
// did not exit in time the pipeline gives up its state (leaked to the wedged thread) and every
// operation does nothing and returns its neutral value.
class PlaybackPipeline {
public:
    static constexpr int kShutdownTimeoutMs = 2000;

    struct TickResult {
        int action = 0; // 0: nothing new to show, 1: present `frame`
        std::shared_ptr<const VideoFrameYuv420> frame;
        std::int64_t headPtsUs = 0;
        std::int64_t clockUs = 0;
        std::int64_t deltaUs = 0; // headPtsUs - clockUs, positive = early
        int drops = 0;
    };

    struct Stats {
        std::int64_t displayed = 0;
        std::int64_t dropped = 0;
        std::int64_t duplicateTicks = 0;
        std::int32_t videoPacketPeak = 0;
        std::int32_t videoPacketCapacity = 0;
        std::int32_t audioPacketPeak = 0;
        std::int32_t audioPacketCapacity = 0;
        std::int32_t videoFramePeak = 0;
        std::int32_t videoFrameCapacity = 0;
        std::int32_t audioFramePeak = 0;
        std::int32_t audioFrameCapacity = 0;
        std::int64_t decodeMsTotal = 0;
        std::int64_t hwTransferMsTotal = 0;
        std::int64_t hwTransferFrames = 0;
        std::int64_t hwTransferAvgUs = 0;
        std::int64_t lastGopMs = -1;
        std::int64_t avgGopMs = -1;
        std::int64_t coldStartMs = -1;
        std::int64_t syncToleranceUs = 0;
        std::int64_t displayLookaheadUs = 0;
    };

    PlaybackPipeline();
    ~PlaybackPipeline();
    PlaybackPipeline(const PlaybackPipeline&) = delete;
    PlaybackPipeline& operator=(const PlaybackPipeline&) = delete;

    // Opens the container and its decoders and starts the workers parked. True when at least
    // one decoder opened.
    bool open(const std::string& path);
    void play();
    void pause();
    void seek(std::int64_t globalUs);
    void setTargetAudioFormat(int sampleRate, int channels);

    TickResult renderTick(std::int64_t clockUs, bool force);
    Stats stats() const;
    std::shared_ptr<const VideoFrameYuv420> latestFrame() const;

    bool hasVideo() const;
    bool hasAudio() const;
    bool isSeekPending() const;
    std::int64_t displayedPtsUs() const;
    std::int64_t coldStartMs() const;
    std::int64_t durationUs() const;
    int rotationDegrees() const;
    double frameRate() const;
    int videoFrameQueueDepth() const;
    int videoPacketQueueDepth() const;
    int audioFrameQueueDepth() const;
    void queuedVideoPtsUs(std::vector<std::int64_t>& out, int maxCount) const;
    int waitForAudioFrames(int minFrames, int timeoutMs);
    bool requestSoftwareDecodeFallback();

    // Stops the workers, waiting up to 2000 ms; then frees everything, or abandons the state to a
    // worker that did not exit.
    void shutdown();
    // False once a shutdown abandoned the state.
    bool hasState() const { return impl_ != nullptr; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kx
