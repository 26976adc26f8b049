#include "core/voicefx/VoiceEffectCatalog.h"

namespace kx {

std::vector<float> VoiceEffectCatalog::paramsFor(const VoiceEffectEntry& entry)
{
    std::vector<float> flat;
    if (entry.itemId <= 0 || entry.params.empty()) {
        return flat;
    }
    std::size_t length = 1;
    for (const VoiceEffectParam& stage : entry.params) {
        length += 2 + 2 * stage.values.size();
    }
    flat.reserve(length);
    flat.push_back(static_cast<float>(entry.params.size()));
    for (const VoiceEffectParam& stage : entry.params) {
        flat.push_back(static_cast<float>(stage.type));
        flat.push_back(static_cast<float>(stage.values.size()));
        for (const VoiceEffectParam::Value& pair : stage.values) {
            flat.push_back(static_cast<float>(pair.index));
            flat.push_back(pair.value);
        }
    }
    return flat;
}

} // namespace kx
