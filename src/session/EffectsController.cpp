#include "session/EffectsController.h"

#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <QTimer>

#include <spdlog/spdlog.h>

namespace kx {

EffectsController::EffectsController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

EffectsController::~EffectsController() = default;

void EffectsController::scheduleSubtitlesChanged()
{
    if (m_subtitlesChangedQueued)
        return;
    m_subtitlesChangedQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_subtitlesChangedQueued = false;
        emit m_session->subtitlesChanged();
    });
}

bool EffectsController::isSliceLocked(const VideoSlice& slice) const
{
    // The user's lock and the editor's own lock both keep a slice from being edited.
    return slice.manualLocked || slice.lockedInEditor;
}

VideoSlice* EffectsController::checkedSlice(const char* op, const std::string& uuid) const
{
    if (!m_session->hasProject()) {
        spdlog::warn("{}: no project", op);
        return nullptr;
    }
    VideoSlice* slice = m_session->findSlice(uuid);
    if (slice && isSliceLocked(*slice)) {
        spdlog::warn("{}: clip '{}' is locked", op, uuid);
        return nullptr;
    }
    if (!slice)
        spdlog::warn("{}: slice uuid '{}' not found", op, uuid);
    return slice;
}

void EffectsController::notifySliceRow(const std::string& uuid, int roleHint) const
{
    if (!m_session->hasProject())
        return;
    int row = -1;
    const VideoTrack* track = EditorSession::findVideoSliceTrack(m_session->project()->currentState(), uuid, {}, &row);
    emit m_session->clipChanged(
        m_session->currentPageId(), row, roleHint, track ? QString::fromStdString(track->uuid) : QString());
}

} // namespace kx
