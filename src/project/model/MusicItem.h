#pragma once

#include "project/model/Keyframe.h"
#include "project/model/SectionPin.h"
#include "project/model/VoiceChange.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

// Kinds of MusicItem::mType.
enum class AudioType : std::int32_t {
    Normal = 0, // background music and any imported audio
    SoundEffect = 1, // audio extracted from a video clip
    Voice = 2, // recorded voice-over
};

constexpr std::int32_t toInt(AudioType t)
{
    return static_cast<std::int32_t>(t);
}

// An item of an audio track. Timeline: [startTimeUs, startTimeUs + sliceDurationUs); source window:
// [beginUs, beginUs + sliceDurationUs) of a file durationUs long.
struct MusicItem {
    std::string uuid;
    std::int32_t mType = toInt(AudioType::Normal);
    std::int64_t startTimeUs = 0;
    std::int64_t beginUs = 0;
    std::int64_t sliceDurationUs = 0;
    std::int64_t durationUs = 0;
    std::int32_t laneIndex = 0;
    bool lanePinned = false;
    double volume = 1.0;
    double speed = 1.0;
    bool hasFadeIn = false;
    bool hasFadeOut = false;
    std::int64_t fadeInDurationUs = 0; // in effect only while hasFadeIn
    std::int64_t fadeOutDurationUs = 0; // in effect only while hasFadeOut
    bool denoiseEnabled = false;
    std::int32_t denoiseLevel = 1;
    std::int32_t mZOrder = 0;
    std::string name;
    std::string path; // absolute in memory
    std::string packId;
    std::string packItemId; // empty or "0" for audio that is not from the music library
    std::string assetIdentifier;
    bool locked = false;
    KeyframeContext keyframeContext;
    bool isMuted = false;
    bool isAutoBeatsEnabled = false;
    std::int32_t autoBeatsIntensity = 0;
    bool isVisibleComponent = false;
    std::optional<VoiceChangeParams> voiceChangeParams;
    std::int32_t voiceEffect = 0;
    std::int32_t subtype = -1;
    std::string subArray; // opaque JSON text

    // ---- Run time only ----
    std::int32_t pinStartSec = SectionPin::kNone;
    std::int64_t pinStartFt = 0;
    std::int32_t pinEndSec = SectionPin::kNone;
    std::int64_t pinEndFt = 0;

    std::int64_t timelineEndUs() const { return startTimeUs + sliceDurationUs; }
    AudioType audioType() const { return static_cast<AudioType>(mType); }

    bool operator==(const MusicItem&) const = default;
};

} // namespace kx
