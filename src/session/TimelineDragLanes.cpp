// Lane operations of the drag controller: the lane items of a track, lane renumbering and the
// compaction of non-main tracks, plus the main-track transition copy kept around a reorder.
#include "session/TimelineDragController.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/MacroCommand.h"
#include "editor/commands/TrimSliceCommand.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>

namespace kx {
namespace {

LaneItem laneItemOf(const VideoSlice& s, int row)
{
    return { s.startTimeUs, s.startTimeUs + s.displayDurationUs, s.lanePinned, s.laneIndex, s.uuid, row };
}
LaneItem laneItemOf(const MusicItem& m, int row)
{
    return { m.startTimeUs, m.startTimeUs + m.sliceDurationUs, m.lanePinned, m.laneIndex, m.uuid, row };
}
LaneItem laneItemOf(const SubtitleItem& s, int row)
{
    return { s.startTimeUs, s.endTimeUs, s.lanePinned, s.laneIndex, s.uuid, row };
}

template <typename Track> std::vector<LaneItem> laneItemsOf(const Track& track)
{
    std::vector<LaneItem> out;
    out.reserve(track.items.size());
    for (std::size_t i = 0; i < track.items.size(); ++i)
        out.push_back(laneItemOf(track.items[i], static_cast<int>(i)));
    return out;
}

template <typename Tracks> const auto* findTrack(const Tracks& tracks, const std::string& uuid, std::size_t from = 0)
{
    for (std::size_t i = from; i < tracks.size(); ++i)
        if (tracks[i].uuid == uuid)
            return &tracks[i];
    return static_cast<const typename Tracks::value_type*>(nullptr);
}

template <typename Track> bool holdsPinnedAboveZero(const Track& t)
{
    return std::any_of(
        t.items.begin(), t.items.end(), [](const auto& item) { return item.lanePinned && item.laneIndex > 0; });
}

} // namespace

std::vector<LaneItem> TimelineDragController::collectLaneItems(
    const PageState& page, MoveKind kind, const std::string& trackUuid, bool* found)
{
    const auto report = [&](bool f) {
        if (found)
            *found = f;
    };
    if (kind == Music) {
        const AudioTrack* t = findTrack(page.audioTracks, trackUuid);
        report(t != nullptr);
        return t ? laneItemsOf(*t) : std::vector<LaneItem> {};
    }
    if (kind == Subtitle) {
        const SubtitleTrack* t = findTrack(page.subtitleTracks, trackUuid);
        report(t != nullptr);
        return t ? laneItemsOf(*t) : std::vector<LaneItem> {};
    }
    const VideoTrack* t = findTrack(page.videoTracks, trackUuid);
    report(t != nullptr);
    return t ? laneItemsOf(*t) : std::vector<LaneItem> {};
}

std::int32_t TimelineDragController::subtitleLaneOf(
    const PageState& page, const std::string& trackUuid, const std::string& itemUuid, std::int32_t fallback)
{
    const SubtitleTrack* t = findTrack(page.subtitleTracks, trackUuid);
    if (!t)
        return fallback;
    const std::vector<LaneItem> items = laneItemsOf(*t);
    const LaneLayout layout = computeLaneLayout(items);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].uuid == itemUuid)
            return layout.lanes[i];
    return fallback;
}

TimelineDragController::MainTransitionSnapshot TimelineDragController::snapshotMainTransitions(const PageState& page)
{
    MainTransitionSnapshot out;
    if (const VideoTrack* main = page.mainTrack())
        for (const VideoSlice& s : main->items)
            out.push_back({ s.uuid, s.transition });
    return out;
}

void TimelineDragController::restoreMainTransitions(PageState& page, const MainTransitionSnapshot& snapshot)
{
    VideoTrack* main = page.mainTrack();
    if (!main)
        return;
    for (VideoSlice& s : main->items) {
        const auto it = std::find_if(
            snapshot.begin(), snapshot.end(), [&](const MainTransitionRecord& r) { return r.uuid == s.uuid; });
        if (it != snapshot.end())
            s.transition = it->transition;
    }
}

bool TimelineDragController::hasLaneGaps(const std::vector<std::int32_t>& lanes)
{
    if (lanes.empty())
        return false;
    const std::set<std::int32_t> distinct(lanes.begin(), lanes.end());
    return static_cast<std::int64_t>(*distinct.rbegin()) + 1 != static_cast<std::int64_t>(distinct.size());
}

std::vector<std::int32_t> TimelineDragController::compactLaneNumbers(const std::vector<std::int32_t>& lanes)
{
    if (!hasLaneGaps(lanes))
        return lanes;
    std::vector<std::int32_t> distinct(lanes);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<std::int32_t> out;
    out.reserve(lanes.size());
    for (std::int32_t l : lanes)
        out.push_back(
            static_cast<std::int32_t>(std::lower_bound(distinct.begin(), distinct.end(), l) - distinct.begin()));
    return out;
}

void TimelineDragController::compactPinnedTracks()
{
    if (!m_session->hasProject())
        return;
    const PageState& page = m_session->project()->currentState();
    std::vector<QString> tracks;
    for (const SubtitleTrack& t : page.subtitleTracks)
        if (holdsPinnedAboveZero(t))
            tracks.push_back(QString::fromStdString(t.uuid));
    for (const AudioTrack& t : page.audioTracks)
        if (holdsPinnedAboveZero(t))
            tracks.push_back(QString::fromStdString(t.uuid));
    for (std::size_t i = 1; i < page.videoTracks.size(); ++i)
        if (holdsPinnedAboveZero(page.videoTracks[i]))
            tracks.push_back(QString::fromStdString(page.videoTracks[i].uuid));
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    for (const QString& t : tracks)
        compactTrackLanes(t);
}

void TimelineDragController::compactTrackLanes(const QString& trackUuidText)
{
    if (!m_session->hasProject() || trackUuidText.isEmpty())
        return;
    const std::string trackUuid = trackUuidText.toStdString();
    const PageState& page = m_session->project()->currentState();
    MoveKind kind = Photo;
    int kindNumber = 0;
    std::vector<LaneItem> items;
    if (const AudioTrack* t = findTrack(page.audioTracks, trackUuid)) {
        kind = Music;
        kindNumber = 1;
        items = laneItemsOf(*t);
    } else if (const SubtitleTrack* st = findTrack(page.subtitleTracks, trackUuid)) {
        kind = Subtitle;
        kindNumber = 2;
        items = laneItemsOf(*st);
    } else if (const VideoTrack* vt = findTrack(page.videoTracks, trackUuid, 1)) {
        kindNumber = 3;
        items = laneItemsOf(*vt);
    } else {
        spdlog::warn("compactNonMainTrack: track '{}' not found (or main lane)", trackUuid);
        return;
    }
    if (items.empty())
        return;
    const LaneLayout layout = computeLaneLayout(items);
    const std::vector<std::int32_t> packed(layout.lanes.begin(), layout.lanes.end());
    if (!hasLaneGaps(packed))
        return;
    const std::vector<std::int32_t> newLanes = compactLaneNumbers(packed);
    const std::int32_t laneCount = std::max(1, *std::max_element(newLanes.begin(), newLanes.end()) + 1);

    struct Change {
        std::string uuid;
        std::int32_t oldLane;
        bool lanePinned;
        std::int32_t newLane;
    };
    std::vector<Change> changes;
    bool changed = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        changes.push_back({ items[i].uuid, items[i].laneIndex, items[i].lanePinned, newLanes[i] });
        changed = changed || newLanes[i] != items[i].laneIndex;
    }
    spdlog::info("compactNonMainTrack: algo=longest-path track={} kind={} items={} laneCount={} changed={}", trackUuid,
        kindNumber, items.size(), laneCount, changed);
    if (!changed)
        return;

    const QString pageId = QString::fromStdString(m_session->project()->currentPageId());
    auto refresh = [this, kind, pageId, trackUuidText] {
        if (m_session->hasProject())
            m_session->rebuildCompositionSnapshot();
        emitLaneChange(kind, pageId, trackUuidText);
    };
    auto macro = std::make_unique<MacroCommand>("Compact track lanes");
    macro->append(std::make_unique<LambdaCommand>(
        "Compact track lanes (rebuild-on-undo)", [] { return true; }, refresh));
    for (const Change& c : changes) {
        if (c.newLane == c.oldLane && c.lanePinned)
            continue;
        macro->append(std::make_unique<TrimSliceCommand>(
            c.uuid, 0, 0, 0, 0, 0, 0, [this, kind, c](std::int64_t, std::int64_t, std::int64_t, bool applying) {
                if (!m_session->hasProject())
                    return false;
                Project& p = *m_session->project();
                const std::int32_t lane = applying ? c.newLane : c.oldLane;
                const bool pin = applying ? true : c.lanePinned;
                if (kind == Music) {
                    p.setMusicItemLane(c.uuid, lane);
                    p.setMusicItemLanePinned(c.uuid, pin);
                } else if (kind == Subtitle) {
                    p.setSubtitleItemLane(c.uuid, lane);
                    p.setSubtitleItemLanePinned(c.uuid, pin);
                } else {
                    p.setVideoSliceLane(c.uuid, lane);
                    p.setVideoSliceLanePinned(c.uuid, pin);
                }
                return true;
            }));
    }
    macro->append(std::make_unique<LambdaCommand>(
        "Compact track lanes (rebuild-on-apply)",
        [refresh] {
            refresh();
            return true;
        },
        [] {}));
    CommandStack* stack = m_session->commandStack();
    if (std::unique_ptr<UndoCommand> declined = stack->absorbIntoTop(std::move(macro)))
        stack->pushNoMerge(std::move(declined));
    m_session->emitUndoStateChanged();
}

} // namespace kx
