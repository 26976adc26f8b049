#pragma once
// The clockwise display rotation of a video stream.
#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

namespace kx::av {

// 0, 90, 180 or 270: the clockwise rotation to apply for display; 0 for a null stream and for
// rotations that are not a multiple of 90 degrees.
int streamRotationDeg(const AVStream* stream);

// The same rule for a "rotate" metadata text (may be null) and a display matrix (may be null,
// size in bytes), for callers that hold them outside a stream.
int rotationDegFrom(const char* rotateTag, const int32_t* displayMatrix, size_t matrixBytes);

} // namespace kx::av
