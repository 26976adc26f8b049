#pragma once
// Quick facts about a media file without opening a decoder: duration, picture size, frame rate
// and audio presence of a video; the duration of an audio file.
#include <cstdint>
#include <filesystem>

namespace kx {

struct MediaBasics {
    bool ok = false; // a usable video stream: duration, width and height all positive
    int64_t durationUs = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool hasAudio = false;
    double fps = 0.0;
};

// Never throws for media errors; failures come back as ok == false (and an error line in the log).
MediaBasics probeMediaBasics(const std::filesystem::path& path);

// The audio duration in microseconds; 0 when it cannot be determined.
int64_t probeAudioDurationUs(const std::filesystem::path& path);

} // namespace kx
