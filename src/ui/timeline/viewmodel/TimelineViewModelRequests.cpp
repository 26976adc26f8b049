// Clicks on slices (selection, trim clip, click seek), the split at the playhead, the main-track
// handle queries and the requests that open the transition and add-slice panels.
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include "project/model/Model.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/PlaybackController.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx {

namespace {

constexpr int kNoTransitionType = 1000;
constexpr int kJunctionPosition = 0;
constexpr int kHeadPosition = 1;
constexpr int kTailPosition = 2;

} // namespace

int TimelineViewModel::mainTrackIndexOf(const QString& uuid) const
{
    const std::vector<VideoSlice>* slices = mainSlices();
    if (!slices || uuid.isEmpty())
        return -1;
    const std::string id = uuid.toStdString();
    for (std::size_t i = 0; i < slices->size(); ++i) {
        if ((*slices)[i].uuid == id)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- Selection ----

void TimelineViewModel::selectClip(const QString& id)
{
    selectClipAt(id, -1.0);
}

void TimelineViewModel::clearSelection()
{
    if (!m_session)
        return;
    m_session->onEmptyAreaClicked();
    setExpandedTrack(QString());
}

void TimelineViewModel::selectClipAt(const QString& id, double clickMs)
{
    spdlog::trace("selectClipAt id={} clickMs={}", id.toStdString(), clickMs);
    if (!m_session)
        return;
    if (id.isEmpty()) {
        clearSelection();
        return;
    }
    if (!std::isfinite(clickMs))
        clickMs = -1.0;
    const bool playing = m_session->isPlaying();
    if (playing && m_session->playbackController())
        m_session->playbackController()->pause();
    const bool wasUnderPlayhead = playing && isVideoClipUnderPlayhead(id);

    const QString track = foldableTrackUuidForClip(id);
    setExpandedTrack(track);
    if (!track.isEmpty())
        emit ensureClipVisible(id);

    const QString trimId = m_session->trimClipId();
    const QString selected = m_session->selectedClipId();
    const bool reselect = id == selected && id != trimId;
    const bool clicked = clickMs >= 0.0;
    bool seek = false;
    if (id == trimId) {
        seek = !wasUnderPlayhead && clicked;
    } else if (m_session->kindOfClip(id) == 0 || isMainVisualSlice(id)) {
        m_session->setSelectedClipIdFromUserClick(id);
        if (reselect || isVideoClipUnderPlayhead(id))
            m_session->setTrimClipId(id);
        seek = clicked && !wasUnderPlayhead && !reselect;
    } else {
        m_session->setSelectedClipIdFromUserClick(id);
        m_session->setTrimClipId(id);
        seek = clicked && !wasUnderPlayhead;
    }
    if (seek)
        clickSeek(static_cast<qint64>(std::trunc(std::min(clickMs, 9.0e15))));
}

QVariantMap TimelineViewModel::clipTimeRangeMs(const QString& clipId) const
{
    if (!m_session || clipId.isEmpty())
        return {};
    const std::string id = clipId.toStdString();
    std::int64_t start = 0;
    std::int64_t duration = 0;
    if (const VideoSlice* s = m_session->findSlice(id)) {
        start = s->startTimeUs;
        duration = s->displayDurationUs;
    } else if (const SubtitleItem* t = m_session->findSubtitleItem(id)) {
        start = t->startTimeUs;
        duration = t->endTimeUs - t->startTimeUs;
    } else if (const MusicItem* m = m_session->findMusicItem(id)) {
        start = m->startTimeUs;
        duration = m->sliceDurationUs;
    } else {
        return {};
    }
    return {
        { QStringLiteral("startMs"), static_cast<double>(start) / 1000.0 },
        { QStringLiteral("durationMs"), static_cast<double>(std::max<std::int64_t>(duration, 0)) / 1000.0 },
    };
}

// ---- Editing ----

void TimelineViewModel::splitClip()
{
    if (!m_session) {
        spdlog::error("TimelineViewModel::splitClip: no session");
        return;
    }
    ClipEditController* edit = m_session->clipEditController();
    if (!edit || !edit->splitAtPlayhead())
        spdlog::info("TimelineViewModel::splitClip: split refused (nothing covers playhead)");
}

bool TimelineViewModel::setSubtitleContent(const QString& uuid, const QString& content)
{
    if (!m_session || uuid.isEmpty() || !m_session->effectsController())
        return false;
    return m_session->effectsController()->setSubtitleContent(uuid, content);
}

// ---- Main-track handles ----

bool TimelineViewModel::hasLeftNeighborMain(const QString& uuid) const
{
    return mainTrackIndexOf(uuid) > 0;
}

bool TimelineViewModel::hasRightNeighborMain(const QString& uuid) const
{
    const int index = mainTrackIndexOf(uuid);
    return index >= 0 && static_cast<std::size_t>(index) + 1 < mainSlices()->size();
}

bool TimelineViewModel::isFirstMainTrackSlice(const QString& clipId) const
{
    const std::vector<VideoSlice>* slices = mainSlices();
    return slices && !clipId.isEmpty() && !slices->empty() && slices->front().uuid == clipId.toStdString();
}

bool TimelineViewModel::isLastMainTrackSlice(const QString& clipId) const
{
    const std::vector<VideoSlice>* slices = mainSlices();
    return slices && !clipId.isEmpty() && !slices->empty() && slices->back().uuid == clipId.toStdString();
}

bool TimelineViewModel::isFixedGap(const QString& clipId) const
{
    if (!mainTrackPro() || autoRippleEnabled())
        return false;
    const int index = mainTrackIndexOf(clipId);
    return index >= 0 && (*mainSlices())[static_cast<std::size_t>(index)].isGap;
}

bool TimelineViewModel::isGapEdgeHandle(const QString& clipId, bool isLeft) const
{
    const int index = mainTrackIndexOf(clipId);
    if (index < 0)
        return false;
    const std::vector<VideoSlice>& slices = *mainSlices();
    if (slices[static_cast<std::size_t>(index)].isGap)
        return true;
    const int neighbour = isLeft ? index - 1 : index + 1;
    return neighbour >= 0 && static_cast<std::size_t>(neighbour) < slices.size()
        && slices[static_cast<std::size_t>(neighbour)].isGap;
}

QString TimelineViewModel::junctionRightSliceUuid(const QString& clipId, bool clickedLeftHandle) const
{
    const int index = mainTrackIndexOf(clipId);
    if (index < 0)
        return {};
    if (clickedLeftHandle)
        return index > 0 ? clipId : QString();
    const std::vector<VideoSlice>& slices = *mainSlices();
    const auto next = static_cast<std::size_t>(index) + 1;
    return next < slices.size() ? QString::fromStdString(slices[next].uuid) : QString();
}

QString TimelineViewModel::mainTrackHandleIconBasename(const QString& clipId, bool isLeft) const
{
    if (!m_session || clipId.isEmpty())
        return {};
    const QString right = junctionRightSliceUuid(clipId, isLeft);
    int type = kNoTransitionType;
    int position = kJunctionPosition;
    if (!right.isEmpty()) {
        type = m_session->effectsController() ? m_session->effectsController()->sliceTransitionType(right)
                                              : kNoTransitionType;
    } else if (isLeft && isFirstMainTrackSlice(clipId)) {
        type = m_session->headTransitionType();
        position = kHeadPosition;
    } else if (!isLeft && isLastMainTrackSlice(clipId)) {
        type = m_session->tailTransitionType();
        position = kTailPosition;
    }
    return m_session->transitionTrackIconBasename(type, position);
}

// ---- Requests ----

void TimelineViewModel::requestTransitionAt(const QString& rightSliceUuid)
{
    const int index = mainTrackIndexOf(rightSliceUuid);
    if (index <= 0) {
        spdlog::trace(
            "requestTransitionAt: ignoring non-junction tap (uuid={}, idx={})", rightSliceUuid.toStdString(), index);
        return;
    }
    if (m_session->playbackController())
        m_session->playbackController()->pause();
    emit transitionRequested(rightSliceUuid);
}

void TimelineViewModel::requestHeadTransition()
{
    const std::vector<VideoSlice>* slices = mainSlices();
    if (!slices || slices->empty()) {
        spdlog::trace("requestHeadTransition: ignoring -- main track empty");
        return;
    }
    if (m_session->playbackController())
        m_session->playbackController()->pause();
    emit headTransitionRequested();
}

void TimelineViewModel::requestTailTransition()
{
    const std::vector<VideoSlice>* slices = mainSlices();
    if (!slices || slices->empty()) {
        spdlog::trace("requestTailTransition: ignoring -- main track empty");
        return;
    }
    if (m_session->playbackController())
        m_session->playbackController()->pause();
    emit tailTransitionRequested();
}

void TimelineViewModel::requestAddSliceAt(qint64 insertionMs)
{
    emit addSliceRequested(insertionMs, QString());
}

void TimelineViewModel::requestAddSliceOnTrack(qint64 insertionMs, const QString& trackUuid)
{
    emit addSliceRequested(insertionMs, trackUuid);
}

} // namespace kx
