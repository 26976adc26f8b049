#pragma once
// The one object that builds, wires and owns the editor's long-lived services, models and view
// models, hands them to the QML engine and loads the main window. Built once by the program entry
// on the GUI thread (boot), destroyed after the event loop has returned.
//
// The members below are the composition's fixed table, in order: boot builds them in this order
// and the destructor takes them down in the reverse order. A numbered slot comment stands for a
// member whose subsystem is not built yet; that subsystem adds its member at exactly that place,
// its construction in the matching boot stage (CompositionRoot.cpp, "stage" functions) and, where
// QML reaches it, its row in the singleton, image-provider or initial-property tables there.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQmlApplicationEngine;

namespace kx {

class AppPreferences;
class AppSettings;
class AudioFilePlayer;
class ClipListModel;
class DebugOptions;
class EditorSession;
class MusicListModel;
class PhotoListModel;
class PreviewViewModel;
class ResourceViewModel;
class TimelineViewModel;
namespace elements {
class ElementsPanelViewModel;
}

class CompositionRoot : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The window component (the module's Main unless a test points elsewhere).
        QUrl mainUrl = QUrl(QStringLiteral("qrc:/qt-project.org/imports/KX/Main.qml"));
        // The program's arguments (for "--foreground"); empty: the application's.
        QStringList arguments;
    };

    explicit CompositionRoot(QObject* parent = nullptr);
    CompositionRoot(Options options, QObject* parent);
    ~CompositionRoot() override;

    // Builds everything and loads the window; 0 when the engine produced a root object, else -1.
    int boot(QQmlApplicationEngine& engine);

    // Pauses the session's playback (when playing) and the process-wide audio mixer.
    void shutdownPlayback();
    // Opens the shared audio output at 48 kHz stereo unless it is open already.
    void openAudioOutput();
    // Forwards the main window's visibility to the session's background work.
    void setBackgroundActivityPaused(bool paused);

    // The launch-payload dispatcher's collaborators (non-owning; none before boot or while their
    // subsystem is not built). Their `requestImportKx` and `loadUrl` are called by name.
    QObject* homeViewModel() const;
    QObject* importViewModel() const;

    EditorSession* session() const { return m_session.get(); }
    PreviewViewModel* previewViewModel() const { return m_previewVM.get(); }

    // "stage:<name>" at each boot stage and "member:<name>" as each member is built, in order.
    const QStringList& bootTrace() const { return m_trace; }

    // The 26 initial properties of the window, in order (absent members as null).
    QVariantMap initialProperties() const;
    static const QStringList& initialPropertyNames();

private:
    void stageTypes();
    void stageI18n();
    void stageShaders();
    void stageFoundation();
    void stageSession();
    void stageAi();
    void stageAudio();
    void stageViewModels();
    void stageSingletons();
    void stageProviders(QQmlApplicationEngine& engine);
    void stageContext(QQmlApplicationEngine& engine);
    void stageInitialProperties(QQmlApplicationEngine& engine);
    int stageLoad(QQmlApplicationEngine& engine);
    void stagePostLoad(QQmlApplicationEngine& engine);

    template <typename Stage> void runStage(const char* name, Stage&& stage);
    void built(const char* member);

    Options m_options;
    QStringList m_trace;
    QElapsedTimer m_bootClock;

    // ---- The member table (order fixed; destroyed in reverse) ----
    std::unique_ptr<AppPreferences> m_preferences; // 1
    std::unique_ptr<AppSettings> m_settings; // 2
    std::unique_ptr<DebugOptions> m_debugOptions; // 3
    // 4 FontLibrary, 5 FontClient, 6 FontOnlineService: slots
    QString m_lastProjectFolder; // 7
    std::unique_ptr<EditorSession> m_session; // 8
    // 9 AiKitPackage, 10-15 the six AI/TTS/voice-change result appliers, 16-17 the two
    // AiResultApplierByKind, 18 AiTaskService, 19 AiTransportContext (shared): slots
    std::unique_ptr<AudioFilePlayer> m_audioFilePlayer; // 20
    std::unique_ptr<PreviewViewModel> m_previewVM; // 21
    std::unique_ptr<TimelineViewModel> m_timelineVM; // 22
    std::unique_ptr<ClipListModel> m_clipListModel; // 23
    std::unique_ptr<MusicListModel> m_musicListModel; // 24
    std::unique_ptr<PhotoListModel> m_photoListModel; // 25
    // The resource panel ("resourceVM"): the Media, Audio and Text tab view models and their
    // library stores.
    std::unique_ptr<ResourceViewModel> m_resourceVM; // 26
    // The Elements tab's view model ("elementsVM"; offline: the catalogue cache, favourites, recent
    // and local elements), until the resource view model holds it.
    std::unique_ptr<elements::ElementsPanelViewModel> m_elementsPanel; // 26e
    // 27 EditorViewModel, 28 ToolbarViewModel, 29 ControlBarViewModel, 30 ShellViewModel,
    // 31 AccountViewModel, 32 InspectorViewModel, 33 FadePanelViewModel, 34 RecordPanelViewModel,
    // 35 ElementColorPanelViewModel, 36 TransitionPanelViewModel, 37 AiTransitionPanelViewModel,
    // 38 TtsViewModel, 39 VoiceSwitchViewModel, 40 AiCutoutViewModel, 41 TrimPanelViewModel,
    // 42 ReplaceTrimViewModel, 43 FxPanelViewModel, 44 BodyEffectPanelViewModel,
    // 45 ZoomPanelViewModel, 46 CutoutPanelViewModel, 47 AsyncTaskListModel, 48 CropViewModel,
    // 49 HomeViewModel, 50 UpdateViewModel, 51 ImportViewModel, 52 AutoCaptionViewModel,
    // 53 FillerReviewModel, 54 CaptionSyncViewModel, 55 ManualFillerReviewModel,
    // 56 FeedbackViewModel, 57 AppRestartViewModel, 58 LaunchAppViewModel, 59 BeatsViewModel,
    // 60 LaunchAppClient: slots
};

} // namespace kx
