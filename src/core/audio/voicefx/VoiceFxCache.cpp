#include "core/audio/voicefx/VoiceFxCache.h"

#include "core/audio/voicefx/VoiceFxProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <tuple>
#include <unordered_set>

namespace kx {
namespace {

constexpr std::int64_t kJumpResetUs = 500000;

} // namespace

std::shared_ptr<VoiceFxProcessor> VoiceFxCache::lookup(
    const std::string& uuid, std::int32_t voiceEffectId, std::int64_t sourceUs)
{
    std::lock_guard lock(m_mutex);
    auto found = m_index.find(uuid);
    if (found == m_index.end())
        return nullptr;
    auto it = found->second;
    if (it->voiceEffectId != voiceEffectId || !it->processor)
        return nullptr;
    auto& processor = *it->processor;
    if (processor.lastSourceUs >= 0 && std::llabs(sourceUs - processor.lastSourceUs) > kJumpResetUs)
        processor.reset();
    processor.lastSourceUs = sourceUs;
    m_entries.splice(m_entries.begin(), m_entries, it);
    return it->processor;
}

void VoiceFxCache::prepare(const std::string& uuid, std::int32_t voiceEffectId, std::vector<float> params,
    std::int32_t sampleRate, std::int32_t channels, const std::string& shareFromUuid)
{
    if (uuid.empty() || params.empty())
        return;

    auto putFront = [this](const std::string& id, std::int32_t effectId, std::shared_ptr<VoiceFxProcessor> processor) {
        auto found = m_index.find(id);
        if (found == m_index.end()) {
            m_entries.push_front(Entry { id, effectId, std::move(processor) });
            m_index[id] = m_entries.begin();
            while (m_entries.size() > kCapacity) {
                m_index.erase(m_entries.back().uuid);
                m_entries.pop_back();
            }
            return;
        }
        found->second->voiceEffectId = effectId;
        found->second->processor = std::move(processor);
        m_entries.splice(m_entries.begin(), m_entries, found->second);
    };

    {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(uuid);
        const bool exists = found != m_index.end();
        const bool sameAndBuilt = exists && found->second->voiceEffectId == voiceEffectId && found->second->processor;
        const bool ready = sameAndBuilt && found->second->processor->lastSourceUs >= 0;
        if (!shareFromUuid.empty() && !ready) {
            auto source = m_index.find(shareFromUuid);
            if (source != m_index.end() && source->second->voiceEffectId == voiceEffectId && source->second->processor) {
                putFront(uuid, voiceEffectId, source->second->processor);
                return;
            }
        }
        if (sameAndBuilt)
            return;
    }

    // Construction runs a short warm-up: keep it outside the lock so the audio thread never waits on it.
    auto processor = std::make_shared<VoiceFxProcessor>(voiceEffectId, std::move(params), sampleRate, channels);
    std::lock_guard lock(m_mutex);
    putFront(uuid, voiceEffectId, std::move(processor));
}

void VoiceFxCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_index.clear();
    m_entries.clear();
}

std::size_t VoiceFxCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::vector<VoiceFxPrewarmCandidate> selectVoiceFxPrewarmTargets(
    const std::vector<VoiceFxPrewarmCandidate>& candidates, std::int64_t timeUs, int maxCount)
{
    std::vector<VoiceFxPrewarmCandidate> chosen;
    if (maxCount <= 0)
        return chosen;
    struct Ranked {
        int priority;
        std::int64_t key;
        std::size_t position;
    };
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& c = candidates[i];
        if (c.uuid.empty() || c.voiceEffectId <= 0)
            continue;
        if (timeUs < c.startUs)
            ranked.push_back({ 1, c.startUs, i });
        else if (timeUs < c.endUs)
            ranked.push_back({ 0, 0, i });
        else if (c.startUs < timeUs)
            ranked.push_back({ 2, -c.endUs, i });
        else
            ranked.push_back({ 1, c.startUs, i });
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.priority, a.key, a.position) < std::tie(b.priority, b.key, b.position);
    });
    std::unordered_set<std::string> taken;
    for (const auto& r : ranked) {
        if (static_cast<int>(chosen.size()) >= maxCount)
            break;
        if (taken.insert(candidates[r.position].uuid).second)
            chosen.push_back(candidates[r.position]);
    }
    return chosen;
}

} // namespace kx
