// Adding, removing, restoring, splitting and reordering video slices.
#include "project/catalog/TransitionCatalog.h"
#include "project/project/PageLanes.h"
#include "project/project/Project.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <numeric>

namespace kx {

namespace {

// Insertion row behind every slice that starts at or before `startUs` (the track's stored order
// is kept; in a sorted track this is the upper bound of the start).
std::size_t rowAfterStart(const std::vector<VideoSlice>& items, std::int64_t startUs)
{
    std::size_t row = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].startTimeUs <= startUs) {
            row = i + 1;
        }
    }
    return row;
}

// Lays the track's slices out back to back from `firstStartUs`, in their stored order.
void layOutBackToBack(std::vector<VideoSlice>& items, std::int64_t firstStartUs)
{
    std::int64_t t = firstStartUs;
    for (VideoSlice& s : items) {
        s.startTimeUs = t;
        t += s.displayDurationUs;
    }
}

bool overlaps(const VideoSlice& a, const VideoSlice& b)
{
    return a.startTimeUs < b.timelineEndUs() && b.startTimeUs < a.timelineEndUs();
}

} // namespace

void Project::addVideoSlice(const VideoSlice& slice)
{
    m_page.ensureDefaultTracks();
    VideoSlice copy = slice;
    if (copy.laneIndex != 0) {
        SPDLOG_WARN("addVideoSlice: main video laneIndex {} -> 0 (uuid {})", copy.laneIndex, copy.uuid);
        copy.laneIndex = 0;
    }
    auto& items = m_page.videoTracks.front().items;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(rowAfterStart(items, copy.startTimeUs)), std::move(copy));
    recalculateDuration();
    markModified();
}

bool Project::addVideoSliceToTrack(std::string_view trackUuid, const VideoSlice& slice)
{
    if (trackUuid.empty()) {
        addVideoSlice(slice);
        return true;
    }
    VideoTrack* track = findVideoTrack(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("addVideoSliceToTrack: track uuid '{}' not found", trackUuid);
        return false;
    }
    track->items.insert(
        track->items.begin() + static_cast<std::ptrdiff_t>(rowAfterStart(track->items, slice.startTimeUs)), slice);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::addPhotoSliceToTrack(std::string_view trackUuid, const VideoSlice& slice)
{
    if (trackUuid.empty()) {
        m_page.ensureDefaultTracks();
    }
    VideoTrack* track = trackUuid.empty() ? m_page.mainTrack() : findVideoTrack(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("addPhotoSliceToTrack: track uuid '{}' not found", trackUuid);
        return false;
    }
    track->items.insert(
        track->items.begin() + static_cast<std::ptrdiff_t>(rowAfterStart(track->items, slice.startTimeUs)), slice);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::removeVideoSlice(std::string_view uuid)
{
    if (uuid.empty()) {
        return false;
    }
    std::size_t removed = 0;
    for (VideoTrack& track : m_page.videoTracks) {
        removed += std::erase_if(track.items, [&](const VideoSlice& s) { return s.uuid == uuid; });
    }
    if (removed == 0) {
        return false;
    }
    normalizeTrackLanes(m_page);
    recalculateDuration();
    markModified();
    return true;
}

// The flag is carried for the callers of the photo list, which always pass 0.
bool Project::removePhotoSlice(std::string_view uuid, int /*flag*/)
{
    if (uuid.empty()) {
        return false;
    }
    std::size_t removed = 0;
    for (VideoTrack& track : m_page.videoTracks) {
        removed += std::erase_if(
            track.items, [&](const VideoSlice& s) { return s.uuid == uuid && s.mediaType() == media_type::Photo; });
    }
    if (removed == 0) {
        return false;
    }
    normalizeTrackLanes(m_page);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::restoreVideoSliceAt(std::string_view trackUuid, const VideoSlice& slice, int row)
{
    VideoTrack* track = trackUuid.empty() ? m_page.mainTrack() : findVideoTrack(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("restoreVideoSliceAt: track uuid '{}' not found", trackUuid);
        return false;
    }
    auto& items = track->items;
    if (row < 0 || static_cast<std::size_t>(row) > items.size()) {
        SPDLOG_WARN("restoreVideoSliceAt: row {} out of range (size={}, trackUuid='{}')", row, items.size(), trackUuid);
        return false;
    }
    // Undoing a removal: the lanes were closed up behind the removed slice, so a pinned slice
    // that comes back onto an occupied lane pushes that lane and the ones above it up again.
    const bool overlay = track != m_page.mainTrack();
    if (slice.lanePinned && overlay) {
        const bool collides = std::any_of(items.begin(), items.end(), [&](const VideoSlice& s) {
            return s.lanePinned && s.laneIndex == slice.laneIndex && s.uuid != slice.uuid && overlaps(s, slice);
        });
        if (collides) {
            for (VideoSlice& s : items) {
                if (s.lanePinned && s.laneIndex >= slice.laneIndex && s.uuid != slice.uuid) {
                    ++s.laneIndex;
                }
            }
        }
    }
    items.insert(items.begin() + row, slice);
    recalculateDuration();
    markModified();
    return true;
}

// A split leaves two shorter neighbours on the main track, and a cross into or out of them may
// no longer fit: every main-track transition is fitted to its junction again. One longer than
// the junction allows is shortened to the longest that fits; one that cannot reach the shortest
// transition length (kTransitionMinIntervalUs) any more is removed.
void Project::revalidateMainTransitions()
{
    m_page.fitMainTrackCrosses();
}

bool Project::splitSlice(std::string_view uuid, const VideoSlice& left, const VideoSlice& right)
{
    const auto at = locateVideoSlice(uuid);
    if (!at) {
        SPDLOG_WARN("splitSlice: original uuid '{}' not found", uuid);
        return false;
    }
    auto& items = m_page.videoTracks[at->track].items;
    items[at->row] = left;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at->row + 1), right);
    recalculateDuration();
    if (at->track == 0) {
        revalidateMainTransitions();
    }
    markModified();
    return true;
}

bool Project::unsplitSlice(std::string_view leftUuid, std::string_view rightUuid, const VideoSlice& whole)
{
    if (leftUuid.empty() || rightUuid.empty()) {
        return false;
    }
    const auto at = locateVideoSlice(leftUuid);
    if (!at) {
        SPDLOG_WARN("unsplitSlice: left uuid '{}' not found", leftUuid);
        return false;
    }
    auto& items = m_page.videoTracks[at->track].items;
    if (at->row + 1 >= items.size() || items[at->row + 1].uuid != rightUuid) {
        SPDLOG_WARN("unsplitSlice: pair ('{}', '{}') not found as adjacent rows", leftUuid, rightUuid);
        return false;
    }
    items[at->row] = whole;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at->row + 1));
    recalculateDuration();
    markModified();
    return true;
}

bool Project::moveVideoSlice(std::string_view trackUuid, int fromRow, int toRow)
{
    VideoTrack* track = trackUuid.empty() ? m_page.mainTrack() : findVideoTrack(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("moveVideoSlice: track uuid '{}' not found", trackUuid);
        return false;
    }
    auto& items = track->items;
    const auto size = static_cast<int>(items.size());
    if (fromRow < 0 || fromRow >= size || toRow < 0 || toRow >= size) {
        SPDLOG_WARN("moveVideoSlice: row out of range (from={}, to={}, size={})", fromRow, toRow, size);
        return false;
    }
    if (fromRow == toRow) {
        return true;
    }
    const std::int64_t firstStartUs = items.front().startTimeUs;
    VideoSlice moved = std::move(items[static_cast<std::size_t>(fromRow)]);
    items.erase(items.begin() + fromRow);
    items.insert(items.begin() + toRow, std::move(moved));
    layOutBackToBack(items, firstStartUs);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::reorderVideoTrackByRows(std::string_view trackUuid, const std::vector<int>& rows)
{
    VideoTrack* track = trackUuid.empty() ? m_page.mainTrack() : findVideoTrack(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("reorderVideoTrackByRows: track uuid '{}' not found", trackUuid);
        return false;
    }
    auto& items = track->items;
    if (rows.size() != items.size()) {
        SPDLOG_WARN("reorderVideoTrackByRows: order size mismatch (order={}, size={})", rows.size(), items.size());
        return false;
    }
    std::vector<bool> seen(items.size(), false);
    for (const int r : rows) {
        if (r < 0 || static_cast<std::size_t>(r) >= items.size() || seen[static_cast<std::size_t>(r)]) {
            SPDLOG_WARN("reorderVideoTrackByRows: invalid row order");
            return false;
        }
        seen[static_cast<std::size_t>(r)] = true;
    }
    if (track != m_page.mainTrack()) {
        SPDLOG_WARN("reorderVideoTrackByRows: track '{}' is not the main track; its gaps are collapsed", trackUuid);
    }
    if (items.empty()) {
        return true;
    }
    const std::int64_t firstStartUs = items.front().startTimeUs;
    std::vector<VideoSlice> reordered;
    reordered.reserve(items.size());
    for (const int r : rows) {
        reordered.push_back(std::move(items[static_cast<std::size_t>(r)]));
    }
    items = std::move(reordered);
    layOutBackToBack(items, firstStartUs);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::replaceSliceMedia(
    std::string_view uuid, const SliceMediaReplacement& media, const std::optional<VoiceChangeParams>& voiceChange)
{
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        SPDLOG_WARN("replaceSliceMedia: uuid '{}' not found", uuid);
        return false;
    }
    slice->mediaInfo = media.mediaInfo;
    slice->beginUs = media.beginUs;
    slice->endUs = media.endUs;
    slice->displayDurationUs = media.durationUs;
    slice->durationUsWithSpeed = media.durationUs;
    slice->rotation = media.rotation;
    slice->isGap = media.isGap;
    slice->voiceChangeParams = voiceChange;
    recalculateDuration();
    markModified();
    return true;
}

bool Project::setSliceReverseInfo(std::string_view uuid, const ReverseInfo& info)
{
    VideoSlice* slice = findVideoSlice(uuid);
    SPDLOG_DEBUG("Project::setSliceReverseInfo: uuid='{}' valid={} ok={}", uuid, info.valid, slice != nullptr);
    if (slice == nullptr) {
        return false;
    }
    slice->reverseInfo = info;
    markModified();
    return true;
}

bool Project::setSliceMediaIdentifier(std::string_view uuid, const std::string& identifier)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.mediaInfo.mediaIdentifier = identifier; });
}

bool Project::setVideoSliceLane(std::string_view uuid, std::int32_t lane)
{
    lane = std::max(lane, 0);
    const auto at = locateVideoSlice(uuid);
    if (!at) {
        SPDLOG_WARN("setVideoSliceLane: uuid '{}' not found", uuid);
        return false;
    }
    if (at->track == 0 && lane > 0) {
        SPDLOG_WARN("setVideoSliceLane: refusing lane {} on main-track slice {}", lane, uuid);
        return false;
    }
    VideoSlice& slice = m_page.videoTracks[at->track].items[at->row];
    if (slice.laneIndex == lane && slice.lanePinned) {
        return true;
    }
    slice.laneIndex = lane;
    slice.lanePinned = true;
    markModified();
    return true;
}

bool Project::setVideoSliceLanePinned(std::string_view uuid, bool pinned)
{
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        return false;
    }
    if (slice->lanePinned != pinned) {
        slice->lanePinned = pinned;
        markModified();
    }
    return true;
}

void Project::shiftTrackSlicesFrom(std::string_view trackUuid, std::int64_t fromUs, std::int64_t deltaUs)
{
    m_page.shiftTrackSlicesFrom(trackUuid, fromUs, deltaUs);
}

} // namespace kx
