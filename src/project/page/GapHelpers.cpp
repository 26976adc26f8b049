#include "project/page/GapHelpers.h"

#include "project/model/PageState.h"
#include "project/page/GapSlices.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kx {

namespace {

std::int64_t endOf(const VideoSlice& s)
{
    return s.startTimeUs + s.displayDurationUs;
}

bool sameTime(std::int64_t a, std::int64_t b)
{
    return std::llabs(a - b) <= kSameTimeToleranceUs;
}

// Moves left by deltaUs every slice other than `except` that starts at or after fromUs.
void moveLeftFrom(std::vector<VideoSlice>& slices, std::size_t except, std::int64_t fromUs, std::int64_t deltaUs)
{
    for (std::size_t i = 0; i < slices.size(); ++i)
        if (i != except && slices[i].startTimeUs >= fromUs)
            slices[i].startTimeUs -= deltaUs;
}

} // namespace

int gapIndexAt(const std::vector<VideoSlice>& slices, std::int64_t t)
{
    for (std::size_t i = 0; i < slices.size(); ++i)
        if (slices[i].isGap && slices[i].startTimeUs <= t && t < endOf(slices[i]))
            return static_cast<int>(i);
    return -1;
}

int gapIndexNear(const std::vector<VideoSlice>& slices, std::int64_t t)
{
    for (std::size_t i = 0; i < slices.size(); ++i)
        if (slices[i].isGap && t >= slices[i].startTimeUs - kSameTimeToleranceUs
            && endOf(slices[i]) - t > kSameTimeToleranceUs)
            return static_cast<int>(i);
    return -1;
}

int gapOrTrailingBlankAt(const std::vector<VideoSlice>& slices, std::int64_t t)
{
    const int gap = gapIndexAt(slices, t);
    if (gap >= 0)
        return gap;
    const int last = static_cast<int>(slices.size()) - 1;
    if (last >= 0 && isTrailingBlank(slices, last) && slices.back().startTimeUs <= t && t < endOf(slices.back()))
        return last;
    return -1;
}

bool isGapStartAfterClip(const std::vector<VideoSlice>& slices, std::int64_t t)
{
    if (t < 0)
        return false;
    for (std::size_t i = 1; i < slices.size(); ++i)
        if (slices[i].isGap && !slices[i - 1].isGap && sameTime(slices[i].startTimeUs, t))
            return true;
    return false;
}

bool isTrailingBlank(const std::vector<VideoSlice>& slices, int index)
{
    return index >= 0 && index == static_cast<int>(slices.size()) - 1 && !slices[static_cast<std::size_t>(index)].isGap
        && slices[static_cast<std::size_t>(index)].mediaInfo.type == media_type::Blank;
}

GapFit fitIntoGap(
    const std::vector<VideoSlice>& slices, int gapIndex, std::int64_t startUs, std::int64_t lengthUs, int mainTrackMode)
{
    GapFit fit { false, lengthUs };
    if (mainTrackMode != 2 || gapIndex < 0 || gapIndex >= static_cast<int>(slices.size()))
        return fit;
    const std::int64_t room = endOf(slices[static_cast<std::size_t>(gapIndex)]) - startUs;
    if (lengthUs > room && !isTrailingBlank(slices, gapIndex))
        fit = GapFit { room < kMinGapUs, room };
    return fit;
}

GapInsertion mainInsertionGap(const std::vector<VideoSlice>& slices, std::int64_t t, std::int64_t lengthUs)
{
    for (std::size_t i = 0; i < slices.size(); ++i)
        if (slices[i].isGap && sameTime(endOf(slices[i]), t))
            return { static_cast<int>(i), std::max(slices[i].startTimeUs, t - lengthUs) };
    const int starting = gapStartingAt(slices, t);
    if (starting >= 0)
        return { starting, t };
    return {};
}

std::int64_t takeFromGap(std::vector<VideoSlice>& slices, int gapIndex, std::int64_t startUs, std::int64_t lengthUs,
    const std::string& blankMediaPath)
{
    if (gapIndex < 0 || gapIndex >= static_cast<int>(slices.size()))
        return 0;
    const auto g = static_cast<std::size_t>(gapIndex);
    const std::int64_t gapStart = slices[g].startTimeUs;
    const std::int64_t gapEnd = endOf(slices[g]);
    const std::int64_t n = std::clamp<std::int64_t>(lengthUs, 0, std::max<std::int64_t>(gapEnd - startUs, 0));
    const std::int64_t tail = gapEnd - startUs - n;
    moveLeftFrom(slices, g, gapEnd - kSameTimeToleranceUs, n);
    if (startUs > gapStart) {
        setGapLength(slices[g], startUs - gapStart);
        if (tail > 0)
            slices.push_back(makeGapSlice(startUs, tail, blankMediaPath));
    } else if (tail <= 0) {
        slices.erase(slices.begin() + gapIndex);
    } else {
        slices[g].startTimeUs = startUs;
        setGapLength(slices[g], tail);
    }
    return n;
}

std::int64_t absorbIntoFollowingGap(
    std::vector<VideoSlice>& slices, std::int64_t blockStartUs, std::int64_t blockLengthUs, std::int64_t* gapEndUs)
{
    const std::int64_t blockEnd = blockStartUs + blockLengthUs;
    int g = -1;
    for (std::size_t i = 0; i < slices.size(); ++i)
        if (sameTime(slices[i].startTimeUs, blockEnd)) {
            g = static_cast<int>(i);
            break;
        }
    if (g < 0)
        return 0;
    if (!slices[static_cast<std::size_t>(g)].isGap) {
        g = gapStartingAt(slices, endOf(slices[static_cast<std::size_t>(g)]));
        if (g < 0)
            return 0;
    }
    const auto gi = static_cast<std::size_t>(g);
    const std::int64_t gapLength = slices[gi].displayDurationUs;
    const std::int64_t n = std::clamp<std::int64_t>(blockLengthUs, 0, gapLength);
    const std::int64_t end = endOf(slices[gi]);
    if (gapEndUs)
        *gapEndUs = end;
    moveLeftFrom(slices, gi, end - kSameTimeToleranceUs, n);
    if (gapLength - n > 0)
        setGapLength(slices[gi], gapLength - n);
    else
        slices.erase(slices.begin() + g);
    return n;
}

std::int64_t removeGapSlice(PageState& page, const std::string& gapUuid, bool linkLayers)
{
    VideoTrack* main = page.mainTrack();
    if (!main)
        return 0;
    auto& slices = main->items;
    const auto it
        = std::find_if(slices.begin(), slices.end(), [&](const VideoSlice& s) { return s.uuid == gapUuid && s.isGap; });
    if (it == slices.end())
        return 0;
    const std::int64_t end = endOf(*it);
    const std::int64_t length = it->displayDurationUs;
    slices.erase(it);
    page.rippleFrom(end, -length, linkLayers);
    return length;
}

int turnSliceIntoGap(PageState& page, const std::string& sliceUuid, const std::string& blankMediaPath)
{
    VideoTrack* main = page.mainTrack();
    if (!main)
        return 0;
    auto& slices = main->items;
    const auto it
        = std::find_if(slices.begin(), slices.end(), [&](const VideoSlice& s) { return s.uuid == sliceUuid; });
    if (it == slices.end())
        return 0;
    const std::int64_t end = endOf(*it);
    const bool followed = std::any_of(slices.begin(), slices.end(),
        [&](const VideoSlice& s) { return &s != &*it && s.startTimeUs >= end - kSameTimeToleranceUs; });
    if (followed) {
        *it = makeGapSlice(it->startTimeUs, it->displayDurationUs, blankMediaPath);
        return 1;
    }
    slices.erase(it);
    return 2;
}

PreviewRange transitionPreviewRange(
    const PageState& page, int kind, const std::string& sliceUuid, std::int64_t spanUs, std::int64_t marginUs)
{
    const std::int64_t c = page.mainTrackEndUs();
    if ((spanUs <= 0 && marginUs <= 0) || c <= 0)
        return {};
    const std::int64_t s = std::max<std::int64_t>(spanUs, 0);
    const std::int64_t m = std::max<std::int64_t>(marginUs, 0);
    const VideoTrack* main = page.mainTrack();
    std::int64_t a = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (kind == 0) {
        if (sliceUuid.empty() || !main)
            return {};
        const auto it = std::find_if(
            main->items.begin(), main->items.end(), [&](const VideoSlice& v) { return v.uuid == sliceUuid; });
        if (it == main->items.end())
            return {};
        a = it->startTimeUs;
        start = a - m - s / 2;
        end = a + m + s / 2;
    } else if (kind == 1) {
        if (!main || main->items.empty())
            return {};
        a = std::numeric_limits<std::int64_t>::max();
        for (const VideoSlice& v : main->items)
            a = std::min(a, v.startTimeUs);
        start = a - m;
        end = a + s + m;
    } else if (kind == 2) {
        a = c;
        start = c - m - s;
        end = c + m;
    } else {
        return {};
    }
    start = std::clamp<std::int64_t>(start, 0, c - 1);
    end = std::clamp<std::int64_t>(end, 0, c - 1);
    if (start >= end)
        return {};
    return { true, start, end, a };
}

} // namespace kx
