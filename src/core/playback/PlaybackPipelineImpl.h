#pragma once
// Private state of kx::PlaybackPipeline, shared by its source files (open and control, demux and
// audio threads, video thread, render tick).
#include "av/FormatInput.h"
#include "av/decoder/AVDecoder.h"
#include "core/playback/AvRefQueue.h"
#include "core/playback/PipelineWorkers.h"
#include "core/playback/PlaybackPipeline.h"
#include "core/playback/VideoDecodeSupervisor.h"
#include "core/playback/YuvFrameConverter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kx {

struct PlaybackPipeline::Impl {
    static constexpr int kVideoPacketCapacity = 32;
    static constexpr int kAudioPacketCapacity = 64;
    static constexpr int kAudioFrameCapacity = 16;
    static constexpr std::int64_t kStaleLeakUs = 10000000;
    static constexpr int kDropCap = 8;
    static constexpr int kTelemetryEvery = 240;

    struct CodecParamsDeleter {
        void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
    };
    using CodecParamsPtr = std::unique_ptr<AVCodecParameters, CodecParamsDeleter>;

    // Source and decoders.
    std::unique_ptr<FormatInput> input;
    int videoStreamIndex = -1;
    int audioStreamIndex = -1;
    AVRational videoTimeBase { 0, 1 };
    AVRational audioTimeBase { 0, 1 };
    int rotationDegrees = 0;
    std::int64_t durationUs = 0;
    CodecParamsPtr videoCodecParams;
    CodecParamsPtr audioCodecParams;
    playback::StreamColorDefaults streamColors;
    std::unique_ptr<AVDecoder> videoDecoder;
    std::unique_ptr<AVDecoder> audioDecoder;

    // Queues.
    playback::PacketQueue videoPacketQueue { kVideoPacketCapacity };
    playback::PacketQueue audioPacketQueue { kAudioPacketCapacity };
    playback::FrameQueue videoFrameQueue { 32 };
    playback::FrameQueue audioFrameQueue { kAudioFrameCapacity };

    // Thread control.
    std::atomic<bool> stop { false };
    std::atomic<bool> playing { false };
    std::mutex pauseMutex;
    std::condition_variable pauseCv;
    std::atomic<bool> videoFlushPending { false };
    std::atomic<bool> audioFlushPending { false };
    std::atomic<std::int64_t> seekTargetUs { -1 };
    std::mutex seekMutex;
    std::int64_t pendingSeekUs = -1;
    // Grows with every seek before the queues are cleared; a demux push made for an older seek is
    // dropped instead of reaching a decoder after its flush.
    std::atomic<std::uint64_t> seekSerial { 0 };
    bool endOfStreamSignalled = false; // demux thread only
    std::atomic<bool> softwareFallbackRequested { false };
    std::atomic<bool> softwareFallbackUsed { false };
    playback::PipelineWorkers workers;
    bool abandoned = false; // a shutdown left a wedged worker running on this state

    // Video thread supervision (video-decode thread only).
    playback::VideoDecodeSupervisor supervisor;
    playback::FrameRef transferFrame;

    double fps = 0.0;

    // Shared with the render tick.
    std::int64_t displayLookaheadUs = 20833;
    std::int64_t syncToleranceUs = 20833;
    std::atomic<std::int64_t> displayedPtsUs { -1 };
    mutable std::mutex latestFrameMutex;
    std::shared_ptr<const VideoFrameYuv420> latestFrame;
    std::atomic<std::int32_t> displayedCount { 0 };
    std::atomic<std::int32_t> droppedCount { 0 };
    std::atomic<std::int32_t> duplicateTicks { 0 };
    std::atomic<std::int64_t> decodeUsTotal { 0 };
    std::atomic<std::int64_t> hwTransferUsTotal { 0 };
    std::atomic<std::int64_t> hwTransferCount { 0 };
    std::atomic<std::int32_t> videoPacketPeak { 0 };
    std::atomic<std::int32_t> audioPacketPeak { 0 };
    std::atomic<std::int32_t> videoFramePeak { 0 };
    std::atomic<std::int32_t> audioFramePeak { 0 };
    int tickCounter = 0; // controlling thread
    std::atomic<std::int64_t> seekIssuedMs { -1 };
    std::atomic<std::int64_t> lastGopMs { -1 };
    mutable std::mutex gopWindowMutex;
    std::deque<std::int64_t> gopWindow; // last 10 seek-to-display latencies
    std::atomic<std::int64_t> playRequestMs { -1 };
    std::atomic<std::int64_t> coldStartMs { -1 };
    playback::YuvFrameConverter converter; // controlling thread

    // Target audio format (stored for a consumer of the audio frames).
    int targetSampleRate = 48000;
    int targetChannels = 2;

    bool open(const std::string& path);
    bool shutdown(int timeoutMs);

    void waitWhilePaused(const char* who);
    void runDemux();
    void runAudioDecode();
    void runVideoDecode();
    int onAudioFrame(AVFrame* frame);
    int onVideoFrame(AVFrame* frame);
    void requestSeek(std::int64_t restartUs);
    void applySupervision(playback::VideoDecodeSupervisor::Action action, std::int64_t restartUs);

    std::optional<std::int64_t> toUs(std::int64_t ts, AVRational tb) const;
    std::int64_t framePtsRaw(const AVFrame* frame) const;

    Stats stats() const;
    void logTelemetry() const;
    void noteLatencies();
};

// Raises `peak` to `value` (compare-and-swap maximum).
inline void raisePeak(std::atomic<std::int32_t>& peak, int value)
{
    std::int32_t cur = peak.load();
    while (value > cur && !peak.compare_exchange_weak(cur, value)) { }
}

} // namespace kx
