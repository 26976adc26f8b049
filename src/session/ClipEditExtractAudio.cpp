// Audio extraction: a video slice's sound becomes a sound-effect item and the slice is muted, as
// one undo step; restoring unmutes the slice and leaves the extracted item in place.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/MacroCommand.h"
#include "editor/commands/SliceAudioCommands.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "project/storage/Uuid.h"
#include "session/EditorSession.h"
#include "session/SessionTracks.h"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <memory>

namespace kx {
namespace {

constexpr std::int64_t kAudibleFadeUs = 50000;

VideoSlice* sliceByUuid(PageState& page, const std::string& uuid)
{
    for (VideoTrack& t : page.videoTracks)
        for (VideoSlice& s : t.items)
            if (s.uuid == uuid)
                return &s;
    return nullptr;
}

int musicRow(const PageState& page, const std::string& trackUuid, const std::string& uuid)
{
    for (const AudioTrack& t : page.audioTracks)
        if (t.uuid == trackUuid)
            for (std::size_t i = 0; i < t.items.size(); ++i)
                if (t.items[i].uuid == uuid)
                    return static_cast<int>(i);
    return -1;
}

MusicItem extractedItemOf(const VideoSlice& video)
{
    MusicItem m;
    m.uuid = generateUuidV4();
    m.path = video.mediaInfo.imagePath;
    m.name = video.mediaInfo.originalFileName;
    m.durationUs = video.mediaInfo.durationUs;
    m.beginUs = video.beginUs;
    m.sliceDurationUs = video.displayDurationUs;
    m.startTimeUs = video.startTimeUs;
    m.mType = toInt(AudioType::SoundEffect);
    m.subtype = 1;
    m.fadeInDurationUs = video.fadeInIntervalUs;
    m.fadeOutDurationUs = video.fadeOutIntervalUs;
    m.hasFadeIn = video.fadeInIntervalUs > kAudibleFadeUs;
    m.hasFadeOut = video.fadeOutIntervalUs > kAudibleFadeUs;
    m.denoiseEnabled = video.denoiseEnabled;
    m.denoiseLevel = video.denoiseLevel;
    m.voiceEffect = video.voiceEffect;
    m.voiceChangeParams = video.voiceChangeParams;
    return m;
}

} // namespace

bool ClipEditController::extractAudio(const QString& videoUuid)
{
    if (!m_session->hasProject()) {
        spdlog::warn("extractAudio: no project");
        return false;
    }
    const std::string uuid = videoUuid.toStdString();
    const VideoSlice* video = m_session->findSlice(uuid);
    if (!video) {
        spdlog::warn("extractAudio: video uuid '{}' not found", uuid);
        return false;
    }
    if (video->mSpeed != 1.0 || video->hasSpeedCurve()) {
        spdlog::warn("extractAudio: source video '{}' has non-default speed (mSpeed={}, curve={}); reset required",
            uuid, video->mSpeed, video->hasSpeedCurve());
        emit m_session->extractAudioBlockedBySpeed();
        return false;
    }
    // A photo has no audio stream either.
    if (!video->mediaInfo.hasAudio || video->mediaInfo.type != media_type::Video) {
        spdlog::warn("extractAudio: source video '{}' has no audio stream", uuid);
        return false;
    }
    if (video->isReverse) {
        spdlog::warn("extractAudio: source video '{}' is reversed; no forward-time audio", uuid);
        return false;
    }
    if (isClipLocked(videoUuid)) {
        spdlog::warn("extractAudio: source video '{}' is locked", uuid);
        return false;
    }
    if (video->audioMuted) {
        spdlog::warn("extractAudio: source video '{}' is already muted", uuid);
        return false;
    }
    const PageState& page = m_session->project()->currentState();
    if (page.audioTracks.empty()) {
        spdlog::warn("extractAudio: project has no audio track");
        return false;
    }
    const MusicItem item = extractedItemOf(*video);
    const std::string trackUuid = page.audioTracks.front().uuid;
    const double volume = video->volume;
    if (m_session->isPlaying())
        m_session->pauseTimelinePlayback();

    QPointer<EditorSession> guard(m_session);
    const QString pageId = m_session->currentPageId();
    auto add = [guard, pageId, trackUuid, item, uuid]() {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        if (!project.addMusicItemToTrack(trackUuid, item)) {
            spdlog::warn("extractAudio: addMusicItemToTrack failed for track '{}'", trackUuid);
            return false;
        }
        PageState& p = project.currentState();
        const int row = musicRow(p, trackUuid, item.uuid);
        if (row >= 0)
            guard->upsertUuidLocation(
                item.uuid, EditorSession::ItemLocation::Music, trackUuid, static_cast<std::size_t>(row));
        if (VideoSlice* v = sliceByUuid(p, uuid))
            v->extractedAudioUuid = item.uuid;
        guard->rebuildCompositionSnapshot();
        emit guard->musicInserted(pageId, row, QString::fromStdString(trackUuid));
        emit guard->projectDurationMsChanged();
        emit guard->durationMsChanged();
        const QString id = QString::fromStdString(item.uuid);
        guard->setSelectedClipIdFromUserClick(id);
        guard->setTrimClipId(id);
        return true;
    };
    const std::string musicUuid = item.uuid;
    auto remove = [guard, pageId, trackUuid, musicUuid, uuid]() {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        const int row = musicRow(project.currentState(), trackUuid, musicUuid);
        if (row < 0) {
            spdlog::warn("extractAudio.removeFn: music item '{}' not found on track '{}' (already removed?)", musicUuid,
                trackUuid);
            return false;
        }
        project.removeMusicItem(musicUuid);
        if (VideoSlice* v = sliceByUuid(project.currentState(), uuid); v && v->extractedAudioUuid == musicUuid)
            v->extractedAudioUuid.clear();
        guard->rebuildUuidIndex();
        guard->rebuildCompositionSnapshot();
        guard->rebindSelectionUuid(QString::fromStdString(musicUuid), QString());
        emit guard->musicRemoved(pageId, row, QString::fromStdString(trackUuid));
        emit guard->projectDurationMsChanged();
        emit guard->durationMsChanged();
        return true;
    };
    auto applyAudio = [guard, write = m_session->makeSliceAudioApplyFn()](
                          const std::string& target, bool muted, double vol) {
        if (!write(target, muted, vol))
            return false;
        guard->rebuildCompositionSnapshot();
        return true;
    };

    auto macro = std::make_unique<MacroCommand>("Extract Audio");
    macro->append(std::make_unique<AddMusicItemCommand>(musicUuid, add, remove));
    macro->append(std::make_unique<SetSliceAudioCommand>(uuid, false, volume, true, volume, applyAudio));
    m_session->commandStack()->push(std::move(macro));
    emit m_session->undoStateChanged();
    // Denoising of the extracted sound is scheduled by the effects side when the item is shown.
    spdlog::info("extractAudio: video uuid '{}' → music uuid '{}' on track '{}'", uuid, musicUuid, trackUuid);
    // The "extract_audio" analytics event goes to the dropping sink: nothing is recorded.
    return true;
}

bool ClipEditController::restoreAudio(const QString& videoUuid)
{
    if (!m_session->hasProject()) {
        spdlog::warn("restoreAudio: no project");
        return false;
    }
    const std::string uuid = videoUuid.toStdString();
    if (isClipLocked(videoUuid)) {
        spdlog::warn("restoreAudio: clip '{}' is locked", uuid);
        return false;
    }
    const VideoSlice* video = m_session->findSlice(uuid);
    if (!video) {
        spdlog::warn("restoreAudio: video uuid '{}' not found", uuid);
        return false;
    }
    if (!video->audioMuted) {
        spdlog::debug("restoreAudio: video '{}' already unmuted, no-op", uuid);
        return false;
    }
    SessionTracks* tracks = SessionTracks::of(m_session);
    return tracks && tracks->pushSliceAudioCommand(videoUuid, false, video->volume);
}

} // namespace kx
