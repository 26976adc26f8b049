#include "project/model/PageState.h"

#include <algorithm>

namespace kx {

namespace {

bool isCanvasPlaceholderName(const std::string& name)
{
    return name == "clear.png" || name == "white.png" || name == "black.png";
}

} // namespace

void PageState::ensureDefaultTracks()
{
    if (videoTracks.empty()) {
        videoTracks.emplace_back();
    }
    if (audioTracks.empty()) {
        audioTracks.emplace_back();
    }
    if (subtitleTracks.empty()) {
        subtitleTracks.emplace_back();
    }
}

bool PageState::isMainTrackUuid(std::string_view trackUuid) const
{
    if (videoTracks.empty()) {
        return false;
    }
    return trackUuid.empty() || trackUuid == videoTracks.front().uuid;
}

VideoSlice* PageState::findMainTrackSlice(std::string_view uuid)
{
    if (videoTracks.empty()) {
        return nullptr;
    }
    for (VideoSlice& s : videoTracks.front().items) {
        if (s.uuid == uuid) {
            return &s;
        }
    }
    return nullptr;
}

const VideoSlice* PageState::findMainTrackSlice(std::string_view uuid) const
{
    return const_cast<PageState*>(this)->findMainTrackSlice(uuid);
}

std::optional<VoiceChangeParams>* PageState::findVoiceChange(std::string_view uuid)
{
    for (VideoTrack& track : videoTracks) {
        for (VideoSlice& s : track.items) {
            if (s.uuid == uuid) {
                return &s.voiceChangeParams;
            }
        }
    }
    for (AudioTrack& track : audioTracks) {
        for (MusicItem& m : track.items) {
            if (m.uuid == uuid) {
                return &m.voiceChangeParams;
            }
        }
    }
    return nullptr;
}

std::int64_t PageState::mainTrackEndUs() const
{
    std::int64_t end = 0;
    if (const VideoTrack* main = mainTrack()) {
        for (const VideoSlice& s : main->items) {
            end = std::max(end, s.timelineEndUs());
        }
    }
    return end;
}

std::int64_t PageState::secondaryEndUs() const
{
    std::int64_t end = 0;
    for (std::size_t t = 1; t < videoTracks.size(); ++t) {
        for (const VideoSlice& s : videoTracks[t].items) {
            end = std::max(end, s.timelineEndUs());
        }
    }
    for (const AudioTrack& track : audioTracks) {
        for (const MusicItem& m : track.items) {
            end = std::max(end, m.timelineEndUs());
        }
    }
    for (const SubtitleTrack& track : subtitleTracks) {
        for (const SubtitleItem& item : track.items) {
            end = std::max(end, item.endTimeUs);
        }
    }
    return end;
}

std::int64_t PageState::secondaryOverrunUs() const
{
    const VideoTrack* main = mainTrack();
    if (main == nullptr || main->items.empty()) {
        return 0;
    }
    const std::int64_t mainEnd = mainTrackEndUs();
    if (mainEnd <= 0) {
        return 0;
    }
    return std::max<std::int64_t>(0, secondaryEndUs() - mainEnd);
}

std::pair<std::int32_t, std::int32_t> PageState::originalCanvasSize() const
{
    if (const VideoTrack* main = mainTrack()) {
        for (const VideoSlice& s : main->items) {
            const VideoSliceSourceRecord& m = s.mediaInfo;
            if ((m.type != media_type::Video && m.type != media_type::Photo) || m.imageWidth <= 0
                || m.imageHeight <= 0) {
                continue;
            }
            // The built-in placeholder images stand for a square canvas whatever their pixel size.
            if (isCanvasPlaceholderName(m.originalFileName)) {
                return { 1000, 1000 };
            }
            return { m.imageWidth, m.imageHeight };
        }
    }
    return { 0, 0 };
}

bool PageState::hasTtsResultOfTask(std::string_view taskUuid) const
{
    if (taskUuid.empty()) {
        return false;
    }
    for (const SubtitleTrack& track : subtitleTracks) {
        for (const SubtitleItem& item : track.items) {
            if (item.ttsInfo && item.ttsInfo->uuid == taskUuid) {
                return true;
            }
        }
    }
    return false;
}

void PageState::shiftTransitionsToOutgoing()
{
    VideoTrack* main = mainTrack();
    if (main == nullptr || main->items.empty()) {
        return;
    }
    auto& items = main->items;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        items[i].transition = items[i + 1].transition;
    }
    items.back().transition = TransitionModel {};
}

void PageState::shiftTransitionsToIncoming()
{
    VideoTrack* main = mainTrack();
    if (main == nullptr || main->items.empty()) {
        return;
    }
    auto& items = main->items;
    for (std::size_t i = items.size() - 1; i >= 1; --i) {
        items[i].transition = items[i - 1].transition;
    }
    items.front().transition = TransitionModel {};
}

} // namespace kx
