#pragma once
// CPU side of the fx v2 kernels: values computed once per pass and handed to the programs.

#include <string>
#include <map>
#include <utility>

namespace kx {

// The value of `name` in a kernel's sampled channels, or `fallback` when it has none.
float fxV2Param(const std::map<std::string, float>& params, const char* name, float fallback);

// Offset (dx, dy) in texture units of the shake kernel: a hashed step that changes fps times per
// second, of size intensityScale x intensity; (0, 0) when either the amplitude or fps is not positive.
std::pair<float, float> fxV2ShakeOffset(float fps, float intensityScale, float intensity, float timeSec);

// Scan-line jitter direction: 1 shifts columns vertically, 0 rows horizontally.
int fxV2JitterDirection(float angleDeg);

} // namespace kx
