#pragma once
// Keeps a dense atlas proportional to the file: a stream whose timestamps are far apart (a few
// frames spread over years) would otherwise get one slot per anchor step of its claimed duration.
#include <cstdint>
#include <optional>
#include <string>

namespace kx::atlas {

// Files at least this many bytes per planned slot are never scanned: real footage has far more
// than one frame per anchor at that size.
inline constexpr std::int64_t kFrameScanBytesPerSlot = 4096;

// Video packets (frames) of the file's best video stream, reading packets only (no decoding):
// the stream's frame count when the container records one, else counted. Nothing when the file
// cannot be opened or holds more than `limit` frames (the count stops there).
std::optional<std::int64_t> countVideoFramesUpTo(const std::string& path, std::int64_t limit);

struct DenseAnchorBound {
    std::int64_t stepUs = 0; // dense anchor spacing to use
    std::int64_t maxSlots = 0; // at most this many anchors (0: no bound beyond the format's)
};

// The dense anchors for the file: `anchorUs`, or a longer step (up to the format's longest) and a
// slot bound that give no more slots than the file has frames. Only files small for their planned
// slot count are examined.
DenseAnchorBound denseAnchorBoundForFrames(const std::string& path, std::int64_t durationUs, std::int64_t anchorUs);

} // namespace kx::atlas
