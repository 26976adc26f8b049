#pragma once

namespace kx {

struct VideoFrameYuv420;

// Uniform values that select the colour decode and tone map of the YUV picture programs
// (shaders/include/color_transfer.glsl), from the frame's FFmpeg colour codes.
struct YuvColourUniforms {
    int srcTransfer = 0; // 0 SDR, 1 PQ (transfer 16), 2 HLG (transfer 18)
    int srcPrimaries = 0; // 0 BT.709, 1 BT.2020 (primaries 9)
    int srcRange = 0; // 0 limited, 1 full (range 2)
    float masteringPeakNits = 10000.0f; // the frame's peak when above 0
};

YuvColourUniforms yuvColourUniforms(const VideoFrameYuv420& frame);

} // namespace kx
