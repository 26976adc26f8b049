#include "session/EditorSession.h"

// The composition root hands over its preferences object; the session only upcasts it to QObject
// and reads its properties by name, so nothing of the program layer is linked in here.
#include "app/config/AppPreferences.h"
#include "app/config/DebugOptions.h"

#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/audio/beats/BeatStore.h"
#include "core/audio/voicefx/VoiceEffectsDir.h"
#include "core/cache/MediaSourceCache.h"
#include "core/pictogram/PictogramCache.h"
#include "core/pictogram/PictogramWorker.h"
#include "core/preview/PreviewFrameProvider.h"
#include "editor/CommandStack.h"
#include "project/project/Project.h"
#include "proxy/ProxyManager.h"
#include "render/photo/PhotoPreviewCache.h"
#include "reverse/ReverseManager.h"
#include "session/SessionControllers.h"
#include "session/SessionProjectLifecycle.h"
#include "session/SessionSignalWiring.h"
#include "session/SessionTracks.h"
#include "session/playback/PlaybackWarmup.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

constexpr std::size_t kUndoDepth = 100;
constexpr std::int64_t kPictogramSoftLimitBytes = 67108864;

// "<appDir>/<name>", else "resources/<name>" in the application folder and up to three folders
// above it; empty when none exists.
std::string findBundleFolder(const QString& name)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    if (appDir.isEmpty())
        return {};
    const QString direct = QDir(appDir).filePath(name);
    if (QFileInfo(direct).isDir())
        return direct.toStdString();
    QDir dir(appDir);
    for (int i = 0; i < 4; ++i) {
        const QString candidate = dir.filePath(QStringLiteral("resources/") + name);
        if (QFileInfo(candidate).isDir())
            return candidate.toStdString();
        if (!dir.cdUp())
            break;
    }
    return {};
}

QObject* preferencesObject(AppPreferences* preferences)
{
    return preferences;
}

} // namespace

EditorSession::EditorSession(AppPreferences* preferences, QObject* parent)
    : AudioSessionPort(parent)
    , m_preferences(preferences)
{
    // Rows of the ownership table that are built here; the others belong to subsystems that are
    // not part of this program yet and stay null.
    m_project = std::make_unique<Project>();
    m_beatStore = std::make_unique<BeatStore>();
    m_mediaSourceCache = std::make_unique<MediaSourceCache>();
    m_atlasRegistry = new ThumbnailAtlasRegistry(this);
    spdlog::info("EditorSession: render cache and secondary decode cache are not used on this platform; "
                 "no hardware warm-up thread is started");
    m_pictogramCache = std::make_unique<PictogramCache>(kPictogramSoftLimitBytes);
    m_pictogramWorker = std::make_unique<PictogramWorker>(m_pictogramCache.get());
    m_proxyManager = std::make_unique<proxy::ProxyManager>();
    m_proxy = new ProxyController(this, this);
    m_importer = new ImportController(this, this);
    m_playback = new PlaybackController(this, this);
    m_drag = new TimelineDragController(this, this);
    m_clipEdit = new ClipEditController(this, this);
    m_effects = new EffectsController(this, this);
    m_keyframes = new KeyframeController(this, this);
    m_importProgress = new ImportProgressTracker(this, this);
    const QString shaderDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shaders"));
    m_coverPlate = std::make_unique<CoverPlateGpu>(shaderDir.toStdString());
    m_recordVoice = new RecordVoiceController(this, this);
    m_pins = new PinManager(this, this);
    m_voiceSwitch = new VoiceSwitchController(this, this);
    // The preview's decoded frames (slot 0 is fed by the playback pipelines) at 60 fps.
    m_previewFrameProvider = std::make_unique<PreviewFrameProvider>(m_mediaSourceCache.get(), nullptr, 0, 0, 60);
    m_previewFrameProvider->setPrimaryFirstRouting(true);
    if (!renderCacheEnabled())
        spdlog::info("EditorSession: render-cache compile-time DISABLED (KX_RENDER_CACHE not set or 0)");
    // The playback tick runs every 16 ms for the whole life of the session.
    auto* playbackTimer = new QTimer(this);
    playbackTimer->setInterval(16);
    connect(playbackTimer, &QTimer::timeout, m_playback, &PlaybackController::onPlaybackTick);
    playbackTimer->start();
    m_reverseManager = std::make_unique<reverse::ReverseManager>();
    m_photoPreviewCache = PhotoPreviewCache::create();
    m_commandStack = std::make_unique<CommandStack>(kUndoDepth);
    m_prerollPlanner = std::make_unique<playback::PrerollPlanner>();
    m_commandStack->playheadProvider = [this] { return m_playheadUs.load(); };

    m_mediaSourceCache->setProxyResolver(m_proxyManager.get());

    // Project notifications: every change in one event-loop turn costs one index and snapshot
    // rebuild; opening and closing rebuild at once.
    connect(m_project.get(), &Project::stateChanged, this, &EditorSession::scheduleCompositionRebuild);
    auto onOpenedOrClosed = [this] {
        rebuildUuidIndex();
        rebuildCompositionSnapshot();
        emit projectChanged();
        emit currentPageChanged();
        emit durationMsChanged();
        emit projectDurationMsChanged();
        emit projectCanvasSizeChanged();
        emit undoStateChanged();
    };
    connect(m_project.get(), &Project::opened, this, [this, onOpenedOrClosed] {
        m_commandStack->clear();
        onOpenedOrClosed();
    });
    connect(m_project.get(), &Project::closed, this, [this, onOpenedOrClosed] {
        m_commandStack->clear();
        onOpenedOrClosed();
    });
    connect(this, &EditorSession::playheadMsChanged, this, &EditorSession::editNavStateChanged);
    connect(this, &EditorSession::playheadMsChanged, this, &EditorSession::syncVoiceFxPrewarmToPlayhead);
    connect(this, &EditorSession::sliceTopologyChanged, this, &EditorSession::editNavStateChanged);
    connect(this, &EditorSession::projectDurationMsChanged, this, &EditorSession::editNavStateChanged);

    if (QObject* prefs = preferencesObject(m_preferences)) {
        connect(prefs, SIGNAL(linkLayersEnabledChanged()), this, SIGNAL(linkLayersEnabledChanged()));
    }

    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_eventFilterInstalled = true;
    }

    // Pictogram worker: its callbacks run on the worker thread and hold a guard of the session.
    QPointer<EditorSession> guard(this);
    m_pictogramWorker->setReadyCallback([guard](const QString& key) {
        if (guard)
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, key] {
                    if (guard)
                        emit guard->pictogramReady(key);
                },
                Qt::QueuedConnection);
    });
    installPictogramGenerator();
    m_pictogramWorker->start();

    rebuildCompositionSnapshot();
    installSessionExtensions(this, m_preferences); // lifecycle, auto-save, tracks, reactions (children)
    // What the companions announce, QML hears from the session.
    if (auto* lifecycle = SessionProjectLifecycle::of(this))
        connect(lifecycle, &SessionProjectLifecycle::autoSaved, this, &EditorSession::autoSaved);
    if (auto* tracks = SessionTracks::of(this)) {
        connect(tracks, &SessionTracks::linkHudMessage, this, &EditorSession::linkHudMessage);
        connect(tracks, &SessionTracks::videoTracksChanged, this, &EditorSession::videoTracksChanged);
        connect(tracks, &SessionTracks::photoTracksChanged, this, &EditorSession::photoTracksChanged);
        connect(tracks, &SessionTracks::audioTracksChanged, this, &EditorSession::audioTracksChanged);
        connect(tracks, &SessionTracks::subtitleTracksChanged, this, &EditorSession::subtitleTracksChanged);
    }
    // The original canvas is read from the same page settings as the canvas and changes with it.
    connect(this, &EditorSession::projectCanvasSizeChanged, this, &EditorSession::originalProjectCanvasSizeChanged);

    const std::string filterDir = findBundleFolder(QStringLiteral("filters"));
    if (filterDir.empty() || !m_filterCatalog.load(filterDir))
        spdlog::warn("EditorSession: filters/ bundle not found; FilterPanel will be empty");
    const std::string voiceDir = findVoiceEffectsDir();
    if (voiceDir.empty() || !m_voiceEffectCatalog.load(voiceDir))
        spdlog::warn("EditorSession: voice_effects/ bundle not found; Voice Effect panel will be empty");
}

EditorSession::~EditorSession()
{
    shutdown();

    // Reverse of construction; the controllers are QObject children but go here, explicitly.
    {
        std::lock_guard lock(m_snapshotMutex);
        m_layers.reset();
        m_queryIndex.reset();
        m_transitions.reset();
    }
    m_commandStack.reset();
    m_photoPreviewCache.reset();
    m_reverseManager.reset();
    delete m_voiceSwitch;
    m_voiceSwitch = nullptr;
    delete m_pins;
    m_pins = nullptr;
    delete m_recordVoice;
    m_recordVoice = nullptr;
    m_coverPlate.reset();
    delete m_importProgress;
    m_importProgress = nullptr;
    delete m_keyframes;
    m_keyframes = nullptr;
    delete m_effects;
    m_effects = nullptr;
    delete m_clipEdit;
    m_clipEdit = nullptr;
    delete m_drag;
    m_drag = nullptr;
    delete m_playback;
    m_playback = nullptr;
    delete m_importer;
    m_importer = nullptr;
    delete m_proxy;
    m_proxy = nullptr;
    m_proxyManager.reset();
    m_pictogramWorker.reset();
    m_pictogramCache.reset();
    delete m_atlasRegistry;
    m_atlasRegistry = nullptr;
    m_previewFrameProvider.reset();
    m_mediaSourceCache.reset();
    m_beatStore.reset();
    m_project.reset();
}

void EditorSession::shutdown()
{
    if (m_eventFilterInstalled) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_eventFilterInstalled = false;
    }
    if (auto* lifecycle = SessionProjectLifecycle::of(this))
        lifecycle->shutdownAutoSave();

    // Final save: an open project with unsaved changes is written once.
    if (m_project && m_project->isOpen() && m_project->isDirty()) {
        if (!m_project->save(false))
            spdlog::error("EditorSession dtor: final save failed");
    }
    // Nothing the project emits from here on may reach a session that is being taken apart.
    if (m_project)
        m_project->disconnect(this);

    if (m_playback) {
        m_playback->stopForeignPreview();
        m_playback->teardownPreroll();
        m_playback->releaseActivePipeline();
    }
    if (m_previewFrameProvider)
        m_previewFrameProvider->shutdown();
    if (m_pictogramWorker)
        m_pictogramWorker->stop();
    if (m_atlasRegistry)
        m_atlasRegistry->shutdown();
    if (m_mediaSourceCache)
        m_mediaSourceCache->setProxyResolver(nullptr);
    if (m_proxyManager) {
        m_proxyManager->setOnReady({});
        m_proxyManager->setOnFailed({});
        m_proxyManager->setOnProgress({});
        m_proxyManager->stop();
    }
    if (m_reverseManager) {
        m_reverseManager->setOnStarted({});
        m_reverseManager->setOnReady({});
        m_reverseManager->setOnFailed({});
        m_reverseManager->setOnProgress({});
        m_reverseManager->stop();
    }
}

void EditorSession::bindDebugOptions(DebugOptions* options)
{
    if (!options)
        return;
    QObject* source = options;
    connect(source, SIGNAL(postFilterBetaOverrideChanged()), this, SLOT(onPostFilterBetaOverrideChanged()));
}

void EditorSession::onPostFilterBetaOverrideChanged()
{
    spdlog::info("EditorSession: pf-beta override changed → rescheduling all enabled denoise clips");
    if (m_effects)
        m_effects->scheduleDenoiseForEnabledClips();
}

void EditorSession::setBackgroundActivityPaused(bool paused)
{
    if (paused == m_backgroundPaused)
        return;
    m_backgroundPaused = paused;
    spdlog::info("EditorSession: background activity paused -> {}", paused ? "true" : "false");
    if (m_proxyManager)
        m_proxyManager->setPaused(paused);
}

bool EditorSession::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (!m_anyMouseButtonHeld) {
            m_anyMouseButtonHeld = true;
            emit anyMouseButtonHeldChanged();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const bool held = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        if (held != m_anyMouseButtonHeld) {
            m_anyMouseButtonHeld = held;
            emit anyMouseButtonHeldChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

qint64 EditorSession::clampPlayheadMs(qint64 t) const
{
    if (t < 0)
        return 0;
    if (!hasProject())
        return t;
    const std::int64_t d = page()->mDurationMs;
    if (d <= 0)
        return t;
    if (isProMode() && m_trailingFreeMs > 0)
        return std::min<qint64>(t, d + m_trailingFreeMs);
    return t >= d ? d - 1 : t;
}

QString EditorSession::projectDirPath() const
{
    return hasProject() ? QString::fromStdU16String(m_project->directory().u16string()) : QString();
}

bool EditorSession::mainVideoEmbeddedAudioMuted() const
{
    return hasProject() && page()->mainVideoEmbeddedAudioMuted;
}

void EditorSession::setMainVideoEmbeddedAudioMuted(bool muted)
{
    if (!hasProject() || muted == mainVideoEmbeddedAudioMuted())
        return;
    if (m_project->setMainVideoEmbeddedAudioMuted(muted))
        emit mainVideoEmbeddedAudioMutedChanged();
}

void EditorSession::bumpClipLockRevision(const QString& clipId)
{
    ++m_clipLockRevision;
    emit clipLockChanged(clipId);
}

void EditorSession::bumpSliceTopologyRevision()
{
    ++m_sliceTopologyRevision;
    emit sliceTopologyChanged();
}

void EditorSession::bumpTransitionRevision()
{
    ++m_transitionRevision;
    emit transitionRevisionChanged();
}

void EditorSession::setHasModalDialogOpen(bool open)
{
    if (open == m_modalDialogOpen)
        return;
    m_modalDialogOpen = open;
    emit hasModalDialogOpenChanged();
}

bool EditorSession::linkLayersEnabled() const
{
    QObject* prefs = preferencesObject(m_preferences);
    if (!prefs)
        return true;
    const QVariant v = prefs->property("linkLayersEnabled");
    return v.isValid() ? v.toBool() : true;
}

bool EditorSession::subTrackExtensionEnabled() const
{
    QObject* prefs = preferencesObject(m_preferences);
    if (!prefs)
        return true;
    const QVariant v = prefs->property("allowOverlayExceedMainTrack");
    return v.isValid() ? v.toBool() : true;
}

QObject* EditorSession::atlasRegistryObject() const
{
    return m_atlasRegistry;
}
QObject* EditorSession::proxyObject() const
{
    return m_proxy;
}
QObject* EditorSession::importerObject() const
{
    return m_importer;
}
QObject* EditorSession::playbackObject() const
{
    return m_playback;
}
QObject* EditorSession::dragObject() const
{
    return m_drag;
}
QObject* EditorSession::clipEditObject() const
{
    return m_clipEdit;
}
QObject* EditorSession::effectsObject() const
{
    return m_effects;
}
QObject* EditorSession::keyframesObject() const
{
    return m_keyframes;
}
QObject* EditorSession::importProgressObject() const
{
    return m_importProgress;
}
QObject* EditorSession::recordVoiceObject() const
{
    return m_recordVoice;
}
QObject* EditorSession::pinsObject() const
{
    return m_pins;
}

} // namespace kx
