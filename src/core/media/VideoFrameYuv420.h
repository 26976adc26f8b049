#pragma once

#include <cstdint>
#include <vector>

namespace kx {

// One decoded picture that owns its pixels, in the coded orientation of its stream (display
// rotation is reported separately by the reader and applied by consumers).
//
// Plane sizes: `y` holds strideY * height bytes; `u` (and `v` for I420) hold
// strideU * ((height + 1) / 2) bytes; `alpha` holds width * height bytes when present.
// Copying copies every plane; moving hands the four plane vectors over and leaves the source's
// planes empty (scalars are copied).
struct VideoFrameYuv420 {
    enum class Layout : std::uint8_t {
        I420 = 0, // three 8-bit planes, chroma at half width and half height
        NV12 = 1, // 8-bit luma plus one plane of interleaved U,V byte pairs at half height
        P010 = 2, // like NV12 with 16-bit little-endian samples (10 significant high bits)
    };

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t ptsUs = 0;
    Layout layout = Layout::I420;
    std::int32_t colorTrc = 2;
    std::int32_t colorPrimaries = 2;
    std::int32_t colorRange = 0;
    float peakLuminanceNits = 0.0f;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u; // interleaved chroma for NV12 and P010
    std::vector<std::uint8_t> v; // empty for NV12 and P010
    std::int32_t strideY = 0;
    std::int32_t strideU = 0;
    std::int32_t strideV = 0;
    bool corrupt = false;
    std::vector<std::uint8_t> alpha;
    std::int32_t strideA = 0;

    VideoFrameYuv420() = default;
    VideoFrameYuv420(const VideoFrameYuv420&) = default;
    VideoFrameYuv420& operator=(const VideoFrameYuv420&) = default;
    VideoFrameYuv420(VideoFrameYuv420&& other) noexcept;
    VideoFrameYuv420& operator=(VideoFrameYuv420&& other) noexcept;
    ~VideoFrameYuv420() = default;

    // Packs an I420 picture that carries an alpha plane into straight R,G,B,A bytes
    // (width * height * 4, rows without padding), colour limited to at most alpha.
    // False (output untouched) for any other layout, a missing alpha plane or short planes.
    bool toPacked(std::vector<std::uint8_t>& out) const;

    // Planar I420 copy of an NV12 (or I420) record: the same contract as normaliseFrameToYuv420P.
    static bool toPlanarI420(const VideoFrameYuv420& in, VideoFrameYuv420* out);
};

// A non-owning view of a decoded picture (zero-copy thumbnail delivery). It points into the
// reader's own decoded frame and is valid only until that reader decodes again.
struct VideoFrameYuv420View {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool nv12 = false; // false: three I420 planes
    std::int32_t colorTrc = 2;
    std::int32_t colorPrimaries = 2;
    std::int32_t colorRange = 0;
    float peakLuminanceNits = 0.0f;
    bool corrupt = false;
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr; // null for NV12
    std::int32_t strideY = 0;
    std::int32_t strideU = 0;
    std::int32_t strideV = 0;
};

// Turns an NV12 record into three-plane I420 (tightly packed strides width, width/2, width/2);
// an I420 record is copied as is. False for P010, odd sizes, empty or short planes, or a null
// output. `in` and `out` may be the same record.
bool normaliseFrameToYuv420P(const VideoFrameYuv420& in, VideoFrameYuv420* out);

// Area-average downscale of an 8-bit alpha plane of srcW x srcH (row stride srcStride) into
// `frame.alpha` at the record's own width x height (strideA = width). Leaves `alpha` empty and
// strideA 0 when the inputs cannot be used (null source, upscale, non-positive sizes).
void downscaleAlphaPlane(const std::uint8_t* src, int srcStride, int srcW, int srcH, VideoFrameYuv420& frame);

} // namespace kx
