#include "app/root/CompositionRoot.h"

#include "app/Startup.h"
#include "app/TimelineQml.h"
#include "app/config/AppPreferences.h"
#include "app/config/AppSettings.h"
#include "app/config/DebugOptions.h"
#include "app/window/NativeEventFilters.h"
#include "app/window/PhotoThumbProvider.h"
#include "app/window/WindowChrome.h"
#include "av/GpuVendor.h"
#include "core/audio/AudioFilePlayer.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/TimelineCompositionSource.h"
#include "session/EditorSession.h"
#include "session/PlaybackController.h"
#include "ui/editor/resource/LibraryQmlTypes.h"
#include "ui/editor/resource/ResourceViewModel.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"
#include "ui/editor/resource/elements/viewmodel/ElementsPanelViewModel.h"
#include "ui/editor/resource/text/viewmodel/TextPanelViewModel.h"
#include "ui/preview/item/PreviewFboItem.h"
#include "ui/preview/viewmodel/PreviewViewModel.h"
#include "ui/timeline/models/ClipListModel.h"
#include "ui/timeline/models/MusicListModel.h"
#include "ui/timeline/models/PhotoListModel.h"
#include "ui/timeline/viewmodel/TimelineViewModel.h"
#include "utils/PathUtils.h"
#include "utils/Paths.h"
#include "utils/RegionHelper.h"
#include "utils/i18n/I18nManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

QVariant objectProperty(QObject* object)
{
    return QVariant::fromValue<QObject*>(object);
}

// The process-wide native filters: made on the first successful boot, kept until exit.
FramelessChromeFilter* framelessFilter()
{
    static auto* filter = new FramelessChromeFilter;
    return filter;
}

RemovableDriveArrivalFilter* driveArrivalFilter(QObject* home)
{
    static auto* filter = new RemovableDriveArrivalFilter(home);
    return filter;
}

} // namespace

CompositionRoot::CompositionRoot(QObject* parent)
    : CompositionRoot(Options {}, parent)
{
}

CompositionRoot::CompositionRoot(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

CompositionRoot::~CompositionRoot()
{
    try {
        // 38 TtsViewModel (slot): stop its voice preview here.
        SPDLOG_INFO("[{}] enter", "~CompositionRoot");
        // The audio callback must not reach anything the session owns once it starts going away.
        AudioMixer& mixer = AudioMixer::instance();
        mixer.setPaused(true);
        mixer.setMediaSourceCache(nullptr);
        mixer.setDenoiseCache(nullptr);
        mixer.clearCompositionSource();
        mixer.closeOutputDevice();
        SPDLOG_INFO("[{}] mixer torn down, dtor done", "~CompositionRoot");
    } catch (...) {
    }
    // The members go in the reverse of their declaration order.
}

const QStringList& CompositionRoot::initialPropertyNames()
{
    static const QStringList names { QStringLiteral("shellVM"), QStringLiteral("editorVM"), QStringLiteral("previewVM"),
        QStringLiteral("timelineVM"), QStringLiteral("clipListModel"), QStringLiteral("musicListModel"),
        QStringLiteral("photoListModel"), QStringLiteral("resourceVM"), QStringLiteral("toolbarVM"),
        QStringLiteral("controlBarVM"), QStringLiteral("inspectorVM"), QStringLiteral("fadePanelVM"),
        QStringLiteral("recordPanelVM"), QStringLiteral("elementColorPanelVM"), QStringLiteral("transitionPanelVM"),
        QStringLiteral("trimPanelVM"), QStringLiteral("replaceTrimVM"), QStringLiteral("fxPanelVM"),
        QStringLiteral("zoomPanelVM"), QStringLiteral("cutoutPanelVM"), QStringLiteral("asyncTaskListModel"),
        QStringLiteral("cropVM"), QStringLiteral("homeVM"), QStringLiteral("accountVM"),
        QStringLiteral("autoCaptionVM"), QStringLiteral("appPreferences") };
    return names;
}

QVariantMap CompositionRoot::initialProperties() const
{
    QVariantMap props;
    for (const QString& name : initialPropertyNames())
        props.insert(name, objectProperty(nullptr)); // members of subsystems not built yet
    props.insert(QStringLiteral("previewVM"), objectProperty(m_previewVM.get()));
    props.insert(QStringLiteral("timelineVM"), objectProperty(m_timelineVM.get()));
    props.insert(QStringLiteral("clipListModel"), objectProperty(m_clipListModel.get()));
    props.insert(QStringLiteral("musicListModel"), objectProperty(m_musicListModel.get()));
    props.insert(QStringLiteral("photoListModel"), objectProperty(m_photoListModel.get()));
    props.insert(QStringLiteral("resourceVM"), objectProperty(m_resourceVM.get()));
    props.insert(QStringLiteral("appPreferences"), objectProperty(m_preferences.get()));
    return props;
}

QObject* CompositionRoot::homeViewModel() const
{
    return nullptr; // 49 HomeViewModel: slot
}

QObject* CompositionRoot::importViewModel() const
{
    return nullptr; // 51 ImportViewModel: slot
}

template <typename Stage> void CompositionRoot::runStage(const char* name, Stage&& stage)
{
    SPDLOG_DEBUG("[boot] {} begin", name);
    m_trace.append(QStringLiteral("stage:") + QLatin1String(name));
    stage();
    SPDLOG_DEBUG("[boot] {} end", name);
}

void CompositionRoot::built(const char* member)
{
    m_trace.append(QStringLiteral("member:") + QLatin1String(member));
}

int CompositionRoot::boot(QQmlApplicationEngine& engine)
{
    m_bootClock.start();
    runStage("types", [this] { stageTypes(); });
    runStage("i18n", [this] { stageI18n(); });
    runStage("shaders", [this] { stageShaders(); });
    runStage("foundation", [this] { stageFoundation(); });
    runStage("session", [this] { stageSession(); });
    runStage("ai", [this] { stageAi(); });
    runStage("audio", [this] { stageAudio(); });
    runStage("viewModels", [this] { stageViewModels(); });
    runStage("singletons", [this] { stageSingletons(); });
    runStage("providers", [this, &engine] { stageProviders(engine); });
    runStage("context", [this, &engine] { stageContext(engine); });
    runStage("initialProperties", [this, &engine] { stageInitialProperties(engine); });
    int rc = -1;
    runStage("load", [this, &engine, &rc] { rc = stageLoad(engine); });
    if (rc != 0)
        return rc;
    runStage("postLoad", [this, &engine] { stagePostLoad(engine); });
    return 0;
}

void CompositionRoot::stageTypes()
{
    // The module's QML files come with the static "KX" plug-in; the C++ types are registered here.
    registerPreviewQmlTypes();
    registerTimelineQmlTypes();
    WindowChrome::registerQmlType();
    registerLibraryQmlTypes();
    qmlRegisterSingletonType<PathUtils>(
        "KX", 1, 0, "PathUtils", [](QQmlEngine*, QJSEngine*) -> QObject* { return new PathUtils; });
    qmlRegisterSingletonType<RegionHelper>(
        "KX", 1, 0, "RegionHelper", [](QQmlEngine*, QJSEngine*) -> QObject* { return new RegionHelper; });
}

void CompositionRoot::stageI18n()
{
    startTranslation();
}

void CompositionRoot::stageShaders()
{
    startRenderTables();
    // installBodyFxRuntime: slot of the body-effect runtime.
}

void CompositionRoot::stageFoundation()
{
    m_preferences = std::make_unique<AppPreferences>(this);
    built("AppPreferences");
    m_settings = std::make_unique<AppSettings>(this);
    built("AppSettings");
    m_debugOptions = std::make_unique<DebugOptions>(this);
    built("DebugOptions");
    // The GPU bug list of the decode routing follows the debug option for as long as the program
    // runs.
    DebugOptions::onIgnoreGpuBugListChanged([](bool ignored) { setGpuBugListIgnored(ignored); });
    // FontLibrary, FontClient, FontOnlineService, the title-template download root and the font
    // packaging hooks: slots of the font library.
}

void CompositionRoot::stageSession()
{
    m_session = std::make_unique<EditorSession>(m_preferences.get(), this);
    m_session->bindDebugOptions(m_debugOptions.get());
    built("EditorSession");
    // projectChanged / libraryChanged / privateFontRemoved -> font handlers: slots of the font library.
}

void CompositionRoot::stageAi()
{
    // setupAiTransition (AI kit package, transport context, task service, result appliers): slot.
}

void CompositionRoot::stageAudio()
{
    AudioMixer& mixer = AudioMixer::instance();
    mixer.setMediaSourceCache(m_session->mediaSourceCache());
    mixer.setCompositionSource(makeTimelineCompositionSource(m_session.get()));
}

void CompositionRoot::stageViewModels()
{
    EditorSession* es = m_session.get();
    m_previewVM = std::make_unique<PreviewViewModel>(es, this);
    built("PreviewViewModel");
    m_timelineVM = std::make_unique<TimelineViewModel>(es, this);
    built("TimelineViewModel");
    m_clipListModel = std::make_unique<ClipListModel>(es, QString(), this);
    built("ClipListModel");
    m_musicListModel = std::make_unique<MusicListModel>(es, QString(), this);
    built("MusicListModel");
    m_photoListModel = std::make_unique<PhotoListModel>(es, QString(), this);
    built("PhotoListModel");
    for (QObject* model : { static_cast<QObject*>(m_clipListModel.get()), static_cast<QObject*>(m_musicListModel.get()),
             static_cast<QObject*>(m_photoListModel.get()), static_cast<QObject*>(m_previewVM.get()),
             static_cast<QObject*>(m_timelineVM.get()) })
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    m_audioFilePlayer = std::make_unique<AudioFilePlayer>(es);
    built("AudioFilePlayer");
    // The resource panel's container with the tab view models (each owns its library stores).
    m_resourceVM = std::make_unique<ResourceViewModel>(es, m_audioFilePlayer.get());
    QQmlEngine::setObjectOwnership(m_resourceVM.get(), QQmlEngine::CppOwnership);
    built("ResourceViewModel");
    m_elementsPanel = std::make_unique<elements::ElementsPanelViewModel>(es);
    QQmlEngine::setObjectOwnership(m_elementsPanel.get(), QQmlEngine::CppOwnership);
    built("ElementsPanelViewModel");
    // EditorViewModel ... LaunchAppClient (the rest of the table, in its order, with their
    // connections): slots.
}

void CompositionRoot::stageSingletons()
{
    // Table order: AppSettings, EditorSession, DebugOptions, AccountVM, UpdateVM, ImportVM,
    // FeedbackVM, AppRestartVM, LaunchAppVM, FillerReviewVM, CaptionSyncVM, ManualFillerVM,
    // AiTransitionVM, TtsVM, VoiceSwitchVM, BeatsVM, AiCutoutVM, BodyEffectVM (slots after the third).
    QQmlEngine::setObjectOwnership(m_settings.get(), QQmlEngine::CppOwnership);
    qmlRegisterSingletonInstance("KX", 1, 0, "AppSettings", m_settings.get());
    EditorSession::registerQmlSingleton(m_session.get());
    QQmlEngine::setObjectOwnership(m_debugOptions.get(), QQmlEngine::CppOwnership);
    qmlRegisterSingletonInstance("KX", 1, 0, "DebugOptions", m_debugOptions.get());
    // The preferences are also reachable as a singleton (the settings pages read them so).
    QQmlEngine::setObjectOwnership(m_preferences.get(), QQmlEngine::CppOwnership);
    qmlRegisterSingletonInstance("KX", 1, 0, "AppPreferences", m_preferences.get());
}

void CompositionRoot::stageProviders(QQmlApplicationEngine& engine)
{
    // Table order: kxphotothumb, kxwave, kxatlashero, kxasynctaskthumb, kxfilterthumb, kxcutout,
    // avatar, fontname, dedavavodara, kximport, kximportthumb (slots where not installed here).
    engine.addImageProvider(QString::fromLatin1(PhotoThumbProvider::kId), new PhotoThumbProvider);
    installTimelineImageProviders(engine, *m_session);
}

void CompositionRoot::stageContext(QQmlApplicationEngine& engine)
{
    QQmlContext* context = engine.rootContext();
    context->setContextProperty(QStringLiteral("i18n"), &I18nManager::instance());
    context->setContextProperty(
        QStringLiteral("appDirUrl"), QUrl::fromLocalFile(QCoreApplication::applicationDirPath()));
    // The earlier name of the preview view model, still read by preview items outside Main.
    context->setContextProperty(QStringLiteral("previewVm"), m_previewVM.get());
    // The tab view models under their own names too, for panels placed outside the resource panel.
    context->setContextProperty(QStringLiteral("mediaVM"), m_resourceVM->mediaVM());
    context->setContextProperty(QStringLiteral("textVM"), m_resourceVM->textVM());
    context->setContextProperty(QStringLiteral("audioVM"), m_resourceVM->audioVM());
    context->setContextProperty(QStringLiteral("elementsVM"), m_elementsPanel.get());
}

void CompositionRoot::stageInitialProperties(QQmlApplicationEngine& engine)
{
    engine.setInitialProperties(initialProperties());
    // A QML object that fails to be created ends the program with -1 (quit handlers).
    connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, this,
        [](const QUrl& url) {
            SPDLOG_ERROR("QML object creation failed for {}", url.toString().toStdString());
            QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
}

int CompositionRoot::stageLoad(QQmlApplicationEngine& engine)
{
    const qint64 readyMs = m_bootClock.elapsed();
    QElapsedTimer load;
    load.start();
    // loadFromModule("KX", "Main") arrives with Qt 6.5; the module's resource URL is the same file.
    engine.load(m_options.mainUrl);
    SPDLOG_INFO("[startup] boot: ViewModels ready at +{}ms, loadFromModule took {}ms", readyMs, load.elapsed());
    if (engine.rootObjects().isEmpty()) {
        SPDLOG_ERROR("QQmlApplicationEngine produced no root objects");
        return -1;
    }
    return 0;
}

void CompositionRoot::stagePostLoad(QQmlApplicationEngine& engine)
{
    // UpdateViewModel::scheduleStartupCheck, the 200 ms launch-app fetch and
    // AiTaskService::resumeAll: slots.
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst())) {
        // Rounded corners are the window manager's business here.
        const QStringList args = m_options.arguments.isEmpty() ? QCoreApplication::arguments() : m_options.arguments;
        if (args.contains(QStringLiteral("--foreground"))) {
            window->raise();
            window->requestActivate();
        }
    }
    static bool filtersInstalled = false;
    if (!filtersInstalled) {
        filtersInstalled = true;
        QCoreApplication::instance()->installNativeEventFilter(framelessFilter());
        RemovableDriveArrivalFilter* drives = driveArrivalFilter(homeViewModel());
        QCoreApplication::instance()->installNativeEventFilter(drives);
        drives->startWatching();
    }
}

void CompositionRoot::shutdownPlayback()
{
    SPDLOG_INFO("[{}] enter", "shutdownPlayback");
    if (m_session && m_session->isPlaying()) {
        SPDLOG_INFO("[{}] session was playing, calling pause()", "shutdownPlayback");
        if (PlaybackController* playback = m_session->playbackController())
            playback->pause();
    }
    AudioMixer::instance().setPaused(true);
    SPDLOG_INFO("[{}] done", "shutdownPlayback");
}

void CompositionRoot::openAudioOutput()
{
    AudioMixer& mixer = AudioMixer::instance();
    if (mixer.hasOutputDevice())
        return;
    if (mixer.openOutputDevice(AudioMixer::kDefaultSampleRate, AudioMixer::kDefaultChannels) != 0)
        SPDLOG_WARN("CompositionRoot: AudioMixer.openOutputDevice failed; preview will run silently");
}

void CompositionRoot::setBackgroundActivityPaused(bool paused)
{
    if (m_session)
        m_session->setBackgroundActivityPaused(paused);
}

} // namespace kx
