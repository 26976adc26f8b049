#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/commands/ClipLockCanvasCommands.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace kx {
namespace {

std::string shortId(const std::string& uuid)
{
    return uuid.substr(0, 8);
}

} // namespace

ClipEditController::ClipEditController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

ClipEditController::~ClipEditController() = default;

std::optional<bool> ClipEditController::lockFlagOf(const std::string& uuid) const
{
    if (const VideoSlice* s = m_session->findSlice(uuid))
        return s->lockedInEditor;
    if (const MusicItem* m = m_session->findMusicItem(uuid))
        return m->locked;
    if (const SubtitleItem* t = m_session->findSubtitleItem(uuid))
        return t->locked;
    return std::nullopt;
}

// ---- Lock ----

bool ClipEditController::isClipLocked(const QString& clipId) const
{
    if (!m_session->hasProject() || clipId.isEmpty())
        return false;
    // Bindings re-evaluate with the same id many times; log only when the asked id changes.
    thread_local QString lastAsked;
    if (clipId != lastAsked) {
        lastAsked = clipId;
        spdlog::debug("[QML-SEL] isClipLocked sid='{}'", shortId(clipId.toStdString()));
    }
    return lockFlagOf(clipId.toStdString()).value_or(false);
}

void ClipEditController::setClipLocked(const QString& clipId, bool locked)
{
    if (!m_session->hasProject() || clipId.isEmpty())
        return;
    const std::string uuid = clipId.toStdString();
    const std::optional<bool> current = lockFlagOf(uuid);
    if (!current) {
        spdlog::warn("setClipLocked: uuid '{}' not found", uuid);
        return;
    }
    if (*current == locked)
        return;
    m_session->commandStack()->push(std::make_unique<SetClipLockCommand>(
        uuid, *current, locked, [this](const std::string& id, bool value) { return applyClipLocked(id, value); }));
    m_session->emitUndoStateChanged();
}

bool ClipEditController::applyClipLocked(const std::string& uuid, bool locked)
{
    if (!m_session->hasProject())
        return false;
    Project* project = m_session->project();
    PageState& page = project->currentState();
    const QString pageId = m_session->currentPageId();
    const QString clipId = QString::fromStdString(uuid);

    const auto changed = [&](const char* kind) {
        project->markModified();
        m_session->bumpClipLockRevision(clipId);
        spdlog::info("setClipLocked: {} uuid={} locked={}", kind, uuid, locked);
    };
    for (VideoTrack& track : page.videoTracks) {
        for (std::size_t row = 0; row < track.items.size(); ++row) {
            VideoSlice& s = track.items[row];
            if (s.uuid != uuid)
                continue;
            if (s.lockedInEditor != locked) {
                s.lockedInEditor = locked;
                emit m_session->clipChanged(pageId, static_cast<int>(row), -1, QString::fromStdString(track.uuid));
                changed("video/photo");
            }
            return true;
        }
    }
    for (AudioTrack& track : page.audioTracks) {
        for (std::size_t row = 0; row < track.items.size(); ++row) {
            MusicItem& m = track.items[row];
            if (m.uuid != uuid)
                continue;
            if (m.locked != locked) {
                m.locked = locked;
                emit m_session->musicChanged(pageId, static_cast<int>(row), QString::fromStdString(track.uuid));
                changed("music");
            }
            return true;
        }
    }
    for (SubtitleTrack& track : page.subtitleTracks) {
        for (std::size_t row = 0; row < track.items.size(); ++row) {
            SubtitleItem& t = track.items[row];
            if (t.uuid != uuid)
                continue;
            if (t.locked != locked) {
                t.locked = locked;
                emit m_session->subtitleChanged(pageId, static_cast<int>(row), QString::fromStdString(track.uuid));
                changed("subtitle");
            }
            return true;
        }
    }
    spdlog::warn("setClipLocked: uuid '{}' not found", uuid);
    return false;
}

// ---- Slice queries ----

bool ClipEditController::isBlankSlice(const QString& sliceUuidQ) const
{
    if (!m_session->hasProject() || sliceUuidQ.isEmpty())
        return false;
    const std::string uuid = sliceUuidQ.toStdString();
    for (const VideoTrack& track : m_session->project()->currentState().videoTracks)
        for (const VideoSlice& s : track.items)
            if (s.uuid == uuid)
                return s.mediaInfo.type == media_type::Blank;
    return false;
}

bool ClipEditController::isGapSlice(const QString& sliceUuidQ) const
{
    if (!m_session->hasProject() || sliceUuidQ.isEmpty())
        return false;
    const VideoSlice* s = m_session->findSlice(sliceUuidQ.toStdString());
    return s && s->isGap;
}

bool ClipEditController::isOnlyMainSlice(const QString& sliceUuidQ) const
{
    if (!m_session->hasProject() || sliceUuidQ.isEmpty())
        return false;
    const auto& tracks = m_session->project()->currentState().videoTracks;
    if (tracks.empty())
        return false;
    const std::string uuid = sliceUuidQ.toStdString();
    int real = 0;
    bool isThatOne = false;
    for (const VideoSlice& s : tracks.front().items) {
        if (s.isGap)
            continue;
        ++real;
        isThatOne = isThatOne || s.uuid == uuid;
    }
    return real == 1 && isThatOne;
}

bool ClipEditController::isSubtitleTextLocked(const QString& sliceUuidQ) const
{
    if (!m_session->hasProject() || sliceUuidQ.isEmpty())
        return false;
    const SubtitleItem* t = m_session->findSubtitleItem(sliceUuidQ.toStdString());
    // Dynamic-content presets (date and time) have their text baked at insert time.
    return t && t->titleType >= 1 && t->titleType <= 4;
}

bool ClipEditController::shouldRejectShorterReplacement(const std::string& sliceUuid) const
{
    if (!m_session->hasProject())
        return false;
    const Project* project = m_session->project();
    if (project->mainTrackPolicy() != MainTrackPolicy::ProManual)
        return false;
    const auto track = m_session->findTrackOfSlice(sliceUuid);
    const auto& tracks = project->currentState().videoTracks;
    return track && !tracks.empty() && *track == tracks.front().uuid;
}

// ---- Lane pinning ----

void ClipEditController::pinVideoSliceLane(const QString& sliceUuid, int laneIndex)
{
    if (!m_session->hasProject() || sliceUuid.isEmpty())
        return;
    const std::string uuid = sliceUuid.toStdString();
    if (!m_session->project()->setVideoSliceLane(uuid, laneIndex)) {
        spdlog::warn("pinVideoSliceLane: setVideoSliceLane failed uuid={} lane={}", shortId(uuid), laneIndex);
        return;
    }
    const auto track = m_session->findTrackOfSlice(uuid);
    m_session->rebuildCompositionSnapshot();
    emit m_session->clipChanged(m_session->currentPageId(), -1, -1, track ? QString::fromStdString(*track) : QString());
    spdlog::trace("pinVideoSliceLane: uuid={} lane={} track={}", shortId(uuid), laneIndex,
        track ? shortId(*track) : std::string("(?)"));
}

// ---- Tracks (not undoable) ----

QString ClipEditController::addVideoTrack()
{
    if (!m_session->hasProject()) {
        spdlog::error("addVideoTrack: no open project");
        return {};
    }
    const std::string uuid = m_session->project()->addVideoTrack();
    spdlog::info("addVideoTrack: created '{}'", uuid);
    emit m_session->videoTracksChanged();
    return QString::fromStdString(uuid);
}

QString ClipEditController::addPhotoTrack()
{
    if (!m_session->hasProject()) {
        spdlog::error("addPhotoTrack: no open project");
        return {};
    }
    // Photo slices live on video tracks.
    const std::string uuid = m_session->project()->addVideoTrack();
    spdlog::info("addPhotoTrack (Phase TT alias): created '{}'", uuid);
    emit m_session->videoTracksChanged();
    emit m_session->photoTracksChanged();
    return QString::fromStdString(uuid);
}

QString ClipEditController::addSubtitleTrack()
{
    if (!m_session->hasProject()) {
        spdlog::error("addSubtitleTrack: no open project");
        return {};
    }
    const std::string uuid = m_session->project()->addSubtitleTrack();
    spdlog::info("addSubtitleTrack: created '{}'", uuid);
    emit m_session->subtitleTracksChanged();
    return QString::fromStdString(uuid);
}

bool ClipEditController::removeVideoTrack(const QString& trackUuid)
{
    if (!m_session->hasProject() || !m_session->project()->removeVideoTrack(trackUuid.toStdString()))
        return false;
    spdlog::info("removeVideoTrack: removed '{}'", trackUuid.toStdString());
    emit m_session->videoTracksChanged();
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
    return true;
}

bool ClipEditController::removeSubtitleTrack(const QString& trackUuid)
{
    if (!m_session->hasProject() || !m_session->project()->removeSubtitleTrack(trackUuid.toStdString()))
        return false;
    spdlog::info("removeSubtitleTrack: removed '{}'", trackUuid.toStdString());
    emit m_session->subtitleTracksChanged();
    emit m_session->subtitlesChanged();
    emit m_session->projectDurationMsChanged();
    return true;
}

} // namespace kx
