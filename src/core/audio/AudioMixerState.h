#pragma once

// The mixer's state record (private to the mixer's sources).

#include "core/audio/AudioMixTypes.h"
#include "core/audio/AudioTimeStretcher.h"
#include "core/audio/voicefx/VoiceFxCache.h"
#include "core/media/MediaSourceReader.h"
#include "core/playback/DecodeLanes.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace kx {

class MediaSourceCache;
class PlaybackPipeline;

namespace core::audio::denoise {
class AudioDenoiseCache;
}

// Private readers in insertion order; null marks a path known to be unreadable.
class PrivateReaderMap {
public:
    bool contains(const std::string& path) const { return m_index.contains(path); }
    MediaSourceReader* find(const std::string& path) const
    {
        const auto it = m_index.find(path);
        return it == m_index.end() ? nullptr : it->second->second.get();
    }
    std::size_t size() const { return m_entries.size(); }
    void insert(const std::string& path, std::unique_ptr<MediaSourceReader> reader)
    {
        m_entries.emplace_back(path, std::move(reader));
        m_index[path] = std::prev(m_entries.end());
    }
    void evictOldest()
    {
        if (m_entries.empty())
            return;
        if (m_entries.front().second)
            m_entries.front().second->close();
        m_index.erase(m_entries.front().first);
        m_entries.pop_front();
    }
    void clear()
    {
        m_index.clear();
        m_entries.clear();
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const auto& e : m_entries)
            out.push_back(e.first);
        return out;
    }

private:
    using Entry = std::pair<std::string, std::unique_ptr<MediaSourceReader>>;
    std::list<Entry> m_entries;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

struct AudioMixerState {
    MediaSourceCache* mediaSourceCache = nullptr;
    std::thread prefetchThread;
    std::atomic<bool> prefetchRunning { false };
    DecodeLaneMap decoderInstanceMap;
    core::audio::denoise::AudioDenoiseCache* denoiseCache = nullptr;
    CompositionSourceFn compositionSource;
    PrivateReaderMap privateReaders;
    AudioStretcherMap stretchers;
    AudioReaderFn readerOverride;
    VoiceFxCache voiceFxCache;

    SDL_AudioDeviceID deviceId = 0;
    int outputSampleRate = 0;
    int outputChannels = 0;
    bool paused = true;

    // The audio clock; every field is read lock-free by clockUs.
    std::atomic<std::int64_t> positionUs { 0 };
    std::atomic<std::int64_t> lastAdvanceSteadyUs { 0 };
    std::atomic<std::int64_t> bufferUs { 0 };
    std::atomic<std::int64_t> floorUs { 0 };
    std::atomic<bool> steadyAnchorActive { false };
    std::atomic<std::int64_t> anchorPositionUs { 0 };
    std::atomic<std::int64_t> anchorSteadyUs { 0 };
    std::atomic<bool> running { false };
    std::atomic<std::int64_t> lastCallbackSteadyUs { 0 };

    std::atomic<bool> timeStretchEnabled { false };
    std::atomic<bool> holdingClock { false };

    std::int32_t resumeRampTotal = 0;
    std::int32_t resumeRampRemaining = 0;
    bool deviceStarted = false;
    int pauseFadeState = 0; // 0 none, 1 fade-out pending, 2 silent

    mutable std::mutex mutex;

    PlaybackPipeline* activePipeline = nullptr;
    std::string activePipelinePath;

    std::int32_t swapRampInTotal = 0;
    std::int32_t swapRampInRemaining = 0;
    std::int32_t swapRampOutTotal = 0;
    std::int32_t swapRampOutRemaining = 0;

    std::atomic<SteadyClockFn> steadyClock { nullptr };
};

} // namespace kx
