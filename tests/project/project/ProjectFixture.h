#pragma once
// Small pages for the edit tests and a fixture that counts the project's signals.
#include "LogLines.h"

#include "project/project/Project.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kx::test {

inline constexpr std::int64_t kSec = 1000000;

// A video slice over [startUs, startUs + lengthUs) showing the first lengthUs of a 60 s file.
inline VideoSlice videoSlice(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs)
{
    VideoSlice s;
    s.uuid = uuid;
    s.startTimeUs = startUs;
    s.displayDurationUs = lengthUs;
    s.durationUsWithSpeed = lengthUs;
    s.beginUs = 0;
    s.endUs = lengthUs;
    s.mediaInfo.type = media_type::Video;
    s.mediaInfo.imagePath = "/media/" + uuid + ".mp4";
    s.mediaInfo.durationUs = 60 * kSec;
    s.mediaInfo.hasAudio = true;
    return s;
}

inline VideoSlice photoSlice(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs)
{
    VideoSlice s = videoSlice(uuid, startUs, lengthUs);
    s.mediaInfo.type = media_type::Photo;
    s.mediaInfo.imagePath = "/media/" + uuid + ".png";
    s.mediaInfo.durationUs = 0;
    s.mediaInfo.hasAudio = false;
    return s;
}

inline VideoSlice gapSlice(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs)
{
    VideoSlice s = photoSlice(uuid, startUs, lengthUs);
    s.isGap = true;
    s.mediaInfo.type = media_type::Blank;
    s.mediaInfo.durationUs = lengthUs;
    return s;
}

inline VideoSlice overlaySlice(
    const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs, int lane, bool pinned = true)
{
    VideoSlice s = videoSlice(uuid, startUs, lengthUs);
    s.laneIndex = lane;
    s.lanePinned = pinned;
    return s;
}

inline MusicItem musicItem(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs)
{
    MusicItem m;
    m.uuid = uuid;
    m.startTimeUs = startUs;
    m.sliceDurationUs = lengthUs;
    m.durationUs = 120 * kSec;
    m.path = "/media/" + uuid + ".mp3";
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

// A page whose main track holds the given slices back to back from 0, with one empty overlay,
// audio and subtitle track ("main", "ov1", "a1", "s1").
inline PageState pageWithMain(const std::vector<std::int64_t>& lengthsUs)
{
    PageState page;
    page.videoTracks.resize(2);
    page.videoTracks[0].uuid = "main";
    page.videoTracks[1].uuid = "ov1";
    page.videoTracks[1].zOrder = 1;
    page.audioTracks.resize(1);
    page.audioTracks[0].uuid = "a1";
    page.subtitleTracks.resize(1);
    page.subtitleTracks[0].uuid = "s1";
    std::int64_t t = 0;
    for (std::size_t i = 0; i < lengthsUs.size(); ++i) {
        page.videoTracks[0].items.push_back(videoSlice("m" + std::to_string(i), t, lengthsUs[i]));
        t += lengthsUs[i];
    }
    return page;
}

inline std::vector<std::int64_t> starts(const VideoTrack& track)
{
    std::vector<std::int64_t> out;
    for (const VideoSlice& s : track.items) {
        out.push_back(s.startTimeUs);
    }
    return out;
}

inline std::vector<std::string> uuids(const VideoTrack& track)
{
    std::vector<std::string> out;
    for (const VideoSlice& s : track.items) {
        out.push_back(s.uuid);
    }
    return out;
}

// A project (not tied to a folder) holding a page, with its change signal counted from the moment
// the page was put in.
class ProjectEditTest : public ::testing::Test {
protected:
    Project project;
    QSignalSpy changes { &project, &Project::stateChanged };
    LogLines log;

    void setPage(PageState page)
    {
        project.currentState() = std::move(page);
        project.recalculateDuration();
        changes.clear();
        log.clear();
    }
    PageState& page() { return project.currentState(); }
    VideoTrack& mainTrack() { return page().videoTracks.front(); }
    VideoSlice& slice(const std::string& uuid) { return *project.findVideoSlice(uuid); }

    // The edit went through: one change notice, one revision.
    void expectOneChange(std::int64_t revisionBefore)
    {
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(project.revision(), revisionBefore + 1);
        EXPECT_TRUE(project.isDirty());
    }
    // The edit was refused or changed nothing: no notice, same revision, same page.
    void expectNoChange(std::int64_t revisionBefore, const PageState& pageBefore)
    {
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(project.revision(), revisionBefore);
        EXPECT_EQ(project.currentState(), pageBefore);
    }
};

} // namespace kx::test
