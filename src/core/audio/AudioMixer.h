#pragma once

// The editor's one audio mixer: owns the sound card (SDL), renders the timeline's or a preview's
// audio into it from SDL's callback and keeps the audio clock that drives playback. It knows
// nothing of projects: a composition source tells it, per device buffer, which layers to mix.
//
// Without an output device the mixer runs silent and the clock follows the steady clock between a
// resume and the next pause, so playback still moves.

#include "core/audio/AudioMixTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class MediaSourceCache;
class PlaybackPipeline;
class VoiceFxCache;
struct CompositionLayer;
struct TransitionWindow;
struct AudioMixerState;

namespace core::audio::denoise {
class AudioDenoiseCache;
}

class AudioMixer {
public:
    // Device format asked for by the composition root.
    static constexpr int kDefaultSampleRate = 48000;
    static constexpr int kDefaultChannels = 2;
    static constexpr int kDeviceBufferFrames = 1024;
    // The device counts as stalled after this long without a callback.
    static constexpr std::int64_t kStallUs = 250000;

    // The process-wide mixer (created on first use).
    static AudioMixer& instance();

    // The process uses instance(); a separate mixer is only made by tests.
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // ---- Output device ----
    // 0 opened (paused at SDL level until the first resume), -1 no device or SDL failed twice.
    int openOutputDevice(int sampleRate, int channels);
    void closeOutputDevice();
    bool hasOutputDevice() const;
    bool isOutputDeviceActive() const;
    int outputSampleRate() const;
    int outputChannels() const;
    // SDL's id of the open device (0 when none), for diagnostics and device-level tests.
    std::uint32_t outputDeviceId() const;

    // ---- Clock and pause ----
    void setPaused(bool paused);
    // Never goes back between calls except through resetClock and holdVideoAudioClock(true).
    std::int64_t clockUs();
    void resetClock(std::int64_t positionUs);
    void holdVideoAudioClock(bool holding);
    // Microseconds of audio delivered (the clock without extrapolation).
    std::int64_t deliveredPositionUs() const;
    // Tests replace the steady clock; null restores the platform clock.
    void setSteadyClock(SteadyClockFn clock);

    // ---- Sources and caches ----
    void setCompositionSource(CompositionSourceFn source);
    void clearCompositionSource();
    void setMediaSourceCache(MediaSourceCache* cache);
    void setDenoiseCache(core::audio::denoise::AudioDenoiseCache* cache);
    core::audio::denoise::AudioDenoiseCache* denoiseCache() const;
    void setTimeStretchEnabled(bool enabled);
    // Serves the mix's reads from `reader` instead of the shared cache or the private readers
    // (benchmarks and tests); an empty function restores the normal reads.
    void setAudioReader(AudioReaderFn reader);
    void clearClipCaches();
    void clearVoiceFxCache();
    // Makes sure the clip has its voice-effect processor ready (forwarded to the voice-effect cache).
    void prepareVoiceFx(const std::string& uuid, std::int32_t voiceEffectId, std::vector<float> params,
        std::int32_t sampleRate, std::int32_t channels, const std::string& shareFromUuid);
    VoiceFxCache& voiceFxCache();

    void setActivePipelineSource(const std::string& path, PlaybackPipeline* pipeline);
    void clearActivePipelineSource();

    // ---- Ramps armed by the playback controller (recorded only) ----
    void armSwapRamp(int sampleRate, std::int64_t durationUs);
    void armSwapRampOut(int sampleRate, std::int64_t durationUs);
    void clearSwapRampOut();

    struct RampCounters {
        std::int32_t resumeTotal = 0;
        std::int32_t resumeRemaining = 0;
        std::int32_t swapInTotal = 0;
        std::int32_t swapInRemaining = 0;
        std::int32_t swapOutTotal = 0;
        std::int32_t swapOutRemaining = 0;
    };
    RampCounters rampCounters() const;

    // ---- Reader prefetch ----
    struct PrefetchTarget {
        std::string path;
        int instance = 0;
    };
    void prefetchSourcesNow(const std::vector<const CompositionLayer*>& layers, std::int64_t timeUs);
    void prefetchSourcesAsync(const std::vector<const CompositionLayer*>& layers, std::int64_t timeUs);
    void joinPrefetchThread();
    bool isPrefetchRunning() const;
    // The (path, instance) targets the prefetch would open for these layers at timeUs.
    std::vector<PrefetchTarget> resolvePrefetchTargets(
        const std::vector<const CompositionLayer*>& layers, std::int64_t timeUs) const;

    // ---- Rendering ----
    // Renders `frames` interleaved frames at the output format into *out.
    void sampleAudio(int frames, std::vector<std::int16_t>* out);
    // Body of SDL's callback: fills lengthBytes bytes of stream.
    void sampleAudioForDevice(std::uint8_t* stream, int lengthBytes);

    // Mixes the layers that sound in [windowStartUs, windowStartUs + frames) into *out (replaced
    // with frames x channels samples). Null caches and a null stretcher map select the raw, dry
    // and nearest-resample paths; a null window means no transition.
    static void mixLayers(const std::vector<const CompositionLayer*>& layers, std::int64_t windowStartUs,
        std::int32_t frames, std::int32_t sampleRate, std::int32_t channels, const AudioReaderFn& reader,
        std::vector<std::int16_t>* out, const core::audio::denoise::AudioDenoiseCache* denoiseCache,
        AudioStretcherMap* stretchers, VoiceFxCache* voiceFxCache, const TransitionWindow* window);

    // ---- Introspection (diagnostics and tests) ----
    std::size_t privateReaderCount() const;
    std::vector<std::string> privateReaderPaths() const; // oldest first
    std::size_t stretcherCount() const;
    // Identity -> decoder instance.
    std::vector<std::pair<std::string, int>> decoderInstances() const;

private:
    friend struct AudioMixerAccess;
    std::int64_t now() const;
    void advanceClock(std::int64_t frames, std::int32_t rate);
    int readForMix(const std::string& path, std::int64_t sourceUs, std::int32_t frames, std::int32_t sampleRate,
        std::int32_t channels, std::int32_t kind, AudioPcmS16* out);

    std::unique_ptr<AudioMixerState> m_state;
};

} // namespace kx
