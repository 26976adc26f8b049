#pragma once

// Operations on ascending beat lists (seconds). A window [a, b) includes a and excludes b.

#include "project/storage/BeatList.h"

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

// Carries the beats of `source` inside [a, b) into `target` (a draft merged into the library).
void mergeInRange(BeatList& target, const BeatList& source, double a, double b);

// Timeline positions (µs) of the beats that fall inside a music item's used window of the source.
std::vector<std::int64_t> timelineBeatsUs(
    const std::vector<double>& list, std::int64_t startTimeUs, std::int64_t beginUs, std::int64_t sliceDurationUs);

} // namespace kx::beats
