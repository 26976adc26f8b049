// Removal ranges of a filler selection, cut windows on the timeline, source times on the pieces
// left after a cut, and captions retimed onto those pieces.

#include "project/captions/AiCutPlanning.h"

#include "project/model/MusicItem.h"
#include "project/model/VideoSlice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx {

namespace {

constexpr double kShortGapSec = 0.8;
constexpr double kKeptLengthSec = 0.001000001;

double positiveSpeed(double speed)
{
    return speed > 0.0 ? speed : 1.0;
}

std::int64_t roundUs(double v)
{
    return std::llround(v);
}

std::int64_t sourceSpanOf(const ClipPiece& p)
{
    return roundUs(static_cast<double>(p.durationUs) * positiveSpeed(p.speed));
}

QString wordId(int index)
{
    return QStringLiteral("word_%1").arg(index);
}

} // namespace

QList<SecondsRange> mergeTimeRanges(QList<SecondsRange> ranges)
{
    std::stable_sort(
        ranges.begin(), ranges.end(), [](const SecondsRange& a, const SecondsRange& b) { return a.first < b.first; });
    QList<SecondsRange> out;
    for (const SecondsRange& r : ranges) {
        if (!out.isEmpty() && r.first <= out.back().second)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

SecondsRange trimPauseRange(SecondsRange range, bool trim)
{
    if (!trim)
        return range;
    const double cut = std::min(std::max(0.2 * (range.second - range.first), 0.4), 0.6);
    return { range.first, range.second - cut };
}

QList<SecondsRange> fillerRemovalRanges(
    const QList<CloudWord>& words, const QList<AiCutCandidate>& candidates, const QSet<QString>& selected)
{
    QSet<int> chosen;
    for (const CloudWord& w : words)
        if (selected.contains(wordId(w.id)))
            chosen.insert(w.id);
    QList<SecondsRange> ranges;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const CloudWord& w = words[i];
        if (!chosen.contains(w.id))
            continue;
        ranges.push_back({ w.start, w.end });
        if (i + 1 < words.size() && chosen.contains(words[i + 1].id)) {
            const double gap = words[i + 1].start - w.end;
            if (gap > 0.0 && gap < kShortGapSec)
                ranges.push_back({ w.end, words[i + 1].start });
        }
    }
    for (const AiCutCandidate& c : candidates) {
        if (c.kind != AiCutCandidate::Silence || !selected.contains(c.id))
            continue;
        bool trim = false;
        if (c.afterWordIndex >= 0) {
            const auto before = std::find_if(
                words.begin(), words.end(), [&](const CloudWord& w) { return w.id == c.afterWordIndex; });
            if (before != words.end() && std::next(before) != words.end())
                trim = !(chosen.contains(before->id) && chosen.contains(std::next(before)->id));
        }
        const SecondsRange r = trimPauseRange({ c.start, c.end }, trim);
        if (r.second > r.first)
            ranges.push_back(r);
    }
    return mergeTimeRanges(std::move(ranges));
}

QSet<int> selectedFillerWordIndices(const PendingAiCutClip& clip, const QSet<QString>& selected)
{
    QSet<int> out;
    for (const AiCutCandidate& c : clip.candidates)
        if (c.wordIndex >= 0 && selected.contains(c.id))
            out.insert(c.wordIndex);
    return out;
}

QList<MicroRange> rangesToClipMicros(const QList<SecondsRange>& ranges, std::int64_t baseUs, std::int64_t lengthUs)
{
    const std::int64_t length = std::max<std::int64_t>(lengthUs, 0);
    QList<MicroRange> out;
    for (const SecondsRange& r : ranges) {
        if (!std::isfinite(r.first) || !std::isfinite(r.second))
            continue;
        const std::int64_t start = baseUs + std::max<std::int64_t>(roundUs(r.first * 1e6), 0);
        const std::int64_t end = baseUs + std::min<std::int64_t>(roundUs(r.second * 1e6), length);
        if (start < end)
            out.push_back({ start, end });
    }
    return out;
}

QList<MicroRange> normaliseCutRanges(QList<MicroRange> ranges, std::int64_t lo, std::int64_t hi)
{
    std::stable_sort(
        ranges.begin(), ranges.end(), [](const MicroRange& a, const MicroRange& b) { return a.first < b.first; });
    QList<MicroRange> joined;
    for (MicroRange r : ranges) {
        if (r.first - lo < kCutSnapUs)
            r.first = lo;
        if (hi - r.second < kCutSnapUs)
            r.second = hi;
        if (!joined.isEmpty() && r.first - joined.back().second < kCutSnapUs)
            joined.back().second = std::max(joined.back().second, r.second);
        else
            joined.push_back(r);
    }
    QList<MicroRange> out;
    for (const MicroRange& r : joined)
        if (r.second - r.first >= kCutSnapUs)
            out.push_back(r);
    return out;
}

QList<MicroRange> sourceRangesToTimeline(std::int64_t timelineStartUs, std::int64_t timelineLengthUs,
    std::int64_t sourceBeginUs, double speed, const QList<MicroRange>& sourceRanges)
{
    const double v = positiveSpeed(speed);
    const std::int64_t spanEnd = sourceBeginUs + roundUs(static_cast<double>(timelineLengthUs) * v);
    QList<MicroRange> windows;
    for (const MicroRange& r : sourceRanges) {
        const std::int64_t s = std::max(r.first, sourceBeginUs);
        const std::int64_t e = std::min(r.second, spanEnd);
        if (s >= e)
            continue;
        windows.push_back({ timelineStartUs + roundUs(static_cast<double>(s - sourceBeginUs) / v),
            timelineStartUs + roundUs(static_cast<double>(e - sourceBeginUs) / v) });
    }
    return normaliseCutRanges(std::move(windows), timelineStartUs, timelineStartUs + timelineLengthUs);
}

std::optional<QList<MicroRange>> videoSliceCutRanges(const VideoSlice& slice, const QList<MicroRange>& sourceRanges)
{
    if (slice.mediaInfo.type != media_type::Video || !slice.speedPoints.empty() || slice.isReverse)
        return std::nullopt;
    return sourceRangesToTimeline(
        slice.startTimeUs, slice.displayDurationUs, slice.beginUs, positiveSpeed(slice.mSpeed), sourceRanges);
}

std::optional<QList<MicroRange>> audioItemCutRanges(const MusicItem& item, const QList<MicroRange>& sourceRanges)
{
    if (std::abs(item.speed - 1.0) > 0.000001)
        return std::nullopt;
    return sourceRangesToTimeline(item.startTimeUs, item.sliceDurationUs, item.beginUs, 1.0, sourceRanges);
}

std::optional<std::int64_t> mapSourceToTimeline(const QList<ClipPiece>& pieces, std::int64_t sourceUs, bool snapForward)
{
    for (const ClipPiece& p : pieces)
        if (sourceUs >= p.sourceStartUs && sourceUs < p.sourceStartUs + sourceSpanOf(p))
            return p.timelineStartUs
                + roundUs(static_cast<double>(sourceUs - p.sourceStartUs) / positiveSpeed(p.speed));
    const ClipPiece* best = nullptr;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const ClipPiece& p : pieces) {
        const std::int64_t edge = snapForward ? p.sourceStartUs : p.sourceStartUs + sourceSpanOf(p);
        const std::int64_t distance = snapForward ? edge - sourceUs : sourceUs - edge;
        if (distance >= 0 && distance < bestDistance) {
            best = &p;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    return snapForward ? best->timelineStartUs : best->timelineStartUs + best->durationUs;
}

RetimedCaptions retimeCaptionsAfterCuts(const PendingAiCutClip& clip, const QList<CloudSegment>& segments,
    const QSet<int>& removedWords, const QList<SecondsRange>& removedRanges, const QList<ClipPiece>& pieces)
{
    RetimedCaptions out;
    if (pieces.isEmpty())
        return out;
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (const ClipPiece& p : pieces) {
        first = std::min(first, p.timelineStartUs);
        last = std::max(last, p.timelineStartUs + p.durationUs);
    }
    out.clipStartUs = first;
    out.clipDurationUs = last - first;
    // Start snaps forward, end (taken 1 ms inside) snaps back; seconds from the new clip start.
    const auto mapSpan = [&](double start, double end) -> std::optional<SecondsRange> {
        const auto s = mapSourceToTimeline(pieces, clip.sourceBeginUs + roundUs(start * 1e6), true);
        const auto e = mapSourceToTimeline(pieces, clip.sourceBeginUs + roundUs(end * 1e6) - 1000, false);
        if (!s || !e)
            return std::nullopt;
        const SecondsRange r { static_cast<double>(*s - first) / 1e6, static_cast<double>(*e + 1000 - first) / 1e6 };
        if (r.second - r.first <= kKeptLengthSec)
            return std::nullopt;
        return r;
    };
    for (const CloudSegment& seg : segments) {
        if (!std::isfinite(seg.start) || !std::isfinite(seg.end))
            continue;
        if (const auto r = mapSpan(seg.start, seg.end)) {
            CloudSegment kept;
            kept.start = r->first;
            kept.end = r->second;
            kept.text = seg.text;
            kept.translated = seg.translated;
            out.segments.push_back(kept);
        }
    }
    const QList<SecondsRange> merged = mergeTimeRanges(removedRanges);
    for (const CloudWord& w : clip.words) {
        if (removedWords.contains(w.id) || !std::isfinite(w.start) || !std::isfinite(w.end) || w.start >= w.end)
            continue;
        const bool inside = std::any_of(merged.begin(), merged.end(),
            [&](const SecondsRange& r) { return r.first <= w.start && w.end <= r.second; });
        const QString text = w.text.trimmed();
        if (inside || text.isEmpty())
            continue;
        const auto r = mapSpan(w.start, w.end);
        if (!r)
            continue;
        CloudWord kept;
        kept.id = w.id;
        kept.start = r->first;
        kept.end = r->second;
        kept.text = text;
        kept.fillerKind = (w.fillerKind == 1 || w.fillerKind == 2) ? w.fillerKind : 0;
        kept.sourceStartUs = clip.sourceBeginUs + roundUs(w.start * 1e6);
        kept.sourceEndUs = clip.sourceBeginUs + roundUs(w.end * 1e6);
        out.words.push_back(kept);
    }
    return out;
}

} // namespace kx
