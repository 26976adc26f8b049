#pragma once
// Small hand-built pages for the page helper tests, and a compact text form of a track so that
// tables can state expected results in one line ("a@0+100 ~g@100+50": uuid@start+length, "~" for
// a gap, "*" for a slice holding a transition).
#include "project/model/PageState.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace kx::test {

inline VideoSlice clip(
    const std::string& uuid, std::int64_t start, std::int64_t length, std::int32_t mediaType = media_type::Video)
{
    VideoSlice s;
    s.uuid = uuid;
    s.startTimeUs = start;
    s.displayDurationUs = length;
    s.durationUsWithSpeed = length;
    s.endUs = length;
    s.mediaInfo.type = mediaType;
    s.mediaInfo.durationUs = length;
    s.mediaInfo.imagePath = "/media/" + uuid;
    return s;
}

inline VideoSlice gapClip(const std::string& uuid, std::int64_t start, std::int64_t length)
{
    VideoSlice s = clip(uuid, start, length, media_type::Blank);
    s.isGap = true;
    return s;
}

inline VideoSlice withTransition(VideoSlice s, std::int32_t type = 3, std::int64_t intervalUs = 500000)
{
    s.transition.type = static_cast<TransitionType>(type);
    s.transition.intervalUs = intervalUs;
    return s;
}

inline VideoSlice pinned(VideoSlice s, std::int32_t section = 0)
{
    s.pinStartSec = section;
    return s;
}

inline MusicItem music(const std::string& uuid, std::int64_t start, std::int64_t length)
{
    MusicItem m;
    m.uuid = uuid;
    m.startTimeUs = start;
    m.sliceDurationUs = length;
    return m;
}

inline SubtitleItem text(const std::string& uuid, std::int64_t start, std::int64_t end)
{
    SubtitleItem t;
    t.uuid = uuid;
    t.startTimeUs = start;
    t.endTimeUs = end;
    return t;
}

template <typename Item> Item pinnedItem(Item item, std::int32_t section = 0)
{
    item.pinStartSec = section;
    return item;
}

// A page with a main track and optional overlay, audio and text tracks.
inline PageState page(std::vector<VideoSlice> mainTrack, std::vector<VideoSlice> overlay = {},
    std::vector<MusicItem> audio = {}, std::vector<SubtitleItem> texts = {})
{
    PageState p;
    p.ensureDefaultTracks();
    p.videoTracks[0].uuid = "main";
    p.videoTracks[0].items = std::move(mainTrack);
    if (!overlay.empty()) {
        VideoTrack t;
        t.uuid = "overlay";
        t.items = std::move(overlay);
        p.videoTracks.push_back(std::move(t));
    }
    p.audioTracks[0].items = std::move(audio);
    p.subtitleTracks[0].items = std::move(texts);
    return p;
}

inline std::string describe(const std::vector<VideoSlice>& slices)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const VideoSlice& s = slices[i];
        // Slices made by the code under test carry a fresh 36-character uuid: shown as "new".
        out << (i ? " " : "") << (s.isGap ? "~" : "") << (s.transition.isNone() ? "" : "*")
            << (s.uuid.size() == 36 ? std::string("new") : s.uuid) << "@" << s.startTimeUs << "+"
            << s.displayDurationUs;
    }
    return out.str();
}

inline std::string describe(const std::vector<MusicItem>& items)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << (i ? " " : "") << items[i].uuid << "@" << items[i].startTimeUs << "+" << items[i].sliceDurationUs;
    }
    return out.str();
}

inline std::string describe(const std::vector<SubtitleItem>& items)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << (i ? " " : "") << items[i].uuid << "@" << items[i].startTimeUs << "-" << items[i].endTimeUs;
    }
    return out.str();
}

inline std::string mainOf(const PageState& p)
{
    return describe(p.videoTracks.at(0).items);
}
inline std::string overlayOf(const PageState& p)
{
    return p.videoTracks.size() > 1 ? describe(p.videoTracks[1].items) : std::string();
}
inline std::string audioOf(const PageState& p)
{
    return describe(p.audioTracks.at(0).items);
}
inline std::string textsOf(const PageState& p)
{
    return describe(p.subtitleTracks.at(0).items);
}

} // namespace kx::test
