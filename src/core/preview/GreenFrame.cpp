#include "core/preview/GreenFrame.h"

#include <cstddef>

namespace kx {

namespace {

constexpr std::uint8_t kGreenChromaMax = 23;

} // namespace

bool isGreenFrame(const VideoFrameYuv420& frame)
{
    const int w = frame.width;
    const int h = frame.height;
    if (w <= 0 || h <= 0)
        return false;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    const bool nv12 = frame.layout == VideoFrameYuv420::Layout::NV12;
    if (nv12) {
        if (frame.u.empty() || frame.strideU <= 0)
            return false;
    } else {
        if (frame.u.empty() || frame.v.empty() || frame.strideU <= 0 || frame.strideV <= 0)
            return false;
    }
    for (int i = 1; i <= 5; ++i) {
        const int r = (i * ch) / 6;
        if (r >= ch)
            continue;
        for (int j = 1; j <= 5; ++j) {
            std::uint8_t uByte = 0;
            std::uint8_t vByte = 0;
            if (nv12) {
                const int x = ((w * j) / 6) & ~1;
                if (x + 1 >= frame.strideU)
                    continue;
                const std::size_t at = static_cast<std::size_t>(r) * frame.strideU + x;
                if (at + 1 >= frame.u.size())
                    continue;
                uByte = frame.u[at];
                vByte = frame.u[at + 1];
            } else {
                const int c = (j * cw) / 6;
                if (c >= cw)
                    continue;
                const std::size_t atU = static_cast<std::size_t>(r) * frame.strideU + c;
                const std::size_t atV = static_cast<std::size_t>(r) * frame.strideV + c;
                if (atU >= frame.u.size() || atV >= frame.v.size())
                    continue;
                uByte = frame.u[atU];
                vByte = frame.v[atV];
            }
            if (uByte > kGreenChromaMax || vByte > kGreenChromaMax)
                return false;
        }
    }
    return true;
}

} // namespace kx
