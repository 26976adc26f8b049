#pragma once

#include "core/media/VideoFrameYuv420.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

namespace kx {

// Why the renderer asks for a frame.
enum class PreviewIntent : std::int32_t {
    Scrub = 0, // one frame for the time, as quickly as possible
    Play = 1, // keep the slot's ring filled ahead of the playhead
};

// "SCRUB" or "PLAY", as log records write it.
inline const char* previewIntentName(std::int32_t intent)
{
    return intent == static_cast<std::int32_t>(PreviewIntent::Play) ? "PLAY" : "SCRUB";
}

// The renderer's request for one video layer. Slot 0 is the main track; slots 1 and up are
// overlay (picture-in-picture) layers.
struct VideoFrameRequest {
    std::uint64_t slotIdx = 0;
    std::string path;
    std::int64_t sourceUs = 0;
    std::int32_t priority = 1; // 0 main slot, 1 overlay slot, 2 prefetch; lower is served first
    std::int32_t intent = static_cast<std::int32_t>(PreviewIntent::Scrub);
    std::int32_t targetWidth = 0; // 0 = no bound
    std::int32_t targetHeight = 0;
    bool prefetch = false; // decoded ahead of its appearance: ring depth 1, left out of routing
    std::int32_t resolvedReaderInstance = 0; // filled by the provider in its pending copy
    std::int32_t readerInstance = -1; // -1 = let the provider choose, 0 = shared, 1+ = that instance
    std::string laneKey; // key of a dedicated lane reader; empty = none
};

// One decoded frame of a slot and where it came from.
struct RingEntry {
    std::shared_ptr<const VideoFrameYuv420> frame;
    std::string path;
    std::int64_t ptsUs = 0;
    bool interactiveSized = false; // decoded at the 960 x 960 bound of interactive scrubbing
};

// Width and height above 0 and a non-empty Y plane.
inline bool isValidFrame(const VideoFrameYuv420& frame)
{
    return frame.width > 0 && frame.height > 0 && !frame.y.empty();
}

} // namespace kx
