#pragma once
// Conversion of one decoded frame into the proxy's output picture (8-bit 4:2:0, BT.709 limited
// range, output size): a bilinear scale for SDR frames, and for PQ/HLG frames a scale to BGRA,
// the shared HDR-to-SDR tone map, and a conversion back to 4:2:0.
#include "proxy/ProxyEncodeTypes.h"

struct SwsContext;

namespace kx {
struct VideoFrameYuv420;
}

namespace kx::proxy {

struct ProxyJobScratch;

// BT.709 coefficients, limited range on both sides, neutral brightness, unit contrast and
// saturation; a failure only logs (the proxy may then differ in luma range).
void configureSwsBt709IdentityForProxy(SwsContext* ctx);

// Scales `frame` into scratch.outPicture (scratch.outWidth x scratch.outHeight must be set).
// `colorSpace` is the source's matrix (FFmpeg numbering) for the HDR path. Ok or EncodeFailed;
// P010 frames are refused by the caller before this.
ProxyResult scaleFrameIntoOutput(ProxyJobScratch& scratch, const VideoFrameYuv420& frame, int colorSpace);

} // namespace kx::proxy
