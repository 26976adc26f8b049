#include "project/model/Tracks.h"

namespace kx {

int VideoTrack::findFreeLane(std::int64_t startUs, std::int64_t endUs, std::string_view ignoreUuid) const
{
    if (startUs >= endUs) {
        return 0;
    }
    for (int lane = 0; lane < kMaxTrackLane; ++lane) {
        bool taken = false;
        for (const VideoSlice& s : items) {
            if (s.laneIndex != lane || (!ignoreUuid.empty() && s.uuid == ignoreUuid)) {
                continue;
            }
            if (s.startTimeUs < endUs && startUs < s.startTimeUs + s.displayDurationUs) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            return lane;
        }
    }
    return kMaxTrackLane;
}

void VideoTrack::shiftSlicesFrom(std::int64_t fromUs, std::int64_t deltaUs)
{
    for (VideoSlice& s : items) {
        const std::int32_t type = s.mediaInfo.type;
        if ((type == media_type::Video || type == media_type::Photo || type == media_type::Blank)
            && s.startTimeUs >= fromUs) {
            s.startTimeUs += deltaUs;
        }
    }
}

} // namespace kx
