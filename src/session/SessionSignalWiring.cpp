#include "session/SessionSignalWiring.h"

#include "app/config/AppPreferences.h"
#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/audio/beats/BeatStore.h"
#include "core/pictogram/PictogramWorker.h"
#include "editor/CommandStack.h"
#include "project/project/Project.h"
#include "proxy/ProxyManager.h"
#include "session/EditorSession.h"
#include "session/PlaybackController.h"
#include "session/ProxyController.h"
#include "session/SessionCanvas.h"
#include "session/SessionProjectLifecycle.h"
#include "session/SessionTracks.h"
#include "session/TimelineDragController.h"

#include <QPointer>
#include <QVariant>

#include <spdlog/spdlog.h>

#include <vector>

namespace kx {

namespace {

constexpr int kAtlasBuilding = 1;

Project* openProject(const EditorSession* session)
{
    Project* p = session ? session->project() : nullptr;
    return p && p->isOpen() ? p : nullptr;
}

} // namespace

void installSessionExtensions(EditorSession* session, AppPreferences* preferences)
{
    new SessionProjectLifecycle(session); // auto-save connections
    new SessionTracks(session, preferences); // main-track mute mirror, link and sub-track switches
    new SessionReactions(session, preferences); // the remaining reactions
}

SessionReactions::SessionReactions(EditorSession* session, AppPreferences* preferences, SessionReactionTimings timings)
    : QObject(session)
    , m_session(session)
    , m_preferences(static_cast<QObject*>(preferences))
{
    setObjectName(QStringLiteral("kxSessionReactions"));
    m_idle.setSingleShot(true);
    m_idle.setInterval(timings.interactionIdleMs);
    connect(&m_idle, &QTimer::timeout, this, &SessionReactions::resumeAfterInteraction);

    // Beat store follows the project.
    connect(m_session, &EditorSession::projectChanged, this, &SessionReactions::onProjectChanged);
    spdlog::debug("EditorSession: music insert/change signals, the cover plate's GPU notice, clip insert/remove "
                  "signals, voice-effect prewarm, render cache, SRT import and denoise reactions are not wired: "
                  "their senders are not part of this program yet");

    SessionTracks* tracks = SessionTracks::of(m_session);
    if (tracks)
        connect(tracks, &SessionTracks::videoTracksChanged, this, &SessionReactions::onTracksTopologyChanged);

    if (m_preferences) {
        connect(m_preferences, SIGNAL(mainTrackModeChanged()), this, SLOT(onMainTrackModePreferenceChanged()));
        connect(m_preferences, SIGNAL(mainTrackModeChanged()), this, SLOT(onMainTrackModeClampPlayhead()));
        connect(m_preferences, SIGNAL(autoRippleEnabledChanged()), this, SLOT(onMainTrackModePreferenceChanged()));
        applyMainTrackMode();
        connect(m_preferences, SIGNAL(proxiesEnabledChanged()), this, SLOT(onProxiesPreferenceChanged()));
    }
    // The after-push step runs with or without preferences: lane compaction needs none.
    QPointer<SessionReactions> guard(this);
    m_session->commandStack()->followUpProvider
        = [guard]() -> std::unique_ptr<UndoCommand> { return guard ? guard->makeFollowUpCommand() : nullptr; };

    if (ThumbnailAtlasRegistry* atlas = m_session->atlasRegistry())
        connect(atlas, &ThumbnailAtlasRegistry::atlasStateChanged, this, &SessionReactions::onAtlasStateChanged);
    connect(m_session, &EditorSession::playingChanged, this, &SessionReactions::pauseForInteraction);
    connect(m_session, &EditorSession::playingChanged, this, &SessionReactions::updateProxyPause);
    // The canvas follows the first main-track clip after the edit that changed it, as a change of
    // its own (never grouped with that edit): after the current event.
    connect(m_session, &EditorSession::clipChanged, this, &SessionReactions::onClipChanged, Qt::QueuedConnection);
    if (tracks)
        connect(tracks, &SessionTracks::videoTracksChanged, this, &SessionReactions::onVideoTracksChanged,
            Qt::QueuedConnection);
}

SessionReactions* SessionReactions::of(const EditorSession* session)
{
    return session
        ? session->findChild<SessionReactions*>(QStringLiteral("kxSessionReactions"), Qt::FindDirectChildrenOnly)
        : nullptr;
}

QString SessionReactions::preferenceString(const char* name) const
{
    return m_preferences ? m_preferences->property(name).toString() : QString();
}

bool SessionReactions::preferenceBool(const char* name, bool fallback) const
{
    if (!m_preferences)
        return fallback;
    const QVariant v = m_preferences->property(name);
    return v.isValid() ? v.toBool() : fallback;
}

void SessionReactions::onProjectChanged()
{
    BeatStore* beats = m_session->beatStore();
    if (!beats)
        return;
    const Project* project = openProject(m_session);
    beats->setProjectDir(project ? project->directory() : std::filesystem::path());
    if (!project)
        return;
    std::vector<const MusicItem*> items;
    for (const AudioTrack& t : project->currentState().audioTracks)
        for (const MusicItem& m : t.items)
            items.push_back(&m);
    beats->seedFromLibrary(items);
}

void SessionReactions::onTracksTopologyChanged()
{
    m_session->bumpSliceTopologyRevision();
}

void SessionReactions::applyMainTrackMode()
{
    Project* project = m_session->project();
    if (!project)
        return;
    const bool pro = preferenceString("mainTrackMode") == QLatin1String("pro"); // exact on purpose
    const bool ripple = preferenceBool("autoRippleEnabled", false);
    project->setMainTrackPolicy(
        pro ? (ripple ? MainTrackPolicy::ProAutoRipple : MainTrackPolicy::ProManual) : MainTrackPolicy::Quick);
}

void SessionReactions::onMainTrackModePreferenceChanged()
{
    applyMainTrackMode();
}

void SessionReactions::onMainTrackModeClampPlayhead()
{
    if (!openProject(m_session))
        return;
    const qint64 p = m_session->playheadUs() / 1000;
    const qint64 t = m_session->clampPlayheadMs(p);
    if (t != p && m_session->playbackController())
        m_session->playbackController()->seekMs(t);
}

void SessionReactions::onProxiesPreferenceChanged()
{
    const bool enabled = preferenceBool("proxiesEnabled", true);
    if (proxy::ProxyManager* manager = m_session->proxyManager())
        manager->setUseProxiesForPreview(enabled);
    if (ProxyController* proxies = m_session->proxyController())
        proxies->refreshVisibleProxyReadsForToggle(enabled);
    emit m_session->useProxiesEnabledChanged();
}

void SessionReactions::onAtlasStateChanged(const QString& assetHash, int newState)
{
    const bool wasActive = !m_atlasBuilds.isEmpty();
    if (newState == kAtlasBuilding)
        m_atlasBuilds.insert(assetHash);
    else
        m_atlasBuilds.remove(assetHash);
    const bool active = !m_atlasBuilds.isEmpty();
    if (active != wasActive)
        if (proxy::ProxyManager* manager = m_session->proxyManager())
            manager->setAtlasActive(active);
}

void SessionReactions::pauseForInteraction()
{
    if (PictogramWorker* w = m_session->pictogramWorker())
        w->setPaused(true);
    if (ThumbnailAtlasRegistry* atlas = m_session->atlasRegistry())
        atlas->setPaused(true);
    m_interactionPaused = true;
    m_idle.start();
}

void SessionReactions::resumeAfterInteraction()
{
    if (PictogramWorker* w = m_session->pictogramWorker())
        w->setPaused(false);
    if (ThumbnailAtlasRegistry* atlas = m_session->atlasRegistry())
        atlas->setPaused(false);
    m_interactionPaused = false;
}

void SessionReactions::updateProxyPause()
{
    proxy::ProxyManager* manager = m_session->proxyManager();
    if (!manager || !manager->isRunning())
        return;
    // The proxy encoder is a software one on this platform, so playback alone never pauses it.
    manager->setPaused(m_session->backgroundActivityPaused());
}

void SessionReactions::onClipChanged()
{
    syncCanvasToFirstMainClip(*m_session);
}

void SessionReactions::onVideoTracksChanged()
{
    syncCanvasToFirstMainClip(*m_session);
}

std::unique_ptr<UndoCommand> SessionReactions::makeFollowUpCommand()
{
    Project* project = openProject(m_session);
    SessionTracks* tracks = SessionTracks::of(m_session);
    if (!project || !tracks)
        return nullptr;
    // Dense lanes for the tracks whose pinned items left holes; joins the entry just pushed.
    if (TimelineDragController* drag = m_session->dragController())
        drag->compactPinnedTracks();
    // The main-track tidy follows the preferences' main-track mode; a bare session has none.
    if (!m_preferences)
        return nullptr;
    const PageState& page = project->currentState();
    const bool quick = project->mainTrackPolicy() == MainTrackPolicy::Quick;
    bool needsTidy = false;
    if (quick) {
        const VideoSlice* latest = nullptr;
        if (const VideoTrack* main = page.mainTrack())
            for (const VideoSlice& s : main->items)
                if (!latest || s.startTimeUs > latest->startTimeUs)
                    latest = &s;
        needsTidy = latest && latest->isGap;
    } else {
        needsTidy = page.mainTrackNeedsGapTidy();
    }
    if (!needsTidy)
        return tracks->makeFitSecondariesToMainCommand();
    const bool noExceed = !tracks->subTrackExtensionEnabled();
    const bool extend = tracks->extendMainTrackOnOverrun();
    const std::string blank = project->blankImagePath;
    return tracks->makeSecondaryFixCommand("Tidy Gaps", [quick, noExceed, extend, blank](PageState& p) {
        if (quick)
            p.dropTrailingMainTrackGap();
        else
            p.tidyMainTrackGaps();
        if (noExceed && p.secondaryOverrunUs() >= 1) {
            if (extend)
                p.extendMainTrackToCover(blank, 50000);
            else
                p.cutSecondariesAt(p.mainTrackEndUs());
        }
    });
}

} // namespace kx
