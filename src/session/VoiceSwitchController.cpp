// The trim watch of the voice-switch controller.
#include "session/VoiceSwitchController.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <QMetaMethod>

#include <spdlog/spdlog.h>

namespace kx {

VoiceSwitchController::VoiceSwitchController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    connect(m_session, &EditorSession::projectChanged, this, &VoiceSwitchController::onProjectChanged);
}

VoiceSwitchController::~VoiceSwitchController() = default;

void VoiceSwitchController::captureTrimBaseline()
{
    m_trimBaseline.clear();
    if (!m_session->hasProject() || !m_trimPending.empty())
        return;
    for (VoiceChangeTarget& t : collectVoiceChangeTargets(m_session->project()->currentState())) {
        if (t.current && t.current->hasUsableAudio() && t.current->covers(t.sourceStartUs, t.sourceDurationUs))
            m_trimBaseline.push_back(std::move(t));
    }
}

bool VoiceSwitchController::detectTrimRegeneration(bool macroHeld)
{
    if (!m_session->hasProject() || !m_trimPending.empty())
        return false;
    if (m_session->isInMacro() && !macroHeld)
        return false;
    for (VoiceChangeTarget& present : collectVoiceChangeTargets(m_session->project()->currentState())) {
        for (const VoiceChangeTarget& base : m_trimBaseline) {
            if (base.uuid != present.uuid || base.sourcePath != present.sourcePath)
                continue;
            if (voiceChangeLostCoverage(base, present))
                m_trimPending.push_back(std::move(present));
            break;
        }
    }
    m_trimBaseline.clear();
    if (m_trimPending.empty())
        return false;
    m_trimProjectDir = m_session->projectDirPath();
    spdlog::info("VoiceSwitchController: {} voiced clip(s) lost their converted range in a trim", m_trimPending.size());
    if (!macroHeld)
        m_session->beginMacroPreservingRedo(QStringLiteral("Trim Voice"));
    return true;
}

void VoiceSwitchController::requestTrimRegeneration()
{
    if (m_trimPending.empty())
        return;
    if (!isSignalConnected(QMetaMethod::fromSignal(&VoiceSwitchController::trimRegenerationRequested))) {
        // Nothing can convert the new range: keep the trim rather than leave "Trim Voice" open.
        spdlog::warn("VoiceSwitchController: no voice-switch view answers the regeneration; the trim is kept");
        finishTrimRegeneration(true);
        return;
    }
    emit trimRegenerationRequested();
}

void VoiceSwitchController::finishTrimRegeneration(bool commit)
{
    if (m_trimPending.empty())
        return;
    const bool sameProject = m_session->projectDirPath() == m_trimProjectDir;
    m_trimPending.clear();
    m_trimProjectDir.clear();
    if (sameProject && m_session->isInMacro()) {
        if (commit)
            m_session->endMacro();
        else
            m_session->cancelMacro();
    }
    emit trimRegenerationFinished();
    emit changed();
}

void VoiceSwitchController::onProjectChanged()
{
    if (m_trimPending.empty() || m_session->projectDirPath() == m_trimProjectDir)
        return;
    m_trimPending.clear();
    m_trimProjectDir.clear();
    emit trimRegenerationFinished();
    emit changed();
}

} // namespace kx
