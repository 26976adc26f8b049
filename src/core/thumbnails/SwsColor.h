#pragma once
// Colour set-up of the scalers that turn decoded video frames into thumbnail pixels.
#include "core/media/VideoFrameYuv420.h"

struct SwsContext;

namespace kx {

// FFmpeg colour space number of BT.2020 non-constant luminance, and the full (JPEG) range.
inline constexpr int kColorSpaceBt2020Ncl = 9;
inline constexpr int kColorRangeFull = 2;

// BT.2020 coefficients for colour space 9, BT.709 otherwise; source full range for range code 2,
// limited otherwise; destination full range. A refusal is logged and scaling goes on; a null
// scaler is ignored.
void configureSwsColor(SwsContext* sws, int colorSpace, int colorRange);

// The same from a decoded frame. Frame records carry primaries but no matrix; BT.2020 content
// uses the BT.2020 number (9) for both, so the primaries stand in for the matrix.
void configureSwsColor(SwsContext* sws, const VideoFrameYuv420& frame);

} // namespace kx
