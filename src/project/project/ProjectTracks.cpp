// Adding and removing tracks. Track changes are direct edits (the editor does not undo them).
#include "project/page/GapSlices.h"
#include "project/project/Project.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

void renumberVideoTracks(PageState& page)
{
    for (std::size_t i = 0; i < page.videoTracks.size(); ++i) {
        page.videoTracks[i].zOrder = static_cast<std::int32_t>(i);
    }
}

template <typename Track> std::int32_t nextZOrder(const std::vector<Track>& tracks)
{
    std::int32_t highest = 0;
    for (const Track& t : tracks) {
        highest = std::max(highest, t.zOrder);
    }
    return tracks.empty() ? 0 : highest + 1;
}

template <typename Track> Track newTrack()
{
    Track track;
    track.uuid = newSliceUuid();
    return track;
}

// The first track of each kind holds the page's primary items and is never removed.
template <typename Track>
bool removeSecondaryTrack(std::vector<Track>& tracks, std::string_view uuid, const char* refusalTag)
{
    if (tracks.empty()) {
        return false;
    }
    if (tracks.front().uuid == uuid) {
        SPDLOG_WARN("{}: refusing to remove main track '{}'", refusalTag, uuid);
        return false;
    }
    const auto it = std::find_if(tracks.begin() + 1, tracks.end(), [&](const Track& t) { return t.uuid == uuid; });
    if (it == tracks.end()) {
        return false;
    }
    tracks.erase(it);
    return true;
}

} // namespace

std::string Project::addVideoTrack()
{
    m_page.ensureDefaultTracks();
    m_page.videoTracks.push_back(newTrack<VideoTrack>());
    renumberVideoTracks(m_page);
    markModified();
    return m_page.videoTracks.back().uuid;
}

std::string Project::addAudioTrack()
{
    m_page.ensureDefaultTracks();
    AudioTrack track = newTrack<AudioTrack>();
    track.zOrder = nextZOrder(m_page.audioTracks);
    m_page.audioTracks.push_back(std::move(track));
    markModified();
    return m_page.audioTracks.back().uuid;
}

std::string Project::addSubtitleTrack()
{
    m_page.ensureDefaultTracks();
    SubtitleTrack track = newTrack<SubtitleTrack>();
    track.zOrder = nextZOrder(m_page.subtitleTracks);
    m_page.subtitleTracks.push_back(std::move(track));
    markModified();
    return m_page.subtitleTracks.back().uuid;
}

std::string Project::insertVideoTrackAdjacent(std::string_view refUuid, bool above)
{
    m_page.ensureDefaultTracks();
    auto& tracks = m_page.videoTracks;
    std::size_t at = tracks.size();
    if (!refUuid.empty()) {
        const auto it
            = std::find_if(tracks.begin(), tracks.end(), [&](const VideoTrack& t) { return t.uuid == refUuid; });
        if (it == tracks.end()) {
            SPDLOG_WARN("insertVideoTrackAdjacent: unknown ref '{}', falling back to append", refUuid);
        } else {
            const auto index = static_cast<std::size_t>(it - tracks.begin());
            // Nothing goes below the main track: a track "next to" it is the first overlay.
            at = index == 0 ? 1 : (above ? index + 1 : index);
            at = std::min(at, tracks.size());
        }
    }
    VideoTrack track = newTrack<VideoTrack>();
    const std::string uuid = track.uuid;
    tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(at), std::move(track));
    renumberVideoTracks(m_page);
    markModified();
    return uuid;
}

bool Project::removeVideoTrack(std::string_view uuid)
{
    if (!removeSecondaryTrack(m_page.videoTracks, uuid, "removeVideoTrack")) {
        return false;
    }
    renumberVideoTracks(m_page);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::removeAudioTrack(std::string_view uuid)
{
    if (!removeSecondaryTrack(m_page.audioTracks, uuid, "removeAudioTrack")) {
        return false;
    }
    recalculateDuration();
    markModified();
    return true;
}

bool Project::removeSubtitleTrack(std::string_view uuid)
{
    if (!removeSecondaryTrack(m_page.subtitleTracks, uuid, "removeSubtitleTrack")) {
        return false;
    }
    recalculateDuration();
    markModified();
    return true;
}

} // namespace kx
