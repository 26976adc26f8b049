#include "session/playback/PlaybackSliceMath.h"

#include "project/catalog/SpeedCurveMap.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace kx::playback {

bool isVideo(const VideoSlice& slice)
{
    return slice.mediaInfo.type == media_type::Video;
}

bool isPhoto(const VideoSlice& slice)
{
    return slice.mediaInfo.type == media_type::Photo;
}

const VideoSlice& resolveBakedReverseSlice(const VideoSlice& slice, VideoSlice& out)
{
    if (!slice.isReverse || !slice.reverseInfo.isValid())
        return slice;
    const MediaInfo& rev = slice.reverseInfo.mediaInfo;
    const std::int64_t reversedUs = rev.durationUs > 0 ? rev.durationUs : slice.mediaInfo.durationUs;
    const std::int64_t lengthUs = slice.beginUs < slice.endUs
        ? slice.endUs - slice.beginUs
        : std::max<std::int64_t>(0, slice.mediaInfo.durationUs - slice.beginUs);
    const std::int64_t mirroredBegin = std::max<std::int64_t>(0, reversedUs - slice.beginUs - lengthUs);
    std::error_code ec;
    if (rev.imagePath.empty() || lengthUs <= 0 || !std::filesystem::exists(rev.imagePath, ec))
        return slice;
    if (&out != &slice)
        out = slice;
    out.mediaInfo.imagePath = rev.imagePath;
    out.beginUs = mirroredBegin;
    out.endUs = mirroredBegin + lengthUs;
    out.isReverse = false;
    return out;
}

const VideoSlice* resolveBakedReverseSlice(const VideoSlice* slice, VideoSlice& out)
{
    return slice ? &resolveBakedReverseSlice(*slice, out) : nullptr;
}

double sourceSecondsAt(const VideoSlice& slice, std::int64_t timelineUs)
{
    const std::int64_t local = std::max<std::int64_t>(0, timelineUs - slice.startTimeUs);
    if (slice.isReverse || slice.speedPoints.empty()) {
        const double speed = slice.mSpeed > 0.0 ? slice.mSpeed : 1.0;
        return static_cast<double>(local) / 1e6 * speed + static_cast<double>(slice.beginUs) / 1e6;
    }
    const SpeedCurveMap map = SpeedCurveMap::build(slice.speedPoints, slice.sourceEndUs() - slice.beginUs);
    return static_cast<double>(slice.beginUs) / 1e6 + static_cast<double>(map.sourceOffsetAt(local)) / 1e6;
}

const VideoSlice* nextMainSliceAfterUs(const PageState& page, std::int64_t t)
{
    const VideoTrack* main = page.mainTrack();
    if (!main)
        return nullptr;
    const VideoSlice* best = nullptr;
    for (const VideoSlice& s : main->items) {
        if (s.startTimeUs > t && (!best || s.startTimeUs < best->startTimeUs))
            best = &s;
    }
    return best;
}

std::int64_t halfTransitionUs(const VideoSlice& slice)
{
    if (slice.transition.isNone() || slice.transition.intervalUs < 1)
        return 0;
    return slice.transition.intervalUs / 2;
}

std::int64_t prerollLeadUs(const PageState& page, std::int64_t t)
{
    std::int64_t lead = kPrerollLeadUs;
    if (const VideoSlice* next = nextMainSliceAfterUs(page, t)) {
        const std::int64_t half = halfTransitionUs(*next);
        if (half > 0)
            lead += half;
    }
    return lead;
}

std::vector<std::int64_t> editPointsUs(const PageState& page)
{
    std::vector<std::int64_t> points;
    if (const VideoTrack* main = page.mainTrack()) {
        points.reserve(main->items.size());
        for (const VideoSlice& s : main->items) {
            const std::int64_t start = s.startTimeUs;
            const std::int64_t ms = start >= 0 ? (start + 999) / 1000 : -((-start) / 1000);
            points.push_back(ms * 1000);
        }
    }
    return points;
}

double frameStepFps(const PageState& page)
{
    double best = 0.0;
    for (const VideoTrack& track : page.videoTracks) {
        for (const VideoSlice& s : track.items) {
            if (!isVideo(s) || s.mediaInfo.fps <= 0.0)
                continue;
            best = std::max(best, std::max(24.0, std::round(s.mediaInfo.fps)));
        }
    }
    return best > 0.0 ? best : 30.0;
}

std::string mainTrackLayoutText(const PageState& page)
{
    std::string text;
    const VideoTrack* main = page.mainTrack();
    if (!main)
        return text;
    for (const VideoSlice& s : main->items) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(s.startTimeUs / 1000) + "+" + std::to_string(s.displayDurationUs / 1000);
        if (s.transition.intervalUs >= 1)
            text += "[" + std::to_string(s.transition.intervalUs / 1000) + "ms]";
    }
    return text;
}

} // namespace kx::playback
