// The session's own entry points for the operations its companion objects implement: each one
// finds the companion (or calls the free function) and forwards, so that QML reaches everything
// through the one singleton.
#include "session/EditorSession.h"
#include "session/SessionCanvas.h"
#include "session/SessionProjectLifecycle.h"
#include "session/SessionTracks.h"
#include "session/SessionTransitionQueries.h"

namespace kx {

// ---- Project lifecycle ----

QString EditorSession::projectTitle() const
{
    const auto* lifecycle = SessionProjectLifecycle::of(this);
    return lifecycle ? lifecycle->projectTitle() : QString();
}

void EditorSession::setProjectTitle(const QString& name)
{
    if (auto* lifecycle = SessionProjectLifecycle::of(this))
        lifecycle->setProjectTitle(name);
}

void EditorSession::newProject(const QString& path)
{
    if (auto* lifecycle = SessionProjectLifecycle::of(this))
        lifecycle->newProject(path);
}

void EditorSession::openProject(const QString& path)
{
    if (auto* lifecycle = SessionProjectLifecycle::of(this))
        lifecycle->openProject(path);
}

void EditorSession::saveProject()
{
    if (auto* lifecycle = SessionProjectLifecycle::of(this))
        lifecycle->saveProject();
}

void EditorSession::closeProject()
{
    if (auto* lifecycle = SessionProjectLifecycle::of(this))
        lifecycle->closeProject();
}

QVariantList EditorSession::unfinishedSessions() const
{
    const auto* lifecycle = SessionProjectLifecycle::of(this);
    return lifecycle ? lifecycle->unfinishedSessions() : QVariantList();
}

bool EditorSession::discardSnapshot(const QString& uuid)
{
    auto* lifecycle = SessionProjectLifecycle::of(this);
    return lifecycle && lifecycle->discardSnapshot(uuid);
}

bool EditorSession::recoverSnapshot(const QString& uuid)
{
    auto* lifecycle = SessionProjectLifecycle::of(this);
    return lifecycle && lifecycle->recoverSnapshot(uuid);
}

// ---- Tracks ----

void EditorSession::setLinkLayersEnabled(bool enabled)
{
    if (auto* tracks = SessionTracks::of(this))
        tracks->setLinkLayersEnabled(enabled);
}

void EditorSession::setSubTrackExtensionEnabled(bool enabled)
{
    if (auto* tracks = SessionTracks::of(this))
        tracks->setSubTrackExtensionEnabled(enabled);
}

void EditorSession::toggleMainVideoEmbeddedAudioMuted()
{
    if (auto* tracks = SessionTracks::of(this))
        tracks->toggleMainVideoEmbeddedAudioMuted();
}

void EditorSession::toggleLinkLayersEnabled()
{
    if (auto* tracks = SessionTracks::of(this))
        tracks->toggleLinkLayersEnabled();
}

bool EditorSession::canConvertToFloatOver(const QString& sliceUuid) const
{
    const auto* tracks = SessionTracks::of(this);
    return tracks && tracks->canConvertToFloatOver(sliceUuid);
}

int EditorSession::reservePipNewLane(const QString& trackUuid, bool aboveTop)
{
    auto* tracks = SessionTracks::of(this);
    return tracks ? tracks->reservePipNewLane(trackUuid, aboveTop) : -1;
}

QString EditorSession::insertVideoTrackAdjacent(const QString& refTrackUuid, bool insertAbove)
{
    auto* tracks = SessionTracks::of(this);
    return tracks ? tracks->insertVideoTrackAdjacent(refTrackUuid, insertAbove) : QString();
}

QString EditorSession::addAudioTrack()
{
    auto* tracks = SessionTracks::of(this);
    return tracks ? tracks->addAudioTrack() : QString();
}

bool EditorSession::removePhotoTrack(const QString& trackUuid)
{
    auto* tracks = SessionTracks::of(this);
    return tracks && tracks->removePhotoTrack(trackUuid);
}

bool EditorSession::removeAudioTrack(const QString& trackUuid)
{
    auto* tracks = SessionTracks::of(this);
    return tracks && tracks->removeAudioTrack(trackUuid);
}

// ---- Canvas ----

QSize EditorSession::originalProjectCanvasSize() const
{
    return kx::originalProjectCanvasSize(*this);
}

int EditorSession::projectFrameType() const
{
    return kx::projectFrameType(*this);
}

bool EditorSession::setProjectCanvasSize(int width, int height, int frameType)
{
    return kx::setProjectCanvasSize(*this, width, height, frameType);
}

void EditorSession::syncCanvasToFirstMainClip()
{
    kx::syncCanvasToFirstMainClip(*this);
}

// ---- Transitions ----

QString EditorSession::transitionPanelIconBasename(int typeWire) const
{
    return kx::transitionPanelIconBasename(typeWire);
}

QString EditorSession::transitionPanelIconBasename(int typeWire, int kindWire) const
{
    return kx::transitionPanelIconBasename(typeWire, kindWire);
}

QString EditorSession::transitionTrackIconBasename(int typeWire) const
{
    return kx::transitionTrackIconBasename(typeWire);
}

QString EditorSession::transitionTrackIconBasename(int typeWire, int kindWire) const
{
    return kx::transitionTrackIconBasename(typeWire, kindWire);
}

int EditorSession::transitionTypeForFamilyVariant(int family, int variantIndex) const
{
    return kx::transitionTypeForFamilyVariant(family, variantIndex);
}

int EditorSession::transitionSlotCount() const
{
    return kx::transitionSlotCount(*this);
}

int EditorSession::transitionTypeAtIndex(int index) const
{
    return kx::transitionTypeAtIndex(*this, index);
}

qint64 EditorSession::transitionIntervalUsAtIndex(int index) const
{
    return kx::transitionIntervalUsAtIndex(*this, index);
}

int EditorSession::headTransitionType() const
{
    return kx::headTransitionType(*this);
}

qint64 EditorSession::headTransitionIntervalUs() const
{
    return kx::headTransitionIntervalUs(*this);
}

int EditorSession::tailTransitionType() const
{
    return kx::tailTransitionType(*this);
}

qint64 EditorSession::tailTransitionIntervalUs() const
{
    return kx::tailTransitionIntervalUs(*this);
}

} // namespace kx
