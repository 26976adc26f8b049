#pragma once

// Operations on ascending beat lists (seconds). A window [a, b) includes a and excludes b.

#include "project/storage/BeatRecord.h"

#include <cstdint>
#include <vector>

namespace kx::beats {

// Number of values v with a <= v < b.
std::size_t countInRange(const std::vector<double>& list, double a, double b);

// Index of the value nearest to t within tolerance (+1e-6); of equally near values the later
// one; -1 when none is close enough.
int nearestIndex(const std::vector<double>& list, double t, double tolerance);

// Inserts x before the first value not less than x; returns its index.
std::size_t insertSorted(std::vector<double>& list, double x);

// Removes the list's values inside [a, b), adds the values of `source` inside it, sorts.
void replaceInRange(std::vector<double>& list, const std::vector<double>& source, double a, double b);

// True when both lists have the same size and each pair, in order, is at most 0.001 apart.
bool sameBeats(const std::vector<double>& x, const std::vector<double>& y);

// Carries the beats of `source` inside [a, b) into `target` (a draft merged into the library):
// manual beats and, per edited level, the automatic beats inside the range; a newer detection;
// the flags. A level whose edit ends up equal to its detection is emptied.
void mergeBeatRange(BeatFile& target, const BeatFile& source, double a, double b);

// The beats b with from <= b < to, in list order.
std::vector<double> beatsInRange(const std::vector<double>& list, double from, double to);

// Whether a new beat may go at t: at least 0.05 s (threshold 0.049999) from both bounds and from
// every beat of the list.
bool canPlaceBeat(const std::vector<double>& list, double t, double lo, double hi);

// An intensity level clamped to 0..4.
std::int32_t clampIntensity(std::int32_t level);

// Where the beat at `index` ends up when moved by `delta`: kept 0.05 s inside [lo, hi] and away
// from its neighbours; its own time when there is no room; 0 for an index outside the list.
double moveBeatTarget(const std::vector<double>& list, int index, double delta, double lo, double hi);

// The beats inside the media window [beginUs, beginUs + lengthUs), each rounded to whole
// microseconds (halves away from zero), relative to the window's begin, in list order.
std::vector<std::int64_t> beatsInWindowUs(const std::vector<double>& list, std::int64_t beginUs, std::int64_t lengthUs);

// Timeline positions (µs) of the beats that fall inside a music item's used window of the source:
// beatsInWindowUs shifted by the item's start.
std::vector<std::int64_t> beatsInTimelineWindowUs(
    const std::vector<double>& list, std::int64_t startTimeUs, std::int64_t beginUs, std::int64_t sliceDurationUs);

} // namespace kx::beats
