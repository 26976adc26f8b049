// The project object's state, lookups and the shared write path of its edits.
#include "project/project/Project.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

Project::Project(QObject* parent)
    : QObject(parent)
{
}

Project::~Project() = default;

void Project::markModified()
{
    ++m_revision;
    m_dirty = true;
    emit stateChanged();
}

bool Project::setProjectName(const std::string& name)
{
    if (!m_open || m_files.brief.name == name)
        return false;
    m_files.brief.name = name;
    markModified();
    return true;
}

void Project::recalculateDuration()
{
    const std::int64_t mainEndUs = m_page.mainTrackEndUs();
    std::int64_t durationUs = mainEndUs;
    if (allowOverlayExceedMainTrack || mainEndUs <= 0) {
        durationUs = std::max(mainEndUs, m_page.secondaryEndUs());
    }
    const std::int64_t before = m_page.mDurationMs;
    m_page.mDurationMs = durationUs / 1000;
    SPDLOG_TRACE("[{}] done mainEndUs={} durationUs={} mDurationMs={}->{}", "recalculateDuration", mainEndUs,
        durationUs, before, m_page.mDurationMs);
}

// ---- Lookups ----

std::optional<Project::SliceLocation> Project::locateVideoSlice(std::string_view uuid) const
{
    if (uuid.empty()) {
        return std::nullopt;
    }
    for (std::size_t t = 0; t < m_page.videoTracks.size(); ++t) {
        const auto& items = m_page.videoTracks[t].items;
        for (std::size_t r = 0; r < items.size(); ++r) {
            if (items[r].uuid == uuid) {
                return SliceLocation { t, r };
            }
        }
    }
    return std::nullopt;
}

VideoSlice* Project::findVideoSlice(std::string_view uuid)
{
    const auto at = locateVideoSlice(uuid);
    return at ? &m_page.videoTracks[at->track].items[at->row] : nullptr;
}

const VideoSlice* Project::findVideoSlice(std::string_view uuid) const
{
    return const_cast<Project*>(this)->findVideoSlice(uuid);
}

MusicItem* Project::findMusicItem(std::string_view uuid)
{
    if (uuid.empty()) {
        return nullptr;
    }
    for (AudioTrack& track : m_page.audioTracks) {
        for (MusicItem& item : track.items) {
            if (item.uuid == uuid) {
                return &item;
            }
        }
    }
    return nullptr;
}

const MusicItem* Project::findMusicItem(std::string_view uuid) const
{
    return const_cast<Project*>(this)->findMusicItem(uuid);
}

SubtitleItem* Project::findSubtitleItem(std::string_view uuid)
{
    if (uuid.empty()) {
        return nullptr;
    }
    for (SubtitleTrack& track : m_page.subtitleTracks) {
        for (SubtitleItem& item : track.items) {
            if (item.uuid == uuid) {
                return &item;
            }
        }
    }
    return nullptr;
}

const SubtitleItem* Project::findSubtitleItem(std::string_view uuid) const
{
    return const_cast<Project*>(this)->findSubtitleItem(uuid);
}

VideoTrack* Project::findVideoTrack(std::string_view uuid)
{
    for (VideoTrack& track : m_page.videoTracks) {
        if (track.uuid == uuid) {
            return &track;
        }
    }
    return nullptr;
}

AudioTrack* Project::findAudioTrack(std::string_view uuid)
{
    for (AudioTrack& track : m_page.audioTracks) {
        if (track.uuid == uuid) {
            return &track;
        }
    }
    return nullptr;
}

SubtitleTrack* Project::findSubtitleTrack(std::string_view uuid)
{
    for (SubtitleTrack& track : m_page.subtitleTracks) {
        if (track.uuid == uuid) {
            return &track;
        }
    }
    return nullptr;
}

bool Project::isOnMainTrack(std::string_view sliceUuid) const
{
    const auto at = locateVideoSlice(sliceUuid);
    return at && at->track == 0;
}

// ---- Shared write path ----

bool Project::editSlice(std::string_view uuid, const char* tag, const std::function<void(VideoSlice&)>& write)
{
    if (uuid.empty()) {
        return false;
    }
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        if (tag != nullptr) {
            SPDLOG_WARN("{}: uuid not found [{}]", tag, uuid);
        }
        return false;
    }
    write(*slice);
    markModified();
    return true;
}

bool Project::editMusic(std::string_view uuid, const std::function<void(MusicItem&)>& write)
{
    MusicItem* item = findMusicItem(uuid);
    if (item == nullptr) {
        return false;
    }
    write(*item);
    markModified();
    return true;
}

bool Project::editSubtitleIfChanged(std::string_view uuid, const std::function<bool(SubtitleItem&)>& write)
{
    SubtitleItem* item = findSubtitleItem(uuid);
    if (item == nullptr) {
        return false;
    }
    if (write(*item)) {
        markModified();
    }
    return true;
}

} // namespace kx
