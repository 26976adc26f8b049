// The apply functions of the undoable audio edits: volume and mute, noise removal and voice effect
// of video slices and audio items. Each writes the open project directly and announces the row of
// the item that changed; the project's change notice schedules the snapshot rebuild.

#include "session/EditorSession.h"

#include "core/audio/AudioMixer.h"
#include "project/model/Tracks.h"
#include "project/project/Project.h"
#include "session/PlaybackController.h"

#include <QPointer>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

Project* openProjectOf(const QPointer<EditorSession>& session)
{
    Project* project = session ? session->project() : nullptr;
    return project && project->isOpen() ? project : nullptr;
}

// clipChanged for the row of a video slice in its track.
void announceSliceRow(EditorSession& session, const std::string& uuid)
{
    int row = -1;
    if (const VideoTrack* track = EditorSession::findVideoSliceTrack(session.project()->currentState(), uuid, {}, &row))
        emit session.clipChanged(session.currentPageId(), row, -1, QString::fromStdString(track->uuid));
}

// clipChanged for the row of an audio item in its audio track; musicChanged for the music list.
void announceMusicRow(EditorSession& session, const std::string& uuid)
{
    for (const AudioTrack& t : session.project()->currentState().audioTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].uuid == uuid) {
                const QString pageId = session.currentPageId();
                const QString track = QString::fromStdString(t.uuid);
                emit session.clipChanged(pageId, static_cast<int>(i), -1, track);
                emit session.musicChanged(pageId, static_cast<int>(i), track);
                return;
            }
}

// Readies the mixer's processor of a known voice effect so that the first mixed block has it.
void prewarmVoiceEffect(EditorSession& session, const std::string& uuid, std::int32_t effectId)
{
    if (effectId <= 0)
        return;
    const VoiceEffectEntry* entry = session.voiceEffectCatalog().findById(effectId);
    if (!entry)
        return;
    PlaybackController* playback = session.playbackController();
    AudioMixer& mixer = playback ? playback->mixer() : AudioMixer::instance();
    mixer.prepareVoiceFx(uuid, effectId, VoiceEffectCatalog::paramsFor(*entry), AudioMixer::kDefaultSampleRate,
        AudioMixer::kDefaultChannels, {});
}

} // namespace

EditorSession::SliceAudioApplyFn EditorSession::makeSliceAudioApplyFn()
{
    QPointer<EditorSession> guard(this);
    return [guard](const std::string& uuid, bool muted, double volume) {
        Project* project = openProjectOf(guard);
        // Unmuting also drops the slice's link to an extracted audio item (the project write).
        if (!project || !project->setSliceAudio(uuid, muted, volume))
            return false;
        announceSliceRow(*guard, uuid);
        return true;
    };
}

EditorSession::DenoiseApplyFn EditorSession::makeSliceDenoiseApplyFn()
{
    QPointer<EditorSession> guard(this);
    return [guard](const std::string& uuid, bool enabled, std::int32_t level) {
        Project* project = openProjectOf(guard);
        if (!project || !project->setSliceDenoise(uuid, enabled, level))
            return false;
        announceSliceRow(*guard, uuid);
        return true;
    };
}

EditorSession::DenoiseApplyFn EditorSession::makeMusicDenoiseApplyFn()
{
    QPointer<EditorSession> guard(this);
    return [guard](const std::string& uuid, bool enabled, std::int32_t level) {
        Project* project = openProjectOf(guard);
        if (!project || !project->setMusicDenoise(uuid, enabled, level))
            return false;
        announceMusicRow(*guard, uuid);
        return true;
    };
}

EditorSession::VoiceEffectApplyFn EditorSession::makeSliceVoiceEffectApplyFn()
{
    QPointer<EditorSession> guard(this);
    return [guard](const std::string& uuid, std::int32_t effectId) {
        Project* project = openProjectOf(guard);
        if (!project || !project->setSliceVoiceEffect(uuid, effectId))
            return false;
        prewarmVoiceEffect(*guard, uuid, effectId);
        announceSliceRow(*guard, uuid);
        return true;
    };
}

EditorSession::VoiceEffectApplyFn EditorSession::makeMusicVoiceEffectApplyFn()
{
    QPointer<EditorSession> guard(this);
    return [guard](const std::string& uuid, std::int32_t effectId) {
        Project* project = openProjectOf(guard);
        if (!project || !project->setMusicVoiceEffect(uuid, effectId))
            return false;
        prewarmVoiceEffect(*guard, uuid, effectId);
        announceMusicRow(*guard, uuid);
        return true;
    };
}

} // namespace kx
