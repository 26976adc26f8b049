#include "session/TimelineSnapping.h"

#include "project/model/PageState.h"

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

void addIfValid(std::vector<std::int64_t>& out, std::int64_t us)
{
    if (us >= 0)
        out.push_back(us);
}

void addBeats(std::vector<std::int64_t>& out, const BeatMap* beatMap, const std::string& uuid)
{
    if (!beatMap)
        return;
    const auto it = beatMap->find(uuid);
    if (it == beatMap->end())
        return;
    for (std::int64_t us : it->second)
        addIfValid(out, us);
}

void sortUnique(std::vector<std::int64_t>& v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::int64_t distance(std::int64_t a, std::int64_t b)
{
    // Both are timeline positions; saturate rather than overflow on absurd inputs.
    const long double d = std::fabs(static_cast<long double>(a) - static_cast<long double>(b));
    return d >= static_cast<long double>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(d);
}

} // namespace

std::int64_t snapThresholdUs(double radiusPx, double pxPerMs)
{
    if (!(radiusPx > 0.0) || !(pxPerMs > 0.0) || !std::isfinite(radiusPx) || !std::isfinite(pxPerMs))
        return 0;
    const double us = std::trunc(radiusPx / pxPerMs * 1000.0);
    if (!(us < static_cast<double>(kMaxSnapThresholdUs)))
        return kMaxSnapThresholdUs;
    return static_cast<std::int64_t>(us);
}

std::vector<std::int64_t> collectMoveSnapCandidates(
    const PageState& page, const std::string& draggedUuid, const BeatMap* beatMap)
{
    std::vector<std::int64_t> out;
    out.push_back(0);
    if (const VideoTrack* main = page.mainTrack()) {
        for (const VideoSlice& s : main->items) {
            addIfValid(out, s.startTimeUs);
            addIfValid(out, s.startTimeUs + s.displayDurationUs);
        }
    }
    for (const AudioTrack& t : page.audioTracks) {
        for (const MusicItem& m : t.items) {
            if (m.uuid == draggedUuid)
                continue;
            addIfValid(out, m.startTimeUs);
            addIfValid(out, m.startTimeUs + m.sliceDurationUs);
            addBeats(out, beatMap, m.uuid);
        }
    }
    for (std::size_t i = 1; i < page.videoTracks.size(); ++i) {
        for (const VideoSlice& s : page.videoTracks[i].items) {
            if (s.uuid == draggedUuid)
                continue;
            addIfValid(out, s.startTimeUs);
            addIfValid(out, s.startTimeUs + s.displayDurationUs);
        }
    }
    for (const SubtitleTrack& t : page.subtitleTracks) {
        for (const SubtitleItem& it : t.items) {
            if (it.uuid == draggedUuid)
                continue;
            addIfValid(out, it.startTimeUs);
            addIfValid(out, it.endTimeUs);
        }
    }
    sortUnique(out);
    return out;
}

std::vector<std::int64_t> collectMainTrimSnapCandidates(
    const PageState& page, bool omitSubtitles, const BeatMap* beatMap)
{
    std::vector<std::int64_t> out;
    for (const AudioTrack& t : page.audioTracks) {
        for (const MusicItem& m : t.items) {
            addIfValid(out, m.startTimeUs);
            addIfValid(out, m.startTimeUs + m.sliceDurationUs);
            addBeats(out, beatMap, m.uuid);
        }
    }
    for (std::size_t i = 1; i < page.videoTracks.size(); ++i) {
        for (const VideoSlice& s : page.videoTracks[i].items)
            addIfValid(out, s.startTimeUs + s.displayDurationUs);
    }
    if (!omitSubtitles) {
        for (const SubtitleTrack& t : page.subtitleTracks) {
            for (const SubtitleItem& it : t.items)
                addIfValid(out, it.endTimeUs);
        }
    }
    sortUnique(out);
    return out;
}

SnapResult snapEdgeToTargetOrNearest(std::int64_t edgeUs, std::int64_t preferredUs,
    const std::vector<std::int64_t>& candidates, std::int64_t thresholdUs)
{
    if (thresholdUs <= 0)
        return {};
    if (preferredUs >= 0 && distance(preferredUs, edgeUs) <= thresholdUs)
        return { true, preferredUs, preferredUs - edgeUs };
    bool found = false;
    std::int64_t best = 0;
    std::int64_t bestDistance = 0;
    for (std::int64_t c : candidates) {
        if (preferredUs >= 0 && c == preferredUs)
            continue;
        const std::int64_t d = distance(c, edgeUs);
        if (d <= thresholdUs && (!found || d < bestDistance)) {
            found = true;
            best = c;
            bestDistance = d;
        }
    }
    if (!found)
        return {};
    return { true, best, best - edgeUs };
}

SnapResult snapEdgeDirectional(
    std::int64_t edgeUs, bool forward, const std::vector<std::int64_t>& candidates, std::int64_t thresholdUs)
{
    if (thresholdUs <= 0 || candidates.empty())
        return {};
    bool found = false;
    std::int64_t best = 0;
    std::int64_t bestDistance = 0;
    for (std::int64_t c : candidates) {
        if (forward ? c < edgeUs : c > edgeUs)
            continue;
        const std::int64_t d = distance(c, edgeUs);
        if (d <= thresholdUs && (!found || d < bestDistance)) {
            found = true;
            best = c;
            bestDistance = d;
        }
    }
    if (!found)
        return {};
    return { true, best, best - edgeUs };
}

MoveSnapResult snapMoveEdges(std::int64_t startUs, std::int64_t durationUs, std::int64_t dxUs, bool movingRight,
    std::int64_t preferredUs, const std::vector<std::int64_t>& candidates, std::int64_t thresholdUs)
{
    MoveSnapResult none { false, dxUs, kNoSnapUs };
    if (thresholdUs <= 0 || candidates.empty())
        return none;
    const std::int64_t newStart = startUs + dxUs;
    const std::int64_t newEnd = newStart + durationUs;
    const std::int64_t first = movingRight ? newEnd : newStart;
    const std::int64_t second = movingRight ? newStart : newEnd;
    SnapResult r = snapEdgeToTargetOrNearest(first, preferredUs, candidates, thresholdUs);
    if (!r.snapped)
        r = snapEdgeToTargetOrNearest(second, preferredUs, candidates, thresholdUs);
    if (!r.snapped)
        return none;
    return { true, dxUs + r.deltaUs, r.positionUs };
}

} // namespace kx
