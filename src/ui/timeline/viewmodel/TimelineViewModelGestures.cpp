// Move, trim and drop gestures of the timeline view model. Every gesture step goes to the drag
// controller; the queries are side-effect free so that what QML draws while the pointer moves
// matches what the controller commits on release.
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include "project/model/Model.h"
#include "session/EditorSession.h"
#include "session/TimelineDragController.h"
#include "ui/timeline/viewmodel/TimelineLanes.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx {

namespace {

constexpr std::int64_t kMinDropFitUs = 50000;

QString shortId(const QString& id)
{
    return id.left(6);
}

} // namespace

// ---- Drag state ----

QString TimelineViewModel::draggingSliceId() const
{
    return m_session && m_session->dragController() ? m_session->dragController()->draggingSliceId() : QString();
}

QString TimelineViewModel::draggingKind() const
{
    const TimelineDragController* drag = m_session ? m_session->dragController() : nullptr;
    if (!drag || !drag->moveState())
        return {};
    switch (drag->moveState()->kind) {
    case TimelineDragController::Video:
        return QStringLiteral("video");
    case TimelineDragController::Photo:
        return QStringLiteral("photo");
    case TimelineDragController::Music:
        return QStringLiteral("music");
    case TimelineDragController::Subtitle:
        return QStringLiteral("subtitle");
    }
    return {};
}

QString TimelineViewModel::draggingTrackUuid() const
{
    return m_session && m_session->dragController() ? m_session->dragController()->draggingTrackUuid() : QString();
}

double TimelineViewModel::draggingDxPx() const
{
    return m_session && m_session->dragController() ? m_session->dragController()->draggingDxPx() : 0.0;
}

double TimelineViewModel::draggingDyPx() const
{
    return m_session && m_session->dragController() ? m_session->dragController()->draggingDyPx() : 0.0;
}

double TimelineViewModel::draggingStartMs() const
{
    return m_session && m_session->dragController()
        ? static_cast<double>(m_session->dragController()->draggingStartUs()) / 1000.0
        : 0.0;
}

double TimelineViewModel::draggingDurationMs() const
{
    return m_session && m_session->dragController()
        ? static_cast<double>(m_session->dragController()->draggingDurationUs()) / 1000.0
        : 0.0;
}

int TimelineViewModel::draggingSourceRow() const
{
    const TimelineDragController* drag = m_session ? m_session->dragController() : nullptr;
    return drag && drag->moveState() ? drag->moveState()->sourceRow : -1;
}

int TimelineViewModel::draggingOrigLane() const
{
    const TimelineDragController* drag = m_session ? m_session->dragController() : nullptr;
    return drag && drag->moveState() ? drag->moveState()->lane : 0;
}

double TimelineViewModel::absorbGuideMs() const
{
    const TimelineDragController* drag = m_session ? m_session->dragController() : nullptr;
    const qint64 us = drag ? drag->absorbGuideUs() : -1;
    return us < 0 ? -1.0 : static_cast<double>(us) / 1000.0;
}

QStringList TimelineViewModel::liveTrimDoomedIds() const
{
    return m_session && m_session->dragController() ? m_session->dragController()->liveTrimDoomedIds() : QStringList();
}

// ---- Move gesture ----

void TimelineViewModel::beginMoveSlice(const QString& id, int subLaneHint)
{
    spdlog::trace("VM.beginMoveSlice id={} subLaneHint={}", id.toStdString(), subLaneHint);
    if (m_session && m_session->dragController())
        m_session->dragController()->beginMoveSlice(id, subLaneHint);
}

void TimelineViewModel::updateMoveSlice(double dxPx, double dyPx)
{
    TimelineDragController* drag = m_session ? m_session->dragController() : nullptr;
    if (!drag)
        return;
    if (!std::isfinite(dxPx) || !std::isfinite(dyPx)) {
        spdlog::warn("TimelineViewModel::updateMoveSlice: ignoring an offset that is not finite");
        return;
    }
    m_inMoveStep = true;
    drag->updateMoveSlice(dxPx, dyPx, m_pxPerMs);
    m_inMoveStep = false;
}

void TimelineViewModel::endMoveSlice(bool commit, int targetRowHint, int targetLaneIndex, const QString& dropMode)
{
    spdlog::trace("VM.endMoveSlice commit={} hint={} lane={} mode={}", commit, targetRowHint, targetLaneIndex,
        dropMode.toStdString());
    m_autoScrollTimer.stop();
    m_autoScrollArmed = false;
    if (m_session && m_session->dragController())
        m_session->dragController()->endMoveSlice(commit, targetRowHint, targetLaneIndex, dropMode);
}

// ---- Trim gesture ----

void TimelineViewModel::setActiveLeftTrimVisualFollow(bool active)
{
    if (active == m_activeLeftTrimVisualFollow)
        return;
    const qint64 lead = mainTrackLeadingOffsetMs();
    m_leftTrimBaselineOriginMs = active ? lead : 0;
    m_activeLeftTrimVisualFollow = active;
    spdlog::trace("[VM.setActiveLeftTrimVisualFollow] active={} baselineOriginMs={} rawMs={}", active,
        m_leftTrimBaselineOriginMs, lead);
    emit mainTrackLeadingOffsetMsChanged();
    emit activeLeftTrimVisualOffsetPxChanged();
}

double TimelineViewModel::activeLeftTrimVisualOffsetPx() const
{
    if (!m_activeLeftTrimVisualFollow)
        return 0.0;
    // Less what the live left trim pulled past the slice's room, so the edge stays under the pointer.
    const std::int64_t overshootMs
        = m_session && m_session->dragController() ? m_session->dragController()->trimOvershootUs() / 1000 : 0;
    return static_cast<double>(mainTrackLeadingOffsetMs() - m_leftTrimBaselineOriginMs - overshootMs) * m_pxPerMs;
}

void TimelineViewModel::beginTrim(const QString& id)
{
    spdlog::trace("[VM.beginTrim] id={}", id.toStdString());
    setActiveLeftTrimVisualFollow(false);
    if (m_session && m_session->dragController())
        m_session->dragController()->beginTrim(id);
}

void TimelineViewModel::trimSliceLeft(qint64 dxMs)
{
    spdlog::trace("[VM.trimSliceLeft] dxMs={}", dxMs);
    if (!m_session || !m_session->dragController())
        return;
    setActiveLeftTrimVisualFollow(true);
    m_session->dragController()->trimSliceLeft(dxMs, m_pxPerMs);
    emit mainTrackLeadingOffsetMsChanged();
    emit activeLeftTrimVisualOffsetPxChanged();
}

void TimelineViewModel::trimSliceRight(qint64 dxMs)
{
    spdlog::trace("[VM.trimSliceRight] dxMs={}", dxMs);
    if (!m_session || !m_session->dragController())
        return;
    setActiveLeftTrimVisualFollow(false);
    m_session->dragController()->trimSliceRight(dxMs, m_pxPerMs);
}

void TimelineViewModel::endTrim(bool snapPlayheadIntoClip, bool wasLeftHandle)
{
    spdlog::trace("[VM.endTrim/2] snap={} wasLeftHandle={}", snapPlayheadIntoClip, wasLeftHandle);
    setActiveLeftTrimVisualFollow(false);
    if (m_session && m_session->dragController())
        m_session->dragController()->endTrim(snapPlayheadIntoClip, wasLeftHandle);
}

void TimelineViewModel::setTrimHandleDragging(bool active)
{
    if (active == m_trimHandleDragging)
        return;
    m_trimHandleDragging = active;
    emit trimHandleDraggingChanged();
}

// ---- Drop queries ----

int TimelineViewModel::resolveDragTargetLane(const QString& trackUuid, const QString& draggedSliceUuid,
    int currentSubLane, double durationMs, int itemCount, int laneCount, double pxPerLane) const
{
    Q_UNUSED(durationMs);
    const DragLaneZone z
        = resolveDragLaneZone(currentSubLane, draggingDyPx(), itemCount, laneCount, pxPerLane, m_pxPerMs);
    spdlog::trace("resolveDragTargetLaneAndZone: track={} dragId={} curSubLane={} dy={:.1f} pxPerLane={:.2f} "
                  "maxLane={} itemCount={} cont={:.3f} edgeFrac={:.3f} gapLower={} gapDist={:.3f} inEdge={} zone={} "
                  "-> landing={} (caller's currentSubLane=={} -> return -1 if landing matches)",
        shortId(trackUuid).toStdString(), shortId(draggedSliceUuid).toStdString(), currentSubLane, draggingDyPx(),
        pxPerLane, z.maxLane, itemCount, z.continuousLane, z.edgeFraction, z.gapLower, z.gapDistance, z.inGap,
        z.inGap ? "gap:" + std::to_string(z.gapLower) : std::string("middle"), z.landing, currentSubLane);
    return z.result;
}

QString TimelineViewModel::resolveDragDropMode(const QString& trackUuid, const QString& draggedSliceUuid,
    int currentSubLane, double durationMs, int itemCount, int laneCount, double pxPerLane) const
{
    Q_UNUSED(trackUuid);
    Q_UNUSED(draggedSliceUuid);
    Q_UNUSED(durationMs);
    const DragLaneZone z
        = resolveDragLaneZone(currentSubLane, draggingDyPx(), itemCount, laneCount, pxPerLane, m_pxPerMs);
    return z.inGap ? QStringLiteral("insert") : QStringLiteral("gapFit");
}

QVariantMap TimelineViewModel::previewDropFit(
    const QString& trackUuid, const QString& draggedSliceUuid, double naturalStartMs, double durationMs, int targetLane)
{
    QVariantMap out {
        { QStringLiteral("startMs"), naturalStartMs },
        { QStringLiteral("durationMs"), durationMs },
        { QStringLiteral("kind"), QStringLiteral("clear") },
    };
    if (!m_session || trackUuid.isEmpty() || !(durationMs > 0.0))
        return out;
    const LaneLayoutEntry* entry = laneLayoutFor(trackUuid);
    if (!entry)
        return out;
    const std::string dragged = draggedSliceUuid.toStdString();
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (std::size_t i = 0; i < entry->items.size() && i < entry->layout.lanes.size(); ++i) {
        const LaneItem& item = entry->items[i];
        if (entry->layout.lanes[i] == targetLane && item.uuid != dragged)
            ranges.emplace_back(item.startUs, item.endUs);
    }
    const GapFit fit = gapFitByCursor(
        msToUsTruncated(naturalStartMs), msToUsTruncated(durationMs), std::move(ranges), kMinDropFitUs);
    out[QStringLiteral("startMs")] = static_cast<double>(fit.startUs) / 1000.0;
    out[QStringLiteral("durationMs")] = static_cast<double>(fit.durationUs) / 1000.0;
    out[QStringLiteral("kind")] = gapFitKindName(fit.kind);
    return out;
}

bool TimelineViewModel::wouldOverlapAt(
    const QString& trackUuid, const QString& draggedSliceUuid, double startMs, double durationMs, int laneIndex)
{
    const LaneLayoutEntry* entry = laneLayoutFor(trackUuid);
    return entry
        && laneSpanOverlaps(entry->items, entry->layout, draggedSliceUuid.toStdString(), laneIndex,
            msToUsTruncated(startMs), msToUsTruncated(durationMs));
}

bool TimelineViewModel::sliceCenterOnSibling(
    const QString& trackUuid, const QString& draggedSliceUuid, double startMs, double durationMs, int laneIndex)
{
    const LaneLayoutEntry* entry = laneLayoutFor(trackUuid);
    return entry
        && laneCentreOnSibling(entry->items, entry->layout, draggedSliceUuid.toStdString(), laneIndex,
            msToUsTruncated(startMs), msToUsTruncated(durationMs));
}

qint64 TimelineViewModel::trackInsertionMsForX(const QString& trackUuid, double rowX) const
{
    if (!m_session || !(m_pxPerMs > 0.0))
        return 0;
    const std::vector<VideoTrack*> tracks = m_session->videoTracks();
    if (tracks.empty())
        return 0;
    const VideoTrack* track = nullptr;
    if (trackUuid.isEmpty()) {
        track = tracks.front();
    } else {
        const std::string id = trackUuid.toStdString();
        for (const VideoTrack* t : tracks) {
            if (t && t->uuid == id)
                track = t;
        }
    }
    if (!track)
        return 0;
    const bool free = track == tracks.front() && mainTrackPro();
    return trackInsertionMs(track->items, static_cast<double>(mainTrackLeadingOffsetMs()), rowX, m_pxPerMs, free);
}

qint64 TimelineViewModel::mainLaneInsertionMsForX(double rowX) const
{
    return trackInsertionMsForX(QString(), rowX);
}

bool TimelineViewModel::isInsertionAtMainTrimEdge(qint64 insertionMs) const
{
    if (!m_session)
        return false;
    const QString trim = m_session->trimClipId();
    const int index = mainTrackIndexOf(trim);
    if (index < 0)
        return false;
    const VideoSlice& s = (*mainSlices())[static_cast<std::size_t>(index)];
    return insertionMs == s.startTimeUs / 1000 || insertionMs == (s.startTimeUs + s.displayDurationUs) / 1000;
}

bool TimelineViewModel::videoTrackRowMatchesActiveDrag(const QString& rowTrackUuid) const
{
    const QString track = draggingTrackUuid();
    if (draggingKind() != QLatin1String("video") || draggingSliceId().isEmpty() || track.isEmpty())
        return false;
    return rowTrackUuid.isEmpty() ? track == videoTrackUuidAt(0) : rowTrackUuid == track;
}

} // namespace kx
