#pragma once

#include "core/heif/DecodedPhoto.h"

#include <cstdint>
#include <vector>

namespace kx {

struct VideoFrameYuv420;

// True when width and height are positive and the buffer holds exactly width x height x 4 bytes.
bool isValidRgbaBuffer(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height);

// Packed RGB8 as the camera RAW decoder fills it (one record type for both names).
using Rgb8Image = DecodedPhoto;

// Premultiplied 8-bit RGBA, rows top to bottom without padding. An empty picture stands for none.
struct RgbaPremulImage {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool isValid() const { return isValidRgbaBuffer(pixels, width, height); }

    // Fills `alphaOut` (Y = alpha of the even-cropped area, chroma 128) and returns true when any
    // pixel there is not fully opaque; false (alphaOut untouched) for opaque or unusable pictures.
    bool extractAlpha(VideoFrameYuv420& alphaOut) const;

    // Shrinks in place so that the long edge is at most maxLongEdge (sides even, at least 2).
    // True and unchanged for maxLongEdge <= 0, an invalid picture or one already small enough.
    bool downscaleToLongEdge(int maxLongEdge);
};

} // namespace kx
