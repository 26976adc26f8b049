#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Media kinds of VideoSliceSourceRecord::type.
namespace media_type {
inline constexpr std::int32_t Video = 1000;
inline constexpr std::int32_t Photo = 1002;
inline constexpr std::int32_t Blank = 1008; // blank filler or gap
inline constexpr std::int32_t Magnifier = 4001;
inline constexpr std::int32_t Mosaic = 4002;
} // namespace media_type

// builtinSubType of a slice that holds the result of an AI transition task.
inline constexpr std::int32_t kAiTransitionSubType = 8000;

// The source of a slice (its "media info").
struct VideoSliceSourceRecord {
    std::int32_t type = media_type::Photo;
    std::string imagePath; // source path (absolute in memory)
    std::string imagePreviewPath;
    std::int32_t imagePreviewFrameCount = 1;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int64_t durationUs = 0;
    double fps = 0.0;
    bool hasAudio = false;
    std::int64_t gopUs = 0;
    std::string videoCodecName;
    std::string originalFileName;
    std::string localIdentifier;
    std::string mediaIdentifier;
    std::int64_t creationDateMs = 0;
    std::int32_t builtinSubType = 0;
    std::int32_t resourceLibraryType = 0;
    std::string name;
    std::string packId;
    std::string packItemId;
    bool isAnimated = false;
    bool fromElements = false;
    bool isGif = false;
    std::string resizeProperty; // opaque JSON text
    std::string frozenFrameSource; // opaque JSON text
    std::string aiResultInfo; // opaque JSON text
    std::string svg;

    bool operator==(const VideoSliceSourceRecord&) const = default;
};

// Shorter name used by some callers.
using MediaInfo = VideoSliceSourceRecord;

// The baked reversed copy of a slice's source. `mediaInfo.imagePath` is the reversed file.
struct ReverseInfo {
    bool valid = false; // false until read or set
    VideoSliceSourceRecord mediaInfo;
    std::int64_t startUs = 0;
    std::int64_t durationUs = 0;

    bool isValid() const { return valid; }
    bool operator==(const ReverseInfo&) const = default;
};

} // namespace kx
