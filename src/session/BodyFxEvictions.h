#pragma once

// Hands the body-effect instance keys of a slice that went away (deleted, replaced, effect removed)
// to the clip plate renderers, which drop those instances before they next draw. Any thread; the
// queue is the compositor's process-wide eviction ring (the newest 256 keys are kept).

#include <cstdint>

namespace kx {

struct VideoSlice;

// Posts one instance key.
void requestBodyFxEviction(std::uint64_t key);

// Posts the keys of (uuid, media path), (uuid, photo cut-out path) when the slice has one, and
// (uuid, reversed media path) when it has reverse information. Nothing for an empty uuid.
void requestBodyFxEvictionsForSlice(const VideoSlice& slice);

} // namespace kx
