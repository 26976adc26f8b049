#include "core/audio/capture/AudioCaptureDevice.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kx::core::audio {

namespace {

void sdlCaptureCallback(void* userdata, Uint8* stream, int len)
{
    static_cast<AudioCaptureDevice*>(userdata)->onAudioCaptured(stream, len);
}

// SDL's audio subsystem is reference-counted: every successful init is paired with one quit.
bool initSdlAudio()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SPDLOG_ERROR("AudioCaptureDevice: SDL_InitSubSystem(AUDIO) failed: {}", SDL_GetError());
        return false;
    }
    return true;
}

} // namespace

std::int64_t AudioCaptureDevice::steadyNowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

AudioCaptureDevice::AudioCaptureDevice()
    : AudioCaptureDevice(Clock {})
{
}

AudioCaptureDevice::AudioCaptureDevice(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&AudioCaptureDevice::steadyNowUs))
{
}

AudioCaptureDevice::~AudioCaptureDevice()
{
    close();
    m_callback = nullptr;
}

void AudioCaptureDevice::closeDevice()
{
    if (m_deviceId != 0) {
        SDL_PauseAudioDevice(m_deviceId, 1);
        // Joins SDL's capture thread: nothing runs onAudioCaptured after this.
        SDL_CloseAudioDevice(m_deviceId);
        m_deviceId = 0;
    }
    m_running.store(false, std::memory_order_release);
    m_callback = nullptr;
    if (m_sdlAudioInitialised) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_sdlAudioInitialised = false;
    }
}

std::int32_t AudioCaptureDevice::open(const std::string& deviceName, Callback callback)
{
    if (m_deviceId != 0)
        closeDevice();
    if (!m_sdlAudioInitialised) {
        if (!initSdlAudio())
            return -1;
        m_sdlAudioInitialised = true;
    }

    SDL_AudioSpec want {};
    want.freq = kSampleRate;
    want.format = AUDIO_S16;
    want.channels = kChannels;
    want.samples = kBufferFrames;
    want.callback = &sdlCaptureCallback;
    want.userdata = this;
    SDL_AudioSpec have {};
    // The callback must be in place before SDL's thread can call it; the device starts paused.
    m_callback = std::move(callback);
    const SDL_AudioDeviceID id
        = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 1, &want, &have, 0);
    if (id == 0) {
        SPDLOG_ERROR("AudioCaptureDevice: SDL_OpenAudioDevice(iscapture=1) failed: {}", SDL_GetError());
        m_callback = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_sdlAudioInitialised = false;
        return -1;
    }
    m_deviceId = id;

    std::string displayName = deviceName;
    if (displayName.empty()) {
        displayName = "<default>";
        char* name = nullptr;
        SDL_AudioSpec defaultSpec {};
        if (SDL_GetDefaultAudioInfo(&name, &defaultSpec, 1) == 0 && name) {
            displayName += " -> ";
            displayName += name;
        }
        SDL_free(name);
    }
    SPDLOG_INFO("AudioCaptureDevice: opened '{}' sr={} ch={} bufFrames={}", displayName, have.freq,
        static_cast<int>(have.channels), static_cast<int>(have.samples));
    return 0;
}

void AudioCaptureDevice::start()
{
    if (m_deviceId == 0)
        return;
    // The capture thread is paused here, so the plain fields can be reset without a lock.
    SDL_LockAudioDevice(m_deviceId);
    m_zeroRunUs.store(0, std::memory_order_release);
    m_quietRunUs = 0;
    m_quietStartUs = 0;
    m_stats = CaptureStats {};
    m_lastCallbackUs.store(m_clock(), std::memory_order_release);
    m_running.store(true, std::memory_order_release);
    SDL_UnlockAudioDevice(m_deviceId);
    SDL_PauseAudioDevice(m_deviceId, 0);
}

void AudioCaptureDevice::close()
{
    if (m_deviceId == 0)
        return;
    closeDevice();
}

bool AudioCaptureDevice::isStalled() const
{
    if (!m_running.load(std::memory_order_acquire))
        return false;
    return m_clock() - m_lastCallbackUs.load(std::memory_order_acquire) > kStallUs;
}

void AudioCaptureDevice::onAudioCaptured(const std::uint8_t* data, int len)
{
    m_lastCallbackUs.store(m_clock(), std::memory_order_release);
    if (len < 0 || len % kBytesPerFrame != 0) {
        SPDLOG_ERROR("AudioCaptureDevice: callback buffer not frame-aligned, len={}", len);
        return;
    }
    const std::int32_t frames = len / kBytesPerFrame;
    const auto* samples = reinterpret_cast<const std::int16_t*>(data);
    int peak = 0;
    bool allZero = true;
    for (std::int32_t i = 0; i < frames * kChannels; ++i) {
        const int v = std::abs(static_cast<int>(samples[i]));
        peak = std::max(peak, v);
        allZero = allZero && v == 0;
    }
    m_level.store(static_cast<float>(peak) / 32767.0f, std::memory_order_relaxed);

    const std::int64_t durUs = frames > 0 ? static_cast<std::int64_t>(frames) * 1000000 / kSampleRate : 0;
    if (allZero)
        m_zeroRunUs.fetch_add(durUs, std::memory_order_acq_rel);
    else
        m_zeroRunUs.store(0, std::memory_order_release);

    if (peak <= kQuietPeak) {
        if (m_quietRunUs == 0)
            m_quietStartUs = m_stats.capturedUs;
        m_quietRunUs += durUs;
    } else if (m_quietRunUs > 0) {
        // Leading silence (a run from capture time 0) is never a gap.
        if (m_quietRunUs >= kMinGapUs && m_quietStartUs != 0) {
            m_stats.gapCount += 1;
            m_stats.gapTotalUs += m_quietRunUs;
            m_stats.gapMaxUs = std::max(m_stats.gapMaxUs, m_quietRunUs);
            if (m_stats.gapSampleCount < CaptureStats::kMaxGapSamples) {
                m_stats.gapStartUs[m_stats.gapSampleCount] = m_quietStartUs;
                m_stats.gapLengthUs[m_stats.gapSampleCount] = m_quietRunUs;
                ++m_stats.gapSampleCount;
            }
        }
        m_quietRunUs = 0;
    }
    m_stats.capturedUs += durUs;

    if (m_callback)
        m_callback(samples, frames, allZero);
}

bool AudioCaptureDevice::hasMicrophone()
{
    if (!initSdlAudio())
        return false;
    const int count = SDL_GetNumAudioDevices(1);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return count > 0;
}

bool AudioCaptureDevice::hasMicrophonePermission()
{
    AudioCaptureDevice probe;
    const std::int32_t rc = probe.open({}, [](const std::int16_t*, std::int32_t, bool) {});
    probe.close();
    if (rc != 0) {
        SPDLOG_WARN("AudioCaptureDevice: microphone open probe failed, treating as permission denied");
        return false;
    }
    return true;
}

} // namespace kx::core::audio
