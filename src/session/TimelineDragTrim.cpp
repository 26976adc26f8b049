// The trim gesture: begin, the live steps of each edge and kind, and the end.
#include "session/TimelineDragController.h"

#include "analytics/AnalyticsEvents.h"
#include "core/audio/beats/BeatStore.h"
#include "project/model/MediaInfo.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"
#include "session/PlaybackController.h"
#include "session/VoiceSwitchController.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMaxOffsetMsInt = 86400001;

std::string head(const std::string& s, std::size_t n)
{
    return s.substr(0, n);
}

bool isPhotoKind(const VideoSlice& s)
{
    const std::int32_t t = s.mediaType();
    return t == media_type::Photo || t == 4001 || t == 4002 || s.isGap;
}

template <typename Track> const Track* trackOf(const std::vector<Track>& tracks, const std::string& uuid)
{
    for (const Track& t : tracks)
        if (t.uuid == uuid)
            return &t;
    return nullptr;
}

template <typename Tracks> std::string trackHolding(const Tracks& tracks, const std::string& itemUuid)
{
    for (const auto& t : tracks)
        for (const auto& item : t.items)
            if (item.uuid == itemUuid)
                return t.uuid;
    return {};
}

} // namespace

bool TimelineDragController::onMainTrack() const
{
    if (!m_trim || !m_session->hasProject())
        return false;
    const PageState& page = m_session->project()->currentState();
    return page.hasMainTrack() && (m_trim->trackUuid.empty() || m_trim->trackUuid == page.videoTracks.front().uuid);
}

void TimelineDragController::reportBlockedMainTrack()
{
    if (m_trimClampLatched)
        return;
    m_trimClampLatched = true;
    emit m_session->mainTrackExtendBlocked();
}

void TimelineDragController::beginTrim(const QString& clipId)
{
    m_trimClampLatched = false;
    // The voiced clips as they were, so that the end can find those the trim took off their
    // converted range. Inside a caller's macro that caller runs the watch itself.
    if (VoiceSwitchController* voices = m_session->voiceSwitchController(); voices && !m_session->isInMacro())
        voices->snapshotForTrim();
    if (!m_liveTrimDoomedIds.isEmpty()) {
        m_liveTrimDoomedIds.clear();
        emit liveTrimDoomedIdsChanged();
    }
    if (!m_session->hasProject()) {
        m_trim.reset();
        clearAbsorbGuide();
        return;
    }
    if (m_trim)
        spdlog::warn("beginTrim: a trim of {} was still open; it is dropped", head(m_trim->id, 8));
    const std::string id = clipId.toStdString();
    if (ClipEditController* edit = m_session->clipEditController(); edit && edit->isClipLocked(clipId)) {
        spdlog::warn("beginTrim: clip '{}' is locked", id);
        m_trim.reset();
        clearAbsorbGuide();
        return;
    }
    const Project& project = *m_session->project();
    const PageState& page = project.currentState();
    BeatMap beats;
    if (BeatStore* store = m_session->beatStore())
        beats = store->timelineBeatMarks(page);

    TrimDragState rec;
    rec.id = id;
    if (const MusicItem* m = m_session->findMusicItem(id)) {
        rec.kind = TrimMusic;
        rec.lane = m->laneIndex;
        rec.trackUuid = trackHolding(page.audioTracks, id);
        rec.musicStartUs = m->startTimeUs;
        rec.musicBeginUs = m->beginUs;
        rec.musicSliceDurationUs = m->sliceDurationUs;
        rec.musicSourceDurationUs = m->durationUs;
        rec.snapCandidatesUs = collectMoveSnapCandidates(page, id, &beats);
    } else if (const SubtitleItem* st = m_session->findSubtitleItem(id)) {
        rec.kind = TrimSubtitle;
        rec.subtitleLane = st->laneIndex;
        rec.subtitleLanePinned = st->lanePinned;
        rec.trackUuid = trackHolding(page.subtitleTracks, id);
        rec.lane = subtitleLaneOf(page, rec.trackUuid, id, st->laneIndex);
        bool found = false;
        const std::vector<LaneItem> items = collectLaneItems(page, Subtitle, rec.trackUuid, &found);
        if (found && !items.empty()) {
            const LaneLayout layout = computeLaneLayout(items);
            for (std::size_t i = 0; i < items.size(); ++i)
                rec.subtitleLanes.emplace(items[i].uuid, layout.lanes[i]);
        }
        rec.subtitleStartUs = st->startTimeUs;
        rec.subtitleEndUs = st->endTimeUs;
        rec.snapCandidatesUs = collectMoveSnapCandidates(page, id, &beats);
    } else if (const VideoSlice* s = m_session->findSlice(id)) {
        if (s->isGap && project.mainTrackPolicy() == MainTrackPolicy::ProManual) {
            spdlog::info("beginTrim: Gap '{}' is not resizable in this mode", id);
            m_trim.reset();
            clearAbsorbGuide();
            return;
        }
        rec.kind = isPhotoKind(*s) ? TrimPhoto : TrimVideo;
        rec.lane = s->laneIndex;
        rec.startUs = s->startTimeUs;
        rec.trackUuid = trackHolding(page.videoTracks, id);
        if (rec.trackUuid.empty())
            spdlog::warn(
                "beginTrim: clip {} -- owning videoTrack uuid not resolved; same-lane trim clamps may mis-fire", id);
        rec.beginUs = s->beginUs;
        rec.endUs = s->endUs;
        rec.displayDurationUs = s->displayDurationUs;
        rec.speed = s->effectiveSpeed();
        rec.speedPoints = s->speedPoints;
        rec.reversed = s->isReverse;
        rec.sourceDurationUs = s->mediaInfo.durationUs;
        rec.unboundedSource = s->mediaInfo.isGif;
        if (const VideoTrack* t = rec.trackUuid.empty() ? nullptr : trackOf(page.videoTracks, rec.trackUuid)) {
            for (const VideoSlice& o : t->items)
                if (o.uuid != id && o.startTimeUs < rec.startUs)
                    rec.leftRoomUs = std::min(rec.leftRoomUs, o.startTimeUs);
        }
        const bool main = page.hasMainTrack() && (rec.trackUuid.empty() || rec.trackUuid == page.videoTracks[0].uuid);
        if (main) {
            const VideoTrack& mt = page.videoTracks[0];
            rec.mainItemsAtBegin = mt.items;
            for (const VideoSlice& o : mt.items) {
                if (o.isGap && std::llabs(o.startTimeUs + o.displayDurationUs - rec.startUs) <= 1000) {
                    rec.mainLeftRoomUs = o.displayDurationUs;
                    break;
                }
            }
            const std::int64_t e = rec.startUs + rec.displayDurationUs;
            const bool later = std::any_of(mt.items.begin(), mt.items.end(),
                [&](const VideoSlice& o) { return o.uuid != id && !o.isGap && o.startTimeUs >= e - 1000; });
            if (later) {
                rec.mainRightRoomUs = 0;
                for (const VideoSlice& o : mt.items) {
                    if (o.isGap && std::llabs(o.startTimeUs - e) <= 1000) {
                        rec.mainRightRoomUs = o.displayDurationUs;
                        break;
                    }
                }
            }
            collectLinkedShifts(rec.trackUuid, rec.startUs, rec.linkedShifts);
            if (m_session->linkLayersEnabled()) {
                PinManager::rebuildAllPins(m_session->project()->currentState());
                rec.previousMainUuids = PinManager::mainTrackSliceUuids(page);
            }
            rec.directionalSnap = true;
            const bool omitSubtitles = s->mediaType() == 1001 || !s->transition.isNone();
            rec.snapCandidatesUs = collectMainTrimSnapCandidates(page, omitSubtitles, &beats);
        } else {
            rec.snapCandidatesUs = collectMoveSnapCandidates(page, id, &beats);
        }
    } else {
        spdlog::warn("beginTrim: clip {} not found", id);
        m_trim.reset();
        clearAbsorbGuide();
        return;
    }
    clearAbsorbGuide();
    m_trim = std::move(rec);
}

void TimelineDragController::trimSliceLeft(std::int64_t dxMs, double pxPerMs)
{
    if (!m_trim || !m_session->hasProject())
        return;
    TrimDragState& t = *m_trim;
    if (t.kind == TrimPhoto)
        spdlog::info("[PHOTO-OP] trimSliceLeft uuid={}... track={}... lane={} dxMs={}", head(t.id, 8),
            head(t.trackUuid, 8), t.lane, dxMs);
    std::int64_t dx = std::clamp<std::int64_t>(dxMs, -kMaxOffsetMsInt, kMaxOffsetMsInt) * 1000;
    const bool mainSlice = (t.kind == TrimVideo || t.kind == TrimPhoto) && onMainTrack();
    if (!mainSlice && pxPerMs > 0.0 && std::isfinite(pxPerMs)) {
        const std::int64_t threshold = snapThresholdUs(kMoveSnapRadiusPx, pxPerMs);
        if (threshold > 0) {
            t.lastDxUs = dx;
            const std::int64_t start
                = t.kind == TrimMusic ? t.musicStartUs : (t.kind == TrimSubtitle ? t.subtitleStartUs : t.startUs);
            const SnapResult r
                = snapEdgeToTargetOrNearest(dx + start, m_session->playheadMs() * 1000, t.snapCandidatesUs, threshold);
            dx = applySnapToGuide(dx, r);
        }
    }
    switch (t.kind) {
    case TrimMusic:
        trimMusicLeftStep(dx);
        break;
    case TrimSubtitle:
        trimSubtitleStep(dx, true);
        break;
    default:
        trimVideoOrPhotoLeftStep(dx);
        break;
    }
}

void TimelineDragController::trimSliceRight(std::int64_t dxMs, double pxPerMs)
{
    if (!m_trim || !m_session->hasProject())
        return;
    TrimDragState& t = *m_trim;
    if (t.kind == TrimPhoto)
        spdlog::info("[PHOTO-OP] trimSliceRight uuid={}... track={}... lane={} dxMs={}", head(t.id, 8),
            head(t.trackUuid, 8), t.lane, dxMs);
    std::int64_t dx = std::clamp<std::int64_t>(dxMs, -kMaxOffsetMsInt, kMaxOffsetMsInt) * 1000;
    if (pxPerMs > 0.0 && std::isfinite(pxPerMs)) {
        const std::int64_t previous = t.lastDxUs;
        t.lastDxUs = dx;
        const std::int64_t end = t.kind == TrimMusic
            ? t.musicStartUs + t.musicSliceDurationUs
            : (t.kind == TrimSubtitle ? t.subtitleEndUs : t.startUs + t.displayDurationUs);
        SnapResult r;
        if (t.directionalSnap) {
            r = snapEdgeDirectional(
                dx + end, previous < dx, t.snapCandidatesUs, snapThresholdUs(kDirectionalSnapRadiusPx, pxPerMs));
        } else {
            const bool mainSlice = (t.kind == TrimVideo || t.kind == TrimPhoto) && onMainTrack();
            r = snapEdgeToTargetOrNearest(dx + end, mainSlice ? m_session->playheadMs() * 1000 : -1, t.snapCandidatesUs,
                snapThresholdUs(kMoveSnapRadiusPx, pxPerMs));
        }
        dx = applySnapToGuide(dx, r);
    }
    switch (t.kind) {
    case TrimMusic:
        trimMusicRightStep(dx);
        break;
    case TrimSubtitle:
        trimSubtitleStep(dx, false);
        break;
    default:
        trimVideoOrPhotoRightStep(dx);
        break;
    }
}

void TimelineDragController::trimMusicLeftStep(std::int64_t dx)
{
    const TrimDragState& t = *m_trim;
    Project& project = *m_session->project();
    if (t.musicBeginUs + dx < 0)
        dx = -t.musicBeginUs;
    std::int64_t leftEnd = kMin;
    if (const AudioTrack* track = trackOf(project.currentState().audioTracks, t.trackUuid)) {
        for (const MusicItem& m : track->items)
            if (m.uuid != t.id && m.laneIndex == t.lane && m.timelineEndUs() <= t.musicStartUs)
                leftEnd = std::max(leftEnd, m.timelineEndUs());
    }
    dx = std::min(dx, t.musicSliceDurationUs - kMinTrimLengthUs);
    if (leftEnd != kMin && t.musicStartUs + dx < leftEnd)
        dx = leftEnd - t.musicStartUs;
    project.trimMusicItem(t.id, t.musicStartUs + dx, t.musicBeginUs + dx, t.musicSliceDurationUs - dx);
    m_session->rebuildCompositionSnapshot();
    emit m_session->musicChanged(m_session->currentPageId(), -1, QString::fromStdString(t.trackUuid));
    emit m_session->projectDurationMsChanged();
}

void TimelineDragController::trimMusicRightStep(std::int64_t dx)
{
    const TrimDragState& t = *m_trim;
    Project& project = *m_session->project();
    std::int64_t d = std::max(t.musicSliceDurationUs + dx, kMinTrimLengthUs);
    if (t.musicSourceDurationUs > 0 && t.musicSourceDurationUs < t.musicBeginUs + d)
        d = t.musicSourceDurationUs - t.musicBeginUs;
    std::int64_t rightStart = kMax;
    if (const AudioTrack* track = trackOf(project.currentState().audioTracks, t.trackUuid)) {
        for (const MusicItem& m : track->items)
            if (m.uuid != t.id && m.laneIndex == t.lane && m.startTimeUs >= t.musicStartUs
                && m.timelineEndUs() > t.musicStartUs)
                rightStart = std::min(rightStart, m.startTimeUs);
    }
    if (rightStart != kMax)
        d = std::min(d, rightStart - t.musicStartUs);
    project.trimMusicItem(t.id, t.musicStartUs, t.musicBeginUs, d);
    m_session->rebuildCompositionSnapshot();
    emit m_session->musicChanged(m_session->currentPageId(), -1, QString::fromStdString(t.trackUuid));
    emit m_session->projectDurationMsChanged();
}

void TimelineDragController::trimSubtitleStep(std::int64_t dx, bool left)
{
    const TrimDragState& t = *m_trim;
    Project& project = *m_session->project();
    // Neighbours on the item's own lane of the layout frozen at the begin.
    std::int64_t leftBound = kMin;
    std::int64_t rightBound = kMax;
    if (const SubtitleTrack* track = trackOf(project.currentState().subtitleTracks, t.trackUuid)) {
        for (const SubtitleItem& s : track->items) {
            if (s.uuid == t.id)
                continue;
            const auto lane = t.subtitleLanes.find(s.uuid);
            if (lane == t.subtitleLanes.end() || lane->second != t.lane)
                continue;
            if (s.endTimeUs <= t.subtitleStartUs)
                leftBound = std::max(leftBound, s.endTimeUs);
            else if (s.startTimeUs >= t.subtitleStartUs)
                rightBound = std::min(rightBound, s.startTimeUs);
        }
    }
    std::int64_t start = t.subtitleStartUs;
    std::int64_t end = t.subtitleEndUs;
    if (left) {
        start = std::min(std::max<std::int64_t>(t.subtitleStartUs + dx, 0), t.subtitleEndUs - kMinTrimLengthUs);
        start = std::max(start, leftBound);
    } else {
        end = std::max(t.subtitleEndUs + dx, t.subtitleStartUs + kMinTrimLengthUs);
        end = std::min(end, rightBound);
    }
    project.trimSubtitleItem(t.id, start, end);
    m_session->rebuildCompositionSnapshot();
    emit m_session->subtitleChanged(m_session->currentPageId(), -1, QString::fromStdString(t.trackUuid));
    emit m_session->subtitlesChanged();
    emit m_session->projectDurationMsChanged();
}

void TimelineDragController::endTrim(bool snap, bool wasLeftHandle)
{
    spdlog::trace(
        "[Session.endTrim/2] snap={} wasLeftHandle={} playheadMs={}", snap, wasLeftHandle, m_session->playheadMs());
    if (!m_trim)
        return;
    if (!m_liveTrimDoomedIds.isEmpty()) {
        m_liveTrimDoomedIds.clear();
        emit liveTrimDoomedIdsChanged();
    }
    if (!m_session->hasProject()) {
        m_trim.reset();
        clearAbsorbGuide();
        return;
    }
    VoiceSwitchController* voices = m_session->voiceSwitchController();
    const bool regenerate = voices && voices->needsTrimRegeneration(false);
    const TrimDragState t = *m_trim;
    const QString pageId = m_session->currentPageId();
    if (t.kind == TrimMusic || t.kind == TrimSubtitle) {
        if (t.kind == TrimMusic)
            commitMusicTrim(t.id, pageId);
        else
            commitSubtitleTrim(t.id, pageId);
        const std::int64_t end = timelineEndExcluding(m_session->project()->currentState(), {});
        if (end > 0 && end < m_session->playheadUs()) {
            if (PlaybackController* pb = m_session->playbackController())
                pb->seekMs(end / 1000);
        }
    } else {
        commitVideoTrim(t.id, pageId, snap, wasLeftHandle);
    }
    analytics::logClipTrim(t.kind == TrimMusic ? "music" : (t.kind == TrimSubtitle ? "subtitle" : "drag"));
    m_trim.reset();
    m_trimOvershootUs = 0;
    clearAbsorbGuide();
    if (regenerate)
        voices->requestTrimRegeneration();
}

} // namespace kx
