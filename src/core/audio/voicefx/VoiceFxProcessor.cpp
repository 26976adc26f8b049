#include "core/audio/voicefx/VoiceFxProcessor.h"

// The effect engine arrives with the voice-effect stages; until then a processor passes audio through.
namespace kx {

class VoiceFxEngine { };

VoiceFxProcessor::VoiceFxProcessor(std::int32_t itemId, std::vector<float> params, std::int32_t, std::int32_t)
    : m_itemId(itemId)
    , m_params(std::move(params))
{
}

VoiceFxProcessor::~VoiceFxProcessor() = default;

void VoiceFxProcessor::process(std::int16_t*, std::int32_t, std::int32_t, std::int32_t) { }

void VoiceFxProcessor::reset() { m_crossfadeRemaining = m_crossfadeFrames; }

} // namespace kx
