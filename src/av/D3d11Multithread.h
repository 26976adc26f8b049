#pragma once
// Direct3D 11 multithread protection on FFmpeg's shared D3D11VA device, which decoders on several
// threads use at once.
#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavutil/buffer.h>
}

namespace kx::av {

// Switches protection on for the D3D11VA device context in `deviceRef`; logs the outcome. The
// device stays usable whatever happens here.
void enableD3D11MultithreadProtection(AVBufferRef* deviceRef);

} // namespace kx::av
