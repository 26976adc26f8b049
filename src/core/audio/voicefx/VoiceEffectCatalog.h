#pragma once

#include <cstdint>
#include <string>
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

// One voice effect of the catalogue.
struct VoiceEffectEntry {
    std::int32_t itemId = 0; // 0 or below: no effect
    std::string name; // UTF-8
    std::string nameEn; // the English display name; `name` when the file has none
    std::string icon; // icon key, e.g. "icon_voice_robot"
    float volumeRatio = 1.0f; // linear gain applied to the clip's audio with this effect
    std::vector<VoiceEffectParam> params; // stages, run in this order
};

// The voice effects a clip's audio can get, read from "voice_effects.json" in a folder the owner finds
// (findVoiceEffectsDir). Filled once by its owner and read-only afterwards; no lock, so the owner
// finishes `load` before handing the catalogue to other threads.
//
// File: an array of groups; each group's "items" array gives entries in file order. Malformed
// members take defaults or are skipped; only a missing file, broken JSON or a root that is not an
// array fail the load (logged), leaving the catalogue empty.
class VoiceEffectCatalog {
public:
    // Replaces all entries with those of <dirUtf8>/voice_effects.json. True when at least one entry
    // was read.
    bool load(const std::string& dirUtf8);

    bool loaded() const { return m_loaded; }
    const std::vector<VoiceEffectEntry>& entries() const { return m_entries; }

    // The first entry with this id, in file order; null when there is none. Valid until the next load.
    const VoiceEffectEntry* findById(std::int32_t itemId) const;

    // The flat parameter list the voice-effect processing takes: stage count, then per stage its
    // type, its value count and (index, value) pairs, all as floats. Empty for "no effect" and for
    // effects without stages. Pure: callable from any thread.
    static std::vector<float> paramsFor(const VoiceEffectEntry& entry);

private:
    bool m_loaded = false;
    std::vector<VoiceEffectEntry> m_entries;
};

} // namespace kx
