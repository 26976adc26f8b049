// Timing edits of kx::PageState that move, cut and extend the page's items.
#include "project/model/PageState.h"
#include "project/page/GapSlices.h"
#include "project/page/Ripple.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// A blank is appended only when the page must grow by more than this.
constexpr std::int64_t kBlankFillThresholdUs = 49999;

// Shortens every item spanning T to end at T and removes every item starting at or after T.
template <typename Item, typename StartOf, typename SetEndAt>
bool cutItemsAt(std::vector<Item>& items, std::int64_t tUs, StartOf startOf, SetEndAt endsAfter)
{
    const auto oldSize = items.size();
    std::erase_if(items, [&](const Item& item) { return startOf(item) >= tUs; });
    bool changed = items.size() != oldSize;
    for (Item& item : items) {
        changed = endsAfter(item, tUs) || changed;
    }
    return changed;
}

} // namespace

void PageState::shiftTrackSlicesFrom(std::string_view trackUuid, std::int64_t fromUs, std::int64_t deltaUs)
{
    if (videoTracks.empty()) {
        return;
    }
    if (trackUuid.empty()) {
        videoTracks.front().shiftSlicesFrom(fromUs, deltaUs);
        return;
    }
    for (VideoTrack& track : videoTracks) {
        if (track.uuid == trackUuid) {
            track.shiftSlicesFrom(fromUs, deltaUs);
            return;
        }
    }
}

std::int64_t PageState::rippleItemsFrom(std::int64_t fromUs, std::int64_t deltaUs)
{
    return shiftPinnedItemsAfter(*this, fromUs, deltaUs);
}

void PageState::rippleFrom(std::int64_t atUs, std::int64_t deltaUs, bool linkLayers)
{
    rippleMainTrackInsert(*this, atUs, deltaUs, linkLayers);
}

bool PageState::cutSecondariesAt(std::int64_t tUs)
{
    if (tUs < 1) {
        return false;
    }
    bool changed = false;
    for (std::size_t t = 1; t < videoTracks.size(); ++t) {
        changed = cutItemsAt(
                      videoTracks[t].items, tUs, [](const VideoSlice& s) { return s.startTimeUs; },
                      [](VideoSlice& s, std::int64_t cut) {
                          if (s.timelineEndUs() <= cut) {
                              return false;
                          }
                          s.displayDurationUs = cut - s.startTimeUs;
                          s.durationUsWithSpeed = s.displayDurationUs;
                          return true;
                      })
            || changed;
    }
    for (AudioTrack& track : audioTracks) {
        changed = cutItemsAt(
                      track.items, tUs, [](const MusicItem& m) { return m.startTimeUs; },
                      [](MusicItem& m, std::int64_t cut) {
                          if (m.timelineEndUs() <= cut) {
                              return false;
                          }
                          m.sliceDurationUs = cut - m.startTimeUs;
                          return true;
                      })
            || changed;
    }
    for (SubtitleTrack& track : subtitleTracks) {
        changed = cutItemsAt(
                      track.items, tUs, [](const SubtitleItem& i) { return i.startTimeUs; },
                      [](SubtitleItem& i, std::int64_t cut) {
                          if (i.endTimeUs <= cut) {
                              return false;
                          }
                          i.endTimeUs = cut;
                          return true;
                      })
            || changed;
    }
    return changed;
}

int PageState::extendMainTrackToCover(const std::string& blankImagePath, std::int64_t thresholdUs)
{
    VideoTrack* main = mainTrack();
    if (main == nullptr || main->items.empty()) {
        return 0;
    }
    const std::int64_t mainEnd = mainTrackEndUs();
    const std::int64_t overrun = secondaryOverrunUs();
    if (mainEnd <= 0 || overrun == 0) {
        return 0;
    }
    if (overrun < thresholdUs) {
        cutSecondariesAt(mainEnd);
        return 1;
    }
    main->items.push_back(makeBlankFillerSlice(mainEnd, overrun, blankImagePath));
    return 2;
}

bool PageState::fillMainTrackEndWithBlank(std::int64_t endUs, const std::string& imagePath)
{
    VideoTrack* main = mainTrack();
    if (main == nullptr) {
        return false;
    }
    const std::int64_t mainEnd = mainTrackEndUs();
    if (endUs <= mainEnd + kBlankFillThresholdUs) {
        return false;
    }
    main->items.push_back(makeBlankSlice(mainEnd, endUs - mainEnd, imagePath));
    return true;
}

void PageState::applyMainTrackLengthChange(
    int index, std::int64_t anchorUs, std::int64_t deltaUs, MainTrackPolicy policy, const std::string& blankImagePath)
{
    VideoTrack* main = mainTrack();
    if (deltaUs == 0 || main == nullptr || index < 0 || static_cast<std::size_t>(index) >= main->items.size()) {
        return;
    }
    auto& slices = main->items;
    const std::int64_t changedStart = slices[static_cast<std::size_t>(index)].startTimeUs;
    std::int64_t remaining = deltaUs;

    if (deltaUs < 0 && policy == MainTrackPolicy::ProManual) {
        // Auto ripple off: the time a slice gives up stays on the track as a gap, unless nothing
        // real follows (then the track simply ends earlier).
        bool followed = false;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            if (static_cast<int>(i) != index && !slices[i].isGap
                && slices[i].startTimeUs >= anchorUs - kSameTimeToleranceUs) {
                followed = true;
                break;
            }
        }
        if (followed) {
            const int gap = findGapStartingAt(slices, anchorUs);
            if (gap >= 0) {
                VideoSlice& g = slices[static_cast<std::size_t>(gap)];
                g.startTimeUs = anchorUs + deltaUs;
                setGapLength(g, g.displayDurationUs - deltaUs);
            } else {
                // Kept in timeline order, right after the slice that shrank.
                slices.insert(slices.begin() + index + 1, makeGapSlice(anchorUs + deltaUs, -deltaUs, blankImagePath));
            }
            remaining = 0;
        }
    } else if (deltaUs > 0 && policy != MainTrackPolicy::Quick) {
        // A growing slice first eats into the gap behind it.
        const int gap = findGapStartingAt(slices, anchorUs);
        if (gap >= 0) {
            VideoSlice& g = slices[static_cast<std::size_t>(gap)];
            const std::int64_t take = std::min(deltaUs, g.displayDurationUs);
            if (take >= g.displayDurationUs) {
                slices.erase(slices.begin() + gap);
            } else {
                g.startTimeUs += take;
                setGapLength(g, g.displayDurationUs - take);
            }
            remaining -= take;
        }
    }

    if (remaining != 0) {
        for (VideoSlice& s : slices) {
            if (s.startTimeUs > changedStart) {
                s.startTimeUs += remaining;
            }
        }
    }
}

bool PageState::resetFirstMainSliceTransition(const std::function<void(PageState&)>& recheckCrosses)
{
    VideoTrack* main = mainTrack();
    if (main == nullptr || main->items.empty()) {
        return false;
    }
    TransitionModel& t = main->items.front().transition;
    if (t.isNone() && t.intervalUs == 0) {
        return false;
    }
    t.type = TransitionType::None;
    t.intervalUs = 0;
    t.scriptUUID.clear();
    if (recheckCrosses) {
        recheckCrosses(*this);
    } else {
        fitMainTrackCrosses();
    }
    return true;
}

} // namespace kx
