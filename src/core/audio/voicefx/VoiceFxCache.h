#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class VoiceFxProcessor;

// A clip that may need its voice-effect processor ready before playback reaches it.
struct VoiceFxPrewarmCandidate {
    std::string uuid;
    std::int32_t voiceEffectId = 0;
    std::int64_t startUs = 0; // the layer's timeline span
    std::int64_t endUs = 0;
    std::string voiceFxShareFromUuid; // may be empty
};

// Most-recently-used cache of voice-effect processors, one per clip uuid (capacity 8). Prepared
// ahead of playback on the GUI thread; looked up (never created) on the audio thread.
class VoiceFxCache {
public:
    static constexpr std::size_t kCapacity = 8;

    // The clip's processor when one was prepared for this effect id, else null. Resets the
    // processor when sourceUs jumps more than 0.5 s from its previous block.
    std::shared_ptr<VoiceFxProcessor> lookup(const std::string& uuid, std::int32_t voiceEffectId, std::int64_t sourceUs);

    // Makes sure the clip has a processor for this effect (constructed outside the lock), or
    // shares the processor of shareFromUuid when that clip continues it.
    void prepare(const std::string& uuid, std::int32_t voiceEffectId, std::vector<float> params, std::int32_t sampleRate,
        std::int32_t channels, const std::string& shareFromUuid);

    void clear();

    std::size_t size() const;

private:
    struct Entry {
        std::string uuid;
        std::int32_t voiceEffectId = 0;
        std::shared_ptr<VoiceFxProcessor> processor;
    };

    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

// Chooses up to maxCount clips to prepare around timeUs: under the playhead first, then upcoming
// (soonest first), then past (most recently ended first); each uuid once.
std::vector<VoiceFxPrewarmCandidate> selectVoiceFxPrewarmTargets(
    const std::vector<VoiceFxPrewarmCandidate>& candidates, std::int64_t timeUs, int maxCount);

} // namespace kx
