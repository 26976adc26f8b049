#include "project/page/GapTidy.h"

#include "project/model/PageState.h"
#include "project/page/GapSlices.h"

#include <algorithm>

namespace kx {

namespace {

void sortByStart(std::vector<VideoSlice>& slices)
{
    std::stable_sort(slices.begin(), slices.end(),
        [](const VideoSlice& a, const VideoSlice& b) { return a.startTimeUs < b.startTimeUs; });
}

} // namespace

bool needsGapTidy(const PageState& page)
{
    const VideoTrack* main = page.mainTrack();
    if (main == nullptr || main->items.empty()) {
        return false;
    }
    const auto& slices = main->items;
    if (std::none_of(slices.begin(), slices.end(), [](const VideoSlice& s) { return s.isGap; })) {
        return false;
    }
    if (slices.back().isGap) {
        return true;
    }
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const VideoSlice& s = slices[i];
        if (s.isGap && (s.displayDurationUs < kMinGapUs || !s.transition.isNone())) {
            return true;
        }
        if (i > 0 && slices[i - 1].isGap) {
            if (!s.transition.isNone()) {
                return true;
            }
            if (s.isGap && s.startTimeUs == slices[i - 1].timelineEndUs()) {
                return true;
            }
        }
    }
    return false;
}

bool tidyMainTrackGaps(PageState& page)
{
    VideoTrack* main = page.mainTrack();
    if (main == nullptr) {
        return false;
    }
    auto& slices = main->items;
    sortByStart(slices);
    bool changed = false;

    // Short gaps go; the main track closes the hole (the other tracks stay where they are).
    for (;;) {
        const auto shortGap = std::find_if(slices.begin(), slices.end(),
            [](const VideoSlice& s) { return s.isGap && s.displayDurationUs < kMinGapUs; });
        if (shortGap == slices.end()) {
            break;
        }
        const std::int64_t gapEnd = shortGap->timelineEndUs();
        const std::int64_t gapLength = shortGap->displayDurationUs;
        slices.erase(shortGap);
        main->shiftSlicesFrom(gapEnd, -gapLength);
        changed = true;
    }

    // Gaps that meet exactly become one.
    for (std::size_t i = 0; i + 1 < slices.size();) {
        VideoSlice& first = slices[i];
        const VideoSlice& second = slices[i + 1];
        if (first.isGap && second.isGap && second.startTimeUs == first.timelineEndUs()) {
            setGapLength(first, first.displayDurationUs + second.displayDurationUs);
            slices.erase(slices.begin() + static_cast<std::ptrdiff_t>(i + 1));
            changed = true;
        } else {
            ++i;
        }
    }

    if (!slices.empty() && slices.back().isGap) {
        slices.pop_back();
        changed = true;
    }

    // A gap shows nothing to blend with, so neither it nor the slice after it keeps a transition:
    // the whole record goes back to the default, leftover lengths and scripts included.
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const bool gapOrAfterGap = slices[i].isGap || (i > 0 && slices[i - 1].isGap);
        if (gapOrAfterGap && slices[i].transition != TransitionModel {}) {
            slices[i].transition = TransitionModel {};
            changed = true;
        }
    }
    return changed;
}

bool dropTrailingGap(PageState& page)
{
    VideoTrack* main = page.mainTrack();
    if (main == nullptr) {
        return false;
    }
    sortByStart(main->items);
    if (!main->items.empty() && main->items.back().isGap) {
        main->items.pop_back();
        return true;
    }
    return false;
}

bool PageState::mainTrackNeedsGapTidy() const
{
    return needsGapTidy(*this);
}
bool PageState::dropTrailingMainTrackGap()
{
    return dropTrailingGap(*this);
}
bool PageState::tidyMainTrackGaps()
{
    return kx::tidyMainTrackGaps(*this);
}

} // namespace kx
