#pragma once

// The arithmetic of cutting filler words and pauses out of a recognised clip: which recognised
// stretches a review selection removes, where they lie on the timeline, how source times map onto
// the pieces that remain, and the captions retimed onto them. Pure functions, no state.

#include "project/captions/AiCutRecords.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

struct MusicItem;
struct VideoSlice;

using SecondsRange = std::pair<double, double>;
using MicroRange = std::pair<std::int64_t, std::int64_t>;

// One frame at 30 frames per second: cut windows closer than this to a clip edge or to each
// other are joined, shorter ones dropped.
inline constexpr std::int64_t kCutSnapUs = 33333;

// One piece of a cut clip that remains on the timeline; it shows the source span
// [sourceStartUs, sourceStartUs + round(durationUs x speed)).
struct ClipPiece {
    std::int64_t timelineStartUs = 0;
    std::int64_t durationUs = 0;
    std::int64_t sourceStartUs = 0;
    double speed = 1.0;

    bool operator==(const ClipPiece&) const = default;
};

// Sorted by start; a range starting at or before the end of the previous one extends it.
QList<SecondsRange> mergeTimeRanges(QList<SecondsRange> ranges);

// With trimming the end moves back by min(max(0.2 x length, 0.4), 0.6) s; may leave it empty.
SecondsRange trimPauseRange(SecondsRange range, bool trim);

// The recognised stretches (seconds) that a selection of review ids of one clip removes: the
// selected words, the short gaps (< 0.8 s) between two selected words, and the selected pauses
// (trimmed unless at an edge or between two selected words); merged.
QList<SecondsRange> fillerRemovalRanges(
    const QList<CloudWord>& words, const QList<AiCutCandidate>& candidates, const QSet<QString>& selected);

// Word indices of the selected word candidates.
QSet<int> selectedFillerWordIndices(const PendingAiCutClip& clip, const QSet<QString>& selected);

// Seconds to source microseconds from `baseUs`, ends limited to baseUs + lengthUs; empty dropped.
QList<MicroRange> rangesToClipMicros(const QList<SecondsRange>& ranges, std::int64_t baseUs, std::int64_t lengthUs);

// Sorted; edges within one frame of the bounds snap to them, windows within one frame of each
// other join, windows of a frame or less go.
QList<MicroRange> normaliseCutRanges(QList<MicroRange> ranges, std::int64_t lo, std::int64_t hi);

// Source ranges clipped to the clip's span and mapped onto the timeline, then normalised.
QList<MicroRange> sourceRangesToTimeline(std::int64_t timelineStartUs, std::int64_t timelineLengthUs,
    std::int64_t sourceBeginUs, double speed, const QList<MicroRange>& sourceRanges);

// Timeline windows of a video slice, or none when it cannot be cut linearly (not a video, a
// speed curve, reversed); of an audio item, none at a speed other than 1.
std::optional<QList<MicroRange>> videoSliceCutRanges(const VideoSlice& slice, const QList<MicroRange>& sourceRanges);
std::optional<QList<MicroRange>> audioItemCutRanges(const MusicItem& item, const QList<MicroRange>& sourceRanges);

// A source time on the remaining pieces; outside every piece it snaps forward to the start of
// the nearest later piece or back to the end of the nearest earlier one. None when nothing fits.
std::optional<std::int64_t> mapSourceToTimeline(
    const QList<ClipPiece>& pieces, std::int64_t sourceUs, bool snapForward);

// Captions and words of a cut clip on its remaining pieces, in seconds from the new clip start.
struct RetimedCaptions {
    QList<CloudSegment> segments;
    QList<CloudWord> words; // with their source microseconds
    std::int64_t clipStartUs = 0;
    std::int64_t clipDurationUs = 0;
};
RetimedCaptions retimeCaptionsAfterCuts(const PendingAiCutClip& clip, const QList<CloudSegment>& segments,
    const QSet<int>& removedWords, const QList<SecondsRange>& removedRanges, const QList<ClipPiece>& pieces);

} // namespace kx
