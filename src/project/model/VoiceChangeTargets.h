#pragma once

// The clips of a page that can carry a voice change, and the test of a trim that took a clip's
// range outside the audio its voice change converted.

#include "project/model/VoiceChange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

struct PageState;

// One clip that can take a voice change: a video slice with audio or a music item.
struct VoiceChangeTarget {
    std::string uuid;
    std::string sourcePath;
    std::string trackUuid;
    std::int64_t sourceStartUs = 0;
    std::int64_t sourceDurationUs = 0;
    std::optional<VoiceChangeParams> current;

    bool operator==(const VoiceChangeTarget&) const = default;
};

// The targets of a page: first the video slices of unlocked video tracks (track and item order)
// that are not locked in the editor, whose media is a video with audio and a path, with an
// in-point at or after 0 and an end after it (the out-point when it lies after the in-point,
// else the media length); then the music items of unlocked audio tracks that are not locked,
// have a path, an in-point at or after 0 and a positive length.
std::vector<VoiceChangeTarget> collectVoiceChangeTargets(const PageState& page);

// True when the clip kept its source and its voice but a trim moved its range outside the audio
// that the voice change converted: same uuid and source path, both carry a voice change with the
// same voice, the baseline's voice change covered the baseline range and does not cover the
// present range.
bool voiceChangeLostCoverage(const VoiceChangeTarget& baseline, const VoiceChangeTarget& present);

} // namespace kx
