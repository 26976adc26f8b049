#pragma once

// The full keyframe state of a video or photo slice at an offset: its own values (opacity, volume,
// transform, border, blur, mask, filter) with its keyframes evaluated there exactly as preview and
// export evaluate them. Used where a keyframe must hold the state at a time, such as the boundary
// keyframes of a cut. Pure computation.

#include "project/model/Keyframe.h"

#include <cstdint>
#include <span>

namespace kx {

struct VideoSlice;

// A keyframe (type 0, default easing) at offsetUs holding the slice's state there; `list` is the
// slice's keyframe list (or a part of it).
Keyframe sliceKeyframeStateAt(std::span<const Keyframe> list, std::int64_t offsetUs, const VideoSlice& slice);

} // namespace kx
