#include "core/audio/AudioMixer.h"

#include "core/audio/AudioGainEnvelopes.h"
#include "core/audio/AudioMixerState.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kx {
namespace {

void deviceCallback(void* userdata, Uint8* stream, int len)
{
    static_cast<AudioMixer*>(userdata)->sampleAudioForDevice(stream, len);
}

bool ensureSdlAudio()
{
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        spdlog::warn("AudioMixer: SDL audio init failed: {}", SDL_GetError());
        return false;
    }
    return true;
}

} // namespace

std::int64_t steadyClockUs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count()
        / 1000;
}

AudioMixer& AudioMixer::instance()
{
    static AudioMixer mixer;
    return mixer;
}

AudioMixer::AudioMixer()
    : m_state(std::make_unique<AudioMixerState>())
{
}

AudioMixer::~AudioMixer()
{
    if (m_state->prefetchThread.joinable())
        m_state->prefetchThread.join();
    closeOutputDevice();
}

std::int64_t AudioMixer::now() const
{
    const SteadyClockFn clock = m_state->steadyClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : steadyClockUs();
}

void AudioMixer::setSteadyClock(SteadyClockFn clock)
{
    m_state->steadyClock.store(clock, std::memory_order_release);
}

// ---- Output device ----

int AudioMixer::openOutputDevice(int sampleRate, int channels)
{
    closeOutputDevice();
    if (!ensureSdlAudio()) {
        spdlog::warn("AudioMixer: no audio output device; running silent (fallback clock will drive playback)");
        return -1;
    }
    int devices = SDL_GetNumAudioDevices(0);
    if (devices <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        devices = SDL_GetNumAudioDevices(0);
        if (devices <= 0) {
            spdlog::warn("AudioMixer: no audio output device; running silent (fallback clock will drive playback)");
            return -1;
        }
    }
    SDL_AudioSpec want {};
    want.freq = sampleRate;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(std::clamp(channels, 0, 255));
    want.samples = kDeviceBufferFrames;
    want.callback = &deviceCallback;
    want.userdata = this;
    SDL_AudioSpec have {};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        spdlog::warn("AudioMixer: SDL_OpenAudioDevice failed on first attempt: {} \xe2\x80\x94 retrying after 100 ms",
            SDL_GetError());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            spdlog::warn("AudioMixer: SDL_OpenAudioDevice failed: {}", SDL_GetError());
            return -1;
        }
    }
    AudioMixerState& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        const std::int64_t t = now();
        s.deviceId = id;
        s.outputSampleRate = have.freq;
        s.outputChannels = have.channels;
        s.paused = true;
        s.deviceStarted = false;
        s.pauseFadeState = 0;
        s.running.store(false);
        s.steadyAnchorActive.store(false);
        s.anchorPositionUs.store(s.positionUs.load());
        s.anchorSteadyUs.store(t);
        s.lastAdvanceSteadyUs.store(t);
        s.bufferUs.store(have.freq > 0 ? static_cast<std::int64_t>(have.samples) * 1000000 / have.freq : 0);
    }
    SDL_PauseAudioDevice(id, 1);
    spdlog::info("AudioMixer: SDL device opened sr={} ch={} bufFrames={}", have.freq, have.channels, have.samples);
    return 0;
}

void AudioMixer::closeOutputDevice()
{
    AudioMixerState& s = *m_state;
    SDL_AudioDeviceID id = 0;
    {
        std::lock_guard lock(s.mutex);
        id = s.deviceId;
        s.deviceId = 0;
        s.outputSampleRate = 0;
        s.outputChannels = 0;
        s.paused = true;
        s.deviceStarted = false;
        s.pauseFadeState = 0;
        s.running.store(false);
        s.steadyAnchorActive.store(false);
        s.anchorPositionUs.store(s.positionUs.load());
        s.anchorSteadyUs.store(now());
    }
    if (id != 0) {
        SDL_PauseAudioDevice(id, 1);
        SDL_CloseAudioDevice(id);
        spdlog::info("AudioMixer: SDL device closed");
    }
}

bool AudioMixer::hasOutputDevice() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->deviceId != 0;
}

bool AudioMixer::isOutputDeviceActive() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->deviceId != 0 && SDL_GetAudioDeviceStatus(m_state->deviceId) != SDL_AUDIO_STOPPED;
}

int AudioMixer::outputSampleRate() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->outputSampleRate;
}

int AudioMixer::outputChannels() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->outputChannels;
}

std::uint32_t AudioMixer::outputDeviceId() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->deviceId;
}

// ---- Clock and pause ----

void AudioMixer::setPaused(bool paused)
{
    AudioMixerState& s = *m_state;
    SDL_AudioDeviceID startDevice = 0;
    {
        std::lock_guard lock(s.mutex);
        const bool previous = s.paused;
        s.paused = paused;
        const std::int64_t t = now();
        if (s.deviceId != 0) {
            if (paused) {
                if (s.deviceStarted && !previous)
                    s.pauseFadeState = 1;
            } else {
                s.pauseFadeState = 0;
                if (!s.deviceStarted) {
                    s.deviceStarted = true;
                    startDevice = s.deviceId;
                }
            }
            s.steadyAnchorActive.store(false);
            s.anchorPositionUs.store(s.positionUs.load());
            s.anchorSteadyUs.store(t);
            s.lastAdvanceSteadyUs.store(t);
            s.floorUs.store(s.positionUs.load());
        } else if (paused) {
            if (s.steadyAnchorActive.load()) {
                const std::int64_t frozen = s.anchorPositionUs.load() - s.anchorSteadyUs.load() + t;
                s.positionUs.store(frozen);
                s.anchorPositionUs.store(frozen);
                s.steadyAnchorActive.store(false);
            }
        } else if (!s.steadyAnchorActive.load()) {
            s.anchorPositionUs.store(s.positionUs.load());
            s.anchorSteadyUs.store(t);
            s.steadyAnchorActive.store(true, std::memory_order_release);
        }
        s.running.store(!paused);
        if (!paused) {
            s.lastCallbackSteadyUs.store(t);
            if (s.deviceId != 0) {
                const std::int32_t n = pauseResumeFadeFrames(s.outputSampleRate);
                if (n > 0) {
                    s.resumeRampTotal = n;
                    s.resumeRampRemaining = n;
                }
            }
        }
    }
    if (startDevice != 0)
        SDL_PauseAudioDevice(startDevice, 0);
}

std::int64_t AudioMixer::clockUs()
{
    AudioMixerState& s = *m_state;
    const std::int64_t t = now();
    std::int64_t candidate = 0;
    if (s.steadyAnchorActive.load(std::memory_order_acquire)) {
        candidate = s.anchorPositionUs.load() + (t - s.anchorSteadyUs.load());
    } else if (s.holdingClock.load() || !s.running.load()) {
        candidate = s.positionUs.load();
    } else if (t - s.lastCallbackSteadyUs.load() > kStallUs) {
        if (!s.steadyAnchorActive.load()) {
            s.anchorPositionUs.store(s.positionUs.load());
            s.anchorSteadyUs.store(t);
            s.steadyAnchorActive.store(true, std::memory_order_release);
        }
        candidate = s.anchorPositionUs.load() + (t - s.anchorSteadyUs.load());
    } else {
        std::int64_t elapsed = std::max<std::int64_t>(0, t - s.lastAdvanceSteadyUs.load());
        const std::int64_t buffer = s.bufferUs.load();
        if (buffer > 0)
            elapsed = std::min(elapsed, buffer);
        candidate = s.positionUs.load() + elapsed;
    }
    std::int64_t floor = s.floorUs.load();
    while (candidate > floor && !s.floorUs.compare_exchange_weak(floor, candidate)) { }
    return std::max(s.floorUs.load(), candidate);
}

void AudioMixer::resetClock(std::int64_t positionUs)
{
    AudioMixerState& s = *m_state;
    const bool anchored = s.steadyAnchorActive.exchange(false);
    const std::int64_t t = now();
    s.positionUs.store(positionUs);
    s.floorUs.store(positionUs);
    s.anchorPositionUs.store(positionUs);
    s.lastAdvanceSteadyUs.store(t);
    s.anchorSteadyUs.store(t);
    if (anchored)
        s.steadyAnchorActive.store(true, std::memory_order_release);
}

void AudioMixer::holdVideoAudioClock(bool holding)
{
    AudioMixerState& s = *m_state;
    std::lock_guard lock(s.mutex);
    if (holding)
        s.floorUs.store(s.positionUs.load());
    s.holdingClock.store(holding);
    spdlog::debug("AudioMixer::holdVideoAudioClock: holding={}", holding);
}

std::int64_t AudioMixer::deliveredPositionUs() const
{
    return m_state->positionUs.load();
}

void AudioMixer::advanceClock(std::int64_t frames, std::int32_t rate)
{
    if (rate <= 0)
        return;
    m_state->positionUs.fetch_add(frames * 1000000 / rate);
    m_state->lastAdvanceSteadyUs.store(now());
}

// ---- Sources and caches ----

void AudioMixer::setCompositionSource(CompositionSourceFn source)
{
    std::lock_guard lock(m_state->mutex);
    m_state->compositionSource = std::move(source);
}

void AudioMixer::clearCompositionSource()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->compositionSource = nullptr;
        m_state->privateReaders.clear();
        m_state->stretchers.clear();
    }
    m_state->voiceFxCache.clear();
}

void AudioMixer::setMediaSourceCache(MediaSourceCache* cache)
{
    joinPrefetchThread();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->mediaSourceCache = cache;
        if (cache == nullptr) {
            m_state->privateReaders.clear();
            m_state->stretchers.clear();
        }
    }
    if (cache == nullptr)
        m_state->voiceFxCache.clear();
}

void AudioMixer::setDenoiseCache(core::audio::denoise::AudioDenoiseCache* cache)
{
    std::lock_guard lock(m_state->mutex);
    m_state->denoiseCache = cache;
}

core::audio::denoise::AudioDenoiseCache* AudioMixer::denoiseCache() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->denoiseCache;
}

void AudioMixer::setTimeStretchEnabled(bool enabled)
{
    m_state->timeStretchEnabled.store(enabled);
}

void AudioMixer::setAudioReader(AudioReaderFn reader)
{
    std::lock_guard lock(m_state->mutex);
    m_state->readerOverride = std::move(reader);
}

void AudioMixer::clearClipCaches()
{
    AudioMixerState& s = *m_state;
    SDL_AudioDeviceID id = 0;
    {
        std::lock_guard lock(s.mutex);
        id = s.deviceId;
    }
    if (id != 0)
        SDL_LockAudioDevice(id);
    {
        std::lock_guard lock(s.mutex);
        if (s.mediaSourceCache == nullptr) {
            s.privateReaders.clear();
            s.stretchers.clear();
        }
    }
    if (id != 0)
        SDL_UnlockAudioDevice(id);
}

void AudioMixer::clearVoiceFxCache()
{
    m_state->voiceFxCache.clear();
}

void AudioMixer::prepareVoiceFx(const std::string& uuid, std::int32_t voiceEffectId, std::vector<float> params,
    std::int32_t sampleRate, std::int32_t channels, const std::string& shareFromUuid)
{
    m_state->voiceFxCache.prepare(uuid, voiceEffectId, std::move(params), sampleRate, channels, shareFromUuid);
}

VoiceFxCache& AudioMixer::voiceFxCache()
{
    return m_state->voiceFxCache;
}

void AudioMixer::setActivePipelineSource(const std::string& path, PlaybackPipeline* pipeline)
{
    std::lock_guard lock(m_state->mutex);
    m_state->activePipeline = pipeline;
    m_state->activePipelinePath = pipeline != nullptr ? path : std::string();
    spdlog::debug("AudioMixer::setActivePipelineSource: path='{}' pipeline={}", m_state->activePipelinePath,
        pipeline != nullptr ? "yes" : "null");
}

void AudioMixer::clearActivePipelineSource()
{
    std::lock_guard lock(m_state->mutex);
    m_state->activePipeline = nullptr;
    m_state->activePipelinePath.clear();
    spdlog::debug("AudioMixer::clearActivePipelineSource");
}

// ---- Swap ramps ----

void AudioMixer::armSwapRamp(int sampleRate, std::int64_t durationUs)
{
    if (sampleRate <= 0) {
        spdlog::debug("AudioMixer::armSwapRamp: sampleRate={} <= 0, no-op", sampleRate);
        return;
    }
    const double seconds = durationUs <= 0 ? 0.005 : static_cast<double>(durationUs) / 1e6;
    const long frames = std::lround(sampleRate * seconds);
    if (frames <= 0)
        return;
    const auto n = static_cast<std::int32_t>(std::min<long>(frames, INT32_MAX));
    {
        std::lock_guard lock(m_state->mutex);
        m_state->swapRampInTotal = n;
        m_state->swapRampInRemaining = n;
    }
    spdlog::debug("AudioMixer::armSwapRamp: sampleRate={} durationUs={} frames={}", sampleRate, durationUs, n);
}

void AudioMixer::armSwapRampOut(int sampleRate, std::int64_t durationUs)
{
    if (sampleRate <= 0 || durationUs <= 0) {
        spdlog::debug("AudioMixer::armSwapRampOut: sampleRate={} durationUs={} no-op", sampleRate, durationUs);
        return;
    }
    const long frames = std::lround(static_cast<double>(durationUs) / 1e6 * sampleRate);
    if (frames <= 0)
        return;
    const auto n = static_cast<std::int32_t>(std::min<long>(frames, INT32_MAX));
    {
        std::lock_guard lock(m_state->mutex);
        m_state->swapRampOutTotal = n;
        m_state->swapRampOutRemaining = n;
    }
    spdlog::debug("AudioMixer::armSwapRampOut: sampleRate={} durationUs={} frames={}", sampleRate, durationUs, n);
}

void AudioMixer::clearSwapRampOut()
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->swapRampOutTotal != 0 || m_state->swapRampOutRemaining != 0)
        spdlog::debug("AudioMixer::clearSwapRampOut: disarming residual OUT ramp (total={} remaining={})",
            m_state->swapRampOutTotal, m_state->swapRampOutRemaining);
    m_state->swapRampOutTotal = 0;
    m_state->swapRampOutRemaining = 0;
}

AudioMixer::RampCounters AudioMixer::rampCounters() const
{
    std::lock_guard lock(m_state->mutex);
    const AudioMixerState& s = *m_state;
    return { s.resumeRampTotal, s.resumeRampRemaining, s.swapRampInTotal, s.swapRampInRemaining, s.swapRampOutTotal,
        s.swapRampOutRemaining };
}

// ---- Introspection ----

std::size_t AudioMixer::privateReaderCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->privateReaders.size();
}

std::vector<std::string> AudioMixer::privateReaderPaths() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->privateReaders.paths();
}

std::size_t AudioMixer::stretcherCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stretchers.size();
}

std::vector<std::pair<std::string, int>> AudioMixer::decoderInstances() const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [id, e] : m_state->decoderInstanceMap)
        out.emplace_back(id, e.lane);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kx
