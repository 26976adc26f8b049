#include "session/SessionTracks.h"

#include "app/config/AppPreferences.h"
#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/commands/SliceAudioCommands.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/LaneLayout.h"
#include "session/PinManager.h"

#include <QVariant>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace kx {

namespace {

constexpr std::int64_t kFitThresholdUs = 50000;

Project* openProject(const EditorSession* session)
{
    Project* p = session ? session->project() : nullptr;
    return p && p->isOpen() ? p : nullptr;
}

std::string shortUuid(const std::string& uuid)
{
    return uuid.substr(0, 8);
}

} // namespace

SessionTracks::SessionTracks(EditorSession* session, AppPreferences* preferences)
    : QObject(session)
    , m_session(session)
    , m_preferences(static_cast<QObject*>(preferences))
{
    setObjectName(QStringLiteral("kxSessionTracks"));
    // The preferences are read and written by property name, so that nothing of the program
    // layer is linked into the session library.
    if (m_preferences) {
        connect(m_preferences, SIGNAL(linkLayersEnabledChanged()), this, SLOT(onLinkLayersPreferenceChanged()));
        connect(m_preferences, SIGNAL(allowOverlayExceedMainTrackChanged()), this, SLOT(onSubTrackPreferenceChanged()));
    }
    if (Project* project = m_session->project())
        project->allowOverlayExceedMainTrack = subTrackExtensionEnabled();
    // The mute of the main-track video's own sound is the session's (it reads the page).
    connect(m_session, &EditorSession::mainVideoEmbeddedAudioMutedChanged, this,
        &SessionTracks::mainVideoEmbeddedAudioMutedChanged);
}

SessionTracks* SessionTracks::of(const EditorSession* session)
{
    return session ? session->findChild<SessionTracks*>(QStringLiteral("kxSessionTracks"), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

bool SessionTracks::preferenceBool(const char* name) const
{
    const QVariant v = m_preferences->property(name);
    return v.isValid() ? v.toBool() : true;
}

// ---- Tracks ----

QString SessionTracks::addAudioTrack()
{
    Project* project = openProject(m_session);
    if (!project) {
        spdlog::error("addAudioTrack: no open project");
        return {};
    }
    const std::string uuid = project->addAudioTrack();
    spdlog::info("addAudioTrack: created '{}'", uuid);
    emit audioTracksChanged();
    return QString::fromStdString(uuid);
}

bool SessionTracks::removeAudioTrack(const QString& trackUuid)
{
    Project* project = openProject(m_session);
    if (!project || !project->removeAudioTrack(trackUuid.toStdString()))
        return false;
    spdlog::info("removeAudioTrack: removed '{}'", trackUuid.toStdString());
    emit audioTracksChanged();
    emit m_session->projectDurationMsChanged();
    return true;
}

bool SessionTracks::removePhotoTrack(const QString& trackUuid)
{
    Project* project = openProject(m_session);
    if (!project || !project->removeVideoTrack(trackUuid.toStdString()))
        return false;
    spdlog::info("removePhotoTrack: removed '{}'", trackUuid.toStdString());
    emit videoTracksChanged();
    emit photoTracksChanged();
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
    return true;
}

QString SessionTracks::insertVideoTrackAdjacent(const QString& refTrackUuid, bool insertAbove)
{
    Project* project = openProject(m_session);
    if (!project) {
        spdlog::error("insertVideoTrackAdjacent: no open project");
        return {};
    }
    const std::string ref = refTrackUuid.toStdString();
    const std::string uuid = project->insertVideoTrackAdjacent(ref, insertAbove);
    if (uuid.empty())
        return {};
    spdlog::info("insertVideoTrackAdjacent: ref='{}' above={} -> '{}'", shortUuid(ref), insertAbove, uuid);
    emit videoTracksChanged();
    emit photoTracksChanged();
    return QString::fromStdString(uuid);
}

int SessionTracks::reservePipNewLane(const QString& trackUuid, bool aboveTop)
{
    Project* project = openProject(m_session);
    const std::string uuid = trackUuid.toStdString();
    if (!project || uuid.empty() || project->currentState().videoTracks.empty())
        return -1;
    const PageState& page = project->currentState();
    if (page.videoTracks.front().uuid == uuid) {
        spdlog::warn("reservePipNewLane: refused on main track {}", shortUuid(uuid));
        return -1;
    }
    const auto track = std::find_if(
        page.videoTracks.begin(), page.videoTracks.end(), [&](const VideoTrack& t) { return t.uuid == uuid; });
    if (track == page.videoTracks.end()) {
        spdlog::warn("reservePipNewLane: track {} not found", shortUuid(uuid));
        return -1;
    }
    std::vector<LaneItem> items;
    for (const VideoSlice& s : track->items)
        items.push_back({ s.startTimeUs, s.startTimeUs + s.displayDurationUs, s.lanePinned, s.laneIndex, s.uuid,
            static_cast<int>(items.size()) });
    if (items.empty())
        return 0;
    const LaneLayout layout = computeLaneLayout(items);
    std::stable_sort(items.begin(), items.end(), [&](const LaneItem& a, const LaneItem& b) {
        const int la = layout.lanes[static_cast<std::size_t>(a.index)];
        const int lb = layout.lanes[static_cast<std::size_t>(b.index)];
        if (la != lb)
            return la < lb;
        if (a.startUs != b.startUs)
            return a.startUs < b.startUs;
        return a.uuid < b.uuid;
    });
    bool any = false;
    const int n = static_cast<int>(items.size());
    for (int i = 0; i < n; ++i)
        any = project->setVideoSliceLane(items[static_cast<std::size_t>(i)].uuid, aboveTop ? i : i + 1) || any;
    const int lane = aboveTop ? n : 0;
    if (any) {
        m_session->rebuildCompositionSnapshot();
        emit m_session->clipChanged(m_session->currentPageId(), -1, -1, trackUuid);
    }
    spdlog::trace(
        "reservePipNewLane: track={} {} lane={} spread={}", shortUuid(uuid), aboveTop ? "aboveTop" : "below", lane, n);
    return lane;
}

bool SessionTracks::canConvertToFloatOver(const QString& sliceUuid) const
{
    const Project* project = openProject(m_session);
    if (!project || sliceUuid.isEmpty() || project->currentState().videoTracks.empty())
        return false;
    const std::string uuid = sliceUuid.toStdString();
    for (const VideoSlice& s : project->currentState().videoTracks.front().items) {
        if (s.uuid != uuid)
            continue;
        if (s.lockedInEditor || s.mediaInfo.imagePath.empty())
            return false;
        if (s.mediaInfo.type != media_type::Video && s.mediaInfo.type != media_type::Photo)
            return false;
        return s.transition.intervalUs <= 0 || s.transition.type == TransitionType::None;
    }
    return false;
}

// ---- Switches ----

bool SessionTracks::linkLayersEnabled() const
{
    return m_preferences ? preferenceBool("linkLayersEnabled") : true;
}

void SessionTracks::setLinkLayersEnabled(bool enabled)
{
    if (!m_preferences)
        return;
    spdlog::info("EditorSession::setLinkLayersEnabled: {}", enabled);
    m_preferences->setProperty("linkLayersEnabled", enabled);
}

void SessionTracks::toggleLinkLayersEnabled()
{
    if (m_preferences)
        setLinkLayersEnabled(!linkLayersEnabled());
}

void SessionTracks::onLinkLayersPreferenceChanged()
{
    // The session itself forwards the preference's signal as linkLayersEnabledChanged. Turning
    // linking on anchors the items to the main track as they lie now.
    if (linkLayersEnabled() && m_session->hasProject())
        PinManager::rebuildAllPins(m_session->project()->currentState());
    emit linkHudMessage(linkLayersEnabled());
}

bool SessionTracks::subTrackExtensionEnabled() const
{
    return m_preferences ? preferenceBool("allowOverlayExceedMainTrack") : true;
}

void SessionTracks::setSubTrackExtensionEnabled(bool enabled)
{
    if (m_preferences)
        m_preferences->setProperty("allowOverlayExceedMainTrack", enabled);
}

void SessionTracks::onSubTrackPreferenceChanged()
{
    applySubTrackExtensionToProject();
    emit m_session->subTrackExtensionEnabledChanged();
}

void SessionTracks::applySubTrackExtensionToProject()
{
    const bool allowed = subTrackExtensionEnabled();
    Project* mirror = m_session->project();
    if (mirror)
        mirror->allowOverlayExceedMainTrack = allowed;
    Project* project = openProject(m_session);
    if (!project)
        return;
    if (allowed || project->currentState().secondaryOverrunUs() == 0) {
        project->recalculateDuration();
        m_session->rebuildCompositionSnapshot();
        emit m_session->projectDurationMsChanged();
        emit m_session->durationMsChanged();
        return;
    }
    const std::string blank = project->blankImagePath;
    m_session->commandStack()->pushNoMerge(makeSecondaryFixCommand(
        "Fit tracks to main track", [blank](PageState& page) { page.extendMainTrackToCover(blank, kFitThresholdUs); }));
    emit m_session->undoStateChanged();
}

std::unique_ptr<UndoCommand> SessionTracks::makeFitSecondariesToMainCommand()
{
    Project* project = openProject(m_session);
    if (!project || !m_preferences || subTrackExtensionEnabled())
        return nullptr;
    if (project->currentState().secondaryOverrunUs() == 0)
        return nullptr;
    if (m_extendOnOverrun) {
        const std::string blank = project->blankImagePath;
        return makeSecondaryFixCommand(
            "Extend main track", [blank](PageState& page) { page.extendMainTrackToCover(blank, kFitThresholdUs); });
    }
    const std::int64_t endUs = project->currentState().mainTrackEndUs();
    return makeSecondaryFixCommand(
        "Fit tracks to main track", [endUs](PageState& page) { page.cutSecondariesAt(endUs); });
}

std::unique_ptr<UndoCommand> SessionTracks::makeSecondaryFixCommand(
    const std::string& text, std::function<void(PageState&)> apply, std::function<void()> afterUndo)
{
    auto snapshot = std::make_shared<TrackSnapshot>();
    QPointer<SessionTracks> guard(this);
    auto execute = [guard, snapshot, apply] {
        Project* project = guard ? openProject(guard->m_session) : nullptr;
        if (!project)
            return false;
        PageState& page = project->currentState();
        *snapshot = TrackSnapshot(page);
        apply(page);
        guard->notifyTracksReplaced();
        const std::int64_t endUs = page.mainTrackEndUs();
        if (endUs > 0 && endUs < guard->m_session->playheadUs())
            guard->m_session->setPlayheadUs(endUs);
        return true;
    };
    auto undo = [guard, snapshot, afterUndo] {
        Project* project = guard ? openProject(guard->m_session) : nullptr;
        if (!project)
            return;
        PageState& page = project->currentState();
        page.videoTracks = snapshot->videoTracks;
        page.audioTracks = snapshot->audioTracks;
        page.subtitleTracks = snapshot->subtitleTracks;
        guard->notifyTracksReplaced();
        if (afterUndo)
            afterUndo();
    };
    return std::make_unique<LambdaCommand>(text, execute, undo);
}

void SessionTracks::notifyTracksReplaced()
{
    Project* project = openProject(m_session);
    project->recalculateDuration();
    project->markModified();
    m_session->rebuildUuidIndex();
    m_session->rebuildCompositionSnapshot();
    m_session->notifyAllClipsChanged(m_session->currentPageId());
    emit audioTracksChanged();
    emit subtitleTracksChanged();
    emit videoTracksChanged();
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
}

// ---- Main-track video sound ----

void SessionTracks::setMainVideoEmbeddedAudioMuted(bool muted)
{
    m_session->setMainVideoEmbeddedAudioMuted(muted);
}

bool SessionTracks::mainVideoEmbeddedAudioMuted() const
{
    return m_session->mainVideoEmbeddedAudioMuted();
}

void SessionTracks::toggleMainVideoEmbeddedAudioMuted()
{
    setMainVideoEmbeddedAudioMuted(!mainVideoEmbeddedAudioMuted());
}

// ---- Slice audio ----

bool SessionTracks::pushSliceAudioCommand(const QString& clipId, bool muted, double volume)
{
    if (!openProject(m_session))
        return false;
    const VideoSlice* slice = m_session->findSlice(clipId.toStdString());
    if (!slice)
        return false;
    const bool volumeSame = slice->volume == volume; // false whenever a NaN is involved
    if (muted == slice->audioMuted && volumeSame)
        return true;
    m_session->commandStack()->push(std::make_unique<SetSliceAudioCommand>(
        slice->uuid, slice->audioMuted, slice->volume, muted, volume, m_session->makeSliceAudioApplyFn()));
    if (!m_session->isInMacro())
        emit m_session->undoStateChanged();
    return true;
}

} // namespace kx
