#pragma once
// The inference device of the video cutout (video matting): -1 lets the matting session choose,
// any other value names a device from the debug options' list. One process-wide value, kept by
// the debug switches, written on the GUI thread and read whole by the matting workers.
#include <cstdint>

namespace kx {

void setVideoCutoutDeviceId(std::int32_t deviceId);
std::int32_t videoCutoutDeviceId();

} // namespace kx
