#pragma once

// Small per-frame tests and conversions the export's frame assembly uses (and the preview may use
// from here): full crops, oversized image overlays, active effect passes, alpha and size tests, the
// once-per-interval log gate, frame-timed transitions, packed overlays, the per-source audio state
// table and the baked reversed grid.

#include "export/ExportSegment.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kx {

struct PhotoLayerItem;
struct TextLayerItem;
struct PlateDrawParams;
struct RgbaPremulImage;
struct VideoFrameYuv420;

// Every crop value within 0.0005 of (0, 0, 1, 1) and the angle within 0.0005 of 0.
bool cropIsFull(const CropRectF& crop);

// An image overlay wider or taller than 16384 pixels, drawn 1:1 without transform, blend or masks,
// is replaced by its part on the canvas (pixels kept in `store`, which must outlive the draw).
// 2 nothing of it lies on the canvas, 1 cropped, 0 unchanged.
inline constexpr int kOversizeOverlayLimit = 16384;
int cropOversizeOverlay(PhotoLayerItem& item, int canvasWidth, int canvasHeight, std::vector<std::uint8_t>& store);
// The same for a text raster (or any image overlay of the text list).
int cropOversizeText(TextLayerItem& item, int canvasWidth, int canvasHeight, std::vector<std::uint8_t>& store);

// An effect pass needs drawing: its kind is not the neutral 1000, or it has fx layers, or a body
// effect is attached.
bool effectChainActive(const PlateDrawParams& params);
// A decoded frame carries an alpha plane of its size.
bool frameHasAlpha(const VideoFrameYuv420& frame);
// Positive width and height.
inline bool layerHasSize(int width, int height)
{
    return width > 0 && height > 0;
}

// Matte transitions (types 300 and 301) are timed in frames of their matte.
inline bool isFrameTimedTransition(std::int32_t type)
{
    return type == 300 || type == 301;
}

// True at most once per `intervalMs` for one cell (a steady-clock millisecond stamp), across
// threads: the caller that moves the cell forward wins.
class ExportLogLimiter {
public:
    static bool allow(std::atomic<std::int64_t>& lastMs, std::int64_t intervalMs);
    // The process-wide cell of the export's repeating warnings (at most once per 1000 ms).
    static bool allow(std::int64_t intervalMs = 1000);
};

// A premultiplied RGBA overlay from an I420 frame that carries alpha; empty for other frames.
RgbaPremulImage packedFrameToRgbaOverlay(const VideoFrameYuv420& frame);

// Per-source audio state of the export mix, keyed by segment label.
struct ExportAudioSourceState {
    std::string path;
    std::string text;
    std::int32_t count = 0;
    std::array<std::int64_t, 4> counters {};
};
// Drops entries whose label is not listed or whose path changed; adds the new labels with their
// path, `defaultText`, `count` and zeroed counters. Entries that stay are left alone.
void reconcileAudioStates(std::map<std::string, ExportAudioSourceState>& states,
    const std::vector<std::pair<std::string, std::string>>& inputs, const std::string& defaultText, int count);

// Source time inside the baked reversed copy of the segment (unchanged without a baked grid).
std::int64_t reversedGridTimeUs(const ExportSegment& segment, std::int64_t timeUs);

} // namespace kx
