#include "core/audio/registry/VideoCutoutDevice.h"

#include "utils/DebugSwitches.h"

namespace kx {

void setVideoCutoutDeviceId(std::int32_t deviceId)
{
    debug::switches().videoCutoutDeviceId.set(deviceId);
}

std::int32_t videoCutoutDeviceId()
{
    return debug::switches().videoCutoutDeviceId.get();
}

} // namespace kx
