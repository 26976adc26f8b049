// Live trims of video and photo slices: source limits, the 50 ms and 24 h lengths, the rooms of
// the main track and the neighbours on an overlay lane. A slice with a speed curve maps its source
// length to its timeline length through the curve's time map.
#include "session/TimelineDragController.h"

#include "project/catalog/SpeedCurveMap.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"
#include "session/detail/TrimIndex.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t scaled(std::int64_t us, double speed)
{
    return static_cast<std::int64_t>(std::trunc(static_cast<double>(us) * speed));
}

std::int64_t unscaled(std::int64_t us, double speed)
{
    return static_cast<std::int64_t>(std::trunc(static_cast<double>(us) / speed));
}

// The source out-point, derived when the stored one is not after the in-point.
std::int64_t sourceEnd(const TimelineDragController::TrimDragState& t)
{
    if (t.endUs > t.beginUs)
        return t.endUs;
    if (!t.speedPoints.empty())
        return t.sourceDurationUs > t.beginUs ? t.sourceDurationUs : t.beginUs;
    return t.beginUs + scaled(t.displayDurationUs, t.speed);
}

// Timeline length of a source length at the slice's speed or along its speed curve.
std::int64_t displayLengthFor(const TimelineDragController::TrimDragState& t, std::int64_t sourceUs)
{
    if (t.speedPoints.empty())
        return unscaled(sourceUs, t.speed);
    return SpeedCurveMap::build(t.speedPoints, sourceUs).displayLengthUs();
}

// Source length that fills a timeline length, the inverse of displayLengthFor.
std::int64_t sourceLengthFor(const TimelineDragController::TrimDragState& t, std::int64_t displayUs)
{
    if (t.speedPoints.empty())
        return scaled(displayUs, t.speed);
    return SpeedCurveMap::findDisplayDurationFor(t.speedPoints, displayUs);
}

const VideoTrack* trackOf(const PageState& page, const std::string& uuid)
{
    for (const VideoTrack& t : page.videoTracks)
        if (t.uuid == uuid)
            return &t;
    return nullptr;
}

} // namespace

void TimelineDragController::trimVideoOrPhotoRightStep(std::int64_t dx)
{
    const TrimDragState& t = *m_trim;
    const bool photo = t.kind == TrimPhoto;
    spdlog::trace("[{}] enter kind={} deltaUs={} origBeginUs={} origEndUs={} origDur={} srcDur={}",
        "trimVideoOrPhotoRightStep", photo ? "photo" : "video", dx, t.beginUs, t.endUs, t.displayDurationUs,
        t.sourceDurationUs);
    Project& project = *m_session->project();
    const PageState& page = project.currentState();
    const bool main = onMainTrack();
    std::int64_t room = kMax;
    if (!main) {
        if (const VideoTrack* track = trackOf(page, t.trackUuid))
            for (const VideoSlice& s : track->items)
                if (s.uuid != t.id && s.laneIndex == t.lane && s.startTimeUs >= t.startUs
                    && s.timelineEndUs() > t.startUs)
                    room = std::min(room, s.startTimeUs - t.startUs);
    }
    if (main && project.mainTrackPolicy() == MainTrackPolicy::ProManual && dx > t.mainRightRoomUs) {
        dx = t.mainRightRoomUs;
        reportBlockedMainTrack();
    }
    std::int64_t newBegin = t.beginUs;
    std::int64_t newEnd = t.endUs;
    std::int64_t newDur = 0;
    if (photo) {
        newDur = std::clamp(t.displayDurationUs + dx, kMinTrimLengthUs, kMaxStillLengthUs);
        newDur = std::min(newDur, room);
    } else {
        const std::int64_t b = t.beginUs;
        const std::int64_t e = sourceEnd(t);
        std::int64_t available = kMax;
        if (!t.unboundedSource)
            available = t.reversed ? e : (t.sourceDurationUs > 0 ? t.sourceDurationUs - b : kMax);
        std::int64_t len = std::min(available, (e - b) + scaled(dx, t.speed));
        len = std::max(len, scaled(kMinTrimLengthUs, t.speed));
        newDur = displayLengthFor(t, len);
        if (t.unboundedSource && newDur > kMaxStillLengthUs) {
            newDur = kMaxStillLengthUs;
            len = sourceLengthFor(t, newDur);
        }
        if (room < newDur) {
            newDur = room;
            len = sourceLengthFor(t, newDur);
        }
        // A reversed slice grows its source range towards the source start.
        if (t.reversed) {
            newBegin = std::max<std::int64_t>(0, e - len);
            newEnd = e;
        } else {
            newBegin = b;
            newEnd = b + len;
        }
    }
    spdlog::trace("[{}] post-clamp newBegin={} newEnd={} newDur={} origDur={} (shrink={}) projDurMs={}",
        "trimVideoOrPhotoRightStep", newBegin, newEnd, newDur, t.displayDurationUs, newDur < t.displayDurationUs,
        m_session->projectDurationMs());
    detail::trimSliceKeepingIndex(*m_session, project, t.id, newBegin, newEnd, newDur, std::nullopt, main);
    if (project.mainTrackExtendBlocked())
        reportBlockedMainTrack();
    const bool linked = main && m_session->linkLayersEnabled();
    if (linked) {
        const PinDeleteLists doomed = PinManager::reanchorAfterMainChange(project.currentState(), t.previousMainUuids);
        updateLiveTrimDoomedIds(doomed.overlays, doomed.subtitles);
        project.recalculateDuration();
    }
    m_session->rebuildCompositionSnapshot();
    const QString pageId = m_session->currentPageId();
    emit m_session->clipChanged(pageId, -1, -2, main ? QString() : QString::fromStdString(t.trackUuid));
    if (linked)
        notifyLinkedKindsChanged(t.linkedShifts, pageId);
    emit m_session->projectDurationMsChanged();
}

void TimelineDragController::trimVideoOrPhotoLeftStep(std::int64_t dx)
{
    const TrimDragState& t = *m_trim;
    const bool photo = t.kind == TrimPhoto;
    Project& project = *m_session->project();
    const PageState& page = project.currentState();
    const bool main = onMainTrack();
    const bool manual = project.mainTrackPolicy() == MainTrackPolicy::ProManual;
    std::int64_t roomLeft = t.leftRoomUs == kMax ? t.startUs : t.leftRoomUs;
    if (main && project.mainTrackPolicy() != MainTrackPolicy::Quick)
        roomLeft = t.mainLeftRoomUs;
    m_trimOvershootUs = 0;
    std::int64_t leftEnd = kMin;
    if (!main) {
        if (const VideoTrack* track = trackOf(page, t.trackUuid))
            for (const VideoSlice& s : track->items)
                if (s.uuid != t.id && s.laneIndex == t.lane && s.timelineEndUs() <= t.startUs)
                    leftEnd = std::max(leftEnd, s.timelineEndUs());
    }
    bool grewOnMain = false;
    std::int64_t growth = 0;
    // Applies the main-track room or the left neighbour to a new duration.
    const auto limit = [&](std::int64_t n) {
        if (main) {
            const std::int64_t g = n - t.displayDurationUs;
            if (g > 0) {
                grewOnMain = true;
                growth = std::min(roomLeft, g);
                if (manual) {
                    n = t.displayDurationUs + growth;
                    if (roomLeft < g)
                        reportBlockedMainTrack();
                } else {
                    m_trimOvershootUs = g - growth;
                }
            }
        } else if (leftEnd != kMin) {
            n = std::min(n, t.startUs + t.displayDurationUs - leftEnd);
        }
        return n;
    };
    std::int64_t newBegin = t.beginUs;
    std::int64_t newEnd = t.endUs;
    std::int64_t n = 0;
    if (photo) {
        n = limit(std::clamp(t.displayDurationUs - dx, kMinTrimLengthUs, kMaxStillLengthUs));
    } else {
        const std::int64_t b = t.beginUs;
        const std::int64_t s = sourceEnd(t);
        const std::int64_t current = s - b;
        std::int64_t largest = s;
        if (t.reversed)
            largest = t.unboundedSource ? kMax : (t.sourceDurationUs > 0 ? t.sourceDurationUs - b : current);
        std::int64_t len = std::min(largest, current - scaled(dx, t.speed));
        len = std::max(len, scaled(kMinTrimLengthUs, t.speed));
        const std::int64_t fromSource = displayLengthFor(t, len);
        n = fromSource;
        if (t.unboundedSource)
            n = std::min(n, kMaxStillLengthUs);
        n = limit(n);
        // Along a curve the source length is kept unless a limit cut the length.
        if (t.speedPoints.empty() || n != fromSource)
            len = sourceLengthFor(t, n);
        if (t.reversed) {
            newBegin = b;
            newEnd = b + len;
        } else {
            newBegin = std::max<std::int64_t>(0, s - len);
            newEnd = t.endUs;
        }
    }
    const std::int64_t shift = grewOnMain ? -growth : t.displayDurationUs - n;
    detail::trimSliceKeepingIndex(*m_session, project, t.id, newBegin, newEnd, n, t.startUs + shift, main);
    if (project.mainTrackExtendBlocked())
        reportBlockedMainTrack();
    const bool linked = main && m_session->linkLayersEnabled();
    if (linked) {
        applyLinkedShifts(t.linkedShifts, shift);
        if (shift != 0) {
            updateLiveTrimDoomedIds({}, {});
        } else {
            const PinDeleteLists doomed
                = PinManager::reanchorAfterMainChange(project.currentState(), t.previousMainUuids);
            updateLiveTrimDoomedIds(doomed.overlays, doomed.subtitles);
        }
        project.recalculateDuration();
    }
    m_session->rebuildCompositionSnapshot();
    const QString pageId = m_session->currentPageId();
    emit m_session->clipChanged(pageId, -1, -2, main ? QString() : QString::fromStdString(t.trackUuid));
    if (linked)
        notifyLinkedKindsChanged(t.linkedShifts, pageId);
    emit m_session->projectDurationMsChanged();
}

} // namespace kx
