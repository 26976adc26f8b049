// Items of the audio tracks: music, sound effects and voice-overs.
#include "project/project/PageLanes.h"
#include "project/project/Project.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

// A fade shorter than this is not heard as one and counts as off.
constexpr std::int64_t kAudibleFadeUs = 50000;

struct MusicLocation {
    AudioTrack* track = nullptr;
    std::size_t row = 0;
};

MusicLocation locateMusic(PageState& page, std::string_view uuid)
{
    if (uuid.empty()) {
        return {};
    }
    for (AudioTrack& track : page.audioTracks) {
        for (std::size_t r = 0; r < track.items.size(); ++r) {
            if (track.items[r].uuid == uuid) {
                return { &track, r };
            }
        }
    }
    return {};
}

} // namespace

void Project::addMusicItem(const MusicItem& item)
{
    m_page.ensureDefaultTracks();
    m_page.audioTracks.front().items.push_back(item);
    recalculateDuration();
    markModified();
}

bool Project::addMusicItemToTrack(std::string_view trackUuid, const MusicItem& item)
{
    if (trackUuid.empty()) {
        addMusicItem(item);
        return true;
    }
    AudioTrack* track = findAudioTrack(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("addMusicItemToTrack: track uuid '{}' not found", trackUuid);
        return false;
    }
    track->items.push_back(item);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::removeMusicItem(std::string_view uuid)
{
    if (uuid.empty()) {
        return false;
    }
    std::size_t removed = 0;
    for (AudioTrack& track : m_page.audioTracks) {
        removed += std::erase_if(track.items, [&](const MusicItem& m) { return m.uuid == uuid; });
    }
    if (removed == 0) {
        return false;
    }
    normalizeTrackLanes(m_page);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::restoreMusicItemAt(std::string_view trackUuid, const MusicItem& item, int row)
{
    AudioTrack* track = trackUuid.empty() ? (m_page.audioTracks.empty() ? nullptr : &m_page.audioTracks.front())
                                          : findAudioTrack(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("restoreMusicItemAt: track uuid '{}' not found", trackUuid);
        return false;
    }
    if (row < 0 || static_cast<std::size_t>(row) > track->items.size()) {
        SPDLOG_WARN("restoreMusicItemAt: row {} out of range (size={})", row, track->items.size());
        return false;
    }
    track->items.insert(track->items.begin() + row, item);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::splitMusicItem(std::string_view uuid, const MusicItem& left, const MusicItem& right)
{
    const MusicLocation at = locateMusic(m_page, uuid);
    if (at.track == nullptr) {
        SPDLOG_WARN("splitMusicItem: original uuid '{}' not found", uuid);
        return false;
    }
    at.track->items[at.row] = left;
    at.track->items.insert(at.track->items.begin() + static_cast<std::ptrdiff_t>(at.row + 1), right);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::unsplitMusicItem(std::string_view leftUuid, std::string_view rightUuid, const MusicItem& whole)
{
    if (leftUuid.empty() || rightUuid.empty()) {
        return false;
    }
    const MusicLocation at = locateMusic(m_page, leftUuid);
    if (at.track == nullptr) {
        SPDLOG_WARN("unsplitMusicItem: left uuid '{}' not found", leftUuid);
        return false;
    }
    auto& items = at.track->items;
    if (at.row + 1 >= items.size() || items[at.row + 1].uuid != rightUuid) {
        SPDLOG_WARN("unsplitMusicItem: pair ('{}', '{}') not found as adjacent rows", leftUuid, rightUuid);
        return false;
    }
    items[at.row] = whole;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at.row + 1));
    recalculateDuration();
    markModified();
    return true;
}

bool Project::trimMusicItem(
    std::string_view uuid, std::int64_t startTimeUs, std::int64_t beginUs, std::int64_t sliceDurationUs)
{
    MusicItem* item = findMusicItem(uuid);
    if (item == nullptr) {
        return false;
    }
    item->startTimeUs = startTimeUs;
    item->beginUs = beginUs;
    item->sliceDurationUs = sliceDurationUs;
    recalculateDuration();
    markModified();
    return true;
}

bool Project::setMusicFade(std::string_view uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool notify)
{
    MusicItem* item = findMusicItem(uuid);
    if (item == nullptr) {
        return false;
    }
    item->fadeInDurationUs = std::max<std::int64_t>(fadeInUs, 0);
    item->fadeOutDurationUs = std::max<std::int64_t>(fadeOutUs, 0);
    item->hasFadeIn = item->fadeInDurationUs > kAudibleFadeUs;
    item->hasFadeOut = item->fadeOutDurationUs > kAudibleFadeUs;
    if (notify) {
        markModified();
    }
    return true;
}

bool Project::setMusicVolume(std::string_view uuid, double volume)
{
    return editMusic(uuid, [&](MusicItem& m) { m.volume = volume; });
}

bool Project::setMusicMuted(std::string_view uuid, bool muted)
{
    return editMusic(uuid, [&](MusicItem& m) { m.isMuted = muted; });
}

bool Project::setMusicDenoise(std::string_view uuid, bool enabled, std::int32_t level)
{
    return editMusic(uuid, [&](MusicItem& m) {
        m.denoiseEnabled = enabled;
        m.denoiseLevel = level;
    });
}

bool Project::setMusicVoiceEffect(std::string_view uuid, std::int32_t effectId)
{
    return editMusic(uuid, [&](MusicItem& m) { m.voiceEffect = effectId; });
}

bool Project::setMusicItemLane(std::string_view uuid, std::int32_t lane)
{
    MusicItem* item = findMusicItem(uuid);
    if (item == nullptr) {
        return false;
    }
    lane = std::max(lane, 0);
    if (item->laneIndex != lane || !item->lanePinned) {
        item->laneIndex = lane;
        item->lanePinned = true;
        markModified();
    }
    return true;
}

bool Project::setMusicItemLanePinned(std::string_view uuid, bool pinned)
{
    MusicItem* item = findMusicItem(uuid);
    if (item == nullptr) {
        return false;
    }
    if (item->lanePinned != pinned) {
        item->lanePinned = pinned;
        markModified();
    }
    return true;
}

} // namespace kx
