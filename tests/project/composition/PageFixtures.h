#pragma once

// Small hand-built pages for the composition tests.

#include "project/model/PageState.h"

#include <string>

namespace kx::test {

inline VideoSlice videoSlice(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs,
    std::int64_t beginUs = 0, std::int64_t mediaUs = 60000000)
{
    VideoSlice s;
    s.uuid = uuid;
    s.startTimeUs = startUs;
    s.displayDurationUs = lengthUs;
    s.durationUsWithSpeed = lengthUs;
    s.beginUs = beginUs;
    s.endUs = beginUs + lengthUs;
    s.mediaInfo.type = media_type::Video;
    s.mediaInfo.imagePath = "/media/" + uuid + ".mp4";
    s.mediaInfo.durationUs = mediaUs;
    s.mediaInfo.imageWidth = 1920;
    s.mediaInfo.imageHeight = 1080;
    s.mediaInfo.fps = 30.0;
    s.mediaInfo.gopUs = 2000000;
    return s;
}

inline VideoSlice photoSlice(
    const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs, const std::string& file = "")
{
    VideoSlice s;
    s.uuid = uuid;
    s.startTimeUs = startUs;
    s.displayDurationUs = lengthUs;
    s.durationUsWithSpeed = lengthUs;
    s.endUs = lengthUs;
    s.mediaInfo.type = media_type::Photo;
    s.mediaInfo.imagePath = "/media/" + (file.empty() ? uuid + ".png" : file);
    return s;
}

inline MusicItem musicItem(
    const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs, std::int64_t beginUs = 0)
{
    MusicItem m;
    m.uuid = uuid;
    m.startTimeUs = startUs;
    m.sliceDurationUs = lengthUs;
    m.beginUs = beginUs;
    m.durationUs = 120000000;
    m.path = "/media/" + uuid + ".m4a";
    return m;
}

inline SubtitleItem textItem(const std::string& uuid, std::int64_t startUs, std::int64_t endUs)
{
    SubtitleItem t;
    t.uuid = uuid;
    t.startTimeUs = startUs;
    t.endTimeUs = endUs;
    t.content = "text " + uuid;
    return t;
}

inline TransitionModel transition(std::int32_t type, std::int64_t intervalUs, const std::string& script = "")
{
    TransitionModel t;
    t.type = static_cast<TransitionType>(type);
    t.intervalUs = intervalUs;
    t.scriptUUID = script;
    return t;
}

// Main track: video A [0, 2 s), photo B [2, 4 s) with a dissolve into it, video C [4, 6 s) reversed
// with a matte transition into it. Overlay track: video D on lane 1 [1, 3 s). One text item, one
// music item with fades.
inline PageState samplePage()
{
    PageState page;
    page.ensureDefaultTracks();
    page.videoTracks[0].uuid = "main";
    page.videoTracks[0].items = { videoSlice("A", 0, 2000000, 500000), photoSlice("B", 2000000, 2000000),
        videoSlice("C", 4000000, 2000000, 1000000) };
    page.videoTracks[0].items[1].transition = transition(3, 600000);
    page.videoTracks[0].items[2].transition = transition(301, 800000, "matte-1");
    page.videoTracks[0].items[2].isReverse = true;
    VideoTrack overlay;
    overlay.uuid = "ov";
    VideoSlice d = videoSlice("D", 1000000, 2000000);
    d.laneIndex = 1;
    d.audioMuted = true;
    overlay.items.push_back(d);
    page.videoTracks.push_back(overlay);
    page.subtitleTracks[0].items.push_back(textItem("T", 500000, 2500000));
    MusicItem m = musicItem("M", 0, 6000000, 250000);
    m.hasFadeIn = true;
    m.fadeInDurationUs = 1000000;
    m.fadeOutDurationUs = 700000; // no effect while hasFadeOut is false
    page.audioTracks[0].items.push_back(m);
    return page;
}

} // namespace kx::test
