#pragma once

// The arithmetic of a filmstrip: equally spaced thumbnail cells over a slice, which of them are
// visible, which source time and atlas slot each shows, and the cropped texture rectangle and
// device-pixel-aligned quad each is drawn with. Pure functions, shared by the item and its tests.

#include <cstdint>
#include <vector>

namespace kx {

class ThumbnailAtlas;

namespace filmstrip {

inline constexpr int kMaxQuads = 200;
inline constexpr double kDefaultCell = 40.0;
inline constexpr std::int64_t kDefaultIntervalUs = 1000000;

struct StripParams {
    double width = 0.0; // item size, item pixels
    double height = 0.0;
    double dpr = 1.0; // device pixel ratio of the window
    double cellSize = 0.0; // 0 or less: 40
    double cellGap = -1.0; // negative: 1
    double cellHeight = 0.0; // 0 or less: the cell width
    std::int64_t mediaBeginUs = 0;
    std::int64_t mediaEndUs = 0;
    double viewportLeftPx = 0.0;
    double viewportWidthPx = -1.0; // 0 or less: the whole strip
    bool isReverse = false;
};

struct CellMetrics {
    double cellW = kDefaultCell;
    double cellH = kDefaultCell;
    double gap = 1.0;
    double pitch = kDefaultCell + 1.0;
    double usable = 0.0; // item width less one gap, in whole device pixels
    int cellCount = 1;
    double top = 0.0;
    double bottom = 0.0;
};

CellMetrics cellMetrics(const StripParams& p);

struct CellWindow {
    bool valid = false;
    int first = 0;
    int end = 0; // exclusive
};

// The visible cells with one pitch of margin on each side, at most kMaxQuads of them.
CellWindow visibleCellWindow(const StripParams& p, const CellMetrics& m);

struct Quad {
    std::int32_t slot = 0;
    std::int64_t sourceUs = 0;
    double x = 0.0;
    double width = 0.0;
    double fraction = 1.0; // visible part of the cell, 1 for a whole cell
    bool tail = false;

    bool operator==(const Quad&) const = default;
};

// The quads of a paint; `intervalUs` is the atlas's sample interval (0 or less: 1 s).
std::vector<Quad> buildQuads(const StripParams& p, const CellMetrics& m, std::int64_t intervalUs);

// The slot a quad shows: the nearest sample of a sparse atlas (the earlier on a tie), else the
// computed slot; clamped to the atlas's slots.
std::int32_t resolveSlot(
    const Quad& q, bool sparse, const std::vector<std::int64_t>& sampleTimes, std::int32_t slotCount);

struct TexRect {
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
};

// Texture rectangle of `slot` in a grid of cols x rows cells of cellW x cellH atlas pixels,
// cropped to cover a cell of the strip's aspect, and cut to `fraction` of its width.
TexRect slotTexRect(std::int32_t slot, int cols, int rows, double atlasCellW, double atlasCellH, double stripCellW,
    double stripCellH, double fraction);

struct QuadRect {
    double left = 0, right = 0;
};

// Horizontal extent of a quad on device pixels.
QuadRect quadRect(const Quad& q, const CellMetrics& m, double dpr);

} // namespace filmstrip
} // namespace kx
