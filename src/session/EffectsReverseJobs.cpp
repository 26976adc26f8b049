// The effects controller's hold on the session's reverse bakes.

#include "session/EffectsController.h"

#include "session/EditorSession.h"
#include "session/SessionReverseJobs.h"

namespace kx {

SessionReverseJobs* EffectsController::reverseJobs()
{
    if (!m_reverseJobs) {
        m_reverseJobs = new SessionReverseJobs(m_session, this, this);
        connect(m_reverseJobs, &SessionReverseJobs::jobStarted, m_session, &EditorSession::reverseJobStarted);
        connect(m_reverseJobs, &SessionReverseJobs::jobProgress, m_session, &EditorSession::reverseJobProgress);
        connect(m_reverseJobs, &SessionReverseJobs::jobFinished, m_session, &EditorSession::reverseJobFinished);
        // Wired while a project is open; closing it stops the bakes and drops their results.
        connect(
            m_session, &EditorSession::projectChanged, m_reverseJobs, [this] { m_reverseJobs->followOpenedProject(); });
    }
    return m_reverseJobs;
}

void EditorSession::cancelReverseJob(const QString& sourcePath)
{
    if (EffectsController* effects = effectsController())
        effects->reverseJobs()->cancel(sourcePath);
}

} // namespace kx
