#pragma once

// Questions about the gaps of the main track and the small structural edits around them. The
// functions work on the main track's slice list (or on the whole page where they ripple), change
// it in place and push no commands; callers wrap them into undoable edits and notify.
//
// A gap is a slice with isGap set (media type 1008); a blank filler (media type 1008, isGap not
// set) may close the main track. Two times within kSameTimeToleranceUs count as the same; gaps
// shorter than kMinGapUs are not kept (GapSlices.h).

#include "project/model/VideoSlice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

struct PageState;

// Index of the first gap with start <= t < end; -1 when none.
int gapIndexAt(const std::vector<VideoSlice>& slices, std::int64_t t);
// Index of the first gap with t >= start - 1000 and end - t > 1000; -1 when none.
int gapIndexNear(const std::vector<VideoSlice>& slices, std::int64_t t);
// gapIndexAt, else the last slice when it is a blank filler containing t, else -1.
int gapOrTrailingBlankAt(const std::vector<VideoSlice>& slices, std::int64_t t);
// Whether a gap at index 1 or later, whose predecessor is no gap, starts within 1000 us of t
// (false for a negative t).
bool isGapStartAfterClip(const std::vector<VideoSlice>& slices, std::int64_t t);
// Whether the index is the last slice, is no gap and shows the blank image (type 1008).
bool isTrailingBlank(const std::vector<VideoSlice>& slices, int index);

struct GapFit {
    bool tooShort = false;
    std::int64_t lengthUs = 0;
};
// How much of `lengthUs` placed at `startUs` fits into the gap at `gapIndex`. Only in main-track
// mode 2 is the length cut to the room left in the gap (tooShort when that room is under 50 ms);
// a trailing blank filler never cuts.
GapFit fitIntoGap(const std::vector<VideoSlice>& slices, int gapIndex, std::int64_t startUs, std::int64_t lengthUs,
    int mainTrackMode);

struct GapInsertion {
    int index = -1;
    std::int64_t startUs = 0;
};
// Where a slice of `lengthUs` becoming a main-track slice at t lands in a gap: the first gap
// ending within 1000 us of t (start max(gap start, t - length)), else the first gap starting
// within 1000 us of t (start t), else (-1, 0).
GapInsertion mainInsertionGap(const std::vector<VideoSlice>& slices, std::int64_t t, std::int64_t lengthUs);

// Removes up to lengthUs of the gap at gapIndex beginning at startUs and closes the hole (slices
// at or after the gap's end move left). A gap cut in its middle keeps its head, and its tail is
// appended as a new gap at the end of the list. Returns the length taken.
std::int64_t takeFromGap(std::vector<VideoSlice>& slices, int gapIndex, std::int64_t startUs, std::int64_t lengthUs,
    const std::string& blankMediaPath);

// After a block of blockLengthUs was inserted at blockStartUs, the gap behind it gives the time
// back (shrinks, or goes when used up) and what follows it moves left. Returns the length
// absorbed; 0 when there is no such gap. The gap's end is stored in gapEndUs when given.
std::int64_t absorbIntoFollowingGap(std::vector<VideoSlice>& slices, std::int64_t blockStartUs,
    std::int64_t blockLengthUs, std::int64_t* gapEndUs = nullptr);

// Removes the main-track gap with this uuid and ripples the page from its end by minus its
// length (the other tracks too with linkLayers). Returns the length removed, 0 for none.
std::int64_t removeGapSlice(PageState& page, const std::string& gapUuid, bool linkLayers);

// Replaces a main-track slice by a gap of the same place (1) or, when nothing follows it, removes
// it (2); 0 when there is no such slice.
int turnSliceIntoGap(PageState& page, const std::string& sliceUuid, const std::string& blankMediaPath);

struct PreviewRange {
    bool ok = false;
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;
    std::int64_t anchorUs = 0;
};
// Default margin of transition previews around the transition, microseconds.
inline constexpr std::int64_t kTransitionPreviewMarginUs = 400000;
// The playback window of a transition preview: kind 0 the transition at the head of the slice
// `sliceUuid`, 1 the opening of the track, 2 its closing; spanUs the transition's length. Both
// ends are clamped into [0, main-track end - 1].
PreviewRange transitionPreviewRange(
    const PageState& page, int kind, const std::string& sliceUuid, std::int64_t spanUs, std::int64_t marginUs);

} // namespace kx
