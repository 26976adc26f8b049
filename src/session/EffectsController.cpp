#include "session/EffectsController.h"

#include "project/model/Model.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/EffectsKeyframeWriter.h"
#include "session/PlaybackController.h"
#include "session/SessionDenoiseJobs.h"

#include <QTimer>

#include <spdlog/spdlog.h>

namespace kx {

EffectsController::EffectsController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    // The background media jobs follow the project's open and close from the start.
    reverseJobs();
    denoiseJobs();
}

EffectsController::~EffectsController()
{
    // The denoise jobs take their cache back from the session's mixer while the session is whole.
    delete m_denoiseJobs;
    m_denoiseJobs = nullptr;
}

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
    // The editor's lock (as the clip edit controller reports it) and the user's own lock both
    // keep a slice from being edited.
    if (slice.manualLocked)
        return true;
    if (const ClipEditController* clipEdit = m_session->clipEditController())
        return clipEdit->isClipLocked(QString::fromStdString(slice.uuid));
    return slice.lockedInEditor;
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

void EffectsController::requestRepaint() const
{
    if (PlaybackController* playback = m_session->playbackController())
        playback->notifyRepaintOnNextDecode(m_session->playheadMs());
}

void EffectsController::notifySliceRow(const std::string& uuid, int roleHint) const
{
    if (!m_session->hasProject())
        return;
    int row = -1;
    const VideoTrack* track = EditorSession::findVideoSliceTrack(m_session->project()->currentState(), uuid, {}, &row);
    if (track)
        emit m_session->clipChanged(m_session->currentPageId(), row, roleHint, QString::fromStdString(track->uuid));
    requestRepaint();
}

void EffectsController::notifyTextRow(const std::string& uuid, int roleHint) const
{
    if (!m_session->hasProject())
        return;
    PageState& page = m_session->project()->currentState();
    int row = -1;
    if (const VideoTrack* track = EditorSession::findVideoSliceTrack(page, uuid, {}, &row)) {
        emit m_session->clipChanged(m_session->currentPageId(), row, roleHint, QString::fromStdString(track->uuid));
    } else {
        for (const SubtitleTrack& t : page.subtitleTracks)
            for (std::size_t i = 0; i < t.items.size(); ++i)
                if (t.items[i].uuid == uuid) {
                    emit m_session->clipChanged(
                        m_session->currentPageId(), static_cast<int>(i), roleHint, QString::fromStdString(t.uuid));
                    requestRepaint();
                    return;
                }
    }
    requestRepaint();
}

void EffectsController::emitItemChanged(const std::string& uuid) const
{
    if (!m_session->hasProject())
        return;
    const PageState& page = m_session->project()->currentState();
    const QString pageId = m_session->currentPageId();
    const auto emitRow = [&](const std::string& trackUuid, std::size_t row) {
        emit m_session->clipChanged(pageId, static_cast<int>(row), 0, QString::fromStdString(trackUuid));
    };
    for (const VideoTrack& t : page.videoTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].uuid == uuid)
                return emitRow(t.uuid, i);
    for (const AudioTrack& t : page.audioTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].uuid == uuid)
                return emitRow(t.uuid, i);
    for (const SubtitleTrack& t : page.subtitleTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].uuid == uuid)
                return emitRow(t.uuid, i);
}

void EffectsController::notifyMaskChanged(const std::string& uuid) const
{
    notifyTextRow(uuid, -3);
}

void EffectsController::notifySliceTransitionChanged(const std::string& uuid) const
{
    m_session->bumpTransitionRevision();
    emit m_session->sliceTransitionChanged(QString::fromStdString(uuid));
    notifySliceRow(uuid, -1);
}

std::vector<std::pair<std::string, std::string>> EffectsController::subtitleFontFacesInUse() const
{
    std::vector<std::pair<std::string, std::string>> faces;
    if (!m_session->hasProject())
        return faces;
    for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks)
        for (const SubtitleItem& s : t.items) {
            if (!s.fontFamily.empty() || !s.titleTemplateMd5.empty()) {
                faces.emplace_back(s.fontFamily, s.fontStyle);
                continue;
            }
            const char* style = s.bold ? (s.italic ? "Bold Italic" : "Bold") : (s.italic ? "Italic" : "Regular");
            faces.emplace_back("Inter", style);
        }
    return faces;
}

const VideoTrack* EffectsController::mainTrack() const
{
    if (!m_session->hasProject())
        return nullptr;
    const PageState& page = m_session->project()->currentState();
    return page.videoTracks.empty() ? nullptr : &page.videoTracks.front();
}

std::int64_t EffectsController::keyframeToleranceUs() const
{
    if (!m_session->hasProject())
        return kKeyframeMinToleranceUs;
    return kx::keyframeToleranceUs(m_session->project()->currentState().timelineZoomPxPerMs);
}

} // namespace kx
