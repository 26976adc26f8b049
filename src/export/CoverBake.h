#pragma once

// The export's cover in its two forms at the canvas size: a YUV 4:2:0 (and optionally NV12) frame
// that replaces the first encoded frames, and a JPEG for the file's cover-art atom. A cover problem
// never fails an export: every failure ends in "no cover" and one log line.

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct VideoFrameYuv420;

namespace cover_fit {
inline constexpr int Fit = 0;
inline constexpr int Fill = 1;
inline constexpr int Stretch = 2;
} // namespace cover_fit

// The cover file fitted to the canvas and converted to limited-range BT.709 YUV 4:2:0 (three
// planes), plus NV12 into `nv12` when wanted and given. False (frame width 0) without a cover.
bool bakeCoverFrame(const std::string& coverPath, int width, int height, int cropRefWidth, int cropRefHeight,
    int fitMode, bool wantNv12, VideoFrameYuv420& frame, std::vector<std::uint8_t>* nv12);

// A JPEG (quality 90) of the cover file fitted to the canvas; `out` is emptied first.
bool encodeCoverArtJpeg(const std::string& coverPath, int width, int height, int cropRefWidth, int cropRefHeight,
    int fitMode, std::vector<std::uint8_t>& out);
// The same from a composed picture.
bool encodeCoverArtJpeg(const QImage& picture, int width, int height, int cropRefWidth, int cropRefHeight, int fitMode,
    std::vector<std::uint8_t>& out);

namespace cover_detail {
// The picture's centre cut to the crop reference's ratio, scaled by `fitMode` and pasted centred
// on an opaque black RGBA8888 canvas of width x height (alpha copied, not blended). Null for a
// null picture.
QImage fitCoverToCanvas(const QImage& picture, int width, int height, int cropRefWidth, int cropRefHeight, int fitMode);
// Loads the cover (long edge limited to the canvas's) and fits it; null on failure (logged).
QImage buildCoverCanvas(
    const std::string& coverPath, int width, int height, int cropRefWidth, int cropRefHeight, int fitMode);
// Converts an RGBA8888 canvas to limited-range BT.709 YUV420P planes (or NV12 with uv set and v
// null). False when no scaler could be made.
bool rgbaToYuv(const QImage& canvas, std::uint8_t* y, int strideY, std::uint8_t* u, int strideU, std::uint8_t* v,
    int strideV, bool nv12);
} // namespace cover_detail

} // namespace kx
