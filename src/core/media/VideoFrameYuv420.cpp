#include "core/media/VideoFrameYuv420.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kx {

namespace {

void copyScalars(VideoFrameYuv420& to, const VideoFrameYuv420& from)
{
    to.width = from.width;
    to.height = from.height;
    to.ptsUs = from.ptsUs;
    to.layout = from.layout;
    to.colorTrc = from.colorTrc;
    to.colorPrimaries = from.colorPrimaries;
    to.colorRange = from.colorRange;
    to.peakLuminanceNits = from.peakLuminanceNits;
    to.strideY = from.strideY;
    to.strideU = from.strideU;
    to.strideV = from.strideV;
    to.corrupt = from.corrupt;
    to.strideA = from.strideA;
}

// Moves a plane and guarantees the source ends up empty whatever the allocator does.
void takePlane(std::vector<std::uint8_t>& to, std::vector<std::uint8_t>& from)
{
    to = std::move(from);
    from.clear();
    from.shrink_to_fit();
}

struct YuvCoefficients {
    int crR;
    int crG;
    int cbG;
    int cbB;
};

YuvCoefficients coefficientsFor(bool fullRange, bool bt601)
{
    if (fullRange)
        return bt601 ? YuvCoefficients { 359, 183, 88, 454 } : YuvCoefficients { 403, 120, 48, 475 };
    return bt601 ? YuvCoefficients { 409, 208, 100, 516 } : YuvCoefficients { 459, 136, 55, 541 };
}

bool planeHolds(const std::vector<std::uint8_t>& plane, std::int64_t stride, std::int64_t rows)
{
    return static_cast<std::int64_t>(plane.size()) >= stride * rows;
}

} // namespace

VideoFrameYuv420::VideoFrameYuv420(VideoFrameYuv420&& other) noexcept
{
    *this = std::move(other);
}

VideoFrameYuv420& VideoFrameYuv420::operator=(VideoFrameYuv420&& other) noexcept
{
    if (this == &other)
        return *this;
    copyScalars(*this, other);
    takePlane(y, other.y);
    takePlane(u, other.u);
    takePlane(v, other.v);
    takePlane(alpha, other.alpha);
    return *this;
}

bool VideoFrameYuv420::toPlanarI420(const VideoFrameYuv420& in, VideoFrameYuv420* out)
{
    return normaliseFrameToYuv420P(in, out);
}

bool VideoFrameYuv420::toPacked(std::vector<std::uint8_t>& out) const
{
    if (width <= 0 || height <= 0 || y.empty() || alpha.empty() || strideA <= 0 || layout != Layout::I420)
        return false;
    const int chromaW = (width + 1) / 2;
    const int chromaH = (height + 1) / 2;
    if (strideY < width || strideU < chromaW || strideV < chromaW || strideA < width)
        return false;
    if (!planeHolds(y, strideY, height) || !planeHolds(alpha, strideA, height) || !planeHolds(u, strideU, chromaH)
        || !planeHolds(v, strideV, chromaH))
        return false;

    const bool fullRange = colorRange == 2;
    const YuvCoefficients k = coefficientsFor(fullRange, colorPrimaries == 6);
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* dst = out.data();
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* yRow = y.data() + static_cast<std::ptrdiff_t>(row) * strideY;
        const std::uint8_t* uRow = u.data() + static_cast<std::ptrdiff_t>(row / 2) * strideU;
        const std::uint8_t* vRow = v.data() + static_cast<std::ptrdiff_t>(row / 2) * strideV;
        const std::uint8_t* aRow = alpha.data() + static_cast<std::ptrdiff_t>(row) * strideA;
        for (int x = 0; x < width; ++x) {
            const int cb = int(uRow[x / 2]) - 128;
            const int cr = int(vRow[x / 2]) - 128;
            const int luma = fullRange ? int(yRow[x]) * 256 : (int(yRow[x]) - 16) * 298;
            const int a = aRow[x];
            const int r = (luma + k.crR * cr + 128) >> 8;
            const int g = (luma - k.crG * cr - k.cbG * cb + 128) >> 8;
            const int b = (luma + k.cbB * cb + 128) >> 8;
            dst[0] = static_cast<std::uint8_t>(std::min(std::clamp(r, 0, 255), a));
            dst[1] = static_cast<std::uint8_t>(std::min(std::clamp(g, 0, 255), a));
            dst[2] = static_cast<std::uint8_t>(std::min(std::clamp(b, 0, 255), a));
            dst[3] = static_cast<std::uint8_t>(a);
            dst += 4;
        }
    }
    return true;
}

bool normaliseFrameToYuv420P(const VideoFrameYuv420& in, VideoFrameYuv420* out)
{
    if (!out || in.width <= 0 || in.height <= 0 || in.y.empty() || (in.width % 2) != 0 || (in.height % 2) != 0
        || in.layout == VideoFrameYuv420::Layout::P010)
        return false;

    if (in.layout == VideoFrameYuv420::Layout::I420) {
        if (out != &in)
            *out = in;
        out->layout = VideoFrameYuv420::Layout::I420;
        return true;
    }

    // NV12: de-interleave the chroma pairs into separate U and V planes.
    const int w = in.width;
    const int h = in.height;
    if (in.strideY < w || in.strideU < w || !planeHolds(in.y, in.strideY, h) || !planeHolds(in.u, in.strideU, h / 2))
        return false;

    VideoFrameYuv420 result;
    result.width = w;
    result.height = h;
    result.ptsUs = in.ptsUs;
    result.colorTrc = in.colorTrc;
    result.colorPrimaries = in.colorPrimaries;
    result.colorRange = in.colorRange;
    result.peakLuminanceNits = in.peakLuminanceNits;
    result.layout = VideoFrameYuv420::Layout::I420;
    result.strideY = w;
    result.strideU = w / 2;
    result.strideV = w / 2;
    result.y.resize(static_cast<std::size_t>(w) * h);
    for (int row = 0; row < h; ++row)
        std::copy_n(in.y.data() + static_cast<std::ptrdiff_t>(row) * in.strideY, w,
            result.y.data() + static_cast<std::ptrdiff_t>(row) * w);
    const int cw = w / 2;
    const int ch = h / 2;
    result.u.resize(static_cast<std::size_t>(cw) * ch);
    result.v.resize(static_cast<std::size_t>(cw) * ch);
    for (int row = 0; row < ch; ++row) {
        const std::uint8_t* src = in.u.data() + static_cast<std::ptrdiff_t>(row) * in.strideU;
        std::uint8_t* du = result.u.data() + static_cast<std::ptrdiff_t>(row) * cw;
        std::uint8_t* dv = result.v.data() + static_cast<std::ptrdiff_t>(row) * cw;
        for (int x = 0; x < cw; ++x) {
            du[x] = src[2 * x];
            dv[x] = src[2 * x + 1];
        }
    }
    result.strideA = 0;
    result.corrupt = false;
    *out = std::move(result);
    return true;
}

void downscaleAlphaPlane(const std::uint8_t* src, int srcStride, int srcW, int srcH, VideoFrameYuv420& frame)
{
    frame.alpha.clear();
    frame.strideA = 0;
    const int w = frame.width;
    const int h = frame.height;
    if (!src || srcStride < srcW || srcW <= 0 || srcH <= 0 || w <= 0 || h <= 0 || srcW < w || srcH < h)
        return;
    frame.strideA = w;
    frame.alpha.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::uint8_t* dst = frame.alpha.data();
    if (srcW == w && srcH == h) {
        for (int row = 0; row < h; ++row)
            std::copy_n(
                src + static_cast<std::ptrdiff_t>(row) * srcStride, w, dst + static_cast<std::ptrdiff_t>(row) * w);
        return;
    }
    for (int oy = 0; oy < h; ++oy) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(oy) * srcH / h);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(oy + 1) * srcH / h));
        for (int ox = 0; ox < w; ++ox) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(ox) * srcW / w);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(ox + 1) * srcW / w));
            std::uint64_t sum = 0;
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t* row = src + static_cast<std::ptrdiff_t>(sy) * srcStride;
                for (int sx = x0; sx < x1; ++sx)
                    sum += row[sx];
            }
            const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
            dst[static_cast<std::ptrdiff_t>(oy) * w + ox] = static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }
}

} // namespace kx
