#include "platform/gpu/DecoderProfiles.h"

namespace kx::platform::gpu {

// The per-adapter decoder-profile query exists on Windows (Direct3D 11 video device). Linux
// drivers expose decoding through VA-API/VDPAU/NVDEC, none of which is one of the decoding
// modes the media layer uses, so the answer here is "no device": the adapter's capabilities stay
// unknown, exactly as for an adapter whose probe failed.
DecoderProfileReport queryDecoderProfiles(int32_t, uint32_t, int32_t)
{
    return {};
}

} // namespace kx::platform::gpu
