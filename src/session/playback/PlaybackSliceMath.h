#pragma once

// Timing rules the transport uses to map timeline time onto a slice's source and to find the
// slices around the playhead. Pure functions over the project model; no state, any thread.

#include "project/model/Model.h"

#include <cstdint>
#include <optional>

namespace kx::playback {

// Same-source continuity: a source jump of at most this needs no seek.
inline constexpr std::int64_t kContinuityToleranceUs = 50000;
// A prerolled pipeline seeded this close to the cut position is not re-seeked.
inline constexpr std::int64_t kPrerollSeedToleranceUs = 60000;
// Base lead of the next-slice preroll.
inline constexpr std::int64_t kPrerollLeadUs = 1000000;

// A reversed slice with a baked reversed copy on disk is returned as a forward slice over that
// copy (written into `out`); any other slice is returned unchanged. A reversed slice without a
// baked copy stays reversed: an "unbaked reverse".
const VideoSlice& resolveBakedReverseSlice(const VideoSlice& slice, VideoSlice& out);
// Same, for an optional pointer; null stays null.
const VideoSlice* resolveBakedReverseSlice(const VideoSlice* slice, VideoSlice& out);

// Source position (seconds) shown at a timeline time.
double sourceSecondsAt(const VideoSlice& slice, std::int64_t timelineUs);

// The main-track slice with the smallest start strictly after `t`; null without one.
const VideoSlice* nextMainSliceAfterUs(const PageState& page, std::int64_t t);

// 1 s plus half the transition of the next main-track slice after `t`.
std::int64_t prerollLeadUs(const PageState& page, std::int64_t t);

// Half the slice's transition interval; 0 without a transition.
std::int64_t halfTransitionUs(const VideoSlice& slice);

// Edit points of the main track: each slice start raised to a whole millisecond (µs).
std::vector<std::int64_t> editPointsUs(const PageState& page);

// Frame rate used by frame steps: the largest max(24, round(fps)) over the video slices of all
// video tracks with fps above 0; 30 without any.
double frameStepFps(const PageState& page);

// "start+dur[trans]" per main-track slice, separated by blanks (for the edit-jump logs).
std::string mainTrackLayoutText(const PageState& page);

bool isVideo(const VideoSlice& slice);
bool isPhoto(const VideoSlice& slice);

} // namespace kx::playback
