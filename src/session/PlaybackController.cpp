#include "session/PlaybackController.h"

#include "session/EditorSession.h"

namespace kx {

PlaybackController::PlaybackController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

PlaybackController::~PlaybackController() = default;

void PlaybackController::seekMs(qint64 ms)
{
    if (m_session)
        m_session->setPlayheadUs(m_session->clampPlayheadMs(ms) * 1000);
}

void PlaybackController::notifyRepaintOnNextDecode(qint64 ms)
{
    m_pendingRepaintMs = ms;
    ++m_repaintRequests;
}

void PlaybackController::reseekPreviewAt(qint64 ms)
{
    notifyRepaintOnNextDecode(ms);
}

} // namespace kx
