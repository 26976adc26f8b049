// Scrubbing, click seeks, reveal requests and the playhead occupancy of the timeline view model.
//
// A scrub moves the displayed playhead on every step at once and keeps at most one decoder seek
// outstanding: each completed seek sends the newest position, short forward steps inside one
// main-track slice send none, and 200 ms after the gesture ends one notifying seek lands the
// decoders on the exact last position.
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include "project/model/Model.h"
#include "session/EditorSession.h"
#include "session/PlaybackController.h"
#include "session/ProxyController.h"
#include "session/TimelineDragController.h"
#include "ui/timeline/viewmodel/TimelineOccupancy.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx {

void TimelineViewModel::beginScrub()
{
    if (!m_session)
        return;
    m_scrubSettleTimer.stop();
    spdlog::trace("[VM.beginScrub] playheadMs={} pending={} lastIssued={}", m_session->playheadMs(), m_pendingScrubMs,
        m_lastIssuedScrubMs);
    if (m_scrubbing)
        return;
    m_scrubbing = true;
    if (PlaybackController* playback = m_session->playbackController())
        playback->pause();
    if (ProxyController* proxy = m_session->proxyController())
        proxy->setInteractiveScrub(true);
}

void TimelineViewModel::scrubTo(qint64 ms)
{
    if (!m_session || !m_session->hasProject())
        return;
    const qint64 clamped = m_session->clampPlayheadMs(ms);
    spdlog::trace("[VM.scrubTo] ms={} pending={} lastIssued={} inFlight={}", clamped, m_pendingScrubMs,
        m_lastIssuedScrubMs, m_scrubSeekInFlight);
    if (PlaybackController* playback = m_session->playbackController())
        playback->setDisplayPositionMs(clamped);
    m_pendingScrubMs = clamped;
    issuePendingScrubSeek();
}

void TimelineViewModel::issuePendingScrubSeek()
{
    if (!m_session || m_scrubSeekInFlight || m_pendingScrubMs == m_lastIssuedScrubMs)
        return;
    static const std::vector<VideoSlice> kNoSlices;
    const std::vector<VideoSlice>* slices = mainSlices();
    if (!scrubStepNeedsSeek(slices ? *slices : kNoSlices, m_lastIssuedScrubMs, m_pendingScrubMs))
        return;
    PlaybackController* playback = m_session->playbackController();
    if (!playback)
        return;
    m_lastIssuedScrubMs = m_pendingScrubMs;
    m_scrubSeekInFlight = true;
    playback->seekQuiet(m_pendingScrubMs);
    // The quiet seek leaves the preview's frame where it was when the position did not change;
    // ask it to show the new position once decoded.
    playback->reseekPreviewAt(m_lastIssuedScrubMs);
}

void TimelineViewModel::onSessionSeekCompleted(qlonglong ms)
{
    spdlog::trace("[VM] seekCompleted actualMs={} lastIssued={} pending={}", ms, m_lastIssuedScrubMs, m_pendingScrubMs);
    m_scrubSeekInFlight = false;
    issuePendingScrubSeek();
}

void TimelineViewModel::endScrub()
{
    spdlog::trace("[VM.endScrub] pending={} lastIssued={} inFlight={}", m_pendingScrubMs, m_lastIssuedScrubMs,
        m_scrubSeekInFlight);
    if (m_scrubbing)
        m_scrubSettleTimer.start();
}

void TimelineViewModel::onScrubSettle()
{
    m_scrubbing = false;
    if (!m_session)
        return;
    if (ProxyController* proxy = m_session->proxyController())
        proxy->setInteractiveScrub(false);
    const bool playing = m_session->isPlaying();
    spdlog::info("[VM.endScrub.settle] pending={} lastIssued={} inFlight={} playing={}", m_pendingScrubMs,
        m_lastIssuedScrubMs, m_scrubSeekInFlight, playing);
    if (m_pendingScrubMs < 0)
        return;
    if (playing) {
        spdlog::trace("[VM.endScrub.settle] skipping seek -- already playing pending={} lastIssued={}",
            m_pendingScrubMs, m_lastIssuedScrubMs);
        m_lastIssuedScrubMs = m_pendingScrubMs;
        return;
    }
    m_lastIssuedScrubMs = m_pendingScrubMs;
    m_scrubSeekInFlight = true;
    if (PlaybackController* playback = m_session->playbackController())
        playback->seek(m_pendingScrubMs);
}

void TimelineViewModel::clickSeek(qint64 ms)
{
    if (!m_session)
        return;
    PlaybackController* playback = m_session->playbackController();
    if (!playback)
        return;
    const qint64 clamped = m_session->clampPlayheadMs(ms);
    if (m_session->isPlaying())
        playback->pause();
    if (clamped != m_session->playheadMs())
        emit clickSeekArmed();
    playback->seek(clamped);
}

void TimelineViewModel::seekToClickMs(qint64 ms)
{
    clickSeek(ms);
}

void TimelineViewModel::seekToClickPx(double px)
{
    if (!std::isfinite(px)) {
        spdlog::warn("TimelineViewModel::seekToClickPx: ignoring a position that is not finite");
        return;
    }
    clickSeek(pxToMs(px));
}

void TimelineViewModel::requestRevealClip(const QString& id)
{
    if (!m_session || id.isEmpty())
        return;
    if (const VideoSlice* s = m_session->findSlice(id.toStdString()))
        emit revealTimelineRangeRequested(static_cast<double>(s->startTimeUs) / 1000.0,
            static_cast<double>(s->startTimeUs + s->displayDurationUs) / 1000.0);
}

void TimelineViewModel::requestRevealTime(double ms)
{
    if (std::isfinite(ms))
        emit revealTimelineRangeRequested(ms, ms);
}

// ---- Occupancy ----

bool TimelineViewModel::isVideoClipUnderPlayhead(const QString& uuid) const
{
    return m_playheadOccupyingVideoClipSet.contains(uuid);
}

bool TimelineViewModel::isMainVisualSlice(const QString& uuid) const
{
    if (!m_session || uuid.isEmpty())
        return false;
    const int kind = m_session->kindOfClip(uuid);
    return (kind == 1 || kind == 2) && !m_session->sliceOnPipTrack(uuid);
}

void TimelineViewModel::requestPlayheadOccupancyRefresh()
{
    if (m_session && m_singleOccupant && m_playheadOccupyingVideoClipIds.size() == 1) {
        const QString& only = m_playheadOccupyingVideoClipIds.front();
        if (const VideoSlice* s = m_session->findSlice(only.toStdString())) {
            const double startMs = static_cast<double>(s->startTimeUs) / 1000.0;
            const auto floorStart = static_cast<std::int64_t>(std::floor(startMs));
            const auto ceilEnd
                = static_cast<std::int64_t>(std::ceil(static_cast<double>(s->displayDurationUs) / 1000.0 + startMs));
            const QString sel = m_session->selectedClipId();
            const qint64 ph = std::max<qint64>(m_session->playheadMs(), 0);
            if (floorStart == m_firstOccupantStartMs && ceilEnd == m_firstOccupantEndMs
                && (sel == only || (!sel.isEmpty() && !isMainVisualSlice(sel))) && ph >= m_firstOccupantStartMs
                && ph < m_firstOccupantEndMs)
                return;
        }
    }
    runPlayheadOccupancyRefresh();
}

void TimelineViewModel::requestPlayheadOccupancyRefreshForced()
{
    if (m_occupancyRefreshQueued)
        return;
    m_occupancyRefreshQueued = true;
    QMetaObject::invokeMethod(this, &TimelineViewModel::runPlayheadOccupancyRefresh, Qt::QueuedConnection);
}

void TimelineViewModel::runPlayheadOccupancyRefresh()
{
    m_occupancyRefreshQueued = false;
    if (m_occupancyRefreshRunning) {
        requestPlayheadOccupancyRefreshForced();
        return;
    }
    m_occupancyRefreshRunning = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard { m_occupancyRefreshRunning };

    if (!m_session) {
        if (!m_playheadOccupyingVideoClipIds.isEmpty()) {
            m_playheadOccupyingVideoClipIds.clear();
            m_playheadOccupyingVideoClipSet.clear();
            m_singleOccupant = false;
            m_playheadOnMainLaneClip = false;
            emit playheadOccupancyChanged();
        }
        return;
    }

    const qint64 ph = m_session->playheadMs();
    const std::vector<VideoTrack*> tracks = m_session->videoTracks();
    PlayheadOccupancy occ = computePlayheadOccupancy(tracks, ph);
    const bool changed = occ.ids != m_playheadOccupyingVideoClipIds;
    m_singleOccupant = occ.ids.size() == 1;
    m_firstOccupantStartMs = occ.firstStartMs;
    m_firstOccupantEndMs = occ.firstEndMs;
    if (changed) {
        m_playheadOccupyingVideoClipIds = occ.ids;
        m_playheadOccupyingVideoClipSet = QSet<QString>(occ.ids.begin(), occ.ids.end());
        spdlog::debug("playheadOccupancy refresh: phMs={}, occupied={}, ids=[{}]", ph, occ.ids.size(),
            occ.ids.join(QLatin1Char(',')).toStdString());
    }
    const bool wasOnMain = m_playheadOnMainLaneClip;
    m_playheadOnMainLaneClip = !occ.mainLaneOccupant.isEmpty();

    // The selection follows the playhead while nothing else holds it.
    const QString sel = m_session->selectedClipId();
    const TimelineDragController* drag = m_session->dragController();
    const PlaybackController* playback = m_session->playbackController();
    bool follow = (sel.isEmpty() || isMainVisualSlice(sel)) && m_session->trimClipId().isEmpty()
        && !(drag && drag->isTrimActive()) && !(playback && playback->state().coldStartGateArmed);
    if (follow && !sel.isEmpty()) {
        if (const VideoSlice* s = m_session->findSlice(sel.toStdString())) {
            const std::int64_t startMs = s->startTimeUs / 1000;
            const std::int64_t endMs = (s->startTimeUs + s->displayDurationUs) / 1000;
            const bool held = (sel == occ.mainLaneOccupant && startMs <= ph && ph <= endMs) || ph == endMs;
            follow = !held;
        }
    }
    if (follow) {
        const bool occupied = !occ.ids.isEmpty();
        if (occupied && !occ.mainLaneOccupant.isEmpty()) {
            if (occ.mainLaneOccupant != sel)
                m_session->setSelectedClipId(occ.mainLaneOccupant);
        } else {
            m_session->setSelectedClipIdFromUserClick(QString());
        }
    }
    if (changed || wasOnMain != m_playheadOnMainLaneClip)
        emit playheadOccupancyChanged();
}

} // namespace kx
