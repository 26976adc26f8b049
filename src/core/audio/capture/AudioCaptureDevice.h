#pragma once
// One SDL capture device (a microphone) in a fixed format: 48000 Hz, 2 channels, signed 16-bit,
// 1024-frame buffers; SDL converts whatever the hardware delivers. Every captured buffer goes to
// the callback, and the device keeps the statistics of the current take: the run of digital
// silence, the time of the last buffer and the quiet gaps (peak <= 8 for at least 300 ms between
// louder sound).
//
// Threads: open/start/close run on the owner's thread. onAudioCaptured and the callback run on
// SDL's capture thread and must not block. zeroRunUs, lastCallbackUs and running may be read from
// any thread while capturing (the recorder's watchdog queries); the gap statistics are read only
// after close. Statistics stay readable after close until the next start.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kx::core::audio {

// The gap statistics of one take, copied when the take ends.
struct CaptureStats {
    static constexpr int kMaxGapSamples = 8;

    std::int32_t gapCount = 0;
    std::int64_t gapTotalUs = 0;
    std::int64_t gapMaxUs = 0;
    std::int64_t capturedUs = 0;
    std::int32_t gapSampleCount = 0;
    std::array<std::int64_t, kMaxGapSamples> gapStartUs {};
    std::array<std::int64_t, kMaxGapSamples> gapLengthUs {};
};

class AudioCaptureDevice {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kBufferFrames = 1024;
    static constexpr int kBytesPerFrame = 4;
    static constexpr int kQuietPeak = 8;
    static constexpr std::int64_t kMinGapUs = 300000;
    static constexpr std::int64_t kStallUs = 500000;

    // Interleaved stereo samples, frame count, whether every sample is 0.
    using Callback = std::function<void(const std::int16_t* samples, std::int32_t frames, bool allZero)>;
    // Steady time in microseconds; replaceable so tests can drive time.
    using Clock = std::function<std::int64_t()>;

    AudioCaptureDevice();
    explicit AudioCaptureDevice(Clock clock);
    ~AudioCaptureDevice();
    AudioCaptureDevice(const AudioCaptureDevice&) = delete;
    AudioCaptureDevice& operator=(const AudioCaptureDevice&) = delete;

    // Opens the named device (empty: the default microphone), paused. 0 on success, -1 on failure
    // (logged; the callback is dropped). An open device is closed first.
    std::int32_t open(const std::string& deviceName, Callback callback);
    // Resets the statistics and unpauses. Nothing when not open.
    void start();
    // Pauses and closes the device and drops the callback. Nothing when not open.
    void close();
    // Running, and no buffer for more than 500 ms.
    bool isStalled() const;

    // The per-buffer handler (SDL's capture thread). `len` in bytes; a length that is not a whole
    // number of frames is logged and dropped.
    void onAudioCaptured(const std::uint8_t* data, int len);

    static bool hasMicrophone();
    static bool hasMicrophonePermission();

    bool isOpen() const { return m_deviceId != 0; }
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    std::int64_t lastCallbackUs() const { return m_lastCallbackUs.load(std::memory_order_acquire); }
    std::int64_t zeroRunUs() const { return m_zeroRunUs.load(std::memory_order_acquire); }
    float level() const { return m_level.load(std::memory_order_relaxed); }
    std::int64_t quietRunUs() const { return m_quietRunUs; }
    // The gap statistics; meaningful once the device is closed (or in tests that feed buffers).
    CaptureStats stats() const { return m_stats; }

    // Steady clock in microseconds.
    static std::int64_t steadyNowUs();

private:
    void closeDevice();

    std::uint32_t m_deviceId = 0;
    Callback m_callback;
    std::atomic<bool> m_running { false };
    std::atomic<std::int64_t> m_lastCallbackUs { 0 };
    std::atomic<std::int64_t> m_zeroRunUs { 0 };
    std::atomic<float> m_level { 0.0f };
    CaptureStats m_stats;
    std::int64_t m_quietRunUs = 0;
    std::int64_t m_quietStartUs = 0;
    Clock m_clock;
    bool m_sdlAudioInitialised = false;
};

} // namespace kx::core::audio
