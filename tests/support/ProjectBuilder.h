#pragma once
// Builds pages of a real kx::Project for tests: item factories with plain defaults and a builder
// that fills the project's current page track by track. Header-only, so that every suite linking
// the project library can use it.
//
//   kx::Project project;
//   kx::test::ProjectBuilder(project)
//       .main({ 2 * kSecond, 3 * kSecond })           // "m0", "m1" back to back from 0
//       .overlay("ov", 500000, kSecond)                // onto the first overlay track
//       .music("a", 0, 4 * kSecond)
//       .text("t", kSecond, 2 * kSecond)
//       .apply();                                      // duration recalculated, no signal
#include "project/model/Model.h"
#include "project/project/Project.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kx::test {

inline constexpr std::int64_t kSecond = 1000000;

// A video slice over [startUs, startUs + lengthUs) showing the first lengthUs of a 60 s file.
inline VideoSlice makeVideoSlice(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs)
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
    s.mediaInfo.durationUs = 60 * kSecond;
    s.mediaInfo.hasAudio = true;
    return s;
}

inline VideoSlice makePhotoSlice(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs)
{
    VideoSlice s = makeVideoSlice(uuid, startUs, lengthUs);
    s.mediaInfo.type = media_type::Photo;
    s.mediaInfo.imagePath = "/media/" + uuid + ".png";
    s.mediaInfo.durationUs = 0;
    s.mediaInfo.hasAudio = false;
    return s;
}

// A gap (isGap) or, with gap false, a blank filler slice.
inline VideoSlice makeBlankSlice(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs, bool gap)
{
    VideoSlice s = makePhotoSlice(uuid, startUs, lengthUs);
    s.isGap = gap;
    s.mediaInfo.type = media_type::Blank;
    s.mediaInfo.imagePath = "/media/blank.png";
    s.mediaInfo.durationUs = lengthUs;
    return s;
}

inline MusicItem makeMusicItem(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs)
{
    MusicItem m;
    m.uuid = uuid;
    m.startTimeUs = startUs;
    m.sliceDurationUs = lengthUs;
    m.durationUs = 120 * kSecond;
    m.path = "/media/" + uuid + ".mp3";
    return m;
}

inline SubtitleItem makeTextItem(const std::string& uuid, std::int64_t startUs, std::int64_t endUs)
{
    SubtitleItem t;
    t.uuid = uuid;
    t.startTimeUs = startUs;
    t.endTimeUs = endUs;
    t.content = "text " + uuid;
    return t;
}

class ProjectBuilder {
public:
    // Starts from an empty page with one main track ("main"), `overlayTracks` overlay tracks
    // ("ov1", "ov2", ...), one audio track ("a1") and one subtitle track ("s1"). The project's
    // canvas and open state are left as they are.
    explicit ProjectBuilder(Project& project, int overlayTracks = 1)
        : m_project(project)
    {
        m_page.renderRatioWidth = project.currentState().renderRatioWidth;
        m_page.renderRatioHeight = project.currentState().renderRatioHeight;
        m_page.videoTracks.resize(static_cast<std::size_t>(1 + overlayTracks));
        m_page.videoTracks[0].uuid = "main";
        for (int i = 1; i <= overlayTracks; ++i) {
            m_page.videoTracks[static_cast<std::size_t>(i)].uuid = "ov" + std::to_string(i);
            m_page.videoTracks[static_cast<std::size_t>(i)].zOrder = i;
        }
        m_page.audioTracks.resize(1);
        m_page.audioTracks[0].uuid = "a1";
        m_page.subtitleTracks.resize(1);
        m_page.subtitleTracks[0].uuid = "s1";
    }

    // Main-track video slices "m0", "m1", ... back to back from the current main-track end.
    ProjectBuilder& main(const std::vector<std::int64_t>& lengthsUs)
    {
        for (std::int64_t length : lengthsUs) {
            const std::string uuid = "m" + std::to_string(m_mainCount++);
            m_page.videoTracks[0].items.push_back(makeVideoSlice(uuid, mainEnd(), length));
        }
        return *this;
    }
    // Any slice appended to the main track as it is.
    ProjectBuilder& mainSlice(VideoSlice slice)
    {
        m_page.videoTracks[0].items.push_back(std::move(slice));
        return *this;
    }
    ProjectBuilder& gap(const std::string& uuid, std::int64_t lengthUs)
    {
        return mainSlice(makeBlankSlice(uuid, mainEnd(), lengthUs, true));
    }
    ProjectBuilder& overlay(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs, int track = 1)
    {
        VideoSlice s = makeVideoSlice(uuid, startUs, lengthUs);
        m_page.videoTracks.at(static_cast<std::size_t>(track)).items.push_back(std::move(s));
        return *this;
    }
    ProjectBuilder& music(const std::string& uuid, std::int64_t startUs, std::int64_t lengthUs)
    {
        m_page.audioTracks[0].items.push_back(makeMusicItem(uuid, startUs, lengthUs));
        return *this;
    }
    ProjectBuilder& text(const std::string& uuid, std::int64_t startUs, std::int64_t endUs)
    {
        m_page.subtitleTracks[0].items.push_back(makeTextItem(uuid, startUs, endUs));
        return *this;
    }
    PageState& page() { return m_page; }

    // Puts the page into the project and recalculates its duration; emits nothing and leaves the
    // dirty flag alone.
    void apply()
    {
        m_project.currentState() = m_page;
        m_project.recalculateDuration();
    }
    // The same, then marks the project changed (revision, dirty, stateChanged).
    void applyAsEdit()
    {
        apply();
        m_project.markModified();
    }

private:
    std::int64_t mainEnd() const
    {
        std::int64_t end = 0;
        for (const VideoSlice& s : m_page.videoTracks[0].items)
            end = std::max(end, s.startTimeUs + s.displayDurationUs);
        return end;
    }

    Project& m_project;
    PageState m_page;
    int m_mainCount = 0;
};

// Creates and opens a project in a folder below `parent`; false when that failed.
inline bool createOpenProject(
    Project& project, const std::filesystem::path& parent, std::int32_t width = 1920, std::int32_t height = 1080)
{
    return project.create(parent, "test", width, height) && project.isOpen();
}

} // namespace kx::test
