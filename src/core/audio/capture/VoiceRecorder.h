#pragma once
// Records voice-over takes from the default microphone into AAC (48 kHz stereo, 128 kbit/s) in an
// MP4 file. The capture device writes every buffer into a lock-free ring; a worker thread drains
// the ring every 20 ms (at most 100 ms of audio per wake) into the encoder and the muxer.
//
// Life of a take: prepare (file open with its header, device open and paused, worker running) ->
// start (capture runs) -> stop (the worker drains the ring, flushes, writes the trailer and hands
// the result to the completion function on the application's main thread) or abort (everything
// torn down without a trailer, the unfinished file deleted, nothing delivered). stop and abort act
// once per take; a new prepare starts the next take on the same recorder.
//
// Threads: prepare, start, stop, abort and the watchdog queries run on the owner's (GUI) thread.
// The recorder itself stays on that thread; the worker's timer and queued steps run on a small
// context object that lives on the worker, so the recorder may have a Qt parent. The encoder and
// the muxer are touched only by the worker during a take, and by abort only once the worker has
// finished (waiting at most 5000 ms; a stuck worker leaves them alone).
#include "core/audio/capture/AudioCaptureDevice.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AVPacket;
class QThread;
class QTimer;

namespace kx {
class AVAudioEncoder;
class AVMuxer;
} // namespace kx

namespace kx::core::audio {

class PcmRingBuffer;

struct VoiceRecordResult {
    bool ok = false;
    std::filesystem::path path; // the take's file on success, else empty
    std::int64_t durationUs = 0; // encoded frames in microseconds on success, else 0
    std::string error; // empty on success
};

class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr std::int64_t kBitRate = 128000;
    static constexpr std::size_t kChunkSamples = 9600; // 100 ms of 48 kHz stereo
    static constexpr int kEncodeIntervalMs = 20;
    static constexpr std::int64_t kSilentAfterUs = 3000000;
    static constexpr int kAbortWaitMs = 5000;

    using Completion = std::function<void(const VoiceRecordResult&)>;

    explicit VoiceRecorder(QObject* parent = nullptr);
    ~VoiceRecorder() override;

    // 0 when ready, else a negative error (logged; nothing stays open). A take still in progress
    // is aborted first; after stop, call it once the result has arrived.
    std::int32_t prepare(const std::filesystem::path& outputPath);
    void start();
    // Ends the take; `done` runs on the main thread with the result. Later calls are dropped.
    void stop(Completion done);
    // Cancels the take and deletes its unfinished file. Later calls do nothing.
    void abort();

    // More than 3 s of all-zero input.
    bool isCaptureSilent() const;
    // Running and no buffer for more than 500 ms.
    bool isCaptureStalled() const;

    // Samples (interleaved) captured into the ring since this take's prepare; any thread.
    std::uint64_t capturedSamples() const { return m_capturedSamples.load(std::memory_order_acquire); }

    // Figures of the last finished take (valid once its result was produced).
    CaptureStats lastCaptureStats() const;
    std::uint64_t lastDroppedSamples() const;

    // The capture summary line of a take and whether it is logged as a warning.
    static std::string captureSummary(const CaptureStats& stats, std::uint64_t droppedSamples, bool* warning = nullptr);
    static void logCaptureSummary(const CaptureStats& stats, std::uint64_t droppedSamples);

protected:
    // Writes one encoded packet (timestamps already in the stream's time base). Overridable so
    // that tests can make writes fail or stall.
    virtual int writePacket(AVPacket* packet);

private:
    void encodeLoop();
    void runStop(Completion done);
    void writeRing(const std::int16_t* samples, std::int32_t frames);
    std::function<void(AVPacket*)> packetFunction(const char* errorText);
    void destroyEncoderAndMuxer();
    // Takes the worker pointer away under the lock (null when another path already has it).
    QThread* takeWorker();

    AudioCaptureDevice m_captureDevice;
    std::unique_ptr<AVAudioEncoder> m_encoder;
    std::unique_ptr<AVMuxer> m_muxer;
    std::unique_ptr<PcmRingBuffer> m_ring;
    std::vector<std::int16_t> m_chunk;
    std::filesystem::path m_outputPath;
    std::int32_t m_streamIndex = -1;
    std::int64_t m_ptsFrames = 0;
    std::int64_t m_encodedFrames = 0;
    bool m_writeFailed = false;
    std::mutex m_workerMutex;
    QThread* m_worker = nullptr;
    QObject* m_workerContext = nullptr; // lives on the worker; parent of the encode timer
    QTimer* m_encodeTimer = nullptr;
    std::atomic<bool> m_recording { false };
    std::atomic<bool> m_stopRequested { false };
    std::atomic<bool> m_aborted { false };
    std::atomic<bool> m_takeFinished { true };
    std::atomic<std::uint64_t> m_capturedSamples { 0 };
    CaptureStats m_lastStats;
    std::uint64_t m_lastDropped = 0;
};

} // namespace kx::core::audio
