#pragma once

// Still pictures for the cover dialog and the crop window: decode one source frame (forced
// software decoding), convert it to RGB, and bake crop, rotation and output size into it.
// Free functions without state; any thread.

#include "project/model/SliceLook.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace kx {

struct VideoFrameYuv420;

struct CoverDecodeRequest {
    std::string path;
    std::int64_t sourceUs = 0;
    bool isPhoto = false;
    std::int32_t boxWidth = 672;
    std::int32_t boxHeight = 320;
    CropRectF cropRect; // fractions of the frame plus an angle in degrees
    std::int32_t width = 0; // output size; below 1: the box
    std::int32_t height = 0;
    std::int32_t rotation = 0; // quarter turns, any integer
};

QImage decodeCoverFrameSync(const CoverDecodeRequest& request);
QImage bakeCoverImage(const QImage& image, const CropRectF& crop, int width, int height, int rotation);
// Planar 4:2:0 to RGB888 (BT.709, or BT.2020 for BT.2020 primaries; limited or full range).
// Null for NV12 input, implausible sizes, short strides or short planes.
QImage yuv420ToQImageManual(const VideoFrameYuv420& frame);

// The source time a cover decodes for a slice's source time `s`.
std::int64_t coverSourceTimeUs(std::int64_t s, std::int64_t beginUs, std::int64_t effectiveEndUs, bool reversed);

} // namespace kx
