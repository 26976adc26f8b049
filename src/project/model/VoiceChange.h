#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Result of changing the voice of a slice's or music item's audio over a source range.
struct VoiceChangeParams {
    std::string voiceId;
    std::string audioPath; // absolute path of the changed audio
    std::int64_t originalRangeStartUs = 0;
    std::int64_t originalRangeDurationUs = 0;
    std::string voiceName;

    // True when the changed audio can stand in for the source window [beginUs, beginUs + lengthUs).
    bool covers(std::int64_t beginUs, std::int64_t lengthUs) const;

    // True when a voice is named and audioPath is a non-empty regular file (a symbolic link does
    // not count).
    bool hasUsableAudio() const;

    bool operator==(const VoiceChangeParams&) const = default;
};

} // namespace kx
