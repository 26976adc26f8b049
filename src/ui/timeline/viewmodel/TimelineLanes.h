#pragma once

// Row arithmetic of the timeline view: row and card sizes per overlay-height setting, the photo
// strip's cells, the lanes a dragged item needs and where it lands, the drop preview's gap fit,
// overlap tests against a packed lane layout, the order of the main track's cards and the
// insertion time under a row x. Pure functions; the timeline view model calls them.

#include "session/LaneLayout.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx {

struct VideoSlice;

struct TimelineRowSizes {
    int pipRowHeight = 40;
    int mainRowHeight = 40;
    int cardSize = 40;
    int cardPitch = 41;
    bool pipPersistentFullRows = true;
};
// "compact", "small", "medium", "large" or "xlarge"; anything else reads like "large".
TimelineRowSizes timelineRowSizesFor(const QString& overlayTrackHeight);

int photoStripFullCount(double widthPx, double pitchPx, double seamPx, double dpr);
double photoStripTailDev(double widthPx, double pitchPx, double seamPx, double dpr);
// The left `tailW` of the centred cover crop of a natW x natH image in a cellW x cellH cell.
QRectF trailingSourceRect(double natW, double natH, double cellW, double cellH, double tailW);

// Milliseconds to microseconds, truncated; values that are not finite read as 0.
std::int64_t msToUsTruncated(double ms);

// Lanes a track needs with the dragged item at [startMs, startMs + durationMs) and the cursor on
// `cursorLane`; `layout` may be null (a track without items).
int concurrentLaneCount(const std::vector<LaneItem>& items, const LaneLayout* layout, const std::string& draggedUuid,
    double startMs, double durationMs, int cursorLane);

// Landing lane of a vertical drag: lanes count upward from 0, a negative dy raises the lane, and
// a 4 px band around each lane boundary (at most a quarter lane) is a gap that inserts a lane.
struct DragLaneZone {
    int result = -1; // the landing lane, or -1 when it equals the current lane
    int landing = 0;
    bool inGap = false;
    int gapLower = 0; // the lane below the gap when inGap
    int maxLane = 0;
    double continuousLane = 0.0;
    double edgeFraction = 0.0;
    double gapDistance = 0.0;
};
DragLaneZone resolveDragLaneZone(
    int currentSubLane, double dyPx, int itemCount, int laneCount, double pxPerLane, double pxPerMs);

enum class GapFitKind : int { Clear = 0, FitInside = 1, Shrink = 2, Overlap = 3 };
struct GapFit {
    std::int64_t startUs = 0;
    std::int64_t durationUs = 0;
    GapFitKind kind = GapFitKind::Clear;
};
// Fits an item of `durationUs` naturally at `startUs` into the gap between `ranges` ([start, end)
// in µs) nearest its midpoint; a gap shorter than the item but at least `minDurationUs` shrinks it.
GapFit gapFitByCursor(std::int64_t startUs, std::int64_t durationUs,
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges, std::int64_t minDurationUs);
QString gapFitKindName(GapFitKind kind);

// Against the packed lanes of a track: does another item on `lane` overlap [aUs, aUs + lengthUs),
// and does another item on `lane` hold the centre of that span.
bool laneSpanOverlaps(const std::vector<LaneItem>& items, const LaneLayout& layout, const std::string& draggedUuid,
    int lane, std::int64_t aUs, std::int64_t lengthUs);
bool laneCentreOnSibling(const std::vector<LaneItem>& items, const LaneLayout& layout, const std::string& draggedUuid,
    int lane, std::int64_t aUs, std::int64_t lengthUs);

// The main track's cards: video and photo slices and gaps, by start and then by list position.
bool isMainLaneCard(const VideoSlice& slice);
int mainLaneCardCount(const std::vector<VideoSlice>& slices);
int mainLaneCardIndex(const std::vector<VideoSlice>& slices, const std::string& uuid);

// Insertion time (ms) for a row x (0 at the main track's leading offset): the start of the first
// card whose midpoint lies right of x, else the end of the last card. `freeInsertion` (the main
// track in pro mode) takes the exact time inside a gap or after the last slice.
std::int64_t trackInsertionMs(
    const std::vector<VideoSlice>& slices, double leadMs, double rowX, double pxPerMs, bool freeInsertion);

} // namespace kx
