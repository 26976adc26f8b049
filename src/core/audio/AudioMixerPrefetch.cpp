// Pre-opening of the audio readers that the mix will read, ahead of playback.

#include "core/audio/AudioLayerMixing.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/AudioMixerState.h"
#include "core/cache/MediaSourceCache.h"

#include <spdlog/spdlog.h>

#include <system_error>
#include <unordered_set>

namespace kx {
namespace {

std::vector<AudioMixer::PrefetchTarget> resolveTargets(
    const std::vector<const CompositionLayer*>& layers, std::int64_t t, DecodeLaneMap snapshot)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::unordered_set<std::string> seen;
    for (const CompositionLayer* original : layers) {
        if (original == nullptr)
            continue;
        const auto substituted = substituteReplacementAudio(*original);
        const CompositionLayer& l = substituted ? *substituted : *original;
        if (!layerSoundsInWindow(l, t, t))
            continue;
        std::string key = audioSourceKey(l.sourcePath, l.sourceTimeUs(std::max(t, l.startUs)));
        if (!seen.insert(key).second)
            continue;
        pairs.emplace_back(l.uuid.empty() ? key : l.uuid, l.sourcePath);
    }
    assignDecodeLanes(snapshot, pairs, std::string(), 3);
    std::vector<AudioMixer::PrefetchTarget> targets;
    targets.reserve(pairs.size());
    for (const auto& [identity, path] : pairs) {
        const auto it = snapshot.find(identity);
        targets.push_back({ path, it != snapshot.end() ? it->second.lane : 0 });
    }
    return targets;
}

} // namespace

std::vector<AudioMixer::PrefetchTarget> AudioMixer::resolvePrefetchTargets(
    const std::vector<const CompositionLayer*>& layers, std::int64_t timeUs) const
{
    DecodeLaneMap snapshot;
    {
        std::lock_guard lock(m_state->mutex);
        snapshot = m_state->decoderInstanceMap;
    }
    return resolveTargets(layers, timeUs, std::move(snapshot));
}

void AudioMixer::prefetchSourcesNow(const std::vector<const CompositionLayer*>& layers, std::int64_t timeUs)
{
    MediaSourceCache* cache = nullptr;
    DecodeLaneMap snapshot;
    {
        std::lock_guard lock(m_state->mutex);
        cache = m_state->mediaSourceCache;
        snapshot = m_state->decoderInstanceMap;
    }
    if (cache == nullptr)
        return;
    for (const PrefetchTarget& target : resolveTargets(layers, timeUs, std::move(snapshot)))
        cache->prewarmAudio(target.path, target.instance);
}

void AudioMixer::prefetchSourcesAsync(const std::vector<const CompositionLayer*>& layers, std::int64_t timeUs)
{
    AudioMixerState& s = *m_state;
    MediaSourceCache* cache = nullptr;
    DecodeLaneMap snapshot;
    {
        std::lock_guard lock(s.mutex);
        cache = s.mediaSourceCache;
        snapshot = s.decoderInstanceMap;
    }
    if (cache == nullptr)
        return;
    std::vector<PrefetchTarget> targets;
    for (PrefetchTarget& target : resolveTargets(layers, timeUs, std::move(snapshot)))
        if (!cache->isAudioWarm(target.path, target.instance))
            targets.push_back(std::move(target));
    if (targets.empty())
        return;
    if (s.prefetchRunning.exchange(true))
        return; // a worker runs: the request is dropped
    if (s.prefetchThread.joinable())
        s.prefetchThread.join();
    s.prefetchThread = std::thread([this, targets = std::move(targets)]() {
        AudioMixerState& st = *m_state;
        for (const PrefetchTarget& target : targets) {
            MediaSourceCache* current = nullptr;
            {
                std::lock_guard lock(st.mutex);
                current = st.mediaSourceCache;
            }
            if (current == nullptr)
                break;
            current->prewarmAudio(target.path, target.instance);
        }
        st.prefetchRunning.store(false);
    });
}

void AudioMixer::joinPrefetchThread()
{
    std::thread worker = std::move(m_state->prefetchThread);
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id()) {
            // Joining from the worker itself would deadlock.
            worker.detach();
            m_state->prefetchRunning.store(false);
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        }
        worker.join();
    }
    m_state->prefetchRunning.store(false);
}

bool AudioMixer::isPrefetchRunning() const
{
    return m_state->prefetchRunning.load();
}

} // namespace kx
