#pragma once

struct AVFrame;

namespace kx {

// HDR peak brightness of a decoded frame in nits: the content light level's MaxCLL when it is at
// least 100, else the mastering display's maximum luminance when at least 100 (both capped at
// 10000); 0 when the frame carries neither (SDR or unknown).
float framePeakLuminanceNits(const AVFrame* frame);

} // namespace kx
