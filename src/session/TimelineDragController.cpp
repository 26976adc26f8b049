#include "session/TimelineDragController.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"

namespace kx {

TimelineDragController::TimelineDragController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

TimelineDragController::~TimelineDragController() = default;

QString TimelineDragController::draggingSliceId() const
{
    return m_move ? QString::fromStdString(m_move->id) : QString();
}

QString TimelineDragController::draggingTrackUuid() const
{
    return m_move ? QString::fromStdString(m_move->trackUuid) : QString();
}

QString TimelineDragController::draggingKind() const
{
    if (!m_move)
        return {};
    switch (m_move->kind) {
    case Video:
        return QStringLiteral("video");
    case Photo:
        return QStringLiteral("photo");
    case Music:
        return QStringLiteral("music");
    case Subtitle:
        return QStringLiteral("subtitle");
    }
    return {};
}

const std::map<std::string, std::int32_t>& TimelineDragController::frozenSubtitleLanes() const
{
    static const std::map<std::string, std::int32_t> empty;
    return m_trim && m_trim->kind == TrimSubtitle ? m_trim->subtitleLanes : empty;
}

void TimelineDragController::clearAbsorbGuide()
{
    if (m_absorbGuideUs == kNoSnapUs)
        return;
    m_absorbGuideUs = kNoSnapUs;
    emit m_session->absorbGuideChanged();
}

std::int64_t TimelineDragController::applySnapToGuide(std::int64_t valueUs, const SnapResult& snap)
{
    if (!snap.snapped) {
        clearAbsorbGuide();
        return valueUs;
    }
    if (m_absorbGuideUs != snap.positionUs) {
        m_absorbGuideUs = snap.positionUs;
        emit m_session->absorbGuideChanged();
    }
    return valueUs + snap.deltaUs;
}

void TimelineDragController::cancelMoveRecord()
{
    if (!m_move)
        return;
    m_move.reset();
    emit m_session->moveSliceStateChanged();
}

bool TimelineDragController::shouldShiftLinkedLayers(std::int64_t startDeltaUs) const
{
    return m_session->linkLayersEnabled() && startDeltaUs == 0;
}

void TimelineDragController::notifyNonMainTracksChanged(const QString& pageId)
{
    if (!m_session->hasProject())
        return;
    const PageState& page = m_session->project()->currentState();
    for (std::size_t i = 1; i < page.videoTracks.size(); ++i)
        emit m_session->clipChanged(pageId, -1, -1, QString::fromStdString(page.videoTracks[i].uuid));
    for (const AudioTrack& t : page.audioTracks)
        emit m_session->musicChanged(pageId, -1, QString::fromStdString(t.uuid));
    for (const SubtitleTrack& t : page.subtitleTracks)
        emit m_session->subtitleChanged(pageId, -1, QString::fromStdString(t.uuid));
    if (!page.subtitleTracks.empty())
        emit m_session->subtitlesChanged();
}

void TimelineDragController::emitLaneChange(MoveKind kind, const QString& pageId, const QString& trackUuidText)
{
    switch (kind) {
    case Music:
        emit m_session->musicChanged(pageId, -1, trackUuidText);
        break;
    case Subtitle:
        emit m_session->subtitleChanged(pageId, -1, trackUuidText);
        emit m_session->subtitlesChanged();
        break;
    default:
        emit m_session->clipChanged(pageId, -1, -1, trackUuidText);
        break;
    }
}

} // namespace kx
