// The mixer's render: SDL's callback and sampleAudio, with the reader that serves the layer mix.

#include "core/audio/AudioGainEnvelopes.h"
#include "core/audio/AudioLayerMixing.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/AudioMixerState.h"
#include "core/cache/MediaSourceCache.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace kx {
namespace {

// Scratch of the rendering thread, cleared at the start of every render.
struct RenderScratch {
    std::unordered_map<std::string, int> sourceKeyInstances; // source key -> decoder instance
    std::unordered_map<std::string, AudioPcmS16> reuse; // source key -> block read in this render
    std::vector<std::int16_t> deviceBuffer;
};

RenderScratch& renderScratch()
{
    thread_local RenderScratch scratch;
    return scratch;
}

bool sameLayer(const CompositionLayer& a, const CompositionLayer& b)
{
    return a.uuid == b.uuid && a.sourcePath == b.sourcePath && a.startUs == b.startUs;
}

bool isAudibleKind(const CompositionLayer& l)
{
    return l.kind == layer_kind::Video || l.kind == layer_kind::Audio;
}

} // namespace

void AudioMixer::sampleAudioForDevice(std::uint8_t* stream, int lengthBytes)
{
    if (stream == nullptr || lengthBytes <= 0)
        return;
    AudioMixerState& s = *m_state;
    const std::int64_t t = now();
    const std::int64_t previous = s.lastCallbackSteadyUs.exchange(t);
    if (previous > 0 && t - previous > 60000)
        spdlog::trace("[{}] callbackGap gapUs={}", "sampleAudioForDevice", t - previous);

    int channels = 0;
    {
        std::lock_guard lock(s.mutex);
        channels = s.outputChannels;
    }
    if (channels <= 0 || channels > std::numeric_limits<int>::max() / 2) {
        std::memset(stream, 0, static_cast<std::size_t>(lengthBytes));
        return;
    }
    const int frameBytes = channels * 2;
    std::vector<std::int16_t>& buffer = renderScratch().deviceBuffer;
    sampleAudio(lengthBytes / frameBytes, &buffer);
    const std::size_t produced = std::min(buffer.size() * sizeof(std::int16_t), static_cast<std::size_t>(lengthBytes));
    if (produced > 0)
        std::memcpy(stream, buffer.data(), produced);
    if (produced < static_cast<std::size_t>(lengthBytes))
        std::memset(stream + produced, 0, static_cast<std::size_t>(lengthBytes) - produced);
}

void AudioMixer::sampleAudio(int frames, std::vector<std::int16_t>* out)
{
    if (out == nullptr)
        return;
    AudioMixerState& s = *m_state;
    int rate = 0;
    int channels = 0;
    int pauseState = 0;
    CompositionSourceFn source;
    {
        std::lock_guard lock(s.mutex);
        rate = s.outputSampleRate;
        channels = s.outputChannels;
        source = s.compositionSource;
        if (s.deviceId != 0 && s.paused) {
            pauseState = s.pauseFadeState;
            if (pauseState == 1)
                s.pauseFadeState = 2;
        }
    }
    if (rate < 1)
        rate = kDefaultSampleRate;
    if (channels < 1)
        channels = kDefaultChannels;
    if (frames <= 0) {
        out->clear();
        return;
    }
    const std::size_t total = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    if (pauseState == 2) {
        out->assign(total, 0);
        return;
    }
    if (!source) {
        out->assign(total, 0);
        if (pauseState != 1)
            advanceClock(frames, rate);
        return;
    }

    // Layers of the frames at both ends of the window (the composition source runs unlocked).
    const std::int64_t T = s.positionUs.load();
    const std::int64_t H = static_cast<std::int64_t>(frames) * 1000000 / rate;
    const CompositionFrame first = source(T);
    const CompositionFrame last = source(std::max(T, T + H - 1));
    std::vector<const CompositionLayer*> layers;
    layers.reserve(first.layers.size() + last.layers.size());
    for (const CompositionLayer& l : first.layers)
        if (isAudibleKind(l))
            layers.push_back(&l);
    for (const CompositionLayer& l : last.layers) {
        if (!isAudibleKind(l))
            continue;
        const bool known
            = std::any_of(layers.begin(), layers.end(), [&](const CompositionLayer* p) { return sameLayer(*p, l); });
        if (!known)
            layers.push_back(&l);
    }
    spdlog::trace("[{}] readUs={} audioLayers={}", "sampleAudio", T, layers.size());

    std::lock_guard lock(s.mutex);
    const std::int64_t mixStart = now();

    // Decoder instances: layers of one path read through different reader instances.
    RenderScratch& scratch = renderScratch();
    scratch.sourceKeyInstances.clear();
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::vector<std::string> keys;
        std::unordered_set<std::string> seen;
        for (const CompositionLayer* original : layers) {
            const auto substituted = substituteReplacementAudio(*original);
            const CompositionLayer& l = substituted ? *substituted : *original;
            if (!layerSoundsInWindow(l, T, T + H))
                continue;
            std::string key = audioSourceKey(l.sourcePath, l.sourceTimeUs(std::max(T, l.startUs)));
            if (!seen.insert(key).second)
                continue;
            pairs.emplace_back(l.uuid.empty() ? key : l.uuid, l.sourcePath);
            keys.push_back(std::move(key));
        }
        assignDecodeLanes(s.decoderInstanceMap, pairs, std::string(), 3);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto it = s.decoderInstanceMap.find(pairs[i].first);
            scratch.sourceKeyInstances[keys[i]] = it != s.decoderInstanceMap.end() ? it->second.lane : 0;
        }
    }
    scratch.reuse.clear();

    const AudioReaderFn reader = [this](const std::string& path, std::int64_t sourceUs, std::int32_t n,
                                     std::int32_t sampleRate, std::int32_t ch, std::int32_t kind, AudioPcmS16* block) {
        return readForMix(path, sourceUs, n, sampleRate, ch, kind, block);
    };
    const TransitionWindow* window = first.transition.active ? &first.transition : nullptr;
    mixLayers(layers, T, frames, rate, channels, reader, out, s.denoiseCache,
        s.timeStretchEnabled.load() ? &s.stretchers : nullptr, &s.voiceFxCache, window);

    if (s.resumeRampRemaining > 0 && s.resumeRampTotal > 0 && !out->empty())
        applyResumeRamp(out->data(), frames, channels, s.resumeRampTotal, s.resumeRampRemaining);
    if (pauseState == 1 && !out->empty())
        applyPauseFadeOut(out->data(), frames, channels, pauseResumeFadeFrames(rate));
    const std::int64_t duration = now() - mixStart;
    if (duration > 5000)
        spdlog::trace("[{}] slow-mix durUs={} frames={} layers={}", "sampleAudio", duration, frames, layers.size());
    if (!s.holdingClock.load() && pauseState != 1)
        advanceClock(frames, rate);
}

int AudioMixer::readForMix(const std::string& path, std::int64_t sourceUs, std::int32_t frames, std::int32_t sampleRate,
    std::int32_t channels, std::int32_t kind, AudioPcmS16* out)
{
    // Called by mixLayers with the mixer mutex held.
    AudioMixerState& s = *m_state;
    if (out == nullptr)
        return -1;
    if (kind == layer_kind::Video && s.holdingClock.load()) {
        out->samples.clear();
        return 0;
    }
    RenderScratch& scratch = renderScratch();
    std::string key = audioSourceKey(path, sourceUs);
    if (const auto hit = scratch.reuse.find(key); hit != scratch.reuse.end()) {
        *out = hit->second;
        return 0;
    }
    if (s.readerOverride) {
        const int rc = s.readerOverride(path, sourceUs, frames, sampleRate, channels, kind, out);
        if (rc == 0 && out->isValid())
            scratch.reuse.emplace(std::move(key), *out);
        return rc;
    }
    if (s.mediaSourceCache != nullptr) {
        const auto inst = scratch.sourceKeyInstances.find(key);
        const int instance = inst != scratch.sourceKeyInstances.end() ? inst->second : 0;
        const int rc
            = s.mediaSourceCache->readAudioPcmAtInstance(path, sourceUs, frames, sampleRate, channels, *out, instance);
        if (rc == 0 && out->isValid())
            scratch.reuse.emplace(std::move(key), *out);
        return rc;
    }
    if (!s.privateReaders.contains(path)) {
        if (s.privateReaders.size() > 15)
            s.privateReaders.evictOldest();
        auto reader = std::make_unique<MediaSourceReader>();
        reader->setAudioOnly(true);
        reader->setAudioOutputFormat(sampleRate, channels);
        const int rc = reader->open(path);
        const MediaSourceReader::Info info = reader->info();
        if (rc != 0 || !info.hasAudio) {
            spdlog::warn("AudioMixer: open({}) for audio failed rc={}; caching as bad", path, rc);
            reader.reset();
        } else {
            spdlog::info("AudioMixer: opened audio source {} sr={} ch={} dur={}us", path, info.sampleRate,
                info.channels, info.durationUs);
        }
        s.privateReaders.insert(path, std::move(reader));
    }
    MediaSourceReader* reader = s.privateReaders.find(path);
    if (reader == nullptr)
        return -1;
    const int rc = reader->readAudioPcmAt(sourceUs, frames, *out);
    if (rc == 0 && out->isValid())
        scratch.reuse.emplace(std::move(key), *out);
    return rc;
}

} // namespace kx
