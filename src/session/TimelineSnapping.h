#pragma once

// Snapping of moved and trimmed edges on the timeline: the threshold from a pixel radius, the
// candidate edit points collected when a drag begins, and the searches that pick a snap point.
// Pure functions in microseconds; the drag controller keeps the chosen point as the absorb guide.

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

struct PageState;

// The "no guide / no snap point" marker used throughout the drag controller.
inline constexpr std::int64_t kNoSnapUs = std::numeric_limits<std::int64_t>::min();
// Largest snap threshold, whatever the zoom.
inline constexpr std::int64_t kMaxSnapThresholdUs = 500000;
// Snap radii of the drag controller in pixels.
inline constexpr double kMoveSnapRadiusPx = 6.0;
inline constexpr double kDirectionalSnapRadiusPx = 10.0;

// Beat marks of music items in timeline microseconds, keyed by the item's uuid.
using BeatMap = std::unordered_map<std::string, std::vector<std::int64_t>>;

struct SnapResult {
    bool snapped = false;
    std::int64_t positionUs = kNoSnapUs;
    std::int64_t deltaUs = 0; // snap point minus the edge
};

struct MoveSnapResult {
    bool snapped = false;
    std::int64_t dxUs = 0; // the offset after snapping (unchanged when nothing snapped)
    std::int64_t guideUs = kNoSnapUs;
};

// radiusPx / pxPerMs * 1000 truncated, capped at kMaxSnapThresholdUs; 0 (no snapping) when either
// argument is 0 or less or not finite.
std::int64_t snapThresholdUs(double radiusPx, double pxPerMs);

// Candidates for moving `draggedUuid` (and for trims of anything but a main-track slice): 0, the
// main-track slice edges, music edges and beats, overlay and subtitle edges, the dragged item left
// out. Ascending, unique, never negative.
std::vector<std::int64_t> collectMoveSnapCandidates(
    const PageState& page, const std::string& draggedUuid, const BeatMap* beatMap);

// Candidates for trimming a main-track slice: music edges and beats, overlay ends and (unless
// omitSubtitles) subtitle ends. Ascending, unique, never negative.
std::vector<std::int64_t> collectMainTrimSnapCandidates(
    const PageState& page, bool omitSubtitles, const BeatMap* beatMap);

// A preferred target (>= 0) within the threshold wins; otherwise the strictly nearest candidate
// within the threshold, the smaller one on a tie.
SnapResult snapEdgeToTargetOrNearest(std::int64_t edgeUs, std::int64_t preferredUs,
    const std::vector<std::int64_t>& candidates, std::int64_t thresholdUs);

// The nearest candidate within the threshold at or after the edge (forward) or at or before it.
SnapResult snapEdgeDirectional(
    std::int64_t edgeUs, bool forward, const std::vector<std::int64_t>& candidates, std::int64_t thresholdUs);

// Snaps a moved item's leading edge first (the end when moving right, else the start), then the
// other edge.
MoveSnapResult snapMoveEdges(std::int64_t startUs, std::int64_t durationUs, std::int64_t dxUs, bool movingRight,
    std::int64_t preferredUs, const std::vector<std::int64_t>& candidates, std::int64_t thresholdUs);

} // namespace kx
