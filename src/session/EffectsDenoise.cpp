// Noise removal of slices and music items: the undoable setting, the launch of the background
// job that produces the denoised audio, and its cancellation.

#include "session/EffectsController.h"

#include "core/audio/AudioMixer.h"
#include "core/audio/denoise/DenoiseMode.h"
#include "editor/CommandStack.h"
#include "editor/commands/MusicCommands.h"
#include "editor/commands/SliceAudioCommands.h"
#include "project/model/MusicItem.h"
#include "project/model/Tracks.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/PlaybackController.h"
#include "session/SessionDenoiseJobs.h"
#include "utils/log/Logging.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace kx {

SessionDenoiseJobs* EffectsController::denoiseJobs()
{
    if (!m_denoiseJobs) {
        m_denoiseJobs = new SessionDenoiseJobs(this);
        m_denoiseJobs->setRestoreFn([this](const SessionDenoiseJobs::PendingDenoise& entry) {
            if (entry.isSlice)
                setSliceDenoise(entry.uuid, entry.enabled, entry.level);
            else
                setMusicDenoise(entry.uuid, entry.enabled, entry.level);
        });
        // Playback reads the denoised audio from the jobs' cache through the session's mixer.
        m_denoiseJobs->setMixerFn([this]() -> AudioMixer* {
            PlaybackController* playback = m_session->playbackController();
            return playback ? &playback->mixer() : nullptr;
        });
        m_denoiseJobs->setAppliedFn([this](const QString&) {
            if (m_session->hasProject())
                m_session->rebuildCompositionSnapshot();
        });
        connect(m_denoiseJobs, &SessionDenoiseJobs::jobStarted, m_session, &EditorSession::denoiseJobStarted);
        connect(m_denoiseJobs, &SessionDenoiseJobs::jobProgress, m_session, &EditorSession::denoiseJobProgress);
        connect(m_denoiseJobs, &SessionDenoiseJobs::jobFinished, m_session, &EditorSession::denoiseJobFinished);
        // Closing the project ends its jobs; their late results are ignored.
        connect(m_session, &EditorSession::projectChanged, m_denoiseJobs, [this] {
            if (!m_session->hasProject())
                m_denoiseJobs->cancelAll();
            else
                scheduleDenoiseForEnabledClips();
        });
    }
    return m_denoiseJobs;
}

int EffectsController::scheduleDenoiseForEnabledClips()
{
    if (!m_session->hasProject())
        return 0;
    SessionDenoiseJobs* jobs = denoiseJobs();
    const PageState& page = m_session->project()->currentState();
    const std::filesystem::path dir = m_session->project()->directory();
    int started = 0;
    for (const VideoTrack& t : page.videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.denoiseEnabled && !s.mediaInfo.imagePath.empty())
                started += jobs->maybeSchedule(QString::fromStdString(s.mediaInfo.imagePath), s.denoiseLevel, dir);
    for (const AudioTrack& t : page.audioTracks)
        for (const MusicItem& m : t.items)
            if (m.denoiseEnabled && !m.path.empty())
                started += jobs->maybeSchedule(QString::fromStdString(m.path), m.denoiseLevel, dir);
    return started;
}

bool EffectsController::setSliceDenoise(const QString& uuidQ, bool enabled, int level)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceDenoise", uuid);
    if (!slice)
        return false;
    operationLogger()->info("EditorSession::setSliceDenoise: uuid={} enabled={} level={}", uuid, enabled, level);
    if (enabled && !slice->mediaInfo.hasAudio) {
        spdlog::warn("setSliceDenoise: slice '{}' has no audio stream", uuid);
        return false;
    }
    return pushSliceDenoiseCommand(uuid, enabled, denoiseModeFromInt(level));
}

bool EffectsController::setMusicDenoise(const QString& uuidQ, bool enabled, int level)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setMusicDenoise: no project");
        return false;
    }
    if (!m_session->findMusicItem(uuid)) {
        spdlog::warn("setMusicDenoise: music uuid '{}' not found", uuid);
        return false;
    }
    operationLogger()->info("EditorSession::setMusicDenoise: uuid={} enabled={} level={}", uuid, enabled, level);
    return pushMusicDenoiseCommand(uuid, enabled, denoiseModeFromInt(level));
}

bool EffectsController::pushSliceDenoiseCommand(const std::string& uuid, bool enabled, int level)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    if (slice->denoiseEnabled == enabled && slice->denoiseLevel == level)
        return true;
    const bool oldEnabled = slice->denoiseEnabled;
    const int oldLevel = slice->denoiseLevel;
    const QString path = QString::fromStdString(slice->mediaInfo.imagePath);
    m_session->commandStack()->push(std::make_unique<SetSliceDenoiseCommand>(
        uuid, oldEnabled, oldLevel, enabled, level, m_session->makeSliceDenoiseApplyFn()));
    m_session->emitUndoStateChanged();
    if (enabled && !path.isEmpty() && !denoiseJobs()->restoringAfterFailure()) {
        SessionDenoiseJobs* jobs = denoiseJobs();
        jobs->setPending(path, { QString::fromStdString(uuid), oldEnabled, oldLevel, true });
        jobs->maybeSchedule(path, level, m_session->project()->directory());
    }
    return true;
}

bool EffectsController::pushMusicDenoiseCommand(const std::string& uuid, bool enabled, int level)
{
    const MusicItem* item = m_session->findMusicItem(uuid);
    if (!item)
        return false;
    if (item->denoiseEnabled == enabled && item->denoiseLevel == level)
        return true;
    const bool oldEnabled = item->denoiseEnabled;
    const int oldLevel = item->denoiseLevel;
    const QString path = QString::fromStdString(item->path);
    m_session->commandStack()->push(std::make_unique<SetMusicDenoiseCommand>(
        uuid, oldEnabled, oldLevel, enabled, level, m_session->makeMusicDenoiseApplyFn()));
    m_session->emitUndoStateChanged();
    if (enabled && !path.isEmpty() && !denoiseJobs()->restoringAfterFailure()) {
        SessionDenoiseJobs* jobs = denoiseJobs();
        jobs->setPending(path, { QString::fromStdString(uuid), oldEnabled, oldLevel, false });
        jobs->maybeSchedule(path, level, m_session->project()->directory());
    }
    return true;
}

void EffectsController::cancelDenoiseJob(const QString& sourcePath)
{
    SessionDenoiseJobs* jobs = denoiseJobs();
    if (!jobs->isInflight(sourcePath))
        return;
    spdlog::info("cancelInflightDenoiseJob: cancelling prior job for {}", sourcePath.toStdString());
    jobs->cancelInflight(sourcePath);
    // Put back the setting from before noise removal was switched on.
    jobs->restorePending(sourcePath);
}

} // namespace kx
