// Row lookups and the capture and restore of the times of linked items.

#include "project/model/PageState.h"

namespace kx {

int PageState::sliceRowInTrack(std::string_view trackUuid, std::string_view sliceUuid) const
{
    for (const VideoTrack& t : videoTracks) {
        if (t.uuid != trackUuid)
            continue;
        for (std::size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].uuid == sliceUuid)
                return static_cast<int>(i);
        return -1;
    }
    return -1;
}

std::vector<LinkedItemTime> PageState::captureLinkedItemsInRange(
    const PageState& page, std::int64_t fromUs, std::int64_t toUs)
{
    std::vector<LinkedItemTime> out;
    for (std::size_t t = 1; t < page.videoTracks.size(); ++t)
        for (const VideoSlice& s : page.videoTracks[t].items)
            if (s.startTimeUs < toUs && fromUs < s.startTimeUs + s.displayDurationUs)
                out.push_back({ s.uuid, false, s.startTimeUs, s.displayDurationUs });
    for (const SubtitleTrack& t : page.subtitleTracks)
        for (const SubtitleItem& item : t.items)
            if (item.startTimeUs < toUs && fromUs < item.endTimeUs)
                out.push_back({ item.uuid, true, item.startTimeUs, item.endTimeUs - item.startTimeUs });
    return out;
}

void PageState::restoreLinkedItemTimes(PageState& page, const std::vector<LinkedItemTime>& captured)
{
    for (const LinkedItemTime& c : captured) {
        if (c.subtitle) {
            for (SubtitleTrack& t : page.subtitleTracks)
                for (SubtitleItem& item : t.items)
                    if (item.uuid == c.uuid) {
                        item.startTimeUs = c.startUs;
                        item.endTimeUs = c.startUs + c.lengthUs;
                    }
        } else {
            for (std::size_t t = 1; t < page.videoTracks.size(); ++t)
                for (VideoSlice& s : page.videoTracks[t].items)
                    if (s.uuid == c.uuid) {
                        s.startTimeUs = c.startUs;
                        s.displayDurationUs = c.lengthUs;
                    }
        }
    }
}

} // namespace kx
