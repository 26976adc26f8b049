#include "render/gpu/ColourDecode.h"

#include "core/media/VideoFrameYuv420.h"

namespace kx {

YuvColourUniforms yuvColourUniforms(const VideoFrameYuv420& frame)
{
    YuvColourUniforms u;
    u.srcTransfer = frame.colorTrc == 16 ? 1 : (frame.colorTrc == 18 ? 2 : 0);
    u.srcPrimaries = frame.colorPrimaries == 9 ? 1 : 0;
    u.srcRange = frame.colorRange == 2 ? 1 : 0;
    u.masteringPeakNits = frame.peakLuminanceNits > 0.0f ? frame.peakLuminanceNits : 10000.0f;
    return u;
}

} // namespace kx
