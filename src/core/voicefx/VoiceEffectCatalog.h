#pragma once

#include <cstdint>
#include <vector>

namespace kx {

// One DSP stage of a voice effect: its kind and its numbered values, in catalogue order.
struct VoiceEffectParam {
    struct Value {
        std::int32_t index = 0;
        float value = 0.0f;
    };
    std::int32_t type = 0;
    std::vector<Value> values;
};

// One voice effect as the catalogue holds it (the fields the parameter packing reads).
struct VoiceEffectEntry {
    std::int32_t itemId = 0; // 0 or below: no effect
    std::vector<VoiceEffectParam> params;
};

// The catalogue of voice effects.
class VoiceEffectCatalog {
public:
    // The flat parameter list the voice-effect processing takes: stage count, then per stage its
    // type, its value count and (index, value) pairs, all as floats. Empty for "no effect" and for
    // effects without stages. Pure: callable from any thread.
    static std::vector<float> paramsFor(const VoiceEffectEntry& entry);
};

} // namespace kx
