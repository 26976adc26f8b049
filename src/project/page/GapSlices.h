#pragma once

#include "project/model/VideoSlice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Tolerance within which two timeline times count as the same.
inline constexpr std::int64_t kSameTimeToleranceUs = 1000;
// Shortest gap a tidy keeps.
inline constexpr std::int64_t kMinGapUs = 50000;

// A fresh slice identifier: random UUID, lower-case hex with dashes, no braces.
std::string newSliceUuid();

// A gap slice of the main track: placeholder showing the blank image over [startUs, startUs +
// lengthUs). Source window, timeline length and media duration are all lengthUs.
VideoSlice makeGapSlice(std::int64_t startUs, std::int64_t lengthUs, const std::string& blankImagePath);

// The same slice as a blank filler (not a gap), used to close the main track.
VideoSlice makeBlankSlice(std::int64_t startUs, std::int64_t lengthUs, const std::string& imagePath);
inline VideoSlice makeBlankFillerSlice(std::int64_t startUs, std::int64_t lengthUs, const std::string& imagePath)
{
    return makeBlankSlice(startUs, lengthUs, imagePath);
}

// Index of the first gap slice whose start lies within kSameTimeToleranceUs of timeUs; -1 when none.
int findGapStartingAt(const std::vector<VideoSlice>& slices, std::int64_t timeUs);
inline int gapStartingAt(const std::vector<VideoSlice>& slices, std::int64_t timeUs)
{
    return findGapStartingAt(slices, timeUs);
}

// Sets the four lengths of a gap (timeline, with speed, source end, media duration) at once.
void setGapLength(VideoSlice& gap, std::int64_t lengthUs);

} // namespace kx
