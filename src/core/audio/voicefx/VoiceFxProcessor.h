#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class VoiceFxEngine;

// One clip's voice effect: an engine of effect stages fed with the catalogue item's flat parameter
// vector, a dry-to-wet crossfade after every (re)start and a loudness match. Keeps its state between
// buffers; the owning cache resets it on a jump.
class VoiceFxProcessor {
public:
    VoiceFxProcessor(std::int32_t itemId, std::vector<float> params, std::int32_t sampleRate, std::int32_t channels);
    ~VoiceFxProcessor();

    VoiceFxProcessor(const VoiceFxProcessor&) = delete;
    VoiceFxProcessor& operator=(const VoiceFxProcessor&) = delete;

    // Processes frames x channels interleaved samples in place, in the caller's mixing format.
    void process(std::int16_t* samples, std::int32_t frames, std::int32_t sampleRate, std::int32_t channels);

    // Restarts the effect's state and the dry-to-wet fade.
    void reset();

    std::int32_t itemId() const { return m_itemId; }

    // Source position of the last block handed out by the cache (-1 before the first); read and
    // written by the owning cache only.
    std::int64_t lastSourceUs = -1;

private:
    std::unique_ptr<VoiceFxEngine> m_engine;
    float m_gain = 1.0f;
    std::int32_t m_itemId = 0;
    std::vector<float> m_params;
    std::int32_t m_crossfadeFrames = 1;
    std::int32_t m_crossfadeRemaining = 0;
    std::vector<std::int16_t> m_wet;
    std::vector<std::int16_t> m_dry;
};

} // namespace kx
