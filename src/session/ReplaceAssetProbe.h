#pragma once

// Looking at a candidate media file before a slice's media is replaced or a drop is offered: its
// kind, length, rotation and shown size. Reads the file synchronously on the calling thread and
// changes nothing.

#include "project/model/MediaInfo.h"

#include <QString>

#include <cstdint>

namespace kx {

// What probeReplaceAsset learnt about a file.
struct ReplaceAssetProbe {
    bool ok = false;
    VideoSliceSourceRecord mediaInfo; // type 1000 or 1002; size as shown (after rotation)
    std::int64_t durationUs = 0; // 3 s for a photo; the container's length (5 s when unknown)
    std::int32_t rotation90Steps = 0; // the video's rotation / 90; 0 for photos
};

// The classification of a candidate; every field false or 0 when the file is refused.
struct ReplacementAssetInfo {
    bool ok = false;
    bool isImage = false;
    std::int64_t durationUs = 0;
    std::int32_t rotation90Steps = 0;
};

inline constexpr std::int64_t kReplacePhotoLengthUs = 3000000;
inline constexpr std::int64_t kReplaceUnknownVideoLengthUs = 5000000;

// Probes a photo (its natural size, orientation applied) or a video (its first video stream).
// Logs a warning and fails for an undecodable photo, an unopenable file and a file without video.
ReplaceAssetProbe probeReplaceAsset(const QString& path);

// Refuses (with a warning) a path that is neither a video nor an image path and a file the probe
// cannot read; otherwise the probe's kind, length and rotation.
ReplacementAssetInfo probeReplacementAsset(const QString& path);

} // namespace kx
