#include "ui/timeline/viewmodel/TimelineOccupancy.h"

#include "project/model/Model.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

bool isPhoto(const VideoSlice& s)
{
    return s.mediaInfo.type == media_type::Photo;
}

} // namespace

PlayheadOccupancy computePlayheadOccupancy(const std::vector<VideoTrack*>& tracks, std::int64_t playheadMs)
{
    PlayheadOccupancy out;
    const double ph = playheadMs < 1 ? 0.0 : static_cast<double>(playheadMs);
    const VideoTrack* main = tracks.empty() ? nullptr : tracks.front();
    double mainEnd = -1.0;
    if (main) {
        for (const VideoSlice& s : main->items)
            mainEnd = std::max(mainEnd, static_cast<double>(s.startTimeUs + s.displayDurationUs) / 1000.0);
    }
    const bool atMainEnd = mainEnd >= 0.0 && ph >= mainEnd;
    bool haveFirst = false;
    const auto visit = [&](const VideoSlice& s, bool onMain) {
        const double h = static_cast<double>(s.startTimeUs) / 1000.0;
        const double l = h + static_cast<double>(s.displayDurationUs) / 1000.0;
        const bool inside = onMain && atMainEnd ? (h <= ph && ph <= l) : (h <= ph && ph < l);
        if (!inside)
            return;
        out.ids.push_back(QString::fromStdString(s.uuid));
        if (!haveFirst) {
            haveFirst = true;
            out.firstStartMs = static_cast<std::int64_t>(std::floor(h));
            out.firstEndMs = static_cast<std::int64_t>(std::ceil(l));
        }
    };
    for (const VideoTrack* track : tracks) {
        if (!track)
            continue;
        const bool onMain = track == main;
        for (const VideoSlice& s : track->items) {
            if (!isPhoto(s))
                visit(s, onMain);
        }
        if (onMain) {
            for (const VideoSlice& s : track->items) {
                if (isPhoto(s))
                    visit(s, true);
            }
        }
    }
    std::sort(out.ids.begin(), out.ids.end());
    if (main && !out.ids.isEmpty()) {
        const QSet<QString> set(out.ids.begin(), out.ids.end());
        for (int pass = 0; pass < 2 && out.mainLaneOccupant.isEmpty(); ++pass) {
            for (const VideoSlice& s : main->items) {
                if (isPhoto(s) == (pass == 1) && set.contains(QString::fromStdString(s.uuid))) {
                    out.mainLaneOccupant = QString::fromStdString(s.uuid);
                    break;
                }
            }
        }
    }
    return out;
}

std::string mainSliceCoveringMs(const std::vector<VideoSlice>& mainSlices, std::int64_t ms)
{
    const std::int64_t us = ms * 1000;
    for (const VideoSlice& s : mainSlices) {
        if (s.startTimeUs <= us && us < s.startTimeUs + s.displayDurationUs)
            return s.uuid;
    }
    return {};
}

bool scrubStepNeedsSeek(const std::vector<VideoSlice>& mainSlices, std::int64_t lastIssuedMs, std::int64_t pendingMs)
{
    if (pendingMs == lastIssuedMs)
        return false;
    // One unsigned comparison: any backward step wraps round and fails it.
    const auto step = static_cast<std::uint64_t>(pendingMs - lastIssuedMs);
    if (step - 1u <= 998u)
        return mainSliceCoveringMs(mainSlices, pendingMs) != mainSliceCoveringMs(mainSlices, lastIssuedMs);
    return true;
}

} // namespace kx
