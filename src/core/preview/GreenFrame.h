#pragma once

#include "core/media/VideoFrameYuv420.h"

namespace kx {

// A decoder artefact: chroma near zero everywhere. Samples 25 chroma positions (5 rows x 5
// columns); the frame is green when every sampled U and V byte is 23 or less. Frames without a
// size, without chroma or with a non-positive stride are never green, and neither are P010 frames
// (interleaved 16-bit chroma, no `v` plane).
bool isGreenFrame(const VideoFrameYuv420& frame);

} // namespace kx
